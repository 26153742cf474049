// What a skeletal sprite draws, read back from the 1280 x 720 scene: a weighted mesh bent by
// its bone, an IK arm reaching its target, an attachment clipped by a clipping polygon
// (convex, and concave), frames of a sequence, a
// draw-order key swapping two slots, slot colours, and the binary and JSON exports of one
// skeleton drawing the same pixels. Each skeleton is placed with its root at (640, 400);
// y grows upwards in the skeleton, downwards on the screen.

#include "sprites/EffectObjectFixture.h"
#include "sprites/SkeletonFixture.h"

#include "components/Renderable.h"
#include "foundation/Helper.h"
#include "components/State_Animation.h"
#include "render/RenderMgr.h"
#include "sprites/NSprite_Spine.h"
#include "support/SourceTree.h"

#include <fmt/format.h>

#include <optional>

using namespace krw;
using namespace effectobjtest;
using namespace skeletontest;

namespace {

const Rgba kClear{20, 40, 60, 255};

class SkeletonDrawingTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        Vars().clear.setCurVal(CoreMath::Colour(float(kClear[0]), float(kClear[1]), float(kClear[2]), 255.f));
        _engine.Game().Data("Images/parts/hero.atlas", kHeroAtlas);
        Picture("parts/hero.png", 64, 16, &HeroPixel);
    }
    // The skeleton (JSON text) playing the animation, shown with its root at (640, 400).
    std::shared_ptr<NSprite_Spine> Show(const std::string& json, const std::wstring& animation,
                                        const std::string& file = "parts/test.json",
                                        const std::wstring& atlas = L"parts/hero.atlas")
    {
        _engine.Game().Data("Images/" + file, json);
        std::shared_ptr<NSprite_Spine> sprite =
            NSprite_Spine::Create(L"skeleton", std::wstring(file.begin(), file.end()), atlas, animation);
        EXPECT_TRUE(sprite);
        if (!sprite)
            return nullptr;
        sprite->GetState().FindComponent<CRenderable>()->_camera_relationship =
            static_cast<int32_t>(CameraRelationship::on_camera);
        PlaceCentre(*sprite, 640, 400);
        Attach(sprite);
        return sprite;
    }
    void Switch(NSprite_Spine& sprite, const std::wstring& animation)
    {
        sprite.GetState().FindComponent<CState_Animation>()->_state_name = animation;
        Tick(0);
    }
};

// Two bones in a row; a mesh of 6 vertices over both, the middle ones weighted half to each.
constexpr const char* kBendJson = R"({
  "bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 32},
            {"name": "lower", "parent": "upper", "x": 32, "length": 32}],
  "slots": [{"name": "arm", "bone": "upper", "attachment": "arm"}],
  "skins": [{"name": "default", "attachments": {"arm": {"arm": {"type": "mesh", "path": "body", "hull": 6,
    "uvs": [0, 1, 0.5, 1, 1, 1, 1, 0, 0.5, 0, 0, 0],
    "triangles": [0, 1, 4, 0, 4, 5, 1, 2, 3, 1, 3, 4],
    "vertices": [1, 1, 0, -8, 1,  2, 1, 32, -8, 0.5, 2, 0, -8, 0.5,  1, 2, 32, -8, 1,
                 1, 2, 32, 8, 1,  2, 1, 32, 8, 0.5, 2, 0, 8, 0.5,  1, 1, 0, 8, 1]}}}}],
  "animations": {"straight": {}, "bent": {"bones": {"lower": {"rotate": [{"value": 90}]}}}}
})";

TEST_F(SkeletonDrawingTest, AWeightedMeshBentByABone)
{
    const auto sprite = Show(kBendJson, L"straight");
    Frame();
    // Straight: a 64 x 16 strip right of the root.
    EXPECT_EQ(At(648, 400), kBodyRed);
    EXPECT_EQ(At(696, 400), kBodyRed);
    EXPECT_EQ(At(672, 376), kClear);
    Switch(*sprite, L"bent");
    Tick(600);
    Frame();
    // The lower bone turned a quarter: the strip's far half points up from x 24..40, the
    // middle vertices halfway between both bones.
    EXPECT_EQ(At(648, 400), kBodyRed);
    EXPECT_EQ(At(672, 376), kBodyRed);
    EXPECT_EQ(At(696, 400), kClear);
    EXPECT_EQ(At(700, 376), kClear);
}

