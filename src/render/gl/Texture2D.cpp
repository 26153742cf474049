/*
 * Creates, fills and deletes one 2D texture, and records its storage and filter settings next to
 * the name. The setup calls return early on name 0; otherwise they call SendPendingDraws and bind
 * the texture before changing it. A release on the owning thread with a current context deletes
 * the name at once. Any other release of a name from the present context generation queues it in a
 * list shared by all textures, which the constructor and DeletePending empty on the owning thread.
 */
#include "render/gl/Texture2D.h"

#include "render/gl/Context.h"
#include "render/gl/PendingDraws.h"

#include <GLES3/gl3.h>

#include <mutex>
#include <utility>
#include <vector>

namespace krw::GL {

namespace {

// A released name with the context generation it was made in: a name is only deleted in
// that context, since the same number may belong to a live texture of a later one.
struct PendingName
{
    GLuint name = 0;
    uint64_t generation = 0;
};

// Guards g_pendingNames, which a release on another thread may append to while the owning thread
// drains it.
std::mutex g_pendingMutex;
std::vector<PendingName> g_pendingNames;

} // namespace

// RGBA8Unorm leaves the switch for the shared return, so a value outside the enum is treated as
// RGBA as well. TextureFormatFor follows the same pattern, which keeps the two mappings in step.
uint32_t TransferFormat(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::R8Unorm: return GL_RED;
    case PixelFormat::RG8Unorm: return GL_RG;
    case PixelFormat::RGB8Unorm: return GL_RGB;
    case PixelFormat::RGBA8Unorm: break;
    }
    return GL_RGBA;
}

int32_t MinificationValue(SamplerFilter filter, SamplerMipmap mipmap)
{
    // The filter decides how texels blend within a level, the mipmap choice how levels are picked
    // or blended. Linear with Nearest, for instance, gives GL_LINEAR_MIPMAP_NEAREST: smooth within
    // the one closest level.
    const bool linear = filter == SamplerFilter::Linear;
    switch (mipmap)
    {
    case SamplerMipmap::Base: return linear ? GL_LINEAR : GL_NEAREST;
    case SamplerMipmap::Nearest: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case SamplerMipmap::Linear: break;
    }
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}


TextureFormat TextureFormatFor(PixelFormat format)
{
    switch (format)
    {
    case PixelFormat::R8Unorm: return TextureFormat::R8;
    case PixelFormat::RG8Unorm: return TextureFormat::RG8;
    case PixelFormat::RGB8Unorm: return TextureFormat::RGB8;
    case PixelFormat::RGBA8Unorm: break;
    }
    return TextureFormat::RGBA8;
}

Texture2D::Texture2D()
{
    // Off the owning thread the texture keeps name 0 instead of asserting.
    if (!HasCurrentContext() || !OnOwningThread())
        return;
    // The owning thread and a current context are certain here, so each new texture also clears
    // out the names queued so far.
    DeletePending();
    GLuint name = 0;
    glGenTextures(1, &name);
    _id = name;
    _generation = ContextGeneration();
}

Texture2D::~Texture2D() { Release(); }

// The generation travels with the name, since Release compares it to decide whether the name still
// means this texture. The source is left with name 0, no size and no levels.
Texture2D::Texture2D(Texture2D&& other) noexcept
    : _id(std::exchange(other._id, 0)), _generation(other._generation), _size(std::exchange(other._size, {0, 0})),
      _format(other._format), _levels(std::exchange(other._levels, 0)), _sampling(other._sampling)
{
}

Texture2D& Texture2D::operator=(Texture2D&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
        _generation = other._generation;
        _size = std::exchange(other._size, {0, 0});
        _format = other._format;
        _levels = std::exchange(other._levels, 0);
        _sampling = other._sampling;
    }
    return *this;
}

void Texture2D::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    // The context the name was made in is gone: so is the texture.
    if (_generation != ContextGeneration())
        return;
    if (OnOwningThread() && HasCurrentContext())
    {
        SendPendingDraws();
        glDeleteTextures(1, &name);
        return;
    }
    // Reached on another thread, or without a current context, where no GL call can be made. The
    // generation is stored too, so DeletePending can tell whether the name is still this
    // texture's.
    std::lock_guard lock(g_pendingMutex);
    g_pendingNames.push_back({name, _generation});
}

void Texture2D::DeletePending()
{
    if (!HasCurrentContext() || !OnOwningThread())
        return;
    std::vector<PendingName> pending;
    {
        // Swapping the list out keeps the lock short: other threads can go on queueing while the
        // GL calls below run without it.
        std::lock_guard lock(g_pendingMutex);
        pending.swap(g_pendingNames);
    }
    const uint64_t generation = ContextGeneration();
    std::vector<GLuint> names;
    // Names from another generation are dropped without a GL call. With generation 3 current, the
    // entries {7, 2} and {9, 3} lead to the deletion of 9 alone.
    for (const PendingName& entry : pending)
        if (entry.generation == generation)
            names.push_back(entry.name);
    if (!names.empty())
    {
        SendPendingDraws();
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    }
}

