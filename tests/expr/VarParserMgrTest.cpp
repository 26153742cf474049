/*
 * Drives the variable manager through its text services and its lookups: expressions in double
 * braces or parentheses are replaced by their results, names resolve through getVariableValue and
 * calls through getFunctionEval, with the parser from GetVarParser joining both. Tests put records
 * into the global table, evaluate, then compare the token, the log and the failed checks, since a
 * warning or its absence is part of the contract. Tests on local variables or on the place of a
 * write first start a main parser; without one the reported parser index is -1. The last test
 * works without the fixture and so without a core.
 */
#include "LookupCases.h"
#include "VarsFixture.h"

#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "script/ParseHandler.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

using namespace krw;
using Calc::Token;
using Calc::TokenPtr;
using Calc::TokenType;

namespace {

// The constructor and destructor of vars do the building and tearing down, so no SetUp or TearDown
// is needed.
class VarParserMgrTest : public testing::Test
{
protected:
    exprtest::VarsFixture vars;

    bool Logged(std::wstring_view text) const { return vars.log.Contains(text); }
};

// ---- Substitution ----------------------------------------------------------------------

TEST_F(VarParserMgrTest, BraceSubstitution)
{
    vars.Global(L"x") = VNVar(5, VNVarRange::DATA);
    struct Case
    {
        std::wstring text;
        // Number kinds survive into the text: x is the integer 5, so x / 2 divides as integers and
        // gives 2, while 7.0 / 2 gives 3.5 written with six decimals.
        std::wstring result;
        std::wstring logged; // an error line holding this text, or nothing logged at all
    };
    // Quotes steer the scan. Braces inside quoted text stay as written, but an escaped quote does
    // not open such text. Within an expression, a closing pair inside a string does not end it,
    // and braces inside that string are themselves replaced, giving a5. Nested braces outside a
    // string leave the whole text unchanged and log an error. In {{x}}} the first two closing
    // braces end the expression and the third remains.
    const Case cases[] = {
        {L"Speed {{x}}", L"Speed 5", L""},
        {L"{{x / 2}}", L"2", L""},
        {L"{{7.0 / 2}}", L"3.500000", L""},
        {L"{{x > 3}}", L"true", L""},
        {L"{{}}", L"", L""},
        {L"{{\"ab\"}} and {{x}}{{x}}", L"ab and 55", L""},
        {L"{{x +}}", L"invalid", L"invalid calc expression: x +"},
        {L"\"{{x}}\" stays", L"\"{{x}}\" stays", L""},
        {L"\\\"{{x}}", L"\\\"5", L""},
        {L"{{ {{x}} }}", L"{{ {{x}} }}", L"found bracket inside bracket. invalid."},
        {L"a { b } c {x}", L"a { b } c {x}", L""},
        {L"{{\"}}\"}}", L"}}", L""},
        {L"{{\"a{{x}}\"}}", L"a5", L""},
        {L"{{f(1, 2)}}", L"invalid", L"function does not exist: 'f'"},
        // Nothing is lost to an unmatched brace pair, and nothing is said of it.
        {L"a {{x", L"a {{x", L""},
        {L"a {{x}} b {{x", L"a 5 b {{x", L""},
        {L"a }} b", L"a }} b", L""},
        {L"x}} {{x}}}}", L"x}} 5}}", L""},
        {L"{{x}}}", L"5}", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        // Rows without an expected message require an empty log, so lines from the row before must
        // be gone.
        vars.log.Clear();
        EXPECT_EQ(vars.Mgr().ReplaceBraceExpressions(c.text, true), c.result);
        if (c.logged.empty())
            EXPECT_TRUE(vars.log.Texts().empty());
        else
            EXPECT_TRUE(Logged(c.logged));
    }
    // Without logging a failed evaluation still gives invalid, without an error line.
    vars.log.Clear();
    EXPECT_EQ(vars.Mgr().ReplaceBraceExpressions(L"{{x +}}", false), L"invalid");
    for (const krwtest::LogCapture::Line& line : vars.log.Lines())
        EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);
}

TEST_F(VarParserMgrTest, ParenthesisSubstitution)
{
    vars.Global(L"x") = VNVar(5, VNVarRange::DATA);
    // Each outermost group is evaluated alone and the text around it is kept: (1 + 2) * 3 becomes
    // 3 * 3, and 9 needs the outer pair. For the same reason f(1, 2) is no call here; the group
    // yields its last value, 2, behind the untouched f. String results keep their quotes, unlike
    // in brace substitution. A quoted closing parenthesis still ends a group: the first one in a
    // (")") b closes it, the group is invalid and the rest stays.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"(1 + 2) * 3", L"3 * 3"},
        {L"((1 + 2) * 3)", L"9"},
        {L"say (\"a\" + \"b\")", L"say \"ab\""},
        {L"\"(1 + 2)\" (x)", L"\"(1 + 2)\" 5"},
        {L"f(1, 2)", L"f2"},
        {L"(x) (x)", L"5 5"},
        {L"a (\")\") b", L"a invalid\") b"},
        // A ")" with no group open is ordinary, a group left open stays as written.
        {L"a) (1 + 2)", L"a) 3"},
        {L"b (1 + (2", L"b (1 + (2"},
        {L"(1) )(2)", L"1 )2"},
        {L"no groups", L"no groups"},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(vars.Mgr().ReplaceParenthesisExpressions(text, false), result) << NHelper::toUtf8(text);
}

TEST_F(VarParserMgrTest, ArgumentServices)
{
    vars.Global(L"x") = VNVar(5, VNVarRange::DATA);
    vars.Global(L"s") = VNVar(L"text", VNVarRange::DATA);
    CVarParserMgr& mgr = vars.Mgr();

    // The quotes have to go before the braces are looked at, because braces inside quoted text are
    // left as written.
    EXPECT_EQ(mgr.UnquoteAndReplaceBraces(L"\"{{x}}\""), L"5");
    EXPECT_EQ(mgr.UnquoteAndReplaceBraces(L"\"{{x}} \\\"q\\\"\""), L"5 \"q\"");
    // Unquoting can leave a quote that protects the braces after it.
    EXPECT_EQ(mgr.UnquoteAndReplaceBraces(L"\"a\\\"b {{x}}\""), L"a\"b {{x}}");
    // Handles both kinds in one text: {{x}} gives 5 and (x + 1) gives 6.
    EXPECT_EQ(mgr.UnquoteAndReplaceAllExpressions(L"\"{{x}} (x + 1)\""), L"5 6");

    // Whole numbers get six decimals here, unlike in brace substitution, yet x / 2 is still an
    // integer division: 5 / 2 is 2, written 2.000000 and not 2.500000. Outer quotes are stripped
    // before evaluation, so a quoted x reads the variable and a quoted unknown name is undefined.
    // The text found in s is not evaluated again.
    const std::pair<std::wstring, std::wstring> strings[] = {
        {L"3", L"3.000000"},       {L"true", L"true"},     {L"\"x\"", L"5.000000"}, {L"x / 2", L"2.000000"},
        {L"s", L"text"},           {L"s + \"{{x}}\"", L"text5"}, {L"", L""},        {L"1 +", L"invalid"},
        {L"\"nothing\"", L"undefined"},
    };
    for (const auto& [text, result] : strings)
        EXPECT_EQ(mgr.ParseToString(text), result) << NHelper::toUtf8(text);

    const KrwNumberResult number = mgr.ParseKrwNumberExpression(L"\"12\"");
    EXPECT_FALSE(number.failed);
    EXPECT_EQ(number.value, 12.0);
    // The braces become 5 first, then 5 * 2 is evaluated.
    EXPECT_EQ(mgr.ParseKrwNumberExpression(L"{{x}} * 2").value, 10.0);

    vars.log.Clear();
    const KrwNumberResult word = mgr.ParseKrwNumberExpression(L"word");
    EXPECT_TRUE(word.failed);
    // A failure also carries 0.0, so callers must look at failed to tell it from a real zero.
    EXPECT_EQ(word.value, 0.0);
    // The source place after the message is matched in two pieces, so the file name and line
    // number in between can change without breaking this.
    EXPECT_TRUE(Logged(L"word does not evaluate to a number. result: 'undefined'\n(Kirrow/src/expr/"));
    EXPECT_TRUE(Logged(L":ParseKrwNumberExpression)"));
    // A string held by a variable is not converted, while the quoted argument "12" above is a
    // number because its quotes are removed before evaluation.
    EXPECT_TRUE(mgr.ParseKrwNumberExpression(L"s").failed);
    EXPECT_TRUE(Logged(L"s does not evaluate to a number. result: '\"text\"'"));
}

// ---- Lookup ----------------------------------------------------------------------------

TEST_F(VarParserMgrTest, NamesThatAreNoVariables)
{
    struct Case
    {
        std::wstring name;
        TokenType type;
        std::wstring literal;
        double number;
    };
    // A text that starts with a quote but lacks the closing one is wrapped whole, hence the
    // doubled quote in its literal; in a complete one the inner escape is removed. Numbers pass
    // through single precision: 16777217 is 2^24 + 1, which a float cannot hold, so it becomes
    // 16777216 and stays INTEGER.
    const Case cases[] = {
        {L"\"abc\"", TokenType::STRING, L"\"abc\"", 0.0},
        {L"\"abc", TokenType::STRING, L"\"\"abc\"", 0.0},
        {L"\"a\\\"b\"", TokenType::STRING, L"\"a\"b\"", 0.0},
        {L"12", TokenType::INTEGER, L"", 12.0},
        {L"-7", TokenType::INTEGER, L"", -7.0},
        {L"2.5", TokenType::FLOAT, L"", 2.5},
        {L"0.1", TokenType::FLOAT, L"", static_cast<double>(0.1f)},
        {L"16777217", TokenType::INTEGER, L"", 16777216.0},
        // The game state's backlog is closed: its view sits at the newest line.
        {L"vn_backlog_pos", TokenType::FLOAT, L"", 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.name));
        const TokenPtr value = vars.Mgr().getVariableValue(c.name, false);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->literal, c.literal);
        EXPECT_EQ(value->number, c.number);
    }
    EXPECT_TRUE(vars.log.Texts().empty());

    // A number text that underflows single precision answers as Str2Token does.
    const std::wstring tiny = L"0." + std::wstring(40, L'0') + L"1";
    // Forty zeros before the 1 make 1e-41, below the smallest normal float of about 1.2e-38. The
    // answer is INVALID with a log line, neither zero nor UNDEFINED.
    EXPECT_EQ(vars.Mgr().getVariableValue(tiny, false)->type, TokenType::INVALID);
    EXPECT_TRUE(Logged(L"Calc::Token::Str2Token failed for"));

    // 123456789 is no number text: it is looked up as a name.
    vars.log.Clear();
    EXPECT_EQ(vars.Mgr().getVariableValue(L"123456789", false)->type, TokenType::UNDEFINED);
    EXPECT_TRUE(Logged(L"[getVariableValue] value:'123456789' DOES NOT EXIST. (parser idx: -1)"));

    EXPECT_EQ(vars.Mgr().getVariableValue(L"", false)->type, TokenType::UNDEFINED);
    EXPECT_TRUE(Logged(L"[getVariableValue] var name is empty"));

    // Names that look like numbers or "vn_backlog_pos" can never be read as variables.
    vars.Global(L"12") = VNVar(99, VNVarRange::DATA);
    vars.Global(L"vn_backlog_pos") = VNVar(99, VNVarRange::DATA);
    EXPECT_EQ(vars.Mgr().getVariableValue(L"12", false)->number, 12.0);
    EXPECT_EQ(vars.Mgr().getVariableValue(L"vn_backlog_pos", false)->number, 1.0);

    // Without a backlog the position is 0.
    CoreHelper::Entities().pBacklog.reset();
    EXPECT_EQ(vars.Mgr().getVariableValue(L"vn_backlog_pos", false)->number, 0.0);
}

