// The object built-ins that map points and directions through an object's own axes, read
// image sizes, a textbox's text and bounds, a sound's play position, a sprite's animation
// flag and the state of state loops, and find objects by pattern and by distance.

#include "ObjectScene.h"

#include "buffers/TextureMgr.h"
#include "components/SoundPlayerComponent.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NObj.h"
#include "objects/SysObjects.h"
#include "text/NTextbox.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

using namespace builtintest;

namespace {

const std::vector<std::wstring> kPropertyNoObject = {L"object does not exist, or does not have needed property"};
const std::vector<std::wstring> kPropertyInvalidInput = {L"invalid input"};

krw::CTransform& TransformOf(krw::NObj& obj)
{
    return *obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CTransform>();
}

class ObjectPropertyBuiltinsTest : public ObjectScene
{
protected:
    // The three FLOAT elements of a list result.
    std::array<double, 3> Vector(const std::wstring& expression)
    {
        const Evaluation e = Eval(expression);
        EXPECT_EQ(e.errors, std::vector<std::wstring>{});
        const auto* list = dynamic_cast<const Calc::ListToken*>(e.value.get());
        if (!list || list->elements.size() != 3)
        {
            ADD_FAILURE() << "not a list of three: " << NHelper::toUtf8(Show(e.value));
            return {};
        }
        std::array<double, 3> v{};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(list->elements[i]->type, Calc::TokenType::FLOAT);
            v[i] = list->elements[i]->number;
        }
        return v;
    }
};

TEST_F(ObjectPropertyBuiltinsTest, PointsAndVectorsThroughTheObjectsAxes)
{
    const auto scaled = Empty(L"scaled");
    TransformOf(*scaled).SetBounds({10.0f, 10.0f, 0.0f});
    TransformOf(*scaled).SetRotation({0.0f, 0.0f, 90.0f});
    TransformOf(*Empty(L"tilted")).SetRotation({90.0f, 0.0f, 0.0f});
    krw::CTransform& camera = TransformOf(*krw::SysObjects::Camera(krw::CoreHelper::Entities()));
    const std::wstring cameraName = krw::SysObjects::Camera(krw::CoreHelper::Entities())->GetName();
    camera.SetRotation({90.0f, 0.0f, 0.0f});
    ASSERT_TRUE(camera.IsCamera());

    const struct
    {
        std::wstring expression;
        std::array<double, 3> expected;
    } cases[] = {
        // child turns 90° about z.
        {L"krObjTransformVector(\"child\", 1, 0, 0)", {0, 1, 0}},
        {L"krObjTransformVector_ExtraRotation(\"child\", 0, 0, -90, 1, 0, 0)", {1, 0, 0}},
        // The extra rotation comes before the vector.
        {L"krObjTransformVector_ExtraRotation(\"parent\", 0, 0, 90, 1, 0, 0)", {0, 1, 0}},
        {L"krObjTransformVector_ExtraRotation(\"parent\", 90, 0, 0, 0, 1, 0)", {0, 0, 1}},
        // The centre, turned offsets from it.
        {L"krObjTransformPoint(\"parent\", 0, 0, 0)", {120, 60, 200}},
        {L"krObjTransformPoint(\"parent\", 1.5, -2, 3)", {121.5, 58, 203}},
        {L"krObjTransformPoint(\"child\", 2, 0, 0)", {100, 52, 200}},
        // About x and y the camera turns the other way; about z the same way.
        {L"krObjTransformVector(\"tilted\", 0, 1, 0)", {0, 0, 1}},
        {L"krObjTransformVector(\"" + cameraName + L"\", 0, 1, 0)", {0, 0, -1}},
        {L"krObjTransformVector_ExtraRotation(\"" + cameraName + L"\", -90, 0, 90, 1, 0, 0)", {0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.expression));
        const std::array<double, 3> v = Vector(c.expression);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-4) << i;
    }

    // Scale never scales the turned part: only the centre moves with it.
    const std::array<double, 3> vectorBefore = Vector(L"krObjTransformVector(\"scaled\", 1, 0, 0)");
    const std::array<double, 3> centreBefore = Vector(L"krObjTransformPoint(\"scaled\", 0, 0, 0)");
    TransformOf(*scaled).SetScalePercent({300.0f, 300.0f, 100.0f});
    const std::array<double, 3> vectorAfter = Vector(L"krObjTransformVector(\"scaled\", 1, 0, 0)");
    const std::array<double, 3> centreAfter = Vector(L"krObjTransformPoint(\"scaled\", 0, 0, 0)");
    const std::array<double, 3> pointAfter = Vector(L"krObjTransformPoint(\"scaled\", 1, 0, 0)");
    EXPECT_EQ(vectorAfter, vectorBefore);
    EXPECT_NE(centreAfter, centreBefore);
    EXPECT_NEAR(pointAfter[0] - centreAfter[0], 0.0, 1e-4);
    EXPECT_NEAR(pointAfter[1] - centreAfter[1], 1.0, 1e-4);
    // The point of (0, 0, 0) is the centre the position family reads.
    const std::array<double, 3> centre = Vector(L"krPositionCenterXYZ(\"scaled\")");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(centreAfter[i], centre[i], 1e-4) << i;

    Check({
        {L"krObjTransformPoint(\"parent\", 1, \"a\", 0)", L"INVALID", kPropertyInvalidInput},
        {L"krObjTransformPoint(\"parent\", 1, 0)", L"INVALID", kPropertyInvalidInput},
        {L"krObjTransformVector_ExtraRotation(\"parent\", 0, 0, 90, 1, 0)", L"INVALID", kPropertyInvalidInput},
        {L"krObjTransformVector(1, 1, 0, 0)", L"INVALID", kPropertyInvalidInput},
        {L"krObjTransformVector(\"nobody\", 1, 0, 0)", L"INVALID", kPropertyNoObject},
        {L"krObjTransformVector(\"uservar\", 1, 0, 0)", L"INVALID", kPropertyNoObject},
        {L"krObjTransformPoint(\"hero_idle\", 0, 0, 0)", L"INVALID", kPropertyNoObject},
    });
}

