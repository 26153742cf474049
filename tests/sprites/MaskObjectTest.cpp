// The mask object, read back from the scene: what a multiply and an inverse mask keep of
// their target, the mask's alpha, the overlay and its size, the end of masking with the
// mask, and a mask and its target after save and load.

#include "sprites/EffectObjectFixture.h"

#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "foundation/Helper.h"
#include "sprites/NSprite.h"
#include "sprites/effects/NMask.h"

using namespace krw;
using namespace effectobjtest;

namespace {

// Draws a red target and a mask, each placed at a known spot on a black scene, and reads back
// which parts of the target remain. The target refers to its mask by the name "m" in its mask
// component, so it can be created before the mask exists. Three sample points on one row tell the
// mask's opaque half, its transparent half and the area outside it apart. Further tests cover the
// overlay, the textures the mask holds, its destruction, and saving and loading.
const Rgba kRed(255, 0, 0, 255);
const Rgba kGreen(0, 255, 0, 255);
const Rgba kBlack(0, 0, 0, 255);

class MaskObjectTest : public EffectObjectTest
{
protected:
    void SetUp() override
    {
        EffectObjectTest::SetUp();
        // The target covers x 192 to 207; the mask x 192 to 199, opaque over its left half.
        Solid("wide.png", 16, 8, kRed);
        // White throughout, so the two halves differ in alpha alone.
        Picture("half.png", 8, 8, [](int x, int) { return Rgba(255, 255, 255, x < 4 ? 255 : 0); });
        Solid("cover.png", 8, 8, kGreen);
        Solid("small.png", 4, 4, kGreen);
    }

    std::shared_ptr<NSprite> Target(int32_t applyType)
    {
        std::shared_ptr<NSprite> target = Added(NSprite::Create(NType::cg, L"target", L"wide.png"));
        PlaceCentre(*target, 200, 100);
        CMask& mask = *target->GetState().FindComponent<CMask>();
        // The link is a name and not a pointer; no object called "m" needs to exist yet.
        mask.mask_name = L"m";
        mask.apply_type = applyType;
        return target;
    }
    std::shared_ptr<NMask> Mask(const std::wstring& overlay = L"")
    {
        std::shared_ptr<NMask> mask = Added(NMask::Create(L"m", L"half.png", overlay));
        if (mask)
            PlaceCentre(*mask, 196, 100);
        return mask;
    }
    // The target's row at y 100 in three parts: under the mask's opaque half, under its
    // transparent half, outside the mask.
    struct Parts
    {
        Rgba opaque, clear, outside;
        friend bool operator==(const Parts&, const Parts&) = default;
        // Lets a failed comparison print the three colours.
        friend std::ostream& operator<<(std::ostream& out, const Parts& p)
        {
            return out << p.opaque << " " << p.clear << " " << p.outside;
        }
    };
    Parts Read()
    {
        Frame();
        // The mask's opaque half spans x 192 to 195 and its transparent half 196 to 199. The third
        // sample lies beyond the mask but within the target, which ends at 207.
        return {At(193, 100), At(197, 100), At(204, 100)};
    }
};

TEST_F(MaskObjectTest, MultiplyKeepsTheOpaquePartAndInverseTheRest)
{
    const struct
    {
        const char* what;
        // Outside the mask counts as alpha 0: multiply hides the target there and inverse shows
        // it. The mask's own alpha scales its picture, so at 0 the opaque half behaves like the
        // outside.
        int32_t applyType;
        float maskAlpha;
        Parts expected;
    } cases[] = {
        {"multiply", CMask::kApplyNormal, 255.f, {kRed, kBlack, kBlack}},
        {"inverse", CMask::kApplyInverted, 255.f, {kBlack, kRed, kRed}},
        {"multiply by a mask of alpha 0 hides everything", CMask::kApplyNormal, 0.f, {kBlack, kBlack, kBlack}},
        {"inverse by a mask of alpha 0 hides nothing", CMask::kApplyInverted, 0.f, {kRed, kRed, kRed}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Target(c.applyType);
        std::shared_ptr<NMask> mask = Mask();
        ASSERT_TRUE(mask);
        mask->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 255.f, 255.f, c.maskAlpha));
        EXPECT_EQ(Read(), c.expected);
        // The rectangle spans x 188 to 211 and y 92 to 107, the target with 4 px around it. When
        // the target is wholly hidden, a pixel of another colour there could come from the mask
        // itself.
        EXPECT_EQ(CountOtherThan({188, 92, 24, 16}, kBlack) > 0, c.expected.opaque == kRed || c.expected.clear == kRed)
            << "a mask without overlay draws nothing of itself";
        ClearTree();
    }
}

