// Quads of the object pass drawn together: a scene drawn with batching on has every pixel
// of the same scene drawn one object at a time, and objects that share their program and
// texture take one draw call between them.

#include "buffers/FaceScene.h"

#include "buffers/FaceBuffer.h"
#include "buffers/Texture.h"
#include "render/BlendMode.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "text/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace spritetest {
namespace {

using namespace krw;

// 64 x 64: colour ramps with alpha falling off from the centre to nothing at the corners.
std::shared_ptr<Texture> BatchRampTexture()
{
    return MakeTexture(64, 64, [](int x, int y) {
        const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 45.f;
        return Rgba(x * 4, y * 4, 255 - x * 3, int(255.f * std::max(0.f, 1.f - d)));
    });
}

// 40 x 24 in two half-transparent bands.
std::shared_ptr<Texture> BatchBandTexture()
{
    return MakeTexture(40, 24, [](int, int y) { return y < 12 ? Rgba(250, 200, 0, 180) : Rgba(0, 90, 250, 120); });
}

class QuadBatchPictureTest : public FaceScene
{
protected:
    // The whole scene target after one frame, drawn batched or one object at a time.
    std::vector<uint8_t> SceneDrawn(bool batched)
    {
        Render().SetDrawBatching(batched);
        Frame();
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
        const auto bytes = image.data();
        return {bytes.begin(), bytes.end()};
    }

    // Draws the scene one object at a time, then batched, expects the same pixels from both,
    // and gives the frames' draw calls: {one at a time, batched}.
    std::pair<int, int> ExpectSamePixelsBatchedAsSingle()
    {
        const std::vector<uint8_t> single = SceneDrawn(false);
        const int singleCalls = Render().GetFrameDrawCallCount();
        const std::vector<uint8_t> batched = SceneDrawn(true);
        const int batchedCalls = Render().GetFrameDrawCallCount();
        std::string first;
        EXPECT_EQ(DifferingPixels(single, batched, first), 0) << "first at " << first;
        return {singleCalls, batchedCalls};
    }

    // Pixels that differ between the two pictures, and the first of them.
    static int DifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string& first)
    {
        int count = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3])
            {
                if (count++ == 0)
                {
                    const size_t pixel = i / 4;
                    first = "x " + std::to_string(pixel % size_t(kWidth)) + ", row from top " +
                            std::to_string(kHeight - 1 - int(pixel / size_t(kWidth)));
                }
            }
        return count;
    }
};