// An arm of two 32-long bones reaching for a target at (40, 40); its hand is an 8 x 8 red
// square at the end of the lower bone.
constexpr const char* kReachJson = R"({
  "bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 32},
            {"name": "lower", "parent": "upper", "x": 32, "length": 32},
            {"name": "target", "parent": "root", "x": 40, "y": 40}],
  "slots": [{"name": "hand", "bone": "lower", "attachment": "hand"}],
  "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "target"}],
  "skins": [{"name": "default", "attachments": {"hand": {"hand": {"path": "body", "x": 32, "width": 8, "height": 8}}}}],
  "animations": {"reach": {}, "limp": {"ik": {"reach": [{"mix": 0}]}}}
})";

TEST_F(SkeletonDrawingTest, AnIkArmReachesItsTarget)
{
    const auto sprite = Show(kReachJson, L"reach");
    Frame();
    EXPECT_EQ(At(680, 360), kBodyRed) << "the hand on the target";
    EXPECT_EQ(At(704, 400), kClear);
    // A key mixing the constraint out leaves the arm straight.
    Switch(*sprite, L"limp");
    Tick(600);
    Frame();
    EXPECT_EQ(At(704, 400), kBodyRed);
    EXPECT_EQ(At(680, 360), kClear);
}

// A 32 x 32 red square clipped to the left half by a clipping polygon that ends at its own
// slot; the glow beside it is drawn whole.
constexpr const char* kClipJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "body", "bone": "root", "attachment": "body"},
            {"name": "glow", "bone": "root", "attachment": "glow"}],
  "skins": [{"name": "default", "attachments": {
    "clip": {"clip": {"type": "clipping", "end": "body", "vertexCount": 4, "vertices": [-20, -20, 0, -20, 0, 20, -20, 20]}},
    "body": {"body": {"width": 32, "height": 32}},
    "glow": {"glow": {"x": 40, "width": 32, "height": 32}}}}],
  "animations": {"still": {}}
})";

TEST_F(SkeletonDrawingTest, AnAttachmentClippedByAClippingPolygon)
{
    Show(kClipJson, L"still");
    Frame();
    EXPECT_EQ(At(626, 400), kBodyRed);
    // Both triangles of the quad cross the polygon's edge: their inner parts are kept.
    EXPECT_EQ(At(638, 388), kBodyRed);
    EXPECT_EQ(At(638, 412), kBodyRed);
    EXPECT_EQ(At(642, 400), kClear);
    EXPECT_EQ(At(650, 390), kClear);
    EXPECT_EQ(At(680, 400), kGlowBlue) << "past the end slot nothing is clipped";
    EXPECT_EQ(CountOtherThan({600, 360, 40, 80}, kClear), 16 * 32);
}

// The same square under a U-shaped clipping polygon, listed clockwise: its notch, x -8..8
// from y -8 up, lies inside the polygon's convex hull but outside the polygon.
constexpr const char* kConcaveClipJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "clip", "bone": "root", "attachment": "clip"}, {"name": "body", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": {
    "clip": {"clip": {"type": "clipping", "vertexCount": 8,
                      "vertices": [-20, -20, -20, 20, -8, 20, -8, -8, 8, -8, 8, 20, 20, 20, 20, -20]}},
    "body": {"body": {"width": 32, "height": 32}}}}],
  "animations": {"still": {}}
})";

TEST_F(SkeletonDrawingTest, AConcaveClippingPolygonKeepsItsNotchEmpty)
{
    Show(kConcaveClipJson, L"still");
    Frame();
    EXPECT_EQ(At(628, 396), kBodyRed) << "left arm";
    EXPECT_EQ(At(652, 396), kBodyRed) << "right arm";
    EXPECT_EQ(At(640, 412), kBodyRed) << "the bar below the notch";
    EXPECT_EQ(At(640, 396), kClear) << "the notch";
    EXPECT_EQ(At(633, 390), kClear);
    EXPECT_EQ(At(647, 406), kClear);
    // The square's 32 x 32 less the notch's 16 x 24.
    EXPECT_EQ(CountOtherThan({600, 360, 80, 80}, kClear), 32 * 32 - 16 * 24);
}

