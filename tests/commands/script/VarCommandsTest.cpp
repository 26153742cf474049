// The assignment commands through the line handler: the ranges, the type rules of "=",
// the compound forms, element writes in place, and every refusal with its text and an
// unchanged variable.

#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/ParseInfo.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"

#include "commands/script/FlowFixture.h"
#include "support/CommandFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace krw;

class VarCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n");
        StartRunner();
    }

    // A three-element list (1, 2, 3) in a script-local variable.
    void MakeList(const std::wstring& name)
    {
        auto list = std::make_shared<Calc::ListToken>();
        for (int i = 1; i <= 3; ++i)
            list->elements.push_back(Calc::Token::CreateNumber(i));
        VNVar var;
        var.value = list;
        main->variables.pushCurVal()[name] = var;
    }

    void MakeHashMap(const std::wstring& name)
    {
        VNVar var;
        var.value = std::make_shared<Calc::HashMapToken>();
        main->variables.pushCurVal()[name] = var;
    }
};

TEST_F(VarCommandsTest, AssignmentCases)
{
    struct Case
    {
        const char* what;
        std::vector<std::wstring> before;
        std::wstring line;
        CommandResult result;
        // An expression and its value afterwards ("TYPE text").
        std::wstring check;
        std::wstring value;
        // A text the log must hold (empty: none asked).
        std::wstring logged;
    };
    const Case cases[] = {
        {"INTEGER takes a FLOAT", {L"var x = 5"}, L"var x = 2.5", CMD_OK, L"x", L"NUMBER (FLOAT) 2.500000", L""},
        {"FLOAT stays FLOAT", {L"var y = 2.5"}, L"var y = 3", CMD_OK, L"y", L"NUMBER (FLOAT) 3.000000", L""},
        {"STRING refuses a number",
         {L"var s = \"a\""},
         L"var s = 1",
         CMD_ERROR,
         L"s",
         L"STRING a",
         L"[ExecuteVarSet] lhs type:'STRING' != rhs type:'NUMBER (INTEGER)'"},
        {"true then false", {L"var b = true"}, L"var b = false", CMD_OK, L"b", L"BFALSE false", L""},
        {"local against global",
         {L"var n = 1"},
         L"globalvar n = 2",
         CMD_ERROR,
         L"n",
         L"NUMBER (INTEGER) 1",
         L"[ExecuteVarSet] existing var range: TEMP_LOCAL != wanted range: GLOBAL"},
        {"data against local",
         {L"datavar d = 1"},
         L"var d = 2",
         CMD_ERROR,
         L"d",
         L"NUMBER (INTEGER) 1",
         L"[ExecuteVarSet] existing var range: DATA != wanted range: TEMP_LOCAL"},
        {"name starting with a digit", {}, L"var 1x = 1", CMD_ERROR, L"", L"",
         L"variable name is of invalid format. name: 1x"},
        {"name true", {}, L"var true = 1", CMD_ERROR, L"", L"", L"variable name is of invalid format. name: true"},
        {"name with a full stop", {}, L"var a.b = 1", CMD_ERROR, L"", L"",
         L"variable name is of invalid format. name: a.b"},
        {"no equals sign", {}, L"var x 1 2", CMD_ERROR, L"", L"", L"variable name is of invalid format. name:  x 1 2"},
        {"no equals sign, an index in it", {}, L"var x[0] 1 2", CMD_ERROR, L"", L"",
         L"variable name is of invalid format. name:  x[0] 1 2"},
        {"undefined right-hand side", {}, L"var u = nothing_here", CMD_ERROR, L"u", L"UNDEFINED undefined",
         L"[ExecuteVarSet] rhs type:'UNDEFINED'"},
        {"compound +=", {L"var i = 5"}, L"var i += 2", CMD_OK, L"i", L"NUMBER (INTEGER) 7", L""},
        {"compound -=", {L"var i = 5"}, L"var i -= 2", CMD_OK, L"i", L"NUMBER (INTEGER) 3", L""},
        {"compound *= with a FLOAT", {L"var i = 5"}, L"var i *= 0.5", CMD_OK, L"i", L"NUMBER (FLOAT) 2.500000", L""},
        {"compound %=", {L"var i = 5"}, L"var i %= 3", CMD_OK, L"i", L"NUMBER (INTEGER) 2", L""},
        {"compound on a new name", {}, L"var fresh += 1", CMD_ERROR, L"fresh", L"UNDEFINED undefined",
         L"[ExecuteVarSet] invalid operation"},
        {"data variable", {}, L"datavar dv = \"text\"", CMD_OK, L"dv", L"STRING text", L""},
        {"temp global from a script", {}, L"temp_globalvar tg = 4", CMD_OK, L"tg", L"NUMBER (INTEGER) 4", L""},
        {"systemvar on a data variable", {L"datavar foo = 1"}, L"systemvar foo = 2", CMD_ERROR, L"foo",
         L"NUMBER (INTEGER) 1", L"foo is not a system variable"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        main->variables.setCurVal({});
        run.Sys().variables.setCurVal({});
        run.log.Clear();
        for (const std::wstring& line : c.before)
        {
            ASSERT_EQ(Line(line), CMD_OK) << NHelper::toUtf8(line);
        }
        EXPECT_EQ(Line(c.line), c.result);
        if (!c.check.empty())
        {
            EXPECT_EQ(Value(c.check), c.value);
        }
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    run.log.Clear();
    ASSERT_EQ(Line(L"var 1x = 1"), CMD_ERROR);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"variable name is of invalid format. name: 1x", L"ExecuteVarSet"));
}

