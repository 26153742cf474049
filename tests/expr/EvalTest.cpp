/*
 * Checks what a VarParser makes of expression texts: the value, the failures, the logged lines,
 * the error information and the function calls made on the way. Each test gets a fresh fixture
 * whose TableResolver owns the parser, looks names up in its tables and records calls. The
 * table-driven tests send their cases through that one parser, so state left behind by one case
 * would show in the next. Smaller tests cover token identity, direct use of Eval, a list that
 * contains itself and evaluations started from inside a call.
 */
#include "expr/VarParser.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"
#include "TableResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Calc;
using namespace exprtest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// INTEGER answer expected where the result has no 32-bit value, as in 7 / 0, 7 % 0 and 2147483647
// + 1.
constexpr double kIntMin = -2147483648.0;

class EvalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // x must stay out of this table, since x == undefined and the undefined-identifier
        // failures depend on it. l1 and l1again hold 1 as INTEGER and as FLOAT, so l1 == l1again
        // holds only if elements compare by number and not by type.
        resolver.variables = {
            {L"a", Float(1.5)},
            {L"b", Int(2)},
            {L"c", Token::CreateTrue()},
            {L"l1", List({Int(1)})},
            {L"l2", List({Int(2)})},
            {L"l1again", List({Float(1)})},
        };
        // f answers the number of its arguments, g ten times its first.
        resolver.functions[L"f"] = [](const TokenDeque& args) { return Int(double(args.size())); };
        // at(0) throws std::out_of_range on an empty argument list, so g needs at least one
        // argument.
        resolver.functions[L"g"] = [](const TokenDeque& args) { return Int(10 * args.at(0)->number); };
        // An UNDEFINED answer fails the expression just as bad's INVALID one does; Failures covers
        // both.
        resolver.functions[L"undef"] = [](const TokenDeque&) { return Token::CreateUndefined(); };
        resolver.functions[L"bad"] = [](const TokenDeque&) { return Token::CreateInvalid(); };
    }

    TableResolver resolver;
};

struct Expect
{
    TokenType type;
    double number = 0;
    // Compared only for tokens that are not numbers. A STRING keeps its quotes here, whereas its
    // ToString leaves them out.
    std::wstring literal;
};

void ExpectValue(const TokenPtr& value, const Expect& expect)
{
    // A failed ASSERT returns from this helper only, so the caller's loop still goes on to its
    // next case. The null check has to come before the dereferences below.
    ASSERT_TRUE(value);
    ASSERT_EQ(value->type, expect.type) << NHelper::toUtf8(value->ToString());
    if (value->IsNumber())
        EXPECT_EQ(value->number, expect.number);
    else
        EXPECT_EQ(value->literal, expect.literal);
}

Expect I(double n) { return {TokenType::INTEGER, n, L""}; }
Expect F(double n) { return {TokenType::FLOAT, n, L""}; }
const Expect kTrue{TokenType::BTRUE, 0, L"true"};
const Expect kFalse{TokenType::BFALSE, 0, L"false"};
const Expect kBlank{TokenType::BLANK, 0, L""};

} // namespace

