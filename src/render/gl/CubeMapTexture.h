#pragma once
// CubeMapTexture: one OpenGL ES cube-map texture, six square faces of one size and format
// in immutable storage. Made, used and destroyed on the core thread; without a current
// context the texture has name 0 and every call does nothing.

#include "foundation/Vector.h"
#include "render/gl/Image2D.h"
#include "render/gl/Texture2D.h"

#include <cstdint>

namespace krw::GL {

enum class CubeMapFace : uint32_t
{
    PositiveX = 0x8515,
    NegativeX = 0x8516,
    PositiveY = 0x8517,
    NegativeY = 0x8518,
    PositiveZ = 0x8519,
    NegativeZ = 0x851A,
};

class CubeMapTexture
{
public:
    CubeMapTexture();
    ~CubeMapTexture();
    CubeMapTexture(CubeMapTexture&& other) noexcept;
    CubeMapTexture& operator=(CubeMapTexture&& other) noexcept;
    CubeMapTexture(const CubeMapTexture&) = delete;
    CubeMapTexture& operator=(const CubeMapTexture&) = delete;

    uint32_t id() const { return _id; }
    CoreMath::Vector2<int> size() const { return _size; }

    // `levels` levels of the format, every face of the size.
    CubeMapTexture& setStorage(int32_t levels, TextureFormat format, CoreMath::Vector2<int> size);
    CubeMapTexture& setWrapping(SamplerWrapping wrapping);
    CubeMapTexture& setMinificationFilter(SamplerFilter filter, SamplerMipmap mipmap);
    CubeMapTexture& setMagnificationFilter(SamplerFilter filter);
    // Uploads the image into level 0 of the face at the offset.
    CubeMapTexture& setSubImage(CubeMapFace face, CoreMath::Vector2<int> offset, const Image2D& image);
    CubeMapTexture& bind(int unit);

private:
    void Release();

    uint32_t _id = 0;
    CoreMath::Vector2<int> _size{0, 0};
};

} // namespace krw::GL