// A text is held up to the bound of a script line (1,048,576 characters): a value doubled
// past it is refused with its length and the bound, and the variable keeps its value.
TEST_F(VarCommandsTest, ATextAboveTheBoundIsRefusedAndTheVariableKeepsItsValue)
{
    const std::wstring half(size_t{1} << 19, L'a');
    ASSERT_EQ(Line(L"var s = \"" + half + L"\""), CMD_OK);
    ASSERT_EQ(Line(L"var s = s + s"), CMD_OK);
    const std::wstring whole = Value(L"s");
    EXPECT_EQ(whole.size(), std::wstring(L"STRING ").size() + (size_t{1} << 20));
    for (const std::wstring line : {L"var s = s + \"b\"", L"var s += \"b\""})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        run.log.Clear();
        EXPECT_EQ(Line(line), CMD_ERROR);
        const std::wstring error = L"the text of 's' would be 1048577 characters long, above the bound of 1048576 "
                                   L"characters for a text value";
        EXPECT_TRUE(run.log.Contains(error));
        EXPECT_TRUE(run.log.ErrorsLoggedIn(error, L"ExecuteVarSet"));
        EXPECT_EQ(Value(L"s"), whole);
    }
}

TEST_F(VarCommandsTest, RangesLandInTheirTables)
{
    ASSERT_EQ(Line(L"var a = 1"), CMD_OK);
    ASSERT_EQ(Line(L"temp_globalvar b = 2"), CMD_OK);
    ASSERT_EQ(Line(L"datavar c = 3"), CMD_OK);
    ASSERT_EQ(Line(L"globalvar d = 4"), CMD_OK);
    const Parser::Vars& locals = main->variables.getCurVal();
    const SysVars::UserVars& users = run.Sys().variables.getCurVal();
    ASSERT_EQ(locals.count(L"a"), 1u);
    EXPECT_EQ(locals.at(L"a").range, VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(users.count(L"a"), 0u);
    const std::pair<const wchar_t*, VNVarRange> globals[] = {
        {L"b", VNVarRange::TEMP_GLOBAL}, {L"c", VNVarRange::DATA}, {L"d", VNVarRange::GLOBAL}};
    for (const auto& [name, range] : globals)
    {
        ASSERT_EQ(users.count(name), 1u) << NHelper::toUtf8(name);
        EXPECT_EQ(users.at(name).range, range);
        EXPECT_EQ(locals.count(name), 0u);
    }
    // Every write moves created_at to the assigning position.
    EXPECT_FALSE(locals.at(L"a").created_at.empty());
}

TEST_F(VarCommandsTest, SystemVariablesChangeButAreNeverMade)
{
    VNVar system(7, VNVarRange::SYSTEM);
    run.Sys().variables.pushCurVal()[L"sysv"] = system;
    EXPECT_EQ(Line(L"systemvar sysv = 8"), CMD_OK);
    EXPECT_EQ(Value(L"sysv"), L"NUMBER (INTEGER) 8");
    EXPECT_EQ(run.Sys().variables.getCurVal().at(L"sysv").range, VNVarRange::SYSTEM);

    EXPECT_EQ(Line(L"systemvar brand_new = 1"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"brand_new is not a system variable"));
    EXPECT_EQ(run.Sys().variables.getCurVal().count(L"brand_new"), 0u);
}

TEST_F(VarCommandsTest, CopiedValueIsPromotedNotTheSource)
{
    ASSERT_EQ(Line(L"var b = 1"), CMD_OK);
    ASSERT_EQ(Line(L"var a = 2.5"), CMD_OK);
    EXPECT_EQ(Line(L"var a = b"), CMD_OK);
    EXPECT_EQ(Value(L"a"), L"NUMBER (FLOAT) 1.000000");
    EXPECT_EQ(Value(L"b"), L"NUMBER (INTEGER) 1") << "the right-hand variable keeps its type";
    // The copy shares nothing: changing a leaves b alone.
    EXPECT_EQ(Line(L"var a += 1"), CMD_OK);
    EXPECT_EQ(Value(L"b"), L"NUMBER (INTEGER) 1");
}

// A compound form on a number gives a new value to the variable only: a token of the
// variable handed out before (as an evaluation hands out a bare name's token) keeps the
// value it had, however often the line runs.
TEST_F(VarCommandsTest, ACompoundFormOnANumberLeavesTokensHandedOutEarlierAsTheyWere)
{
    ASSERT_EQ(Line(L"var i = 5"), CMD_OK);
    ASSERT_EQ(Line(L"datavar g = 1.5"), CMD_OK);
    const Calc::TokenPtr heldLocal = krw::CVarParserMgr::GetInstance().GetVarParser().Parse(L"i", false);
    const Calc::TokenPtr heldGlobal = krw::CVarParserMgr::GetInstance().GetVarParser().Parse(L"g", false);
    for (int n = 1; n <= 3; ++n)
    {
        ASSERT_EQ(Line(L"var i += 1"), CMD_OK);
        ASSERT_EQ(Line(L"datavar g *= 2"), CMD_OK);
    }
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 8");
    EXPECT_EQ(Value(L"g"), L"NUMBER (FLOAT) 12.000000");
    EXPECT_EQ(heldLocal->ToQuotedString(), L"5");
    EXPECT_EQ(heldGlobal->ToQuotedString(), L"1.500000");

    // With no token held elsewhere the value goes on from the variable's own.
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(Line(L"var i += 2"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 2008");
    ASSERT_EQ(Line(L"var i /= 0"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) -2147483648");
    ASSERT_EQ(Line(L"var i -= 0.5"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (FLOAT) -2147483648.500000");

    // A number token that came with a literal (as a save may give it) loses it, as the new
    // token of any assignment has none.
    main->variables.pushCurVal()[L"i"].value = std::make_shared<Calc::Token>(Calc::TokenType::INTEGER, L"x", 4.0);
    ASSERT_EQ(Line(L"var i += 1"), CMD_OK);
    EXPECT_EQ(main->variables.getCurVal().at(L"i").value->literal, L"");
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 5");
}

// The same line run again reads the variables as they are at that run: a local added
// over a global of the same name, removed, a value retyped, another parser made current
// (whose variables the target is read from, as any expression reads them), and a name
// that the command configuration makes a type word.
TEST_F(VarCommandsTest, ALineRunAgainReadsTheTablesAndTheConfigurationAsTheyAreThen)
{
    ASSERT_EQ(Line(L"temp_globalvar n = 1"), CMD_OK);
    ASSERT_EQ(Line(L"temp_globalvar n += 1"), CMD_OK);
    EXPECT_EQ(Value(L"n"), L"NUMBER (INTEGER) 2");
    main->variables.pushCurVal()[L"n"] = VNVar(10, VNVarRange::TEMP_GLOBAL);
    ASSERT_EQ(Line(L"temp_globalvar n += 1"), CMD_OK);
    EXPECT_EQ(run.Sys().variables.getCurVal().at(L"n").value->ToString(), L"11") << "read from the local";
    EXPECT_EQ(Value(L"n"), L"NUMBER (INTEGER) 10");
    main->variables.pushCurVal().erase(L"n");
    ASSERT_EQ(Line(L"temp_globalvar n += 1"), CMD_OK);
    EXPECT_EQ(Value(L"n"), L"NUMBER (INTEGER) 12");
    run.Sys().variables.pushCurVal()[L"n"].value = Calc::Token::CreateNumber(0.5);
    ASSERT_EQ(Line(L"temp_globalvar n += 1"), CMD_OK);
    EXPECT_EQ(Value(L"n"), L"NUMBER (FLOAT) 1.500000");
    run.Sys().variables.pushCurVal()[L"n"].value = Calc::Token::CreateString(L"a");
    run.log.Clear();
    EXPECT_EQ(Line(L"temp_globalvar n += 1"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"[ExecuteVarSet] invalid operation"));
    EXPECT_EQ(Value(L"n"), L"STRING a");

    ASSERT_EQ(Line(L"var i = 1"), CMD_OK);
    ASSERT_EQ(Line(L"var i += 1"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 2");
    run.Script("other.txt", "wait\n\n");
    const std::shared_ptr<Parser> other =
        Parser::Create(L"other", NFilepath(L"Scripts/other.txt"), Parser::kScriptTypeOrdinary);
    ASSERT_TRUE(other && run.Parsers().PushParser(other));
    run.Parsers().SetCurParserIndex(other->stack_index);
    ASSERT_EQ(run.Parsers().CurParser(), other);
    other->variables.pushCurVal()[L"i"] = VNVar(100, VNVarRange::TEMP_LOCAL);
    ASSERT_EQ(Line(L"var i += 1"), CMD_OK);
    EXPECT_EQ(main->variables.getCurVal().at(L"i").value->ToString(), L"101");
    other->variables.pushCurVal().erase(L"i");
    run.log.Clear();
    EXPECT_EQ(Line(L"var i += 1"), CMD_ERROR) << "the current parser has no i, nor has the global table";
    EXPECT_TRUE(run.log.Contains(L"[ExecuteVarSet] invalid operation"));
    EXPECT_EQ(main->variables.getCurVal().at(L"i").value->ToString(), L"101");
    run.Parsers().SetCurParserIndex(main->stack_index);
    ASSERT_EQ(Line(L"var i += 1"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 102");

    // A right-hand side whose call removes the variable: the value lands in a new one.
    CVarParserMgr::GetInstance().AddFunction(
        L"dropI", {[this](const Calc::TokenDeque&, Calc::VarParser&) {
                       main->variables.pushCurVal().erase(L"i");
                       return Calc::Token::CreateNumber(1);
                   }});
    ASSERT_EQ(Line(L"var i += dropI()"), CMD_OK);
    EXPECT_EQ(Value(L"i"), L"NUMBER (INTEGER) 103");

    ASSERT_EQ(Line(L"var haikei = 1"), CMD_OK);
    run.game.File("Config/commands.xml", krwtest::CommandFile(R"(<C cmd="bg"><a lang="eng" name="haikei" /></C>)"));
    ASSERT_TRUE(CCommandMgr::GetInstance().Init());
    run.log.Clear();
    EXPECT_EQ(Line(L"var haikei = 1"), CMD_ERROR);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"variable name is of invalid format. name: haikei", L"ExecuteVarSet"));
}

TEST_F(VarCommandsTest, ElementWrites)
{
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        std::wstring check;
        std::wstring value;
        std::wstring logged;
    };
    const Case cases[] = {
        {"list element in place", L"var l[1] = 20", CMD_OK, L"l[1]", L"NUMBER (INTEGER) 20", L""},
        {"list element past the end", L"var l[3] = 4", CMD_ERROR, L"l[2]", L"NUMBER (INTEGER) 3",
         L"[ExecuteVarSet] lhs type:'INVALID' != rhs type:'NUMBER (INTEGER)'"},
        {"hash-map key added", L"var h[\"k\"] = 5", CMD_OK, L"h[\"k\"]", L"NUMBER (INTEGER) 5", L""},
        {"container missing", L"var x[0] = 1", CMD_ERROR, L"", L"", L"invalid calc: var x[0] = 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        main->variables.setCurVal({});
        MakeList(L"l");
        MakeHashMap(L"h");
        run.log.Clear();
        EXPECT_EQ(Line(c.line), c.result);
        if (!c.check.empty())
        {
            EXPECT_EQ(Value(c.check), c.value);
        }
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    // The list keeps its other elements and its range.
    main->variables.setCurVal({});
    MakeList(L"l");
    ASSERT_EQ(Line(L"var l[0] = 9"), CMD_OK);
    EXPECT_EQ(Value(L"l[1]"), L"NUMBER (INTEGER) 2");
    EXPECT_EQ(main->variables.getCurVal().at(L"l").range, VNVarRange::TEMP_LOCAL);

    // A list answered by krDevTestFunction is a whole list: a write into one of its elements
    // lands there, and the list it was copied from keeps its own.
    ASSERT_EQ(Line(L"var c = krDevTestFunction(l)"), CMD_OK);
    ASSERT_EQ(Line(L"var c[1] = 7"), CMD_OK);
    EXPECT_EQ(Value(L"c[1]"), L"NUMBER (INTEGER) 7");
    EXPECT_EQ(Value(L"l[1]"), L"NUMBER (INTEGER) 2");
}

TEST_F(VarCommandsTest, LinesWithoutAScript)
{
    // Key bindings and events have no script-local table.
    EXPECT_EQ(Line(L"var k = 1", -1), CMD_ERROR);
    EXPECT_EQ(run.log.Count(L"source.source_parser_unique_id >= 0"), 1u);
    EXPECT_TRUE(main->variables.getCurVal().empty());
    EXPECT_EQ(Line(L"temp_globalvar k = 1", -1), CMD_OK);
    EXPECT_EQ(Value(L"k"), L"NUMBER (INTEGER) 1");
    // A parser that has gone: handled, nothing written.
    ParseInfo gone(L"var gone = 1");
    gone.source_parser_unique_id = 4242;
    EXPECT_EQ(ExecuteLine(gone), CMD_FAILED_HANDLED);
    EXPECT_EQ(Value(L"gone"), L"UNDEFINED undefined");
    EXPECT_TRUE(run.app.FatalBoxes().empty());
}

} // namespace
