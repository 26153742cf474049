// The skeletal-animation sprite: making it and what it refuses, its first pose and update,
// switching animations, its save element and loader, releasing its atlas pages, and the
// picture it draws, read back from the 1280 x 720 scene. The fixture skeleton is that of
// SkeletonFixture.h, under Images/hero/.

#include "sprites/EffectObjectFixture.h"
#include "sprites/SkeletonFixture.h"

#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/State_Animation.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/MyTextureLoader.h"
#include "sprites/NSprite_Spine.h"
#include "sprites/skeleton/AnimationState.h"
#include "sprites/skeleton/Skeleton.h"
#include "support/SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace krw;
using namespace effectobjtest;
using namespace skeletontest;

namespace {

const Rgba kSpriteClear{20, 40, 60, 255};

class SkeletonSpriteTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        Vars().clear.setCurVal(CoreMath::Colour(float(kSpriteClear[0]), float(kSpriteClear[1]), float(kSpriteClear[2]), 255.f));
        Data("Images/hero/hero.json", kHeroJson);
        Data("Images/hero/hero.atlas", kHeroAtlas);
        Picture("hero/hero.png", 64, 16, &HeroPixel);
    }
    void Data(const std::string& path, const std::string& text) { _engine.Game().Data(path, text); }

    static std::shared_ptr<NSprite_Spine> Make(const std::wstring& animation = L"idle",
                                               const std::wstring& skeletonFile = L"hero/hero.json",
                                               const std::wstring& atlasFile = L"hero/hero.atlas")
    {
        return NSprite_Spine::Create(L"hero", skeletonFile, atlasFile, animation);
    }
    // Hung under the root with its origin at (x, y) of the screen.
    std::shared_ptr<NSprite_Spine> Shown(std::shared_ptr<NSprite_Spine> sprite, float x, float y)
    {
        EXPECT_TRUE(sprite);
        if (!sprite)
            return nullptr;
        sprite->GetState().FindComponent<CRenderable>()->_camera_relationship =
            static_cast<int32_t>(CameraRelationship::on_camera);
        PlaceCentre(*sprite, x, y);
        Attach(sprite);
        return sprite;
    }
    static std::wstring& AskedName(NSprite_Spine& sprite)
    {
        return sprite.GetState().FindComponent<CState_Animation>()->_state_name;
    }
    static const skeleton::Bone& BoneOf(NSprite_Spine& sprite, size_t index)
    {
        return sprite.GetSkeleton()->GetBones()[index];
    }
};

TEST_F(SkeletonSpriteTest, WhatCreateRefuses)
{
    Data("Images/hero/hero.skel", std::string("\x01\x02binary", 8));
    Data("Images/hero/broken.json", R"({"bones": [{"name": "a", "parent": "nobody"}]})");
    // A binary file whose version holds bytes that are not text.
    Data("Images/hero/odd.skel", std::string(8, '\0') + std::string("\x05\x01\xfe\x1b" "4", 5));
    const struct
    {
        const char* what;
        const wchar_t* skeleton;
        const wchar_t* atlas;
        const wchar_t* animation;
        std::vector<std::wstring> errors;
    } cases[] = {
        {"no atlas", L"hero/hero.json", L"hero/none.atlas", L"idle", {L"filepath: /images/hero/none.atlas does not exist"}},
        {"no skeleton", L"hero/none.json", L"hero/hero.atlas", L"idle", {L"filepath: /images/hero/none.json does not exist"}},
        {"binary", L"hero/hero.skel", L"hero/hero.atlas", L"idle",
         {L"skeleton data: /images/hero/hero.skel could not be loaded"}},
        {"binary of another version", L"hero/odd.skel", L"hero/hero.atlas", L"idle",
         {L"skeleton data: /images/hero/odd.skel could not be loaded"}},
        // The file is found whatever its case, but only "json" as written says JSON.
        {"JSON in capitals", L"hero/HERO.JSON", L"hero/hero.atlas", L"idle",
         {L"skeleton data: /images/hero/hero.json could not be loaded"}},
        {"malformed", L"hero/broken.json", L"hero/hero.atlas", L"idle",
         {L"skeleton data: /images/hero/broken.json could not be loaded"}},
        {"unknown animation", L"hero/hero.json", L"hero/hero.atlas", L"run", {L"animation: run does not exist"}},
        {"a path leaving the game", L"../hero.json", L"hero/hero.atlas", L"idle", {L"does not exist"}},
    };
    for (const auto& c : cases)
    {
        _log.Clear();
        EXPECT_FALSE(NSprite_Spine::Create(L"hero", c.skeleton, c.atlas, c.animation)) << c.what;
        for (const std::wstring& error : c.errors)
            EXPECT_EQ(Errors(error), 1u) << c.what << ": " << NHelper::toUtf8(error);
        // A skeleton that cannot be read is that one line, without the reader's reason.
        if (c.errors[0].starts_with(L"skeleton data:"))
        {
            EXPECT_EQ(Errors(L""), 1u) << c.what;
        }
        // Each error names where it was found.
        for (const krwtest::LogCapture::Line& line : _log.Lines())
        {
            if (line.text.find(c.errors[0]) != std::wstring::npos)
            {
                EXPECT_NE(line.text.find(L":Create)"), std::wstring::npos) << NHelper::toUtf8(line.text);
            }
        }
    }

    // "json" anywhere in the path counts, a folder name too.
    Data("Images/json_parts/hero.skel", kHeroJson);
    EXPECT_TRUE(Make(L"idle", L"json_parts/hero.skel"));
}

