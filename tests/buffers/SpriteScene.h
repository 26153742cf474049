#pragma once
// Fixture of the sprite tests: an offscreen 1280 x 720 GL window and the engine started on
// a temporary game folder (every manager, the scene target at 1280 x 720, a fake clock),
// with picture objects drawn through their sprite buffer, and the scene read back in
// screen terms (row 0 at the top).

#include "buffers/SpriteBuffer.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/StateObj.h"
#include "render/gl/Image2D.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace krw {
class CRenderMgr;
class SysVars;
class Texture;
} // namespace krw

namespace spritetest {

struct Rgba
{
    Rgba() = default;
    Rgba(int r, int g, int b, int a) : v{r, g, b, a} {}
    int operator[](size_t i) const { return v[i]; }
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& c)
    {
        return out << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
    }
    std::array<int, 4> v{0, 0, 0, 0};
};

// Each channel within the tolerance.
bool Near(const Rgba& a, const Rgba& b, int tolerance);

// A PNG file of that size (RGBA, the bytes counting up), and any picture as PNG.
std::string PngOf(int width, int height);
std::string EncodePng(int width, int height, int channels, const uint8_t* pixels);

// A texture made in memory from a picture given top row first.
std::shared_ptr<krw::Texture> MakeTexture(int width, int height, const std::function<Rgba(int x, int y)>& pixel);

struct sPictureObj : public krw::NState_Abstract
{
    sPictureObj() = default;
    sPictureObj(const sPictureObj&) = default;
};

// Components a picture object can be made without.
enum Omit : unsigned
{
    kOmitNothing = 0,
    kOmitTransform = 1,
    kOmitAnimation = 2,
    kOmitMask = 4,
    kOmitBuffer = 8,
};

// An image object: transform, renderable, colour, mask reference, picture and sprite
// buffer (less what is omitted), updated with its components.
class NPictureObj : public krw::StateObj<sPictureObj>
{
public:
    NPictureObj(krw::NType type, const std::wstring& name, unsigned omit = kOmitNothing);
    void Update() override { UpdateState(); }

    krw::CTransform& Transform() { return *GetState().FindComponent<krw::CTransform>(); }
    krw::CRenderable& Renderable() { return *GetState().FindComponent<krw::CRenderable>(); }
    krw::CColour& Colour() { return *GetState().FindComponent<krw::CColour>(); }
    krw::CMask& Mask() { return *GetState().FindComponent<krw::CMask>(); }
    krw::CSpriteAnimationCtrl& Animation() { return *GetState().FindComponent<krw::CSpriteAnimationCtrl>(); }
    krw::CSpriteBuffer& Buffer() { return *GetState().FindComponent<krw::CSpriteBuffer>(); }
};

class SpriteScene : public ::testing::Test
{
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    SpriteScene();
    void SetUp() override;

    krw::SysVars& Vars();
    krw::CRenderMgr& Render();

    // A picture object under the root at (x, y) showing that part of the texture.
    std::shared_ptr<NPictureObj> Add(const std::wstring& name, std::shared_ptr<krw::Texture> texture, float x = 0,
                                     float y = 0, const CoreMath::RectF& rect = {0.f, 0.f, 1.f, 1.f},
                                     krw::NType type = krw::NType::cg, unsigned omit = kOmitNothing);
    // One frame as the engine draws it (forced).
    void Frame();
    // The scene target's pixel, row 0 at the top.
    Rgba At(int x, int y);
    // Pixels of the scene inside the rectangle that differ from the colour.
    int CountOtherThan(const CoreMath::RectI& rect, const Rgba& colour);

    krwtest::OffscreenGL _gl;
    // Texture names an earlier test's context left for deletion would otherwise be deleted
    // in this context, where the same names belong to live textures: drop them before the
    // engine makes any.
    bool _staleNamesDropped;
    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

// The folder of the running test program's build (the folder holding CMakeCache.txt);
// empty when it cannot be found.
std::filesystem::path BuildFolder();

} // namespace spritetest