TEST_F(QuadBatchPictureTest, AMixedSceneHasTheSamePixelsBatchedAsDrawnOneByOne)
{
    std::shared_ptr<Font> font = GetFont(L"/fonts/dejavusans.ttf");
    ASSERT_NE(font, nullptr);
    std::shared_ptr<Texture> ramp = BatchRampTexture();
    std::shared_ptr<Texture> bands = BatchBandTexture();

    // Overlapping sprites of one texture, some turned, tinted or half transparent, broken
    // by another texture, an additive one, sprites fixed to the camera (no depth test) and
    // a flipped frame of the same texture.
    struct Placed
    {
        const wchar_t* name;
        bool useRamp;
        float x, y, degrees;
        CoreMath::Colour colour;
        bool additive;
        bool onCamera;
    };
    const CoreMath::Colour white{255.f, 255.f, 255.f, 255.f};
    const std::vector<Placed> placed{
        {L"r1", true, 100.f, 100.f, 0.f, white, false, false},
        {L"r2", true, 130.f, 115.f, 30.f, white, false, false},
        {L"r3", true, 150.f, 90.f, 0.f, {255.f, 128.f, 64.f, 160.f}, false, false},
        {L"b1", false, 140.f, 120.f, 15.f, white, false, false},
        {L"r4", true, 170.f, 125.f, 200.f, white, false, false},
        {L"add", true, 160.f, 100.f, 45.f, {200.f, 255.f, 255.f, 200.f}, true, false},
        {L"r5", true, 190.f, 110.f, 0.f, {255.f, 255.f, 255.f, 90.f}, false, false},
        {L"cam1", true, 210.f, 95.f, 10.f, white, false, true},
        {L"cam2", true, 230.f, 105.f, 0.f, white, false, true},
        {L"r6", true, 250.f, 100.f, 350.f, white, false, false},
        {L"b2", false, 265.f, 130.f, 0.f, white, false, false},
        {L"b3", false, 280.f, 125.f, 75.f, {255.f, 255.f, 255.f, 128.f}, false, false},
    };
    for (const Placed& p : placed)
    {
        auto obj = Add(p.name, p.useRamp ? ramp : bands, p.x, p.y);
        obj->Transform().SetRotation({0.f, 0.f, p.degrees});
        obj->Colour().SetColour(p.colour);
        if (p.additive)
            obj->Renderable().blendMode = BlendModes::BlendAdd;
        if (p.onCamera)
            obj->Renderable()._camera_relationship = 1;
    }
    // Text over the sprites: a two-colour fill and a plain one, then sprites again.
    std::shared_ptr<NFaceHost> host = AddHost(L"host");
    float x = 120.f;
    for (char32_t c : std::u32string(U"Batch!"))
    {
        std::shared_ptr<NFace> face = MakeFace(font, c, 40, x, 105.f);
        FaceFillColour fill;
        fill.colour0 = {255.f, 240.f, 40.f, 230.f};
        fill.colour0_stop = c == U'a' ? 1.f : 0.4f;
        fill.colour1 = {40.f, 80.f, 255.f, 160.f};
        face->GetFaceBuffer().setFillColor(fill);
        host->faces.push_back(face);
        x += 26.f;
    }
    for (int i = 0; i < 3; ++i)
        Add(L"after" + std::to_wstring(i), ramp, 140.f + 30.f * float(i), 140.f);

    const auto [singleCalls, batchedCalls] = ExpectSamePixelsBatchedAsSingle();
    EXPECT_LT(batchedCalls, singleCalls);
    // Something was drawn where the sprites and the text overlap.
    EXPECT_NE(At(160, 120), Rgba(0, 0, 0, 255));
}

// A batch samples a one-level texture through a sampler without the mipmap step: sprites
// shrunk (where minification applies), kept and enlarged, turned so texels land between
// pixels, on a smooth and a sharp texture, come out as each sprite's own draw samples them.
TEST_F(QuadBatchPictureTest, ShrunkAndEnlargedTurnedSpritesHaveTheSamePixelsBatched)
{
    std::shared_ptr<Texture> smooth = BatchRampTexture();
    std::shared_ptr<Texture> sharp = BatchRampTexture();
    sharp->setSmooth(false);
    const std::vector<float> scales{0.23f, 0.5f, 0.71f, 1.f, 1.37f, 2.6f};
    const std::vector<float> angles{0.f, 7.f, 33.f, 45.f, 118.f, 301.f};
    int n = 0;
    for (const std::shared_ptr<Texture>& texture : {smooth, sharp})
        for (size_t s = 0; s < scales.size(); ++s)
            for (size_t a = 0; a < angles.size(); a += 2)
            {
                const size_t angle = (a + s) % angles.size();
                auto obj = Add(L"q" + std::to_wstring(n), texture, 30.f + float(n % 9) * 140.f,
                               40.f + float(n / 9) * 170.f + float(s) * 0.37f);
                obj->Transform().SetRotation({0.f, 0.f, angles[angle]});
                obj->Transform().SetScalePercent({scales[s] * 100.f, scales[(s + 1) % scales.size()] * 100.f, 100.f});
                ++n;
            }
    const auto [singleCalls, batchedCalls] = ExpectSamePixelsBatchedAsSingle();
    // Sprites went to GL together.
    EXPECT_LE(batchedCalls, singleCalls - n / 2);
    // Both textures reached the picture: the smooth one in the upper half, the sharp one below.
    EXPECT_GT(CountOtherThan({0, 0, kWidth, 360}, Rgba(0, 0, 0, 255)), 1000);
    EXPECT_GT(CountOtherThan({0, 360, kWidth, 360}, Rgba(0, 0, 0, 255)), 1000);
}