TEST_F(SkeletonSpriteTest, WhatTheLayerSkipsLoadsWithoutALineOfItsOwn)
{
    // A key's curve given as one number (an older single handle) plays linear.
    std::string json = kHeroJson;
    const std::string key = R"({"value": 0})";
    json.replace(json.find(key), key.size(), R"({"value": 0, "curve": 0.5})");
    // A blend name the format does not know is drawn as normal.
    const std::string blend = R"("blend": "additive")";
    json.replace(json.find(blend), blend.size(), R"("blend": "overlay")");
    Data("Images/hero/extras.json", json);
    const std::shared_ptr<NSprite_Spine> sprite = Make(L"walk", L"hero/extras.json");
    ASSERT_TRUE(sprite);
    const auto& slots = sprite->GetSkeleton()->GetData().slots;
    const auto glow = std::find_if(slots.begin(), slots.end(), [](const auto& slot) { return slot.name == "glow"; });
    ASSERT_NE(glow, slots.end());
    EXPECT_EQ(glow->blend, skeleton::SlotBlend::Normal);
    size_t lines = 0;
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        lines += line.type != LogType::Info && line.type != LogType::Verbose;
    EXPECT_EQ(lines, 0u);
}

TEST_F(SkeletonSpriteTest, TheFirstPoseIsTheAnimationsStartAndAnUpdateAdvancesIt)
{
    Next(16);
    const std::shared_ptr<NSprite_Spine> sprite = Make(L"walk");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(AskedName(*sprite), L"walk");
    EXPECT_EQ(sprite->GetAnimationStateName(), L"walk");
    EXPECT_FLOAT_EQ(sprite->GetAnimationState()->GetCurrent(0)->time, 0.f);
    EXPECT_FLOAT_EQ(BoneOf(*sprite, 0).worldX, 0.f);
    // Y down: the head, 40 units above the body, is 40 pixels higher on screen.
    EXPECT_FLOAT_EQ(BoneOf(*sprite, 2).worldY, -40.f);
    EXPECT_EQ(sprite->GetSkeleton()->GetSlots()[1].GetAttachment()->name, "head");

    Attach(sprite);
    // The play state is not asked: a paused sprite moves on too.
    sprite->GetState().FindComponent<CPlayable>()->SetPlayState(PlayState::paused);
    Tick(250);
    EXPECT_NEAR(BoneOf(*sprite, 0).worldX, 25.f, 1e-3f);
    Tick(250);
    EXPECT_EQ(sprite->GetSkeleton()->GetSlots()[1].GetAttachment()->name, "head2");
    EXPECT_NEAR(sprite->GetSkeleton()->GetTime(), 0.5f, 1e-6f);
}