TEST_F(EvalTest, Values)
{
    struct Case
    {
        std::wstring text;
        Expect value;
    };
    // Arithmetic rows take the type of the left operand: 7.0 / 2 is FLOAT 3.5, while 2 ** 0.5,
    // about 1.41, is cut to INTEGER 1. Cutting goes toward zero, so -7 / 2 gives -3. Shift counts
    // wrap at 32: 1 << 33 shifts by 1 and gives 2. Without precedence, a + b * 2 == 7 && c runs as
    // 1.5 + 2 = 3.5, times 2 = 7, equal to 7, then true && true. An early && exit skips only the
    // rest of its own group, so (false && x) || true is still true.
    const Case cases[] = {
        // strictly left to right, parentheses group
        {L"1 + 2 * 3", I(9)},
        {L"2 * 3 + 1", I(7)},
        {L"2 * (1 + 2)", I(6)},
        {L"10 - 2 - 3", I(5)},
        {L"((1 + 2) * (3 + 4))", I(21)},
        // number rule
        {L"7 / 2", I(3)},
        {L"7.0 / 2", F(3.5)},
        {L"-7 / 2", I(-3)},
        {L"7 % 3", I(1)},
        {L"-7 % 3", I(-1)},
        {L"7.5 % 2", F(1.5)},
        {L"7 % 0", I(kIntMin)},
        {L"7 / 0", I(kIntMin)},
        {L"7.0 / 0", F(kInf)},
        {L"2147483647 + 1", I(kIntMin)},
        {L"2 ** 0.5", I(1)},
        {L"2 ** -1", I(0)},
        {L"2 ** 31", I(kIntMin)},
        {L"2 ** 10", I(1024)},
        {L"1 << 33", I(2)},
        {L"1 << 31", I(kIntMin)},
        {L"-8 >> 1", I(-4)},
        {L"5 | 3", I(7)},
        {L"6 & 3", I(2)},
        {L"1 < 2", kTrue},
        {L"2 <= 1", kFalse},
        {L"2.5 > 2", kTrue},
        {L"2 >= 2.0", kTrue},
        // strings, equality
        {L"\"ab\" + \"cd\"", {TokenType::STRING, 0, L"\"abcd\""}},
        {L"\"ab\" == \"ab\"", kTrue},
        {L"1 == 1.0", kTrue},
        {L"1 == \"1\"", kFalse},
        {L"true != false", kTrue},
        {L"x == undefined", kTrue},
        {L"l1 == l1again", kTrue},
        {L"l1 == l2", kFalse},
        {L"l1 != l2", kTrue},
        // prefix operators
        {L"-2 + 1", I(-1)},
        {L"1 - -2", I(3)},
        {L"2 * -3 + 1", I(-5)},
        {L"- - 2", I(2)},
        {L"+3", I(3)},
        {L"-1.5", F(-1.5)},
        {L"!true", kFalse},
        {L"!!true", kTrue},
        {L"!(1 < 2)", kFalse},
        // && exits early, || does not
        {L"false && (anything ] malformed 1 2 +", kFalse},
        {L"false && y", kFalse},
        {L"true && true", kTrue},
        {L"true && false", kFalse},
        {L"true || false", kTrue},
        {L"(false && x) || true", kTrue},
        {L"((false && x) && y) || true", kTrue},
        {L"(true && (false && f(1)))", kFalse},
        {L"a + b * 2 == 7 && c", kTrue},
        // grouping leftovers
        {L"()", kBlank},
        {L"(())", kBlank},
        {L"1, 2", I(2)},
        {L"a", F(1.5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        ExpectValue(resolver.parser.Parse(c.text, true), c.value);
    }
    EXPECT_TRUE(resolver.calls.empty()); // no && ever called f early
}

TEST_F(EvalTest, AValueAloneIsWhatItsGroupEvaluatesTo)
{
    // Texts of one value, read without the operator queues, against the same text in a group,
    // which the full evaluation reads; a name gives the variable's value at each evaluation.
    const std::wstring texts[] = {L"b", L"  b ", L"a", L"x", L"12", L"1.5", L"7.", L"007", L"true", L"false",
                                  L"undefined", L"let", L"a.b", L"1e5", L"12abc", L"1.2.3", L"99999999999999999999",
                                  L"\u00e9t\u00e9", L"b\u3000", L"b c"};
    // The second pass reads the same texts with a new b, so a result kept from the first pass
    // would show up as 2 where 5 is expected.
    for (const int b : {2, 5})
    {
        resolver.variables[L"b"] = Int(b);
        for (const std::wstring& text : texts)
        {
            SCOPED_TRACE(NHelper::toUtf8(text) + " with b = " + std::to_string(b));
            const TokenPtr alone = resolver.parser.Parse(text, false);
            // Copied before the next Parse, which leaves its own error information in the same
            // parser.
            const std::vector<std::wstring> aloneInfos = resolver.parser.GetErrorInfos();
            const TokenPtr grouped = resolver.parser.Parse(L"(" + text + L")", false);
            // Texts that fail, such as b c, must still give a token of type INVALID and not null.
            ASSERT_TRUE(alone && grouped);
            EXPECT_EQ(alone->type, grouped->type);
            EXPECT_EQ(alone->ToString(), grouped->ToString());
            EXPECT_EQ(aloneInfos, resolver.parser.GetErrorInfos());
        }
        ExpectValue(resolver.parser.Parse(L" b ", true), I(b));
        // A bare name is the variable's own token, as a lone value of the full reading is.
        EXPECT_EQ(resolver.parser.Parse(L"b", true).get(), resolver.variables[L"b"].get());
    }
}

TEST_F(EvalTest, Failures)
{
    struct Case
    {
        std::wstring text;
        std::wstring infoLine;  // an info line Parse's evaluation logs
        // Left empty, it checks nothing; an empty infoLine, by contrast, demands that nothing is
        // logged.
        std::wstring errorInfo; // an entry of the error information
    };
    // Prefix signs may be doubled at the start, as - - 2 in Values shows, but not after a binary
    // operator, so 1 + - - 2 runs out of values. true || x fails because || evaluates its right
    // side even when the left is true.
    const Case cases[] = {
        {L"1 + - - 2", L"invalid expression: lack of values", L""},
        {L"1 +", L"invalid expression: lack of values", L""},
        {L"1 -", L"invalid expression: lack of values", L""},
        {L"1 2", L"invalid expression: no ops, but 2+ values", L""},
        {L"!1", L"", L""},
        {L"b ! b", L"", L""},
        {L"5.0 | 1", L"", L""},
        {L"1 << 1.0", L"", L""},
        {L"\"a\" + 1", L"", L""},
        {L"\"a\" < \"b\"", L"", L""},
        {L"true + true", L"", L""},
        {L"true || x", L"", L"identifier: 'x' is undefined."},
        {L"x + 1", L"", L"identifier: 'x' is undefined."},
        {L"1 && true", L"", L""},
        {L"&& true", L"", L""},
        {L")", L"", L""},
        {L"1)", L"", L""},
        {L"b = 1", L"", L""},
        {L"let b = 1", L"", L""},
        {L"1 + \"abc", L"", L""}, // the unterminated string is an INVALID operand
        // groups that never close, or close with the wrong bracket
        {L"5 * (1 + 2", L"", L"invalid expression: unclosed group"},
        {L"(1", L"", L"invalid expression: unclosed group"},
        {L"f(1", L"", L"invalid expression: unclosed group"},
        {L"l1[0", L"", L"invalid expression: unclosed group"},
        {L"(false && x", L"", L"invalid expression: unclosed group"},
        {L"l1[)", L"", L""},
        {L"(1]", L"", L""},
        // calls whose function answers nothing usable
        {L"undef()", L"", L""},
        {L"bad(1)", L"", L""},
        {L"nosuch(1)", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        // Made anew for each case, so the line counts below belong to that case alone.
        krwtest::LogCapture capture;
        // With false as second argument a failure logs no "invalid calc expression" line; with
        // true it does, as the next test shows.
        EXPECT_EQ(resolver.parser.Parse(c.text, false)->type, TokenType::INVALID);
        const auto& infos = resolver.parser.GetErrorInfos();
        if (!c.errorInfo.empty())
        {
            // The entry only has to be among the infos; others may stand beside it.
            EXPECT_NE(std::find(infos.begin(), infos.end(), c.errorInfo), infos.end());
        }
        if (!c.infoLine.empty())
        {
            ASSERT_EQ(capture.Lines().size(), 1u);
            EXPECT_EQ(capture.Lines()[0].type, krw::LogType::Info);
            EXPECT_EQ(capture.Lines()[0].text, c.infoLine);
        }
        else
            EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST_F(EvalTest, UnclosedGroupFailsWithItsErrorLine)
{
    krwtest::LogCapture capture;
    EXPECT_EQ(resolver.parser.Parse(L"5 * (1 + 2", true)->type, TokenType::INVALID);
    ASSERT_EQ(capture.Lines().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. What follows
    // the last parenthesis is left unchecked.
    EXPECT_EQ(capture.Lines()[0].text.rfind(L"invalid calc expression: 5 * (1 + 2 \nerror info: \n"
                                            L"invalid expression: unclosed group\n(", 0),
              0u);
}

TEST_F(EvalTest, InvalidTokenAloneIsAValue)
{
    TokenPtr out;
    // Eval's bool says whether the tokens could be reduced, not whether the value is usable: a
    // lone INVALID token succeeds, and only as an operand of + does it fail. A caller has to look
    // at the type as well.
    EXPECT_TRUE(resolver.parser.Eval({Token::CreateInvalid()}, out));
    EXPECT_EQ(out->type, TokenType::INVALID);
    EXPECT_FALSE(resolver.parser.Eval({Token::CreateInvalid(), std::make_shared<Token>(TokenType::PLUS, L"+"), Int(1)}, out));
}

TEST_F(EvalTest, ArgumentLists)
{
    struct Case
    {
        std::wstring text;
        std::vector<std::wstring> calls; // each call as its name and its arguments' texts
    };
    // Calls are listed in the order they are made, so the inner g(1) comes before f(10,2). In f(1,
    // false && g(1, 2) + x) the early exit skips the rest of the argument, including the comma
    // inside g's parentheses, and g is never called.
    const Case cases[] = {
        {L"f()", {L"f()"}},
        {L"f(1 + 2, 3 * 4)", {L"f(3,12)"}},
        {L"f(-1, !false)", {L"f(-1,true)"}},
        {L"f(false && x, 2)", {L"f(false,2)"}},
        {L"f(1, false && g(1, 2) + x)", {L"f(1,false)"}},
        {L"f(true && false, 1)", {L"f(false,1)"}},
        {L"f(true && true && (false && x))", {L"f(false)"}},
        {L"f(g(1), 2)", {L"g(1)", L"f(10,2)"}},
        {L"f(a)", {L"f(1.500000)"}},
        {L"f(\"s\", l1)", {L"f(s,LIST)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        // The resolver keeps adding to this list, so calls of the previous case must go first.
        resolver.calls.clear();
        TokenPtr value = resolver.parser.Parse(c.text, true);
        EXPECT_EQ(value->type, TokenType::INTEGER);
        std::vector<std::wstring> calls;
        for (const auto& call : resolver.calls)
        {
            std::wstring text = call.name + L"(";
            for (size_t i = 0; i < call.arguments.size(); ++i)
                text += (i ? L"," : L"") + call.arguments[i]->ToString();
            calls.push_back(text + L")");
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(EvalTest, BareNameArgumentIsTheVariablesOwnToken)
{
    resolver.parser.Parse(L"f(l1, 1)", true);
    ASSERT_EQ(resolver.calls.size(), 1u);
    // Same object, not an equal copy: a function that changes such an argument changes the
    // variable.
    EXPECT_EQ(resolver.calls[0].arguments[0].get(), resolver.variables[L"l1"].get());
}

TEST_F(EvalTest, ListHoldingItselfComparesWithOneErrorLine)
{
    auto self = List({});
    // The list now owns itself through a shared_ptr. Comparing it element by element would never
    // end, so the comparison has to give up, answering false and logging one line.
    self->elements.push_back(self);
    resolver.variables[L"s"] = self;
    krwtest::LogCapture capture;
    ExpectValue(resolver.parser.Parse(L"s == s", true), kFalse);
    EXPECT_EQ(capture.Lines().size(), 1u);
    // Breaks the ownership cycle; otherwise the reference count never reaches zero and the list
    // leaks.
    self->elements.clear();
}

TEST_F(EvalTest, EvaluationsNestInsideCalls)
{
    // A built-in that evaluates text of its own on the same parser, mid-reduction.
    resolver.functions[L"eval"] = [this](const TokenDeque& args) {
        // Runs while the outer Parse is still under way, so the inner one must not disturb the
        // outer one's pending values and operators. ToString drops the quotes, which leaves plain
        // expression text.
        return resolver.parser.Parse(args.at(0)->ToString(), false);
    };
    ExpectValue(resolver.parser.Parse(L"1 + eval(\"2 * 3\") + 1", true), I(8));
    ExpectValue(resolver.parser.Parse(L"(1 + eval(\"(2 + b) * (1 + 1\")) * 2", false), {TokenType::INVALID, 0, L"invalid"});
    // Inside, (2 + 2) * (1 + 1) gives 8; outside, (1 + 8) * 2 gives 18. The line above drops one
    // inner parenthesis, and that inner failure fails the whole expression.
    ExpectValue(resolver.parser.Parse(L"(1 + eval(\"(2 + b) * (1 + 1)\")) * 2", true), I(18));
    ExpectValue(resolver.parser.Parse(L"f(eval(\"false && x\"), eval(\"[\"))", false), {TokenType::INVALID, 0, L"invalid"});
}
