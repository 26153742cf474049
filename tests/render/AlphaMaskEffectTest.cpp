// The alpha-mask effect: the target seen through (or hidden under) a mask object's picture,
// weighted by the mask's alpha and carried through both objects' camera transforms; the
// effect's end with its mask, its restore by the mask's name, and one shared program.

#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "render/EffectScene.h"
#include "render/ShaderMgr.h"
#include "render/effects/NShader_AlphaMask.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;
using namespace effecttest;

namespace {

struct sBare : public NState_Abstract
{
    sBare() = default;
    sBare(const sBare&) = default;
};

// A picture object without a colour.
class NColourless : public StateObj<sBare>
{
public:
    NColourless() : StateObj(NType::cg, L"colourless")
    {
        GetState().EmplaceComponent(std::make_unique<CTransform>());
        GetState().EmplaceComponent(std::make_unique<CRenderable>());
        GetState().EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    }
};

// An 8 x 8 red target at (100, 100) and a 4 x 8 white mask over its left half.
class AlphaMaskEffectTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        _target = AddWithShaders(L"hero", Solid(L"red.png", 8, 8, {255, 0, 0, 255}), 100, 100);
        // Not drawn itself: only its picture matters.
        _mask = Add(L"m", Solid(L"mask.png", 4, 8, {255, 255, 255, 255}), 100, 100, {0.f, 0.f, 1.f, 1.f}, NType::mask,
                    spritetest::kOmitBuffer);
    }

    std::shared_ptr<NShader_AlphaMask> Apply(int32_t applyType)
    {
        auto effect = NShader_AlphaMask::Create(_target.get(), _mask, applyType);
        EXPECT_TRUE(effect);
        if (effect)
        {
            EXPECT_TRUE(Shaders(*_target).SetShader(effect, {}));
        }
        return effect;
    }

    // Red of the target's pixels in its left and right halves.
    std::pair<int, int> Halves()
    {
        Frame();
        return {At(101, 104)[0], At(106, 104)[0]};
    }

    std::shared_ptr<NPictureObj> _target;
    std::shared_ptr<NPictureObj> _mask;
};

TEST_F(AlphaMaskEffectTest, TheProgramFollowsTheApplyType)
{
    const std::pair<int32_t, const wchar_t*> cases[] = {
        {0, L"vn_alphaMask"}, {1, L"vn_alphaMask_inverse"}, {2, L"vn_alphaMask_inverse"}, {-1, L"vn_alphaMask_inverse"}};
    for (const auto& [applyType, name] : cases)
    {
        auto effect = NShader_AlphaMask::Create(_target.get(), _mask, applyType);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->_name, name) << applyType;
        EXPECT_EQ(effect->mask_name, L"m");
    }
}

TEST_F(AlphaMaskEffectTest, InsideAndOutsideTheMask)
{
    struct Case
    {
        int32_t applyType;
        uint8_t maskAlpha;
        int left;
        int right;
    };
    // Over the black scene a pixel's red is its alpha times 255.
    const Case cases[] = {
        {0, 255, 255, 0},
        {1, 255, 0, 255},
        {0, 128, 128, 0},
        {1, 128, 127, 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "apply type " << c.applyType << ", mask alpha " << int(c.maskAlpha));
        _mask->Colour().SetColour(CoreMath::Colour(255.f, 255.f, 255.f, float(c.maskAlpha)));
        Apply(c.applyType);
        const auto [left, right] = Halves();
        EXPECT_NEAR(left, c.left, 1);
        EXPECT_NEAR(right, c.right, 1);
    }
}

TEST_F(AlphaMaskEffectTest, MovingTheMaskMovesTheWindow)
{
    Apply(0);
    EXPECT_EQ(Halves(), std::make_pair(255, 0));
    _mask->Transform().SetPositionXY(104, 100);
    // As the next update tick does before the world transforms are computed again.
    _mask->Transform().Update_First();
    EXPECT_EQ(Halves(), std::make_pair(0, 255));
}

TEST_F(AlphaMaskEffectTest, TheEffectEndsAtTheUpdateAfterTheMaskDies)
{
    auto effect = Apply(0);
    EXPECT_FALSE(effect->Update(16));
    _mask->Destroy();
    EXPECT_TRUE(effect->Update(16));
    Shaders(*_target).UpdateShaders(16);
    EXPECT_TRUE(Shaders(*_target).GetShaders().empty());
    EXPECT_EQ(Halves(), std::make_pair(255, 255)) << "drawn whole again";
}

TEST_F(AlphaMaskEffectTest, ARestoredEffectFindsItsMaskByName)
{
    auto effect = Apply(1);
    pugi::xml_document doc;
    effect->Save(doc);
    const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
    ASSERT_TRUE(restored);
    auto* mask = static_cast<NShader_AlphaMask*>(restored.get());
    EXPECT_FALSE(mask->mask_obj);
    EXPECT_FALSE(restored->Update(16));
    EXPECT_EQ(mask->mask_obj, _mask);
    EXPECT_EQ(restored->GetTarget(), _target.get());
    ASSERT_TRUE(Shaders(*_target).SetShader(restored, {}));
    EXPECT_EQ(Halves(), std::make_pair(0, 255));
}

TEST_F(AlphaMaskEffectTest, ARestoredEffectWithoutItsMaskSaysSoOnceAndDrawsNothing)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<NShader_AlphaMask _name="vn_alphaMask" m_target_name="hero" mask_name="later"/>)"));
    const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
    ASSERT_TRUE(restored);
    ASSERT_TRUE(Shaders(*_target).SetShader(restored, {}));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(restored->Update(16));
    EXPECT_EQ(_log.Count(L"FAILED CHECK: result.is_valid_search && result.foundEntity"), 1u);
    EXPECT_EQ(Halves(), std::make_pair(0, 0)) << "no mask to draw through";
}

// Neither a mask object nor a name to find one by: nothing to test for life, so the
// effect ends at its first update (reading the missing mask's run state crashed).
TEST_F(AlphaMaskEffectTest, ARestoredEffectWithoutAMaskNameEndsAtItsFirstUpdate)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<NShader_AlphaMask _name="vn_alphaMask" m_target_name="hero"/>)"));
    const std::shared_ptr<NShader> restored = NShader::CreateFromData(doc.first_child());
    ASSERT_TRUE(restored);
    ASSERT_TRUE(Shaders(*_target).SetShader(restored, {}));
    EXPECT_TRUE(restored->Update(16));
    Shaders(*_target).UpdateShaders(16);
    EXPECT_TRUE(Shaders(*_target).GetShaders().empty());
    EXPECT_EQ(Halves(), std::make_pair(255, 255)) << "drawn whole";
}

TEST_F(AlphaMaskEffectTest, ATargetWithoutColourCannotTakeAMask)
{
    NColourless bare;
    EXPECT_FALSE(NShader_AlphaMask::Create(&bare, _mask, 0));
    EXPECT_EQ(_log.Count(L"NShader_AlphaMask cannot apply to target: colourless"), 1u);
}

TEST_F(AlphaMaskEffectTest, ManyMaskEffectsShareOneProgram)
{
    const size_t before = CShaderMgr::GetInstance().EffectProgramCount();
    std::vector<std::shared_ptr<NShader_AlphaMask>> effects;
    for (int i = 0; i < 200; ++i)
        effects.push_back(NShader_AlphaMask::Create(_target.get(), _mask, 0));
    EXPECT_LE(CShaderMgr::GetInstance().EffectProgramCount(), before + 1);
    for (const auto& effect : effects)
        EXPECT_EQ(effect->GetImpl(), effects.front()->GetImpl());
}

} // namespace