TEST_F(SkeletonSpriteTest, SwitchingFadesOverHalfASecondAndAnUnknownNameIsSaidOnce)
{
    const std::shared_ptr<NSprite_Spine> sprite = Make(L"idle");
    ASSERT_TRUE(sprite);
    Attach(sprite);
    for (int i = 0; i < 5; ++i)
        Tick(16);
    AskedName(*sprite) = L"walk";
    Tick(16);
    // The switch itself takes no time.
    const skeleton::AnimationState& state = *sprite->GetAnimationState();
    EXPECT_EQ(sprite->GetAnimationStateName(), L"walk");
    EXPECT_FLOAT_EQ(state.GetCurrent(0)->time, 0.f);
    ASSERT_TRUE(state.GetPrevious());
    EXPECT_EQ(state.GetPrevious()->animation->name, "idle");
    EXPECT_NEAR(state.GetPrevious()->time, 0.08f, 1e-5f);
    EXPECT_FLOAT_EQ(state.GetMixAlpha(), 0.f);
    EXPECT_FLOAT_EQ(BoneOf(*sprite, 0).worldX, 0.f);
    // 0.256 s later, a little past half-way: walk has moved the root 25.6 units, of which
    // the fade shows 51.2 %.
    for (int i = 0; i < 16; ++i)
        Tick(16);
    EXPECT_NEAR(state.GetMixAlpha(), 0.512f, 1e-5f);
    EXPECT_NEAR(BoneOf(*sprite, 0).worldX, 0.512f * 25.6f, 1e-3f);
    for (int i = 0; i < 16; ++i)
        Tick(16);
    EXPECT_EQ(state.GetPrevious(), nullptr);

    AskedName(*sprite) = L"run";
    Tick(16);
    Tick(16);
    EXPECT_EQ(Errors(L"animation: run does not exist"), 1u);
    EXPECT_EQ(AskedName(*sprite), L"walk");
    EXPECT_EQ(sprite->GetAnimationStateName(), L"walk");
    EXPECT_NEAR(state.GetCurrent(0)->time, 0.544f, 1e-4f) << "walk went on";
}

TEST_F(SkeletonSpriteTest, SavedElementAndLoad)
{
    const std::shared_ptr<NSprite_Spine> sprite = Make(L"idle");
    ASSERT_TRUE(sprite);
    Attach(sprite);
    // Asked for, not yet switched: the save keeps the animation that plays.
    AskedName(*sprite) = L"walk";
    EXPECT_EQ(SavedElement(), krwtest::ReadSourceFile("tests/sprites/golden/spine_cg.xml").value_or("missing"));

    const std::string saved = SaveTree();
    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    const auto loaded = std::dynamic_pointer_cast<NSprite_Spine>(CObjHelper::getObjWithName(L"hero"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetAnimationStateName(), L"idle");
    EXPECT_EQ(loaded->GetAnimationState()->GetCurrent(0)->animation->name, "idle");

    // The skeleton file has gone since.
    ClearTree();
    _log.Clear();
    ASSERT_TRUE(std::filesystem::remove(_engine.Game().ReadPath() / "Data/Images/hero/hero.json"));
    CStreamLoadMgr::GetInstance().ReleaseUnusedStreams(true);
    LoadTree(saved);
    EXPECT_FALSE(CObjHelper::getObjWithName(L"hero"));
    EXPECT_EQ(Errors(L"filepath: /images/hero/hero.json does not exist"), 1u);
    EXPECT_TRUE(_log.Contains(L"obj"));
    EXPECT_EQ(Errors(L"CreateFromData"), 1u);
}

TEST_F(SkeletonSpriteTest, DestroyingTheSpriteGivesItsPagesBackThroughItsLoader)
{
    std::shared_ptr<NSprite_Spine> sprite = Make();
    ASSERT_TRUE(sprite);
    ASSERT_EQ(sprite->GetTextureLoader()->_textures.size(), 1u);
    const std::shared_ptr<Texture> page = sprite->GetTextureLoader()->_textures.begin()->second;
    EXPECT_EQ(sprite->GetAtlas()->GetPages()[0].texture, page.get());
    const long held = page.use_count();
    sprite.reset();
    EXPECT_EQ(page.use_count(), held - 1);
}

TEST_F(SkeletonSpriteTest, TheSkeletonDrawsWhereItsPosePutsIt)
{
    Shown(Make(), 640, 400);
    Frame();
    // Body 32 x 32 around the origin, the head's halves above it, the glow right of the
    // head added to the background.
    EXPECT_EQ(At(640, 400), kBodyRed);
    EXPECT_EQ(At(625, 385), kBodyRed);
    EXPECT_EQ(At(640, 350), kHeadGreen);
    EXPECT_EQ(At(640, 370), kHeadWhite);
    EXPECT_EQ(At(680, 360), Rgba(20, 40, 188, 255));
    EXPECT_EQ(At(700, 400), kSpriteClear);
    EXPECT_EQ(At(640, 330), kSpriteClear);
    EXPECT_EQ(CountOtherThan({560, 300, 200, 140}, kSpriteClear), 32 * 32 * 3);
}

TEST_F(SkeletonSpriteTest, TheObjectColourTintsOrHidesEveryPart)
{
    const std::shared_ptr<NSprite_Spine> sprite = Shown(Make(), 640, 400);
    CColour& colour = *sprite->GetState().FindComponent<CColour>();
    colour.SetColour(CoreMath::Colour(128.f, 128.f, 128.f, 255.f));
    Frame();
    EXPECT_TRUE(Near(At(640, 400), Rgba(128, 0, 0, 255), 2)) << At(640, 400);
    EXPECT_TRUE(Near(At(640, 370), Rgba(128, 128, 128, 255), 2)) << At(640, 370);
    EXPECT_TRUE(Near(At(680, 360), Rgba(20, 40, 124, 255), 2)) << At(680, 360);
    colour.SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 0.f));
    Frame();
    EXPECT_EQ(CountOtherThan({560, 300, 200, 140}, kSpriteClear), 0);
}