TEST_F(MaskObjectTest, TheOverlayDrawsAndTheMaskImageStays)
{
    std::shared_ptr<NMask> mask = Mask(L"cover.png");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->mask_overlay_filepath_or_anim_name, L"cover.png");
    EXPECT_EQ(mask->mask_filepath_or_anim_name, L"half.png");
    Frame();
    // x 198 lies in the transparent half of the mask image: the overlay is drawn over the full 8 x
    // 8 area and is not cut by the mask.
    EXPECT_EQ(At(193, 100), kGreen);
    EXPECT_EQ(At(198, 100), kGreen);
    EXPECT_EQ(mask->GetState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName(), L"half.png")
        << "between draws the component holds the mask image";

    // Both images are held: a release of every unused texture keeps them.
    const auto key = [](const wchar_t* image) { return NFilepath::EvalKrwPath(L"Images/", image).filepath_from_krw_top(); };
    // A picture that no object holds serves as the counterexample. It must be pooled before the
    // release, or its absence afterwards would prove nothing.
    ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath::EvalKrwPath(L"Images/", L"small.png"), LIFETIME_DEFAULT));
    ASSERT_TRUE(CTextureMgr::GetInstance().IsPooled(key(L"small.png")));
    CTextureMgr::GetInstance().ReleaseUnused(true);
    EXPECT_FALSE(CTextureMgr::GetInstance().IsPooled(key(L"small.png"))) << "what nothing holds goes";
    for (const wchar_t* image : {L"half.png", L"cover.png"})
        EXPECT_TRUE(CTextureMgr::GetInstance().IsPooled(key(image))) << NHelper::toUtf8(image);
}

TEST_F(MaskObjectTest, AnOverlayOfAnotherSizeIsRefused)
{
    // The overlay must match the 8 x 8 mask image. A wrong size is reported under the mask image's
    // name, an overlay that does not load under its own.
    EXPECT_FALSE(NMask::Create(L"m", L"half.png", L"small.png"));
    EXPECT_EQ(Errors(L"could not load from: 'half.png'"), 1u);
    EXPECT_FALSE(NMask::Create(L"m", L"half.png", L"none.png"));
    EXPECT_EQ(Errors(L"could not load from: 'none.png'"), 1u);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"could not load from: 'none.png'", L"Create"));
}

TEST_F(MaskObjectTest, DestroyingTheMaskEndsTheMasking)
{
    std::shared_ptr<NSprite> target = Target(CMask::kApplyNormal);
    std::shared_ptr<NMask> mask = Mask();
    // Shows that masking works first; otherwise the unmasked result below could come from a mask
    // that was never applied.
    ASSERT_EQ(Read(), (Parts{kRed, kBlack, kBlack}));
    mask->Destroy();
    // Destroy alone leaves the object in the tree until dead objects are removed.
    CObjMgr::GetInstance().RemoveDead();
    EXPECT_EQ(Read(), (Parts{kRed, kRed, kRed}));
    EXPECT_EQ(target->GetState().FindComponent<CMask>()->mask_name, L"") << "the name is forgotten too";
}

TEST_F(MaskObjectTest, SaveAndLoadBringBothBack)
{
    Target(CMask::kApplyInverted);
    std::shared_ptr<NMask> mask = Mask(L"cover.png");
    Frame();
    ASSERT_EQ(At(204, 100), kRed);
    const std::string saved = SaveTree();
    ClearTree();
    Frame();
    // The emptied scene is drawn once, so red pixels after the load can only come from the loaded
    // objects.
    ASSERT_EQ(At(204, 100), kBlack);
    ASSERT_TRUE(LoadTree(saved));
    EXPECT_EQ(SaveTree(), saved);
    auto loaded = std::dynamic_pointer_cast<NMask>(CObjHelper::getObjWithName(L"m"));
    ASSERT_TRUE(loaded);
    // The mask image and the overlay are both held again after a load, as they are after Create.
    EXPECT_EQ(loaded->GetHeldPictures().Count(), 2u);
    // The overlay shows where the inverse mask hides the target; outside the mask the
    // target stays.
    Frame();
    EXPECT_EQ(At(193, 100), kGreen);
    EXPECT_EQ(At(204, 100), kRed);
}

TEST_F(MaskObjectTest, AnOverlayThatCannotBeLoadedIsReportedOnceByDraw)
{
    std::shared_ptr<NMask> mask = Mask(L"cover.png");
    ASSERT_TRUE(mask);
    // Create has already accepted a valid overlay; changing the name afterwards moves the failure
    // into drawing.
    mask->mask_overlay_filepath_or_anim_name = L"gone.png";
    _log.Clear();
    // Two frames are drawn and one error is expected, so the failure is not logged again on the
    // second.
    Frame();
    Frame();
    EXPECT_EQ(Errors(L"FAILED CHECK: animationctrl.loadTextureFromFile(mask_overlay_filepath_or_anim_name)"), 1u);
    EXPECT_EQ(Errors(L"FUNCTION:Draw"), 1u);
    EXPECT_EQ(Errors(L"INFO:"), 0u) << "the check's text alone";
}

} // namespace
