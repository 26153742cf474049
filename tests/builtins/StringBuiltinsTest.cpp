// The string built-ins through the expression manager's real table. In the expressions a
// backslash of the script's text is written \\ in C++, so "a\\nb" is the four characters
// a, backslash, n, b.

#include "BuiltinsFixture.h"

#include <gtest/gtest.h>

using namespace builtintest;

namespace {

constexpr std::wstring_view kInvalidString = L" is an invalid string. returning empty string.";

class StringBuiltinsTest : public testing::Test
{
protected:
    BuiltinsFixture f;
};

TEST_F(StringBuiltinsTest, Values)
{
    f.Check({
        {L"krSubstring(\"abcdef\", 1, 3)", L"\"bcd\""},
        {L"krSubstring(\"abcdef\", 4, 2)", L"\"ef\""},
        {L"krSubstring(\"abcdef\", 4, 3)", L"INVALID", {L"invalid input"}},
        {L"krSubstring(\"abcdef\", 2, 0)", L"\"\""},
        {L"krSubstring(\"abcdef\", 2.9, 1)", L"\"c\""},
        {L"krSubstring(\"abcdef\", -0.5, 1)", L"\"a\""},
        {L"krSubstring(\"abcdef\", -1, 1)", L"INVALID", {L"invalid input"}},
        {L"krSubstring(\"abcdef\", 0, -1)", L"INVALID", {L"invalid input"}},
        {L"krSubstring(\"abcdef\", 0, 5000000000)", L"INVALID", {L"invalid input"}},
        {L"krSubstring(\"abcdef\", 1)", L"INVALID", {L"invalid input"}},
        {L"krSubstring(1, 1, 1)", L"INVALID", {L"invalid input"}},
        // An escape pair is one character, never split; the bound counts its two units.
        {L"krSubstring(\"a\\nb\", 1, 1)", L"\"\\n\""},
        {L"krSubstring(\"a\\nb\", 1, 3)", L"\"\\nb\""},
        {L"krSubstring(\"a\\nb\", 2, 3)", L"INVALID", {L"invalid input"}},
        // Characters are code points: an emoji is one.
        {L"krSubstring(\"a\U0001F600b\", 1, 1)", L"\"\U0001F600\""},
        {L"krSubstring(\"a\U0001F600b\", 2, 1)", L"\"b\""},
        {L"krRemoveSuffix(\"abcdef\", 2)", L"\"abcd\""},
        {L"krRemoveSuffix(\"abcdef\", 6)", L"\"\""},
        {L"krRemoveSuffix(\"abcdef\", 7)", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"abcdef\", -1)", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"abcdef\", \"def\")", L"\"abc\""},
        {L"krRemoveSuffix(\"abcdef\", \"xyz\")", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"abcdef\", \"DEF\")", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"ab\", \"xab\")", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"abcdef\", \"\")", L"\"abcdef\""},
        {L"krRemoveSuffix(\"abcdef\", krCreateVarList(0))", L"INVALID", {L"invalid input"}},
        {L"krRemoveSuffix(\"a\\nb\", 1)", L"\"a\\n\""},
        {L"krRemoveSuffix(\"a\\nb\", 3)", L"\"\""},
        {L"krNumberToString(3)", L"\"3.000000\""},
        {L"krNumberToString(3.14159, 2)", L"\"3.14\""},
        {L"krNumberToString(2.999, 0)", L"\"2\""},
        {L"krNumberToString(2.9999999, 0)", L"\"3\""},
        {L"krNumberToString(1.5, 8)", L"\"1.50000000\""},
        {L"krNumberToString(-0.25, 1)", L"\"-0.2\""},
        {L"krNumberToString(12345678.5, 6)", L"\"12345678.500000\""},
        {L"krNumberToString(1, -1)", L"INVALID", {L"invalid input"}},
        {L"krNumberToString(\"1\")", L"INVALID", {L"invalid input"}},
        {L"krNumberToString(1, 2, 3)", L"INVALID", {L"invalid input"}},
        // Read at single precision.
        {L"krStringToNumber(\"12\")", L"12"},
        {L"krStringToNumber(\"-7.0\")", L"-7"},
        {L"krStringToNumber(\"12.5\")", L"12.5"},
        {L"krStringToNumber(\"12.\")", L"12"},
        {L"krStringToNumber(\"+3\")", L"3"},
        {L"krStringToNumber(\"99999999\")", L"100000000"},
        {L"krStringToNumber(\"0.1\")", L"0.10000000149011612"},
        {L"krStringToNumber(\".5\")", L"INVALID", {L"invalid input"}},
        {L"krStringToNumber(\"1e5\")", L"INVALID", {L"invalid input"}},
        {L"krStringToNumber(\"\")", L"INVALID", {L"invalid input"}},
        {L"krStringToNumber(\"1 2\")", L"INVALID", {L"invalid input"}},
        {L"krStringToNumber(\"123456789\")", L"INVALID", {L"invalid input"}},
        {L"krStringToNumber(\"0.00000000000000000000000000000000000000000000000001\")", L"INVALID",
         {L"invalid input"}},
        {L"krStringToNumber(12)", L"INVALID", {L"invalid input"}},
        {L"krSubstringCount(\"aaaa\", \"aa\")", L"3"},
        {L"krSubstringCount(\"abcabc\", \"bc\")", L"2"},
        {L"krSubstringCount(\"abc\", \"abcd\")", L"0"},
        {L"krSubstringCount(\"\", \"\")", L"0"},
        {L"krSubstringCount(\"\", \"x\")", L"0"},
        {L"krSubstringCount(\"abc\", \"\")", L"INVALID", {L"invalid input"}},
        {L"krSubstringCount(\"aAa\", \"a\")", L"2"},
        {L"krSubstringCount(\"a\\nb\", \"n\")", L"1"},
        {L"krSubstringCount(\"\U0001F600\U0001F600\", \"\U0001F600\")", L"2"},
        {L"krSubstringCount(\"abc\", 1)", L"INVALID", {L"invalid input"}},
        {L"krStringRemoveFormat(\"<size=20 colour=#ff0000>Hello</> world\")", L"\"Hello world\""},
        {L"krStringRemoveFormat(\"a > b\")", L"\"a > b\""},
        {L"krStringRemoveFormat(\"keep <unclosed tag\")", L"\"keep \""},
        {L"krStringRemoveFormat(\"a<<b>c\")", L"\"ac\""},
        {L"krStringRemoveFormat(\"a\\<b>c\")", L"\"a\\c\""},
        {L"krStringRemoveFormat(1)", L"INVALID", {L"invalid input"}},
    });
    EXPECT_EQ(f.log.Count(kInvalidString), 0u);
}

// A text cut from a string must read back as one string literal; otherwise the result is the
// empty string and an information line names the text.
TEST_F(StringBuiltinsTest, ResultsThatAreNoStringLiteralBecomeEmpty)
{
    const struct
    {
        std::wstring expression;
        std::wstring logged; // the literal named by the information line
    } cases[] = {
        // The suffix form is not aware of escape pairs: a backslash is left at the end.
        {L"krRemoveSuffix(\"ab\\n\", \"n\")", L"\"ab\\\""},
        // A backslash right before a tag at the end.
        {L"krStringRemoveFormat(\"ab\\<b>\")", L"\"ab\\\""},
        // An escaped quote of the script's string is a plain quote in the text.
        {L"krSubstring(\"say \\\"hi\\\"\", 4, 3)", L"\"\"hi\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.expression));
        f.log.Clear();
        const Evaluation e = f.Eval(c.expression);
        EXPECT_EQ(Show(e.value), L"\"\"");
        EXPECT_TRUE(e.errors.empty());
        EXPECT_EQ(f.log.Count(kInvalidString), 1u);
        EXPECT_TRUE(f.log.Contains(c.logged + std::wstring(kInvalidString)));
    }
}

// The check is lexical: text taken from a string is never evaluated, so a result that
// looks like an expression with a call runs nothing.
TEST_F(StringBuiltinsTest, AResultTextIsNeverEvaluated)
{
    f.SetVar(L"l", f.Eval(L"krCreateVarList(2, 7)").value);
    // The result text is x" + krClear(l) + "y: its quotes came from escaped quotes.
    const Evaluation e = f.Eval(L"krStringRemoveFormat(\"x\\\" + krClear(l) + \\\"y\")");
    EXPECT_EQ(Show(e.value), L"\"\"");
    EXPECT_EQ(Show(f.Var(L"l")), L"[7, 7]");
    EXPECT_TRUE(f.log.Contains(L"\"x\" + krClear(l) + \"y\"" + std::wstring(kInvalidString)));
}

} // namespace