// A region (left) and a mesh (right) that show a sequence of three frames, "frame1" to
// "frame3": the red, yellow and blue squares of the page. "flip" loops them every 0.5 s.
constexpr const char* kSequenceAtlas = "hero.png\nsize: 64,16\nframe1\nbounds: 0,0,16,16\nframe2\nbounds: 32,0,16,16\n"
                                       "frame3\nbounds: 48,0,16,16\n";
constexpr const char* kSequenceJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "card", "bone": "root", "attachment": "card"}, {"name": "sheet", "bone": "root", "attachment": "sheet"}],
  "skins": [{"name": "default", "attachments": {
    "card": {"card": {"path": "frame", "x": -40, "width": 32, "height": 32, "sequence": {"count": 3}}},
    "sheet": {"sheet": {"type": "mesh", "path": "frame", "hull": 4, "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
                        "triangles": [0, 1, 2, 2, 3, 0], "vertices": [24, -16, 56, -16, 56, 16, 24, 16],
                        "sequence": {"count": 3, "setup": 2}}}}}],
  "animations": {"setup": {},
    "flip": {"attachments": {"default": {
      "card": {"card": {"sequence": [{"time": 0, "mode": "loop", "delay": 0.5}]}},
      "sheet": {"sheet": {"sequence": [{"time": 0, "mode": "loop", "delay": 0.5}]}}}}}}
})";

TEST_F(SkeletonDrawingTest, AttachmentsShowTheFramesOfTheirSequence)
{
    _engine.Game().Data("Images/parts/sequence.atlas", kSequenceAtlas);
    const auto sprite = Show(kSequenceJson, L"setup", "parts/sequence.json", L"parts/sequence.atlas");
    ASSERT_TRUE(sprite);
    Frame();
    EXPECT_EQ(At(600, 400), kBodyRed) << "the region's setup frame is its first";
    EXPECT_EQ(At(680, 400), kGlowBlue) << "the mesh is set up at its third";
    Switch(*sprite, L"flip");
    Tick(600);
    Frame();
    const struct
    {
        int tick;
        Rgba colour;
    } frames[] = {{0, kHead2Yellow}, {500, kGlowBlue}, {500, kBodyRed}};
    for (const auto& f : frames)
    {
        Tick(f.tick);
        Frame();
        EXPECT_EQ(At(600, 400), f.colour) << f.tick;
        EXPECT_EQ(At(680, 400), f.colour) << f.tick;
    }
}

// Two squares on one spot, the yellow one drawn last; "swap" moves the red one after it.
constexpr const char* kOrderJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "red", "bone": "root", "attachment": "body"}, {"name": "yellow", "bone": "root", "attachment": "head2"}],
  "skins": [{"name": "default", "attachments": {"red": {"body": {"width": 32, "height": 32}},
                                                  "yellow": {"head2": {"width": 32, "height": 32}}}}],
  "animations": {"setup": {}, "swap": {"drawOrder": [{"time": 0, "offsets": [{"slot": "red", "offset": 1}]}]}}
})";

TEST_F(SkeletonDrawingTest, ADrawOrderKeySwapsTwoSlots)
{
    const auto sprite = Show(kOrderJson, L"setup");
    Frame();
    EXPECT_EQ(At(640, 400), kHead2Yellow);
    Switch(*sprite, L"swap");
    Frame();
    EXPECT_EQ(At(640, 400), kBodyRed);
}

// The head (green above white) tinted by its slot colour; "flash" keys the colour green, and
// the attachment's own colour halves every channel. A slot with a dark colour (tint black)
// gives the texture's dark parts that colour: green turns yellow, white stays.
constexpr const char* kTintJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "head", "bone": "root", "attachment": "head", "color": "8080ffff"},
            {"name": "plain", "bone": "root", "attachment": "plain"},
            {"name": "shadow", "bone": "root", "attachment": "shadow", "dark": "ff0000"}],
  "skins": [{"name": "default", "attachments": {"head": {"head": {"width": 32, "height": 32}},
             "plain": {"plain": {"path": "head", "x": 60, "width": 32, "height": 32, "color": "808080ff"}},
             "shadow": {"shadow": {"path": "head", "x": -60, "width": 32, "height": 32}}}}],
  "animations": {"setup": {}, "flash": {"slots": {"head": {"rgba": [{"time": 0, "color": "00ff00ff"}]}}}}
})";

