#pragma once
// Fixtures of the render tests: an offscreen GL context with a window of a chosen size, a
// CoreMgr with one game state (system variables, entity record with the root) and the
// object manager, the calling thread marked as the core thread, and pixel read-back in
// screen terms (row 0 at the top).
//
// NQuadObj is a test object drawn through the object pass: a rectangle in application
// pixels in one colour and blend mode, counted as one render call.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "buffers/SquareColouredImpl.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "render/BlendMode.h"
#include "render/RenderMgr.h"
#include "render/gl/Image2D.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace rendertest {

// One pixel, 0 to 255 per channel.
struct Rgba
{
    Rgba(int r, int g, int b, int a) : v{r, g, b, a} {}
    int operator[](size_t i) const { return v[i]; }
    friend bool operator==(const Rgba&, const Rgba&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgba& c)
    {
        return out << "(" << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ")";
    }

    std::array<int, 4> v;
};

// Each channel within the tolerance.
inline bool Near(const Rgba& a, const Rgba& b, int tolerance = 1)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// The pixel at x and the row counted from the top of an image read from GL (bottom-up).
Rgba PixelFromTop(const krw::GL::Image2D& image, int x, int rowFromTop);

struct sQuadObj : public krw::NState_Abstract
{
    sQuadObj() = default;
    sQuadObj(const sQuadObj&) = default;
};

class NQuadObj : public krw::StateObj<sQuadObj>
{
public:
    NQuadObj(const std::wstring& name, float x, float y, float w, float h, const CoreMath::Colour& colour,
             const krw::BlendMode& blend = krw::BlendModes::BlendAlpha);
    void Update() override { UpdateState(); }
    void Render() override;

    float width;
    float height;
    CoreMath::Colour colour;

private:
    std::shared_ptr<krw::CSquareColouredImpl> _quad;
};

class RenderFixture : public ::testing::Test
{
protected:
    RenderFixture(int windowWidth, int windowHeight);

    void SetUp() override;
    void TearDown() override;

    krw::SysVars& Vars() { return krw::CoreHelper::SysVars(); }
    krw::Entities& Entities() { return krw::CoreHelper::Entities(); }
    krw::CRenderMgr& Render() { return krw::CRenderMgr::GetInstance(); }

    // Sets the application resolution through the camera manager (created on the game
    // state's camera slot), which computes the camera matrices.
    void StartCamera(int appWidth, int appHeight);
    // StartCamera, then creates the render manager and initialises it.
    bool StartRender(int appWidth, int appHeight);
    // A quad object under the root.
    std::shared_ptr<NQuadObj> AddQuad(const std::wstring& name, float x, float y, float w, float h,
                                      const CoreMath::Colour& colour,
                                      const krw::BlendMode& blend = krw::BlendModes::BlendAlpha);

    // The window's back buffer and the scene target, whole.
    krw::GL::Image2D ReadWindow();
    krw::GL::Image2D ReadScene();

    // The test thread is the core thread, in the application run mode.
    krwtest::ScopedCoreVars _coreVars{krwtest::AsCoreThread{1}};
    int _windowWidth;
    int _windowHeight;
    krwtest::OffscreenGL _gl;
    krwtest::RecordingApp _app;
    krwtest::LogCapture _log;
};

} // namespace rendertest