// Quads that make the whole object pass are drawn without the depth test when each lies no
// farther than the one before: overlapping sprites with clear corners on equal and rising
// layers come out as the depth-tested draw gives them. Drawn nearest first (sorted by camera
// distance), the depth test hides parts of the later ones and stays.
TEST_F(QuadBatchPictureTest, QuadsOfTheWholePassLeaveOutTheDepthTestOnlyWhereEveryFragmentPassesIt)
{
    std::shared_ptr<Texture> ramp = BatchRampTexture();
    const std::vector<float> layers{0.f, 0.f, 4.f, 4.f, 4.f, 9.f, 25.f, 25.f, 26.f, 40.f};
    for (size_t i = 0; i < layers.size(); ++i)
    {
        auto obj = Add(L"d" + std::to_wstring(i), ramp);
        obj->Transform().SetPositionXYR(200.f + 23.f * float(i % 5), 150.f + 19.f * float(i / 5) + 2.f * float(i % 3),
                                        layers[i]);
        obj->Transform().SetRotation({0.f, 0.f, 17.f * float(i)});
        if (i == 3)
            obj->Colour().SetColour({255.f, 200.f, 120.f, 140.f});
    }
    const auto drawn = [&](bool shortcuts) {
        Render().SetFrameShortcuts(shortcuts);
        std::vector<uint8_t> picture = SceneDrawn(true);
        Render().SetFrameShortcuts(true);
        return picture;
    };
    for (const bool nearestFirst : {false, true})
    {
        SCOPED_TRACE(nearestFirst ? "nearest first" : "lowest layer first");
        Vars().object_sort_by_camera_z.setCurVal(nearestFirst);
        const std::vector<uint8_t> general = drawn(false);
        EXPECT_FALSE(Render().WasDepthTestLeftOut());
        const int generalCalls = Render().GetFrameDrawCallCount();
        const std::vector<uint8_t> shortcut = drawn(true);
        EXPECT_EQ(Render().WasDepthTestLeftOut(), !nearestFirst);
        // The sprites are one call either way.
        EXPECT_EQ(Render().GetFrameDrawCallCount(), generalCalls);
        std::string first;
        EXPECT_EQ(DifferingPixels(general, shortcut, first), 0) << "first at " << first;

        // The scene is one the depth test changes when drawn nearest first.
        Vars().use_depth_test.setCurVal(false);
        const std::vector<uint8_t> untested = SceneDrawn(true);
        Vars().use_depth_test.setCurVal(true);
        EXPECT_EQ(DifferingPixels(general, untested, first) > 100, nearestFirst);
    }
}

TEST_F(QuadBatchPictureTest, SpritesOfOneTextureTakeOneDrawCallBetweenThem)
{
    std::shared_ptr<Texture> ramp = BatchRampTexture();
    constexpr int kSprites = 40;
    for (int i = 0; i < kSprites; ++i)
    {
        auto obj = Add(L"s" + std::to_wstring(i), ramp, float(20 + (i % 10) * 50), float(40 + (i / 10) * 60));
        obj->Transform().SetRotation({0.f, 0.f, float(i * 9)});
    }
    const auto [singleCalls, batchedCalls] = ExpectSamePixelsBatchedAsSingle();
    // The frame's own draws (the blit) are the same either way; the sprites' forty are one.
    EXPECT_EQ(singleCalls - batchedCalls, kSprites - 1);
    EXPECT_EQ(Render().GetRenderCallCount(), kSprites);
}

} // namespace
} // namespace spritetest
