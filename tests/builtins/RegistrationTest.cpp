// The built-in table as the expression manager's constructor fills it.

#include "BuiltinsFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace builtintest;

namespace {

struct Family
{
    // Used only as the trace label that tells which family a failure belongs to.
    const char* registrar;
    std::vector<std::wstring> names;
};

// The order of the families must match the counts in the first test, which are paired with them by
// position. A new built-in needs its name here, a higher count there and, if it changes its
// argument, an entry in kMutating.
const Family kFamilies[] = {
    {"containers",
     {L"krCopyDeep", L"krCreateVarList", L"krListPushFront", L"krListPushBack", L"krListAppendBack", L"krListPopFront",
      L"krListPopBack", L"krListPushAt", L"krListPopAt", L"krListIndexWithHashKeyValue", L"krListIndexEmptyFirst",
      L"krCreateVarHashMap", L"krCreateVarHashMapFromJson", L"krHashMapHasKey", L"krHashMapEraseKey", L"krSize",
      L"krClear", L"krIsEmpty", L"krShuffle"}},
    {"data", {L"krSaveExists", L"krSaveImagePath", L"krSaveInfo", L"krSaveGetDataVar", L"krSaveSetDataVar"}},
    {"keys", {L"krKeyFree", L"krKeyDown", L"krKeyPressed"}},
    {"math",
     {L"krTimeNow", L"krRandom", L"krMin", L"krMax", L"krRoundToInteger", L"krFloor", L"krMath::pi", L"krMath::deg",
      L"krMath::rad", L"krMath::r_to_z", L"krMath::z_to_r", L"krMath::abs", L"krMath::sin", L"krMath::cos",
      L"krMath::tan", L"krMath::asin", L"krMath::acos", L"krMath::atan", L"krMath::atan2", L"krMath::sqrt"}},
    {"objects",
     {L"krRandomName", L"krExistsObj", L"krPositionCenter", L"krPositionCenterXYZ", L"krPositionCenterX",
      L"krPositionCenterY", L"krPositionCenterR", L"krPositionCenterZ", L"krPositionDeltaX", L"krPositionDeltaY",
      L"krRotationX", L"krRotationY", L"krRotationZ", L"krTileX", L"krTileY", L"krSpeedX", L"krSpeedY", L"krSpeedZ",
      L"krObjTransformPoint", L"krObjTransformVector", L"krObjTransformVector_ExtraRotation", L"krTextureW",
      L"krTextureH", L"krText", L"krTextBoundsW", L"krTextBoundsH", L"krMediaOffset", L"krAnimationIsPlaying",
      L"krState", L"krHasState", L"krGetNames", L"krGetClosestObjWithName"}},
    {"strings",
     {L"krSubstring", L"krRemoveSuffix", L"krNumberToString", L"krStringToNumber", L"krSubstringCount",
      L"krStringRemoveFormat"}},
    {"system",
     {L"krSystem::InputType", L"krSystem::WindowMode", L"krSystem::WindowSize", L"krSystem::ViewportSize",
      L"krSystem::IsFixedWindowSize", L"krSystem::IsRunForever", L"krSystem::IsDesktop",
      L"krSystem::IsPausingLowerScripts"}},
};

// The container built-ins that change their first argument.
const std::set<std::wstring> kMutating = {L"krListPushFront", L"krListPushBack",  L"krListAppendBack",
                                          L"krListPopFront",  L"krListPopBack",   L"krListPushAt",
                                          L"krListPopAt",     L"krHashMapEraseKey", L"krClear",
                                          L"krShuffle"};

// Checks the table both ways: each listed name must be found in it, and the totals must agree, so
// an entry added without being listed fails as well.
TEST(RegistrationTest, EveryFamilyEntersItsNames)
{
    BuiltinsFixture f;
    // One count per family, in the order of kFamilies: 19 + 5 + 3 + 20 + 32 + 6 + 8 = 93. They are
    // written out by hand so that a name dropped from the list is noticed.
    const std::vector<size_t> counts = {19, 5, 3, 20, 32, 6, 8};
    size_t total = 0;
    size_t family = 0;
    for (const Family& entries : kFamilies)
    {
        SCOPED_TRACE(entries.registrar);
        EXPECT_EQ(entries.names.size(), counts[family++]);
        for (const std::wstring& name : entries.names)
        {
            const krw::FunctionEntry* entry = f.Mgr().FindFunction(name);
            // ASSERT rather than EXPECT, because the next lines dereference the entry.
            ASSERT_NE(entry, nullptr) << NHelper::toUtf8(name);
            EXPECT_TRUE(entry->func);
            // Compared in both directions: krClear must carry the flag, and krSize must not.
            EXPECT_EQ(entry->mutatesArgument, kMutating.count(name) != 0) << NHelper::toUtf8(name);
        }
        total += entries.names.size();
    }
    // Nothing else: the seven families share no name and make the whole table.
    EXPECT_EQ(total, 93u);
    // With all 93 listed names found, one unlisted entry would make this 94 and fail.
    EXPECT_EQ(f.Mgr().FunctionCount(), total);
    // Lookup is case-sensitive: krMath::pi is in the table, but its lower-case spelling is not.
    EXPECT_FALSE(f.Mgr().HasFunction(L"krmath::pi"));
    EXPECT_FALSE(f.Mgr().HasFunction(L"krDevTestFunction"));
}

TEST(RegistrationTest, ANameEnteredTwiceKeepsItsFirstEntry)
{
    BuiltinsFixture f;
    // The second entry differs from the first in both its result and its flag, so a replacement of
    // either would show in the checks below.
    const bool added = f.Mgr().AddFunction(
        L"krMath::pi", {[](const Calc::TokenDeque&, Calc::VarParser&) { return Calc::Token::CreateString(L"second"); },
                        true});
    EXPECT_FALSE(added);
    EXPECT_FALSE(f.Mgr().FindFunction(L"krMath::pi")->mutatesArgument);
    // Calling the function proves that the first one still answers; a replaced one would give the
    // string "second".
    f.Check({{L"krMath::pi()", L"3.141592653589793"}});
}

} // namespace