TEST_F(ObjectPropertyBuiltinsTest, TextureSizes)
{
    krw::CTextureMgr& textures = krw::CTextureMgr::GetInstance();
    ASSERT_FALSE(textures.IsPooled(L"/images/unused.png"));
    Check({
        {L"krTextureW(\"unused.png\")", L"9"},
        {L"krTextureH(\"unused.png\")", L"7"},
        {L"krTextureW(\"Images/pic.png\")", L"6"},
        {L"krTextureH(\"pic.png\")", L"4"},
        {L"krTextureW(\"missing.png\")", L"INVALID", {L"texture does not exist: '/images/missing.png'"}},
        // A path that leaves its folder names no file, even where one would be found.
        {L"krTextureW(\"../Images/pic.png\")", L"INVALID",
         {L"texture does not exist: '/images/../images/pic.png'"}},
        {L"krTextureW(3)", L"INVALID", kPropertyInvalidInput},
        {L"krTextureH(\"pic.png\", 1)", L"INVALID", kPropertyInvalidInput},
    });
    EXPECT_TRUE(textures.IsPooled(L"/images/unused.png"));
    EXPECT_FALSE(textures.IsPooled(L"/images/missing.png"));
}

TEST_F(ObjectPropertyBuiltinsTest, TextAndItsBounds)
{
    ASSERT_TRUE(textbox->ShowText(L"ab\tc\nde", true, false, false));
    ASSERT_TRUE(label->ShowText(L"xy", true, false, false));
    const CoreMath::RectF& bounds = textbox->GetState().text_bounds;
    ASSERT_GT(bounds.w, 0.0f);
    ASSERT_GT(bounds.h, 0.0f);
    Check({
        // The line feed goes, the tab stays.
        {L"krText(\"tb\")", L"\"ab\tcde\""},
        {L"krText(\"label\")", L"\"xy\""},
        {L"krTextBoundsW(\"tb\")", Show(Calc::Token::CreateNumberOfType(Calc::TokenType::FLOAT, bounds.w))},
        {L"krTextBoundsH(\"tb\")", Show(Calc::Token::CreateNumberOfType(Calc::TokenType::FLOAT, bounds.h))},
        {L"krText(\"nobody\")", L"INVALID", kPropertyNoObject},
        {L"krText(1)", L"INVALID", kPropertyInvalidInput},
    });
    Check({{L"krText(\"pic\")", L"INVALID", kPropertyNoObject}});
    EXPECT_TRUE(log.Contains(L"name:'pic' is being used by different ntype! (actual: cg)"));

    textbox->GetState(krw::NStateGetMethod::PUSH).ClearText();
    Check({
        {L"krText(\"tb\")", L"\"\""},
        {L"krTextBoundsW(\"tb\")", L"0.0"},
        {L"krTextBoundsH(\"tb\")", L"0.0"},
    });

    // While the reveal runs, every character laid out counts, the hidden ones too.
    textbox->GetState(krw::NStateGetMethod::PUSH).textSpeed = 20;
    ASSERT_TRUE(textbox->ShowText(L"slowly", true, true, false));
    ASSERT_TRUE(textbox->IsRevealingText());
    Check({{L"krText(\"tb\")", L"\"slowly\""},
           {L"krTextBoundsW(\"tb\")",
            Show(Calc::Token::CreateNumberOfType(Calc::TokenType::FLOAT, textbox->GetState().text_bounds.w))}});
    EXPECT_GT(textbox->GetState().text_bounds.w, 0.0f);
}

