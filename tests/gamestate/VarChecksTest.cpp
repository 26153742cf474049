/*
 * Checks the two helpers that tell whether all variables in a list hold numbers, or all hold
 * texts. The fixture creates the core manager, adds a state and fills the variables with several
 * kinds; each test then asks both helpers about lists of names while a recorder collects failed
 * checks. A wrong kind or an unknown name is a plain false, while a variable without a value is
 * also reported.
 */
#include "gamestate/VarChecks.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/FailedCheckRecorder.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

class VarChecksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
        // The ranges differ too, but only the kind decides: int and numeral share DATA and still
        // get opposite answers.
        vars.insert_or_assign(L"int", VNVar(3, VNVarRange::DATA));
        vars.insert_or_assign(L"float", VNVar(0.5f, VNVarRange::GLOBAL));
        vars.insert_or_assign(L"text", VNVar(L"abc", VNVarRange::TEMP_GLOBAL));
        vars.insert_or_assign(L"numeral", VNVar(L"12", VNVarRange::DATA));
        vars.insert_or_assign(L"flag", VNVar(true, VNVarRange::SYSTEM));
    }
    void TearDown() override { CoreMgr::DestroyInstance(); }

    krwtest::ScopedCoreVars coreVars;
    krwtest::RecordingApp app;
};

struct VarCheckCase
{
    std::vector<std::wstring> names;
    bool numbers;
    bool strings;
};

TEST_F(VarChecksTest, EveryNamedVariableMustExistAndHoldTheKind)
{
    // An empty list passes both, since no name in it fails, and a single bad name fails the whole
    // list: int with text is false for both.
    const VarCheckCase cases[] = {
        {{}, true, true},
        {{L"int"}, true, false},
        {{L"int", L"float"}, true, false},
        {{L"text"}, false, true},
        {{L"numeral"}, false, true}, // a text of digits is still a text
        {{L"text", L"numeral"}, false, true},
        {{L"flag"}, false, false},
        {{L"int", L"text"}, false, false},
        {{L"missing"}, false, false},
        {{L"int", L"missing"}, false, false},
        {{L"Int"}, false, false}, // names are exact
    };
    krwtest::FailedCheckRecorder checks;
    for (const VarCheckCase& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.names));
        EXPECT_EQ(NHelper::CheckVarsAreNumbers(c.names), c.numbers);
        EXPECT_EQ(NHelper::CheckVarsAreStrings(c.names), c.strings);
    }
    EXPECT_TRUE(checks.Texts().empty());
}

TEST_F(VarChecksTest, AVariableWithoutAValueIsAFailedCheck)
{
    // The subscript adds the entry, so the name is found; only its value is gone, unlike the
    // missing name above.
    CoreHelper::SysVars().variables.getCurVal()[L"hollow"].value.reset();
    krwtest::FailedCheckRecorder checks;
    const std::vector<std::wstring> names = {L"hollow", L"int"};
    EXPECT_FALSE(NHelper::CheckVarsAreNumbers(names));
    EXPECT_FALSE(NHelper::CheckVarsAreStrings(names));
    const std::vector<std::wstring> texts = checks.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(L"FAILED CHECK: iter->second.value"), std::wstring::npos);
    EXPECT_NE(texts[0].find(L"FUNCTION:CheckVarsAreNumbers"), std::wstring::npos);
    EXPECT_NE(texts[1].find(L"FUNCTION:CheckVarsAreStrings"), std::wstring::npos);
}

} // namespace