TEST_F(SkeletonDrawingTest, SlotAndAttachmentColoursTint)
{
    const auto sprite = Show(kTintJson, L"setup");
    Frame();
    EXPECT_TRUE(Near(At(640, 410), Rgba(128, 128, 255, 255), 2)) << At(640, 410);
    EXPECT_TRUE(Near(At(640, 390), Rgba(0, 128, 0, 255), 2)) << At(640, 390);
    EXPECT_TRUE(Near(At(700, 410), Rgba(128, 128, 128, 255), 2)) << At(700, 410);
    EXPECT_EQ(At(580, 390), kHead2Yellow);
    EXPECT_EQ(At(580, 410), kHeadWhite);
    Switch(*sprite, L"flash");
    Tick(600);
    Frame();
    EXPECT_EQ(At(640, 410), kHeadGreen);
    EXPECT_EQ(At(640, 390), kHeadGreen);
}

// A page of one 16 x 16 region in three bands: clear (rows 0 to 4, colour channels 0),
// half covered (rows 5 to 10) and opaque (rows 11 to 15); and its premultiplied twin. Six
// slots show it side by side, 60 units apart: normal, additive, multiply, screen, normal at
// half the slot's alpha, normal with a dark colour (tint black).
Rgba BandPixel(int, int y)
{
    if (y < 5)
        return {0, 0, 0, 0};
    return y < 11 ? Rgba{200, 100, 50, 128} : Rgba{50, 150, 250, 255};
}

Rgba PremultipliedBandPixel(int x, int y)
{
    const Rgba c = BandPixel(x, y);
    const auto times = [&c](int channel) { return (c[size_t(channel)] * c[3] + 127) / 255; };
    return {times(0), times(1), times(2), c[3]};
}

constexpr const char* kBandsJson = R"({
  "bones": [{"name": "root"}],
  "slots": [{"name": "normal", "bone": "root", "attachment": "band"},
            {"name": "additive", "bone": "root", "attachment": "band", "blend": "additive"},
            {"name": "multiply", "bone": "root", "attachment": "band", "blend": "multiply"},
            {"name": "screen", "bone": "root", "attachment": "band", "blend": "screen"},
            {"name": "faded", "bone": "root", "attachment": "band", "color": "ffffff80"},
            {"name": "dark", "bone": "root", "attachment": "band", "dark": "ff0000"}],
  "skins": [{"name": "default", "attachments": {
    "normal": {"band": {"x": -150, "width": 32, "height": 32}},
    "additive": {"band": {"x": -90, "width": 32, "height": 32}},
    "multiply": {"band": {"x": -30, "width": 32, "height": 32}},
    "screen": {"band": {"x": 30, "width": 32, "height": 32}},
    "faded": {"band": {"x": 90, "width": 32, "height": 32}},
    "dark": {"band": {"x": 150, "width": 32, "height": 32}}}}],
  "animations": {"still": {}}
})";

