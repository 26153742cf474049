// The object built-ins that make free names, test name patterns and read where a named
// object is: its centre, the targets of its moves, its rotation, tile and speeds.

#include "ObjectScene.h"

#include "components/Transform.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

#include <climits>

using namespace builtintest;

namespace {

const std::vector<std::wstring> kNoObject = {L"object does not exist, or does not have needed property"};
const std::vector<std::wstring> kInvalidInput = {L"invalid input"};

class ObjectLookupBuiltinsTest : public ObjectScene
{
};

TEST_F(ObjectLookupBuiltinsTest, ArgumentsAndTheObjectLookup)
{
    SetVar(L"who", Calc::Token::CreateString(L"parent"));
    SetVar(L"braced", Calc::Token::CreateString(L"{{who}}"));
    Check({
        {L"krPositionCenterX()", L"INVALID", kInvalidInput},
        {L"krPositionCenterX(\"parent\", \"child\")", L"INVALID", kInvalidInput},
        {L"krTileX(5)", L"INVALID", kInvalidInput},
        {L"krRandomName()", L"INVALID", kInvalidInput},
        {L"krExistsObj(krCreateVarList(0))", L"INVALID", kInvalidInput},
        {L"krSpeedZ(true)", L"INVALID", kInvalidInput},
        // Whole names only, never a prefix.
        {L"krPositionCenterX(\"paren\")", L"INVALID", kNoObject},
        {L"krPositionCenterX(\"nobody\")", L"INVALID", kNoObject},
        // A user variable's name, although an object bears it too.
        {L"krPositionCenterX(\"uservar\")", L"INVALID", kNoObject},
        {L"krRotationZ(\"uservar\")", L"INVALID", kNoObject},
        // Only below an object that is no longer alive.
        {L"krPositionCenterX(\"ghost\")", L"INVALID", kNoObject},
        // The readers take the name as it arrives; braces in it are not substituted.
        {L"krPositionCenterX(braced)", L"INVALID", kNoObject},
        // The component decides: no tile configuration, but a transform.
        {L"krTileX(\"parent\")", L"INVALID", kNoObject},
        {L"krPositionCenterX(\"walker\")", L"10.0"},
        {L"krTileX(\"walker\")", L"3"},
        {L"krTileY(\"walker\")", L"4"},
    });
}

TEST_F(ObjectLookupBuiltinsTest, CentreAndRotation)
{
    Find(L"walker")->GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CTransform>()->SetRotation(
        {0.0f, 0.0f, -90.0f});
    // parent stands at (100, 50) with r 2 and bounds 40 x 20: its centre is 20 and 10 further.
    Check({
        {L"krPositionCenter(\"parent\")", L"[120.0, 60.0, 2.0]"},
        {L"krPositionCenterXYZ(\"parent\")", L"[120.0, 60.0, 200.0]"},
        {L"krPositionCenterX(\"parent\")", L"120.0"},
        {L"krPositionCenterY(\"parent\")", L"60.0"},
        {L"krPositionCenterR(\"parent\")", L"2.0"},
        {L"krPositionCenterZ(\"parent\")", L"200.0"},
        // The child has no bounds: its centre is its origin, the parent's.
        {L"krPositionCenter(\"child\")", L"[100.0, 50.0, 2.0]"},
        // The object's own rotation, in [0, 360).
        {L"krRotationZ(\"child\")", L"90.0"},
        {L"krRotationX(\"child\")", L"0.0"},
        {L"krRotationY(\"child\")", L"0.0"},
        {L"krRotationZ(\"walker\")", L"270.0"},
        {L"krRotationZ(\"parent\")", L"0.0"},
    });
}

TEST_F(ObjectLookupBuiltinsTest, MoveTargetsAndSpeeds)
{
    using krw::TweenType;
    const auto first = Empty(L"first");
    const auto second = Empty(L"second");
    const auto odd = Empty(L"odd");
    AddTween(*first, uint8_t(TweenType::move_x), {10.75f});
    AddTween(*first, uint8_t(TweenType::local_move_y), {-3.5f});
    AddTween(*first, uint8_t(TweenType::speed_x), {2.5f});
    // Whichever of the two kinds was added first.
    AddTween(*second, uint8_t(TweenType::local_move_x), {7.9f});
    AddTween(*second, uint8_t(TweenType::move_x), {-20.0f});
    AddTween(*second, uint8_t(TweenType::speed_y), {-0.125f});
    // As a save from elsewhere may hold it: a move with two destinations.
    AddTween(*odd, uint8_t(TweenType::move_y), {1.0f, 2.0f});

    Check({
        {L"krPositionDeltaX(\"first\")", L"10.0"},
        {L"krPositionDeltaY(\"first\")", L"-3.0"},
        {L"krPositionDeltaX(\"second\")", L"7.0"},
        {L"krPositionDeltaY(\"second\")", L"0"},
        {L"krPositionDeltaX(\"parent\")", L"0"},
        {L"krSpeedX(\"first\")", L"2.5"},
        {L"krSpeedY(\"second\")", L"-0.125"},
        {L"krSpeedY(\"first\")", L"0.0"},
        {L"krSpeedZ(\"parent\")", L"0.0"},
        {L"krPositionDeltaX(\"odd\")", L"0"},
        // UNDEFINED fails the expression without an error text: the data check logs it
        // instead, at every call.
        {L"krPositionDeltaY(\"odd\")", L"INVALID"},
        {L"krPositionDeltaY(\"odd\")", L"INVALID"},
    });
    EXPECT_EQ(log.Count(L"tween.destVals.size() == 1"), 2u);
    EXPECT_EQ(log.Count(L"process_krPositionDeltaY"), 2u);
}

TEST_F(ObjectLookupBuiltinsTest, RandomNames)
{
    Empty(L"q2");
    Check({
        {L"krRandomName(\"p\")", L"\"p0\""},
        {L"krRandomName(\"p\")", L"\"p1\""},
        {L"krRandomName(\"p\")", L"\"p2\""},
        {L"krRandomName(\"q\")", L"\"q0\""},
        {L"krRandomName(\"q\")", L"\"q1\""},
        {L"krRandomName(\"q\")", L"\"q3\""},
        // The names in use are found with the prefix as a pattern: one that does not compile
        // logs its error, and the numbers go on from the counter without that check.
        {L"krRandomName(\"(\")", L"\"(0\""},
    });
    EXPECT_TRUE(log.Contains(L"[getObjsWithNameRegex] regex error: (.*"));

    Empty(L"(1");
    Check({{L"krRandomName(\"(\")", L"\"(1\""}});

    // The counter of a prefix is kept whether or not the name is used, until it runs out.
    krw::CObjMgr::GetInstance().GetNameCounters()[L"m"] = INT_MAX;
    Check({{L"krRandomName(\"m\")", L"INVALID", {L"could not create name"}}});
    EXPECT_TRUE(log.Contains(L"reached maximum possibilities. cannot create random name"));
    EXPECT_EQ(krw::CObjMgr::GetInstance().GetNameCounters()[L"m"], INT_MAX);
}

TEST_F(ObjectLookupBuiltinsTest, ExistsObjMatchesWholeNames)
{
    SetVar(L"who", Calc::Token::CreateString(L"parent"));
    SetVar(L"braced", Calc::Token::CreateString(L"{{who}}"));
    Check({
        {L"krExistsObj(\"paren\")", L"false"},
        {L"krExistsObj(\"paren.*\")", L"true"},
        {L"krExistsObj(\"p[a-z]+t\")", L"true"},
        {L"krExistsObj(\"child\")", L"true"},
        // Not alive, and not consulted as a variable's name.
        {L"krExistsObj(\"ghost\")", L"false"},
        {L"krExistsObj(\"nobody|walker\")", L"true"},
        {L"krExistsObj(braced)", L"true"},
        {L"krExistsObj(\"\")", L"false"},
    });
    EXPECT_FALSE(log.Contains(L"regex error"));
    Check({{L"krExistsObj(\"[\")", L"false"}});
    EXPECT_TRUE(log.Contains(L"[getObjsWithNameRegex] regex error: ["));
}

} // namespace
