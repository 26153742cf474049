#pragma once
// Texture2D: one OpenGL ES 2D texture. Storage is always immutable: one level for the
// engine's pictures (a one-level texture stays complete under the mipmap minification
// filters that the drawing code sets, which only immutable storage guarantees), or a full
// chain for the textures of 3D models, whose levels generateMipmap fills from level 0.
//
// Made on the core thread (the GL context lives there); without a current context the
// texture has name 0 and every call does nothing. Whoever lets go of the last texture
// resource may be the loader's worker, so a texture destroyed off the core thread hands its
// name to the core thread, which deletes it on its next DeletePending.

#include "foundation/Vector.h"
#include "render/gl/Image2D.h"

#include <cstddef>
#include <cstdint>

namespace krw::GL {

// Sized internal formats (the GL enum values).
enum class TextureFormat : uint32_t
{
    R8 = 0x8229,
    RG8 = 0x822B,
    RGB8 = 0x8051,
    RGBA8 = 0x8058,
};

// The internal format that holds images of the pixel format.
TextureFormat TextureFormatFor(PixelFormat format);

enum class SamplerFilter : uint8_t
{
    Nearest,
    Linear,
};

// Which level the minification filter picks; Base uses level 0 only.
enum class SamplerMipmap : uint8_t
{
    Base,
    Nearest,
    Linear,
};

// The GL filter value of a minification filter with its mipmap selection.
int32_t MinificationValue(SamplerFilter filter, SamplerMipmap mipmap);
// The GL transfer format (GL_RED ... GL_RGBA) of images of the pixel format.
uint32_t TransferFormat(PixelFormat format);

enum class SamplerWrapping : uint32_t
{
    Repeat = 0x2901,
    ClampToEdge = 0x812F,
    MirroredRepeat = 0x8370,
};

enum class SwizzleChannel : uint32_t
{
    Zero = 0,
    One = 1,
    Red = 0x1903,
    Green = 0x1904,
    Blue = 0x1905,
    Alpha = 0x1906,
};

// What a texture has been told about its sampling, as GL values (GL's own defaults until set).
struct TextureSampling
{
    int32_t minification = 0x2702; // GL_NEAREST_MIPMAP_LINEAR
    int32_t magnification = 0x2601; // GL_LINEAR
    int32_t wrapS = 0x2901; // GL_REPEAT
    int32_t wrapT = 0x2901;

    friend bool operator==(const TextureSampling&, const TextureSampling&) = default;
};

class Texture2D
{
public:
    Texture2D();
    ~Texture2D();
    Texture2D(Texture2D&& other) noexcept;
    Texture2D& operator=(Texture2D&& other) noexcept;
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    uint32_t id() const { return _id; }
    CoreMath::Vector2<int> size() const { return _size; }
    TextureFormat format() const { return _format; }
    // The levels of its storage; 0 before the storage is set.
    int32_t levels() const { return _levels; }
    const TextureSampling& sampling() const { return _sampling; }

    // One level of the format and size; a texture's storage is set once.
    Texture2D& setStorage(TextureFormat format, CoreMath::Vector2<int> size);
    // `levels` levels (at least 1), level 0 of the size.
    Texture2D& setStorage(int32_t levels, TextureFormat format, CoreMath::Vector2<int> size);
    // floor(log2(max(width, height))) + 1: the levels down to one pixel.
    static int32_t FullMipmapLevels(CoreMath::Vector2<int> size);
    // Fills every level below 0 from level 0.
    Texture2D& generateMipmap();
    Texture2D& setWrapping(SamplerWrapping wrapping) { return setWrapping(wrapping, wrapping); }
    Texture2D& setWrapping(SamplerWrapping s, SamplerWrapping t);
    Texture2D& setMinificationFilter(SamplerFilter filter, SamplerMipmap mipmap = SamplerMipmap::Base);
    Texture2D& setMagnificationFilter(SamplerFilter filter);
    Texture2D& setSwizzle(SwizzleChannel r, SwizzleChannel g, SwizzleChannel b, SwizzleChannel a);
    // Uploads the image into level 0 at the offset, telling GL the image's row alignment.
    Texture2D& setSubImage(CoreMath::Vector2<int> offset, const Image2D& image);
    // Uploads size pixels of the format into level 0 at the offset straight from rows that
    // lie rowBytes apart (at least a row's own bytes), as a decoder hands them out: no copy
    // packs them first.
    Texture2D& setSubImageRows(CoreMath::Vector2<int> offset, CoreMath::Vector2<int> size, PixelFormat format,
                               const uint8_t* rows, size_t rowBytes);
    // Binds the texture to the texture unit.
    Texture2D& bind(int unit);

    // Deletes the names handed over by other threads. Core thread.
    static void DeletePending();
    // Names waiting for the core thread.
    static size_t PendingDeletionCount();

private:
    void BindForSetup() const;
    void Release();

    uint32_t _id = 0;
    // The context generation the name belongs to.
    uint64_t _generation = 0;
    CoreMath::Vector2<int> _size{0, 0};
    TextureFormat _format = TextureFormat::RGBA8;
    int32_t _levels = 0;
    TextureSampling _sampling;
};

} // namespace krw::GL