TEST_F(VarParserMgrTest, BacklogPosition)
{
    auto backlog = std::make_shared<NBacklog>();
    // Ten lines with four in view let the first visible line range from 0 to 6. With the last
    // visible line at index 7 the first is 7 - 4 + 1 = 4, so the position is 4 / 6.
    backlog->_lines.assign(10, L"line");
    backlog->_max_lines_to_display_in_view = 4;
    backlog->_last_line_in_view = 7;
    // The view counts only while the backlog is showing; otherwise the position is 1.0 whatever
    // line is in view, as the second half checks.
    vars.Sys().backlog_showing.setCurVal(true);
    CoreHelper::Entities().pBacklog = backlog;

    const TokenPtr value = vars.Mgr().getVariableValue(L"vn_backlog_pos", false);
    EXPECT_EQ(value->type, TokenType::FLOAT);
    // Divides as floats and then widens, because 4.0 / 6.0 computed in double differs in the low
    // digits and would not compare equal.
    EXPECT_EQ(value->number, static_cast<double>(4.0f / 6.0f));

    vars.Sys().backlog_showing.setCurVal(false); // closed: at the newest line
    const TokenPtr closed = vars.Mgr().getVariableValue(L"vn_backlog_pos", false);
    EXPECT_EQ(closed->type, TokenType::FLOAT);
    EXPECT_EQ(closed->number, 1.0);
}

