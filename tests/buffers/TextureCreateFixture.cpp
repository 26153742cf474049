/*
 * Turns pictures held in memory into PNG files and reads GPU textures back into such pictures, so
 * that a test can compare what it wrote with what the engine made of it. Both directions count
 * rows from the top: the encoder writes the pixels in their stored order, and ReadBack turns the
 * bottom-up rows of GL over. SetUp has to succeed first, since reading back needs the live
 * context.
 */
#include "TextureCreateFixture.h"

#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Texture2D.h"

#include <stb/stb_image_write.h>

#include <cstdlib>

namespace texcreatetest {

bool Near(const Rgba& a, const Rgba& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

Picture Picture::Filled(int width, int height, Rgba colour)
{
    return Generated(width, height, [colour](int, int) { return colour; });
}

Picture Picture::Generated(int width, int height, const std::function<Rgba(int x, int y)>& pixel)
{
    Picture picture{width, height, {}};
    picture.pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.push_back(pixel(x, y));
    return picture;
}

// Components are narrowed to one byte, so they should lie in 0..255. The writer may call back more
// than once, which is why the callback appends.
std::string EncodePng(const Picture& picture)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * 4);
    for (const Rgba& c : picture.pixels)
        bytes.insert(bytes.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
    std::string file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, picture.width, picture.height, 4, bytes.data(), picture.width * 4);
    return file;
}

// The order matters: the render manager needs the started engine and a GL context for its 64 x 64
// target.
void TextureCreateFixture::SetUp()
{
    ASSERT_TRUE(_gl.Ready()) << _gl.Error();
    ASSERT_TRUE(_engine.Started());
    ASSERT_TRUE(krw::CRenderMgr::GetInstance().Init(64, 64));
}

void TextureCreateFixture::AddImage(const std::string& name, const Picture& picture)
{
    _engine.Game().Data("Images/" + name, EncodePng(picture));
}

std::optional<Picture> TextureCreateFixture::ReadBack(krw::Texture& texture)
{
    krw::GL::Texture2D* gl = texture.GetGLTexture();
    if (!gl || gl->format() != krw::GL::TextureFormat::RGBA8)
        return std::nullopt;
    const CoreMath::Vector2<int> size = gl->size();
    krw::GL::Framebuffer framebuffer(CoreMath::RectI(0, 0, size.x, size.y));
    framebuffer.attachColorTexture(0, *gl);
    const krw::GL::Image2D image = framebuffer.read(framebuffer.viewport());
    if (image.empty())
        return std::nullopt;
    return Picture::Generated(size.x, size.y, [&](int x, int y) {
        // With height 3, picture row 0 is read from GL row 2.
        const uint8_t* p = image.PixelAt(x, size.y - 1 - y);
        return Rgba{p[0], p[1], p[2], p[3]};
    });
}

} // namespace texcreatetest
