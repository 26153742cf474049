// Making picture and empty objects: the picture loaded by name (quoted or not, image or
// animation), a background fitted to the application resolution once, the bounds centred
// on the shown size, and no object when the picture cannot be had.

#include "sprites/SpriteObjectFixture.h"

#include "components/Node.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "support/FailedCheckRecorder.h"

#include <optional>

using namespace krw;
using namespace spritetest;

namespace {

using Size = CoreMath::Vector2<int>;
using Vector3 = CoreMath::Vector3<float>;

// Adds a count of the objects directly under the root, by which a test can tell that a failed
// Create left nothing in the tree.
class SpriteCreateTest : public SpriteObjectTest
{
protected:
    size_t RootChildCount()
    {
        return CoreHelper::Entities().pRoot->GetAbstractState().FindComponent<CNode>()->GetChildren().size();
    }
};

// A background gets a render size override equal to the screen when its own size differs in width
// or height; narrow.png and low.png each differ in one of them only. A character picture never
// gets one here, even when it is smaller than the screen. The bounds follow the override where
// there is one and the picture's size otherwise.
TEST_F(SpriteCreateTest, BackgroundsFitTheScreenAndCharactersKeepTheirSize)
{
    Image("small.png", 640, 360);
    Image("full.png", kWidth, kHeight);
    Image("narrow.png", 640, kHeight);
    Image("low.png", kWidth, 360);
    Image("chara.png", 64, 32);
    Image("walk1.png", 64, 32);
    Image("walk2.png", 64, 32);
    // Both frames are 64 x 32, so the animation's expected bounds are those of a single frame.
    DefineAnimation(L"walk", {L"1", L"walk1.png", L"100", L"walk2.png", L"100"});
    const std::optional<Size> none;
    const Size screen{kWidth, kHeight};
    const struct
    {
        const char* what;
        NType type;
        std::wstring path;
        std::wstring shown;
        // Empty when the picture is shown at its own size, which includes a background that
        // already fits.
        std::optional<Size> override;
        Vector3 bounds;
        // The number of animation frames, 0 for a still image.
        size_t frames;
    } cases[] = {
        {"bg smaller than the screen", NType::bg, L"small.png", L"small.png", screen, {1280, 720, 0}, 0},
        {"bg in quotes", NType::bg, L"\"small.png\"", L"small.png", screen, {1280, 720, 0}, 0},
        {"bg of the screen's size", NType::bg, L"full.png", L"full.png", none, {1280, 720, 0}, 0},
        {"bg of another width", NType::bg, L"narrow.png", L"narrow.png", screen, {1280, 720, 0}, 0},
        {"bg of another height", NType::bg, L"low.png", L"low.png", screen, {1280, 720, 0}, 0},
        {"bg animation", NType::bg, L"walk", L"walk", screen, {1280, 720, 0}, 2},
        {"cg", NType::cg, L"chara.png", L"chara.png", none, {64, 32, 0}, 0},
        {"cg in quotes", NType::cg, L"\"chara.png\"", L"chara.png", none, {64, 32, 0}, 0},
        {"cg smaller than the screen", NType::cg, L"small.png", L"small.png", none, {640, 360, 0}, 0},
        {"cg animation", NType::cg, L"walk", L"walk", none, {64, 32, 0}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Create does not hang the sprite in the tree. It is released at the end of the round, so
        // the next case can use the name pic again.
        const std::shared_ptr<NSprite> sprite = NSprite::Create(c.type, L"pic", c.path);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->GetNType(), c.type);
        EXPECT_EQ(sprite->GetName(), L"pic");
        CSpriteAnimationCtrl& picture = *sprite->GetState().FindComponent<CSpriteAnimationCtrl>();
        EXPECT_EQ(picture.GetAnimName(), c.shown);
        EXPECT_EQ(picture._data.anim_vec.size(), c.frames);
        EXPECT_EQ(picture._data.texture_render_size_override, c.override);
        const CTransform& transform = *sprite->GetState().FindComponent<CTransform>();
        EXPECT_EQ(transform.GetBounds(), c.bounds);
        // An origin of 0.5 in x and y is the middle of the bounds, whether they come from the
        // picture or from the screen.
        EXPECT_EQ(transform.GetOrigin(), (Vector3{0.5f, 0.5f, 0.f}));
        EXPECT_FALSE(sprite->GetSpriteBuffer()) << "made on the first draw only";
    }
}

// Quotes are taken off before the lookup, so both spellings of missing.png report the same path. A
// name that is no animation is tried as an image file and reported as a missing texture.
TEST_F(SpriteCreateTest, APictureThatCannotBeLoadedLeavesNoObject)
{
    const struct
    {
        const char* what;
        std::wstring path;
        // The text runs on to the line break after the path, so a longer path would not match.
        // Null leaves the log unchecked.
        const wchar_t* line;
    } cases[] = {
        {"missing image", L"missing.png", L"texture does not exist:/images/missing.png\n("},
        {"missing image in quotes", L"\"missing.png\"", L"texture does not exist:/images/missing.png\n("},
        {"name of no animation", L"nowalk", L"texture does not exist:/images/nowalk\n("},
        {"empty path", L"", nullptr},
    };
    // Taken once, before all cases, so that an object left behind by any of them shows in every
    // later comparison.
    const size_t before = RootChildCount();
    for (NType type : {NType::bg, NType::cg})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            _log.Clear();
            EXPECT_FALSE(NSprite::Create(type, L"nothing", c.path));
            if (c.line)
            {
                EXPECT_EQ(_log.Count(c.line), 1u);
            }
            // The failed object must neither be found by its name nor hang under the root.
            EXPECT_EQ(CObjHelper::getObjWithName(L"nothing"), nullptr);
            EXPECT_EQ(RootChildCount(), before);
        }
}

