// The blit of a scene that stayed opaque: drawn without blending (and, filling the window,
// over a window not cleared to its colour first), the window gets every pixel the
// alpha-blended blit over the cleared window gives it, at scale 1 (nearest) and letterboxed
// (linear); a scene some pixel of which may be translucent is blended as before.

#include "components/Renderable.h"
#include "render/RenderFixture.h"
#include "render/gl/Image2D.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace opaqueblittest {
namespace {

using namespace krw;
using namespace rendertest;

// One frame's scene: the clear colours and the blend modes of a strip of quads in every
// alpha from 0 to 255 and of one quad over part of it.
struct OpaqueBlitCase
{
    const char* name;
    CoreMath::Colour clear;
    CoreMath::Colour windowClear;
    BlendMode stripBlend;
    BlendMode overBlend;
    bool opaque;
};

const CoreMath::Colour kOpaqueBlitGrey{30.f, 60.f, 90.f, 255.f};
const CoreMath::Colour kOpaqueBlitBlue{0.f, 0.f, 255.f, 255.f};

const OpaqueBlitCase kOpaqueBlitCases[] = {
    {"alpha over grey", kOpaqueBlitGrey, kOpaqueBlitGrey, BlendModes::BlendAlpha, BlendModes::BlendAlpha, true},
    {"additive strip, own window colour", kOpaqueBlitGrey, kOpaqueBlitBlue, BlendModes::BlendAdd,
     BlendModes::BlendAlpha, true},
    {"replacing quad", kOpaqueBlitGrey, kOpaqueBlitGrey, BlendModes::BlendAlpha, BlendModes::BlendNone, false},
    {"multiplying quad", kOpaqueBlitGrey, kOpaqueBlitBlue, BlendModes::BlendAlpha, BlendModes::BlendMultiply, false},
    {"screen quad", kOpaqueBlitGrey, kOpaqueBlitGrey, BlendModes::BlendAlpha, BlendModes::BlendScreen, false},
    {"translucent clear", {30.f, 60.f, 90.f, 128.f}, kOpaqueBlitBlue, BlendModes::BlendAlpha, BlendModes::BlendAlpha,
     false},
};

int OpaqueBlitDifferingPixels(const GL::Image2D& a, const GL::Image2D& b)
{
    const auto x = a.data();
    const auto y = b.data();
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (size_t i = 0; i + 3 < x.size(); i += 4)
        if (x[i] != y[i] || x[i + 1] != y[i + 1] || x[i + 2] != y[i + 2] || x[i + 3] != y[i + 3])
            ++count;
    return count;
}

bool OpaqueBlitAllOpaque(const GL::Image2D& image)
{
    const auto bytes = image.data();
    for (size_t i = 3; i < bytes.size(); i += 4)
        if (bytes[i] != 255)
            return false;
    return true;
}

class OpaqueSceneBlitTest : public RenderFixture, public ::testing::WithParamInterface<std::array<int, 2>>
{
protected:
    OpaqueSceneBlitTest() : RenderFixture(GetParam()[0], GetParam()[1]) {}

    void RunCases()
    {
        ASSERT_TRUE(StartRender(800, 600));
        std::vector<std::shared_ptr<NQuadObj>> strip;
        for (int i = 0; i < 256; ++i)
            strip.push_back(AddQuad(L"strip" + std::to_wstring(i), 16.f + 3.f * float(i), 40.f, 3.f, 300.f,
                                    CoreMath::Colour(float(i), float(255 - i), float((i * 7) % 256), float(i))));
        std::shared_ptr<NQuadObj> over =
            AddQuad(L"over", 250.f, 200.f, 300.f, 250.f, CoreMath::Colour(200.f, 40.f, 90.f, 128.f));
        for (const OpaqueBlitCase& c : kOpaqueBlitCases)
        {
            SCOPED_TRACE(c.name);
            Vars().clear.setCurVal(c.clear);
            Vars().windowClearColour.setCurVal(c.windowClear);
            for (const std::shared_ptr<NQuadObj>& quad : strip)
                quad->GetState().FindComponent<CRenderable>()->blendMode = c.stripBlend;
            over->GetState().FindComponent<CRenderable>()->blendMode = c.overBlend;

            // A window pixel the frame leaves alone keeps magenta.
            Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
            Render().SetFrameShortcuts(false);
            ASSERT_TRUE(Render().Render());
            EXPECT_FALSE(Render().WasBlitUnblended());
            const GL::Image2D general = ReadWindow();
            // The case is what it claims: the scene is opaque everywhere or somewhere not.
            EXPECT_EQ(OpaqueBlitAllOpaque(ReadScene()), c.opaque);

            Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
            Render().SetFrameShortcuts(true);
            ASSERT_TRUE(Render().Render());
            EXPECT_EQ(Render().WasBlitUnblended(), c.opaque);
            EXPECT_EQ(OpaqueBlitDifferingPixels(general, ReadWindow()), 0);
        }
    }
};

TEST_P(OpaqueSceneBlitTest, TheWindowGetsTheSamePixelsWithOrWithoutTheUnblendedCopy) { RunCases(); }

// The window at the application size (nearest filtering) and larger, with bars (linear).
INSTANTIATE_TEST_SUITE_P(Windows, OpaqueSceneBlitTest,
                         ::testing::Values(std::array<int, 2>{800, 600}, std::array<int, 2>{1000, 1000}));

} // namespace
} // namespace opaqueblittest