TEST_F(VarParserMgrTest, VariablesHandOutTheirOwnToken)
{
    VNVar& list = vars.Global(L"l");
    list = VNVar(1, VNVarRange::DATA);
    list.value = std::make_shared<Calc::ListToken>();
    list.created_at = L"old";

    // The second argument announces a write. Both forms return the record's own shared token, so a
    // change made through it reaches the variable; only the write form touches created_at.
    EXPECT_EQ(vars.Mgr().getVariableValue(L"l", false), list.value);
    EXPECT_EQ(list.created_at, L"old"); // a read stamps nothing
    EXPECT_EQ(vars.Mgr().getVariableValue(L"l", true), list.value);
    EXPECT_EQ(list.created_at, L""); // no parser: the write place is empty
    EXPECT_TRUE(vars.log.Texts().empty());

    // The lookup creates nothing.
    EXPECT_EQ(vars.Mgr().getVariableValue(L"y", true)->type, TokenType::UNDEFINED);
    // Asks with count, since Global() indexes with operator[] and would itself insert y.
    EXPECT_EQ(vars.Globals().count(L"y"), 0u);

    // A record without a token is a broken invariant.
    vars.Global(L"broken").value.reset();
    // The caller still gets a token, of type UNDEFINED, and not null; the broken record shows up
    // as a failed check.
    EXPECT_EQ(vars.Mgr().getVariableValue(L"broken", false)->type, TokenType::UNDEFINED);
    ASSERT_EQ(vars.failedChecks.Texts().size(), 1u);
    EXPECT_NE(vars.failedChecks.Texts()[0].find(L"FAILED CHECK: var.value"), std::wstring::npos);
    EXPECT_NE(vars.failedChecks.Texts()[0].find(L"FUNCTION:getVariableValue"), std::wstring::npos);
}