TEST_F(ObjectPropertyBuiltinsTest, PlayPositionAndAnimation)
{
    Empty(L"silent")->GetAbstractState(krw::NStateGetMethod::PUSH).EmplaceComponent(
        std::make_unique<krw::CSoundPlayer>());
    Check({
        {L"krAnimationIsPlaying(\"pic\")", L"true"},
        {L"krAnimationIsPlaying(\"still\")", L"false"},
        {L"krAnimationIsPlaying(\"parent\")", L"INVALID", kPropertyNoObject},
        {L"krMediaOffset(\"pic\")", L"INVALID", kPropertyNoObject},
        // A player that holds no sound yet is at the start.
        {L"krMediaOffset(\"silent\")", L"0.0"},
        {L"krMediaOffset()", L"INVALID", kPropertyInvalidInput},
    });

    // The silent back-end plays in real time: the position moves on.
    const Evaluation first = Eval(L"krMediaOffset(\"song\")");
    ASSERT_EQ(first.value->type, Calc::TokenType::FLOAT);
    double later = first.value->number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (later <= first.value->number && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
        later = Eval(L"krMediaOffset(\"song\")").value->number;
    }
    EXPECT_GT(later, first.value->number);
}

TEST_F(ObjectPropertyBuiltinsTest, StateLoopChildren)
{
    Check({
        // The first of two loops in child order.
        {L"krState(\"hero\")", L"\"idle\""},
        {L"krHasState(\"hero\")", L"true"},
        {L"krState(\"saddle\")", L"\"trot\""},
        // A loop two levels down is not the object's own.
        {L"krHasState(\"mount\")", L"false"},
        {L"krState(\"mount\")", L"INVALID", {L"obj: '\"mount\"' does not have a stateLoop child"}},
        // A user variable's name: the placeholder has no children.
        {L"krHasState(\"uservar\")", L"false"},
        {L"krState(\"uservar\")", L"INVALID", {L"obj: '\"uservar\"' does not have a stateLoop child"}},
        {L"krHasState(\"nobody\")", L"INVALID", kPropertyNoObject},
        {L"krState(\"nobody\")", L"INVALID", kPropertyNoObject},
        {L"krState(1)", L"INVALID", kPropertyInvalidInput},
    });
}

TEST_F(ObjectPropertyBuiltinsTest, NamesByPattern)
{
    const std::wstring camera = krw::SysObjects::Camera(krw::CoreHelper::Entities())->GetName();
    Check({
        {L"krGetNames(\"paren\")", L"[]"},
        {L"krGetNames(\"paren.*\")", L"[\"parent\"]"},
        // Tree order, children after their parent; the camera before the tree.
        {L"krGetNames(\"hero.*\")", L"[\"hero\", \"hero_idle\", \"hero_walk\"]"},
        {L"krGetNames(\"child|" + camera + L"\")", L"[\"" + camera + L"\", \"child\"]"},
        {L"krGetNames(\"ghost|crypt\")", L"[]"},
        {L"krGetNames(\"\")", L"[]"},
        {L"krGetNames(1)", L"INVALID", kPropertyInvalidInput},
    });
    EXPECT_FALSE(log.Contains(L"regex error"));
    Check({{L"krGetNames(\"(\")", L"[]"}});
    EXPECT_TRUE(log.Contains(L"[getObjsWithNameRegex] regex error: ("));
}

TEST_F(ObjectPropertyBuiltinsTest, ClosestObjectOfAPattern)
{
    const struct
    {
        const wchar_t* name;
        float x, y, r;
    } placed[] = {
        {L"enemy_a", 0, 0, 0}, {L"enemy_b", 10, 0, 0}, {L"enemy_c", 10, 0, 1}, {L"scout", 9, 0, 0.9f},
        {L"middle", 5, 0, 0},
    };
    for (const auto& p : placed)
        TransformOf(*Empty(p.name)).SetPositionXYR(p.x, p.y, p.r);

    Check({
        // b and c share x and y; depth decides.
        {L"krGetClosestObjWithName(\"scout\", \"enemy_.*\")", L"[\"enemy_c\"]"},
        // The reference matches the pattern itself.
        {L"krGetClosestObjWithName(\"enemy_b\", \"enemy_.*\")", L"[\"enemy_b\"]"},
        // Two at the same distance: the first in search order.
        {L"krGetClosestObjWithName(\"middle\", \"enemy_[ab]\")", L"[\"enemy_a\"]"},
        // No candidate has a transform.
        {L"krGetClosestObjWithName(\"scout\", \"hero_.*\")", L"[]"},
        {L"krGetClosestObjWithName(\"scout\", \"nobody\")", L"[]"},
        {L"krGetClosestObjWithName(\"nobody\", \"enemy_.*\")", L"INVALID", {L"obj: '\"nobody\"' does not exist"}},
        {L"krGetClosestObjWithName(\"hero_idle\", \"enemy_.*\")", L"INVALID",
         {L"obj: '\"hero_idle\"' does not have transform"}},
        {L"krGetClosestObjWithName(\"uservar\", \"enemy_.*\")", L"INVALID",
         {L"obj: '\"uservar\"' does not have transform"}},
        {L"krGetClosestObjWithName(\"scout\")", L"INVALID", kPropertyInvalidInput},
        {L"krGetClosestObjWithName(\"scout\", 1)", L"INVALID", kPropertyInvalidInput},
    });
}

} // namespace