TEST_F(SkeletonDrawingTest, APremultipliedPageBlendsAsItsStraightTwinInEveryMode)
{
    // A light backdrop, so multiplying shows.
    const Rgba backdrop{160, 170, 180, 255};
    Vars().clear.setCurVal(CoreMath::Colour(160.f, 170.f, 180.f, 255.f));
    Picture("bands/straight.png", 16, 16, &BandPixel);
    Picture("bands/premultiplied.png", 16, 16, &PremultipliedBandPixel);
    _engine.Game().Data("Images/bands/straight.atlas", "straight.png\nsize: 16,16\nband\nbounds: 0,0,16,16\n");
    _engine.Game().Data("Images/bands/premultiplied.atlas",
                        "premultiplied.png\nsize: 16,16\npma: true\nband\nbounds: 0,0,16,16\n");
    const char* const slots[] = {"normal", "additive", "multiply", "screen", "faded", "dark"};
    // The clear, half covered and opaque band's middle row on the screen.
    const int rows[] = {388, 400, 410};
    std::vector<Rgba> pictures[2];
    for (const char* atlas : {"bands/straight.atlas", "bands/premultiplied.atlas"})
    {
        ClearTree();
        ASSERT_TRUE(Show(kBandsJson, L"still", "bands/bands.json", NHelper::fromUtf8(atlas)));
        Frame();
        for (int slot = 0; slot < 6; ++slot)
            for (const int y : rows)
                pictures[atlas[6] == 'p' ? 1 : 0].push_back(At(490 + 60 * slot, y));
    }
    for (size_t i = 0; i < pictures[0].size(); ++i)
        EXPECT_TRUE(Near(pictures[0][i], pictures[1][i], 2))
            << slots[i / 3] << ", band " << i % 3 << ": straight " << pictures[0][i] << ", premultiplied "
            << pictures[1][i];
    // Clear texels leave the backdrop in every mode; multiply too, where multiplying by their
    // straight colour would have blacked it out.
    for (size_t slot = 0; slot < 6; ++slot)
        EXPECT_TRUE(Near(pictures[1][slot * 3], backdrop, 1)) << slots[slot] << ": " << pictures[1][slot * 3];
    // Normal: the colour over the backdrop by its alpha; multiply: the backdrop times the
    // colour where opaque, and halfway to it where half covered.
    const auto over = [](int c, int d, int a) { return (c * a + d * (255 - a) + 127) / 255; };
    EXPECT_TRUE(Near(pictures[1][1], Rgba(over(200, 160, 128), over(100, 170, 128), over(50, 180, 128), 255), 2))
        << pictures[1][1];
    EXPECT_TRUE(Near(pictures[1][8], Rgba(50 * 160 / 255, 150 * 170 / 255, 250 * 180 / 255, 255), 2)) << pictures[1][8];
    EXPECT_TRUE(Near(pictures[1][7],
                     Rgba(over(200 * 160 / 255, 160, 128), over(100 * 170 / 255, 170, 128),
                          over(50 * 180 / 255, 180, 128), 255),
                     2))
        << pictures[1][7];
    // Additive: the colour times its alpha on top of the backdrop.
    EXPECT_TRUE(Near(pictures[1][5], Rgba(210, 255, 255, 255), 2)) << pictures[1][5];
}

// The rig fixture's page: red, green, blue and white squares of 16 pixels.
Rgba RigPixel(int x, int)
{
    static const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    return colours[x / 16];
}

TEST_F(SkeletonDrawingTest, TheBinaryAndJsonExportsDrawTheSamePixels)
{
    constexpr const char* kRigAtlas = "rig.png\nsize: 64,16\nred\nbounds: 0,0,16,16\ngreen\nbounds: 16,0,16,16\n"
                                      "blue\nbounds: 32,0,16,16\nwhite\nbounds: 48,0,16,16\nrotate: true\n"
                                  "flag01\nbounds: 0,0,8,8\nflag02\nbounds: 16,0,8,8\nflag03\nbounds: 32,0,8,8\n";
    _engine.Game().Data("Images/rig/rig.atlas", kRigAtlas);
    Picture("rig/rig.png", 64, 16, &RigPixel);
    std::vector<Rgba> pictures[2];
    size_t index = 0;
    for (const char* file : {"rig.json", "rig.skel"})
    {
        const std::optional<std::string> bytes =
            krwtest::ReadSourceFile(std::string("tests/sprites/skeleton_fixture/") + file);
        ASSERT_TRUE(bytes) << file;
        ClearTree();
        const auto sprite = Show(*bytes, L"pose", std::string("rig/") + file, L"rig/rig.atlas");
        ASSERT_TRUE(sprite) << file;
        Tick(600);
        Frame();
        for (int y = 300; y < 500; y += 2)
            for (int x = 540; x < 740; x += 2)
                pictures[index].push_back(At(x, y));
        ++index;
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_GT(std::count_if(pictures[0].begin(), pictures[0].end(), [](const Rgba& p) { return p != kClear; }), 100);
}

} // namespace