namespace opaqueblittest {
namespace {

// At scale one an opaque scene reaches the window as a framebuffer copy, with the pixels of
// the drawn blit; letterboxed, or with a scene that may be translucent, it is drawn.
TEST_P(OpaqueSceneBlitTest, AnOpaqueSceneAtScaleOneIsCopiedWithTheDrawnBlitsPixels)
{
    ASSERT_TRUE(StartRender(800, 600));
    const bool scaleOne = GetParam()[0] == 800 && GetParam()[1] == 600;
    // Overlapping quads at one depth, half of them translucent.
    std::vector<std::shared_ptr<NQuadObj>> quads;
    for (int i = 0; i < 12; ++i)
        quads.push_back(AddQuad(L"copy" + std::to_wstring(i), 10.f + 61.f * float(i), 30.f + 37.f * float(i % 5),
                                140.f, 90.f,
                                CoreMath::Colour(float(20 * i), 255.f - float(15 * i), 90.f, i % 2 ? 100.f : 255.f)));
    struct CopyCase
    {
        const char* name;
        CoreMath::Colour clear;
        bool copied;
    };
    const CopyCase cases[] = {
        {"opaque clear", kOpaqueBlitGrey, scaleOne},
        {"translucent clear", {30.f, 60.f, 90.f, 200.f}, false},
        {"transparent clear", {0.f, 0.f, 0.f, 0.f}, false},
    };
    for (const CopyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vars().clear.setCurVal(c.clear);
        Vars().windowClearColour.setCurVal(c.clear);
        Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
        Render().SetFrameShortcuts(false);
        ASSERT_TRUE(Render().Render());
        EXPECT_FALSE(Render().WasBlitCopied());
        const GL::Image2D general = ReadWindow();

        Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
        Render().SetFrameShortcuts(true);
        ASSERT_TRUE(Render().Render());
        EXPECT_EQ(Render().WasBlitCopied(), c.copied);
        EXPECT_EQ(OpaqueBlitDifferingPixels(general, ReadWindow()), 0);
    }
}

} // namespace
} // namespace opaqueblittest

namespace opaqueblittest {
namespace {

// A scene nothing is drawn into holds its clear colour: at scale one the window is cleared to
// that colour in place of the copy, with the copy's pixels; a quad drawn into the scene
// brings the copy back.
TEST_P(OpaqueSceneBlitTest, AnEmptySceneAtScaleOneClearsTheWindowToTheCopysPixels)
{
    ASSERT_TRUE(StartRender(800, 600));
    const bool scaleOne = GetParam()[0] == 800 && GetParam()[1] == 600;
    const CoreMath::Colour clears[] = {kOpaqueBlitGrey, {1.f, 127.f, 254.f, 255.f}, {0.f, 0.f, 0.f, 255.f}};
    for (const bool withQuad : {false, true})
    {
        if (withQuad)
            AddQuad(L"lone", 300.f, 200.f, 80.f, 60.f, CoreMath::Colour(200.f, 40.f, 90.f, 255.f));
        for (const CoreMath::Colour& clear : clears)
        {
            SCOPED_TRACE(std::to_string(clear.g) + (withQuad ? ", with a quad" : ", empty"));
            Vars().clear.setCurVal(clear);
            Vars().windowClearColour.setCurVal(clear);
            Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
            Render().SetFrameShortcuts(false);
            ASSERT_TRUE(Render().Render());
            EXPECT_FALSE(Render().WasWindowClearedAsScene());
            const GL::Image2D general = ReadWindow();

            Render().GetDefaultFramebuffer().clear({1.f, 0.f, 1.f, 1.f});
            Render().SetFrameShortcuts(true);
            ASSERT_TRUE(Render().Render());
            EXPECT_EQ(Render().WasWindowClearedAsScene(), scaleOne && !withQuad);
            EXPECT_EQ(Render().WasBlitCopied(), scaleOne && withQuad);
            EXPECT_EQ(OpaqueBlitDifferingPixels(general, ReadWindow()), 0);
        }
    }
}

} // namespace
} // namespace opaqueblittest