TEST_F(VarParserMgrTest, IdentifierTableThroughTheManager)
{
    for (auto& [name, value] : exprtest::LookupVariables())
    {
        VNVar var;
        var.range = VNVarRange::DATA;
        var.value = value;
        // Copy assignment clones the token, so the table's value is not the one stored. That is
        // why the identity check at the end reads a back from its record.
        vars.Global(name) = var;
    }
    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    for (const exprtest::LookupCase& c : exprtest::LookupCases())
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        const TokenPtr value = parser.Parse(c.text, false);
        if (c.succeeds)
            EXPECT_EQ(value->ToString(), c.value);
        else
            EXPECT_EQ(value->type, TokenType::INVALID);
        // Compared as a whole after each parse, so infos left over from an earlier row would fail
        // the next one.
        EXPECT_EQ(parser.GetErrorInfos(), c.errorInfo);
    }
    // Indexing yields the element of the variable itself.
    const auto& a = static_cast<const Calc::ListToken&>(*vars.Global(L"a").value);
    // Shared pointers compare by address: an equal copy of the element would not pass.
    EXPECT_EQ(parser.Parse(L"a[1]", true), a.elements[1]);
}

TEST_F(VarParserMgrTest, DevTestFunction)
{
    vars.Global(L"x") = VNVar(5, VNVarRange::DATA);
    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    struct Case
    {
        std::wstring text;
        TokenType type;
        std::wstring literal;
        double number;
    };
    // Without arguments the function answers 3, otherwise with its first argument; the x in the
    // third row has no effect on the result.
    const Case cases[] = {
        {L"krDevTestFunction()", TokenType::INTEGER, L"", 3.0},
        {L"krDevTestFunction(\"ab\")", TokenType::STRING, L"\"ab\"", 0.0},
        {L"krDevTestFunction(2.5, x)", TokenType::FLOAT, L"", 2.5},
        {L"krDevTestFunction(true)", TokenType::BTRUE, L"true", 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        const TokenPtr value = parser.Parse(c.text, true);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->number, c.number);
        if (c.type != TokenType::INTEGER && c.type != TokenType::FLOAT)
        {
            EXPECT_EQ(value->literal, c.literal);
        }
    }
    EXPECT_TRUE(vars.log.Texts().empty()); // arguments are not resolved: no warnings

    // A bare name arrives as itself and answers as that identifier, unresolved.
    const TokenPtr name = vars.Mgr().getFunctionEval(
        L"krDevTestFunction", {std::make_shared<Token>(TokenType::IDENTIFIER, L"nothing"), Token::CreateNumber(1)});
    // Had the argument been resolved, the type would be UNDEFINED and a warning logged, since no
    // variable has this name.
    EXPECT_EQ(name->type, TokenType::IDENTIFIER);
    EXPECT_EQ(name->literal, L"nothing");
    EXPECT_TRUE(vars.log.Texts().empty());

    // A container answers whole, as a copy.
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.push_back(Token::CreateNumber(1));
    const TokenPtr copy = CVarParserMgr::krDevTestFunction({list});
    ASSERT_EQ(copy->type, TokenType::LIST);
    // A different token with equal content: changing the answer leaves the caller's list alone.
    EXPECT_NE(copy, list);
    EXPECT_TRUE(copy->IsEqual(*list));
}

