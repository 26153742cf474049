/*
 * Owns one cube-map texture name and sets its storage, sampling and face contents. setStorage has
 * to precede setSubImage, which only fills levels that already exist. The setters bind the texture
 * to whichever unit is active and leave it there, replacing that unit's previous cube map; bind
 * chooses the unit explicitly.
 */
#include "render/gl/CubeMapTexture.h"

#include "render/gl/Context.h"

#include <GLES3/gl3.h>

#include <utility>

namespace krw::GL {

CubeMapTexture::CubeMapTexture()
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (!HasCurrentContext())
        return;
    GLuint name = 0;
    glGenTextures(1, &name);
    _id = name;
}

CubeMapTexture::~CubeMapTexture() { Release(); }

// The source keeps name 0 and a zero size, so its destructor deletes nothing.
CubeMapTexture::CubeMapTexture(CubeMapTexture&& other) noexcept
    : _id(std::exchange(other._id, 0)), _size(std::exchange(other._size, {0, 0}))
{
}

CubeMapTexture& CubeMapTexture::operator=(CubeMapTexture&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
        _size = std::exchange(other._size, {0, 0});
    }
    return *this;
}

void CubeMapTexture::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteTextures(1, &name);
}

CubeMapTexture& CubeMapTexture::setStorage(int32_t levels, TextureFormat format, CoreMath::Vector2<int> size)
{
    if (_id == 0)
        return *this;
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    // GL rejects a level count of 0, so anything below 1 becomes 1. Immutable storage can be given
    // to a texture name only once, and cube faces must be square, so size.x has to equal size.y.
    glTexStorage2D(GL_TEXTURE_CUBE_MAP, levels < 1 ? 1 : levels, static_cast<GLenum>(format), size.x, size.y);
    _size = size;
    return *this;
}

CubeMapTexture& CubeMapTexture::setWrapping(SamplerWrapping wrapping)
{
    if (_id == 0)
        return *this;
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapping));
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapping));
    // Cube maps are sampled with a three-part direction, so the R axis is set along with S and T.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrapping));
    return *this;
}

CubeMapTexture& CubeMapTexture::setMinificationFilter(SamplerFilter filter, SamplerMipmap mipmap)
{
    if (_id == 0)
        return *this;
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, MinificationValue(filter, mipmap));
    return *this;
}

CubeMapTexture& CubeMapTexture::setMagnificationFilter(SamplerFilter filter)
{
    if (_id == 0)
        return *this;
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    // Magnification never uses mipmaps, so linear and nearest are the only values GL takes here.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER,
                    filter == SamplerFilter::Linear ? GL_LINEAR : GL_NEAREST);
    return *this;
}

CubeMapTexture& CubeMapTexture::setSubImage(CubeMapFace face, CoreMath::Vector2<int> offset, const Image2D& image)
{
    if (_id == 0 || image.empty())
        return *this;
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    // GL steps between rows by this alignment, and a mismatch would skew the image: three pixels
    // of 3 bytes fill 9 bytes, but occupy 12 at alignment 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, image.rowAlignment());
    // The upload names a single face as its target, although the binding above is for the whole
    // cube map.
    glTexSubImage2D(static_cast<GLenum>(face), 0, offset.x, offset.y, image.size().x, image.size().y,
                    TransferFormat(image.format()), GL_UNSIGNED_BYTE, image.data().data());
    return *this;
}

CubeMapTexture& CubeMapTexture::bind(int unit)
{
    if (_id == 0)
        return *this;
    // The unit stays active, so later binds in the setters land on it.
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, _id);
    return *this;
}

} // namespace krw::GL
