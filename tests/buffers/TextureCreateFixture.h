#pragma once
// Fixture of the texture-creation tests: an offscreen GL context, the engine core on a
// temporary game folder with its render manager's scene target made, and helpers that
// write small PNG files and read a texture's pixels back from the GPU in picture terms
// (row 0 at the top).

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace texcreatetest {

struct Rgba
{
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& c)
    {
        return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    }
};

bool Near(const Rgba& a, const Rgba& b, int tolerance);

// Pixels of a picture as shown: row 0 is the top.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    const Rgba& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    static Picture Filled(int width, int height, Rgba colour);
    static Picture Generated(int width, int height, const std::function<Rgba(int x, int y)>& pixel);
};

// The picture as an RGBA PNG file.
std::string EncodePng(const Picture& picture);

class TextureCreateFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    krw::CTextureMgr& Mgr() { return krw::CTextureMgr::GetInstance(); }
    // Puts a PNG of the picture under Data/Images/ (name relative to it).
    void AddImage(const std::string& name, const Picture& picture);
    // The texture's picture, read back from its GL texture (RGBA8 textures).
    std::optional<Picture> ReadBack(krw::Texture& texture);
    // No failed check (which would have shown the fatal box) was reported.
    bool NoFailedCheck() const { return !_log.Contains(L"FAILED CHECK"); }

    krwtest::OffscreenGL _gl;
    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

} // namespace texcreatetest