TEST_F(VarParserMgrTest, BuiltInChangesTheVariableItself)
{
    std::shared_ptr<Parser> main = vars.StartMainParser();
    ASSERT_TRUE(main);
    // This number ends the stamp checked below, the script's path followed by :2. The turn must be
    // started before the call, because between turns a write is stamped in another form.
    main->readlineno = 2;
    CParserMgr::GetInstance().TopMostParserForRead(); // the main parser's turn runs

    ASSERT_TRUE(vars.Mgr().AddFunction(
        L"testPush", {[](const Calc::TokenDeque& args, Calc::VarParser&) -> TokenPtr {
                          auto* list = args.empty() ? nullptr : dynamic_cast<Calc::ListToken*>(args[0].get());
                          if (!list)
                              return Token::CreateInvalid();
                          // Reaches the variable because args[0] is its own token; a push into a
                          // copy would be lost when the call ends.
                          list->elements.push_back(Token::CreateNumber(7));
                          return Token::CreateTrue();
                      },
                      true}));
    // If this empty entry replaced the first, the call below would have no function to run.
    EXPECT_FALSE(vars.Mgr().AddFunction(L"testPush", {})); // the first entry of a name stays

    VNVar& list = vars.Global(L"l");
    list.range = VNVarRange::DATA;
    list.value = std::make_shared<Calc::ListToken>();
    const TokenPtr token = list.value;

    EXPECT_EQ(vars.Mgr().GetVarParser().Parse(L"testPush(l)", true)->type, TokenType::BTRUE);
    // Same token as before the call but now with one element: the list was changed in place and
    // not replaced.
    EXPECT_EQ(vars.Global(L"l").value, token);
    EXPECT_EQ(static_cast<const Calc::ListToken&>(*token).elements.size(), 1u);
    EXPECT_EQ(vars.Global(L"l").created_at, main->GetFilepath().filepath_from_krw_top() + L":2");
}

TEST_F(VarParserMgrTest, UnknownFunctionAfterItsArgumentsWarnings)
{
    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    // Arguments are resolved before the function is looked up, so the warning about y comes first
    // and the missing function second.
    EXPECT_EQ(parser.Parse(L"nofunc(y, 1)", false)->type, TokenType::INVALID);
    const std::vector<std::wstring> lines = vars.log.Texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(L"[getVariableValue] value:'y' DOES NOT EXIST. (parser idx: -1)"), std::wstring::npos);
    // rfind with position 0 is a prefix test: the message must open the line.
    EXPECT_EQ(lines[1].rfind(L"function does not exist: 'nofunc'\n(Kirrow/src/expr/", 0), 0u);
    EXPECT_NE(lines[1].find(L":getFunctionEval)"), std::wstring::npos);
    // The infos name only the undefined argument; the missing function appears in the log and as
    // the INVALID result.
    EXPECT_EQ(parser.GetErrorInfos(), (std::vector<std::wstring>{L"identifier: 'y' is undefined."}));
    EXPECT_EQ(vars.log.Lines()[1].type, LogType::Error);

    // Only names outside the table are unknown: the save-data and object families are in it.
    for (const wchar_t* name : {L"krSaveExists", L"krExistsObj", L"krPositionCenter"})
        EXPECT_TRUE(vars.Mgr().HasFunction(name));
}