TEST_F(SpriteCreateTest, AnEmptyObjectHasNoBoundsAndNoPicture)
{
    const std::shared_ptr<NEmpty> empty = NEmpty::Create(L"holder");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNType(), NType::empty);
    EXPECT_EQ(empty->GetName(), L"holder");
    // The transform exists but holds no bounds at all, which is not the same as bounds of size 0.
    EXPECT_FALSE(empty->GetState().FindComponent<CTransform>()->HasBounds());
    EXPECT_FALSE(empty->GetState().HasComponent<CSpriteAnimationCtrl>());
}

// The fit is made in Create from the resolution of that moment and stored in the sprite. After the
// change to 1920 x 1080 and an update, the override and the bounds still say 1280 x 720.
TEST_F(SpriteCreateTest, ALaterResolutionChangeDoesNotRefitABackground)
{
    Image("small.png", 640, 360);
    const std::shared_ptr<NSprite> bg = NSprite::Create(NType::bg, L"back", L"small.png");
    ASSERT_TRUE(bg);
    // The background has to be in the tree for the manager's update to reach it.
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(bg));
    CCameraMgr::GetInstance().setBackbufferSize({1920, 1080});
    // The new size must have arrived in appResolution, otherwise the unchanged background would
    // prove nothing.
    ASSERT_EQ(CoreHelper::CoreVars().appResolution, (Size{1920, 1080}));
    CObjMgr::GetInstance().Update();
    EXPECT_EQ(bg->GetState().FindComponent<CSpriteAnimationCtrl>()->_data.texture_render_size_override,
              (Size{kWidth, kHeight}));
    EXPECT_EQ(bg->GetState().FindComponent<CTransform>()->GetBounds(), (Vector3{1280, 720, 0}));
}

// Each object's update checks that its state names the object itself as owner. Unlike errors that
// are logged once, this one is repeated: two objects over three frames make six reports.
TEST_F(SpriteCreateTest, ARecordOwnedByAnotherObjectIsReportedEveryFrame)
{
    // The recorder is set up before the updates, whose failed checks it gathers.
    krwtest::FailedCheckRecorder checks;
    Image("chara.png", 8, 8);
    const std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, L"a", L"chara.png");
    ASSERT_TRUE(sprite);
    const std::shared_ptr<NEmpty> empty = NEmpty::Create(L"b");
    // The owners are swapped, so that both objects fail the check.
    sprite->GetState().SetOwnerObj(empty.get());
    empty->GetState().SetOwnerObj(sprite.get());
    for (int frame = 0; frame < 3; ++frame)
    {
        sprite->Update();
        empty->Update();
    }
    size_t reports = 0;
    // Only the owner check is counted, so another failed check would not change the sum.
    for (const std::wstring& text : checks.Texts())
        reports += text.find(L"owner == this") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(reports, 6u);
}

} // namespace