TEST_F(SkeletonSpriteTest, APageWithoutImageLeavesItsPartsOut)
{
    Data("Images/hero/split.atlas", "hero.png\nsize: 64,16\nbody\nbounds: 0,0,16,16\n\n"
                                    "missing.png\nsize: 64,16\nhead\nbounds: 16,0,16,16\nhead2\nbounds: 32,0,16,16\n"
                                    "glow\nbounds: 48,0,16,16\n");
    Shown(Make(L"idle", L"hero/hero.json", L"hero/split.atlas"), 640, 400);
    Frame();
    EXPECT_EQ(At(640, 400), kBodyRed);
    EXPECT_EQ(At(640, 350), kSpriteClear);
    EXPECT_EQ(At(680, 360), kSpriteClear);
    EXPECT_EQ(Errors(L"missing.png"), 1u) << "the texture manager's line";
}

TEST_F(SkeletonSpriteTest, SlotBlendModes)
{
    const struct
    {
        int32_t slot;
        BlendMode mode;
        bool logged;
    } cases[] = {
        {0, BlendModes::BlendAlpha, false},
        {1, BlendModes::BlendAdd, false},
        {2, BlendModes::BlendMultiply, false},
        {3, BlendModes::BlendScreen, false},
        {7, BlendModes::BlendAlpha, true},
    };
    for (const auto& c : cases)
    {
        _log.Clear();
        EXPECT_EQ(to_krw_blendmode(c.slot), c.mode) << c.slot;
        EXPECT_EQ(Errors(L"to_krw_blendmode unhandled: 7"), c.logged ? 1u : 0u) << c.slot;
    }
    EXPECT_NE(_log.Lines().back().text.find(L"to_krw_blendmode"), std::wstring::npos);
    // The screen preset keeps the colour factors source alpha and one.
    EXPECT_EQ(BlendModes::BlendScreen,
              BlendMode(BlendMode::kSrcAlpha, BlendMode::kOne, BlendMode::kFuncAdd, BlendMode::kSrcAlpha,
                        BlendMode::kOneMinusSrcAlpha, BlendMode::kFuncAdd));
}

// The fixture half-way through its walk, drawn at 1280 x 720 for a person to look at:
// the root 50 units right, the body turned a quarter, the head switched to yellow.
TEST_F(SkeletonSpriteTest, PictureHalfWayThroughTheWalk)
{
    const std::shared_ptr<NSprite_Spine> sprite = Shown(Make(L"walk"), 600, 400);
    Tick(500);
    Frame();
    // Turned a quarter counter-clockwise: the head lies 40 pixels left of the body.
    EXPECT_EQ(At(650, 400), kBodyRed);
    EXPECT_EQ(At(610, 400), kHead2Yellow);
    EXPECT_EQ(At(610, 360), Rgba(20, 40, 188, 255));

    const GL::Image2D scene = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = scene.PixelAt(x, kHeight - 1 - y);
            std::copy(p, p + 4, rgba.begin() + (size_t(y) * kWidth + size_t(x)) * 4);
        }
    const std::filesystem::path build = spritetest::BuildFolder();
    ASSERT_FALSE(build.empty());
    std::filesystem::create_directories(build / "test-output");
    const std::filesystem::path file = build / "test-output" / "skeleton.png";
    std::ofstream(file, std::ios::binary) << spritetest::EncodePng(kWidth, kHeight, 4, rgba.data());
    std::cout << "skeleton picture: " << file.string() << "\n";
}

} // namespace