TEST_F(VarParserMgrTest, MissingArgumentTokenStopsTheCall)
{
    bool called = false;
    vars.Mgr().AddFunction(L"f", {[&called](const Calc::TokenDeque&, Calc::VarParser&) {
                                       called = true;
                                       return Token::CreateTrue();
                                   }});
    // Null comes back, not the INVALID token that an unknown function gives. The missing token is
    // second, so a valid first argument is not enough to let the call start.
    EXPECT_EQ(vars.Mgr().getFunctionEval(L"f", {Token::CreateTrue(), nullptr}), nullptr);
    EXPECT_FALSE(called);
    ASSERT_EQ(vars.failedChecks.Texts().size(), 1u);
    // The space after val keeps the text from matching a condition that merely starts with those
    // letters.
    EXPECT_NE(vars.failedChecks.Texts()[0].find(L"FAILED CHECK: val "), std::wstring::npos);
}

// ---- With a parser on the stack ---------------------------------------------------------

TEST_F(VarParserMgrTest, LocalVariablesHideGlobalOnes)
{
    std::shared_ptr<Parser> main = vars.StartMainParser();
    ASSERT_TRUE(main);
    main->variables.pushCurVal()[L"x"] = VNVar(1, VNVarRange::TEMP_LOCAL);
    vars.Global(L"x") = VNVar(2, VNVarRange::DATA);
    vars.Global(L"g") = VNVar(3, VNVarRange::DATA);

    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    EXPECT_EQ(parser.Parse(L"x", true)->number, 1.0);
    // Local x and global g combine to 1 + 3 = 4; the global x would have made it 5.
    EXPECT_EQ(parser.Parse(L"x + g", true)->number, 4.0);

    // Between turns a write is stamped with the line being handled.
    ParseHandler::SetCurParseLine(L"btn click", L"obj: 'b'");
    EXPECT_EQ(vars.Mgr().getVariableValue(L"x", true), main->variables.getCurVal()[L"x"].value);
    EXPECT_EQ(main->variables.getCurVal()[L"x"].created_at, L"temp. line: btn click, source: obj: 'b'");
    // The handled line is set through a static call and the fixture does not reset it, so it is
    // emptied here before it can show up in later stamps.
    ParseHandler::SetCurParseLine(L"", L"");

    // With the local entry gone, the same name reaches the global record and reads 2.
    main->variables.pushCurVal().erase(L"x");
    EXPECT_EQ(parser.Parse(L"x", true)->number, 2.0);

    vars.log.Clear();
    EXPECT_EQ(parser.Parse(L"y", true)->type, TokenType::UNDEFINED);
    // Index 0 is the main parser, now the current one; without a parser manager the same message
    // says -1.
    EXPECT_TRUE(Logged(L"[getVariableValue] value:'y' DOES NOT EXIST. (parser idx: 0)"));
    EXPECT_TRUE(vars.failedChecks.Texts().empty());
}

// A plain TEST, because the fixture would create a core. Even 12, a number whenever a core exists,
// is undefined here, so the core is checked before the text is read as a number. The manager is
// created and destroyed by hand, and EXPECT lets the run reach the destroy call.
TEST(VarParserMgrWithoutCore, EveryNameIsUndefined)
{
    krwtest::LogCapture log;
    CVarParserMgr::CreateInstance();
    EXPECT_EQ(CVarParserMgr::GetInstance().getVariableValue(L"x", false)->type, TokenType::UNDEFINED);
    EXPECT_EQ(CVarParserMgr::GetInstance().getVariableValue(L"12", false)->type, TokenType::UNDEFINED);
    EXPECT_TRUE(log.Contains(L"coremgr doesn't exist!"));
    CVarParserMgr::DestroyInstance();
}

} // namespace