size_t Texture2D::PendingDeletionCount()
{
    // Entries of an earlier context generation count too, until DeletePending drops them.
    std::lock_guard lock(g_pendingMutex);
    return g_pendingNames.size();
}

// Binds on whichever unit is active and does not restore the previous binding, so code that relies
// on that unit must bind its own texture again.
void Texture2D::BindForSetup() const
{
    SendPendingDraws();
    glBindTexture(GL_TEXTURE_2D, _id);
}

Texture2D& Texture2D::setStorage(TextureFormat format, CoreMath::Vector2<int> size)
{
    return setStorage(1, format, size);
}

Texture2D& Texture2D::setStorage(int32_t levels, TextureFormat format, CoreMath::Vector2<int> size)
{
    if (_id == 0)
        return *this;
    BindForSetup();
    // Immutable storage needs at least one level, so 0 and negative counts become 1, both here and
    // in the recorded value.
    glTexStorage2D(GL_TEXTURE_2D, levels < 1 ? 1 : levels, static_cast<GLenum>(format), size.x, size.y);
    _size = size;
    _format = format;
    _levels = levels < 1 ? 1 : levels;
    return *this;
}

int32_t Texture2D::FullMipmapLevels(CoreMath::Vector2<int> size)
{
    // Halving rounds down as GL does for level sizes. For 300x200 the longer side runs 300, 150,
    // 75, 37, 18, 9, 4, 2, 1, which gives 9 levels. A size of 0 gives 1.
    int32_t longest = size.x > size.y ? size.x : size.y;
    int32_t levels = 1;
    while (longest > 1)
    {
        longest /= 2;
        ++levels;
    }
    return levels;
}

Texture2D& Texture2D::generateMipmap()
{
    if (_id == 0)
        return *this;
    BindForSetup();
    glGenerateMipmap(GL_TEXTURE_2D);
    return *this;
}

Texture2D& Texture2D::setWrapping(SamplerWrapping s, SamplerWrapping t)
{
    if (_id == 0)
        return *this;
    BindForSetup();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(t));
    _sampling.wrapS = static_cast<int32_t>(s);
    _sampling.wrapT = static_cast<int32_t>(t);
    return *this;
}

Texture2D& Texture2D::setMinificationFilter(SamplerFilter filter, SamplerMipmap mipmap)
{
    if (_id == 0)
        return *this;
    BindForSetup();
    // Recorded as the very value handed to GL, so sampling() can be compared with other GL
    // settings directly.
    _sampling.minification = MinificationValue(filter, mipmap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _sampling.minification);
    return *this;
}

Texture2D& Texture2D::setMagnificationFilter(SamplerFilter filter)
{
    if (_id == 0)
        return *this;
    BindForSetup();
    _sampling.magnification = filter == SamplerFilter::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _sampling.magnification);
    return *this;
}

Texture2D& Texture2D::setSwizzle(SwizzleChannel r, SwizzleChannel g, SwizzleChannel b, SwizzleChannel a)
{
    if (_id == 0)
        return *this;
    // The swizzle is not part of _sampling, so comparing two sampling() values does not reveal a
    // difference in it.
    BindForSetup();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(r));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(g));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(b));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(a));
    return *this;
}

Texture2D& Texture2D::setSubImage(CoreMath::Vector2<int> offset, const Image2D& image)
{
    if (_id == 0 || image.empty())
        return *this;
    BindForSetup();
    // Set on each upload because the alignment is context state that another upload may have
    // changed. The row length must be 0 at this point, which setSubImageRows sees to.
    glPixelStorei(GL_UNPACK_ALIGNMENT, image.rowAlignment());
    glTexSubImage2D(GL_TEXTURE_2D, 0, offset.x, offset.y, image.size().x, image.size().y,
                    TransferFormat(image.format()), GL_UNSIGNED_BYTE, image.data().data());
    return *this;
}

Texture2D& Texture2D::setSubImageRows(CoreMath::Vector2<int> offset, CoreMath::Vector2<int> size,
                                      PixelFormat format, const uint8_t* rows, size_t rowBytes)
{
    // The row length is given to GL in pixels, so the byte distance must divide evenly. With
    // 3-byte pixels and a width of 100, 303 bytes pass as a row length of 101, while 304 bytes are
    // turned away without an upload, as is anything below 300.
    const size_t pixel = size_t(PixelSize(format));
    if (_id == 0 || !rows || size.x <= 0 || size.y <= 0 || rowBytes % pixel != 0 ||
        rowBytes < size_t(size.x) * pixel)
        return *this;
    BindForSetup();
    // Rows a whole number of pixels apart: GL steps over them by the row length, each row
    // starting on a byte.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowBytes / pixel));
    glTexSubImage2D(GL_TEXTURE_2D, 0, offset.x, offset.y, size.x, size.y, TransferFormat(format), GL_UNSIGNED_BYTE,
                    rows);
    // Back to GL's default, as the row length would otherwise skew later uploads that do not set
    // it, such as setSubImage.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return *this;
}

Texture2D& Texture2D::bind(int unit)
{
    SendPendingDraws();
    // Units count from 0, so bind(2) selects GL_TEXTURE2. The unit stays active, and later setup
    // calls bind on it.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, _id);
    return *this;
}

} // namespace krw::GL
