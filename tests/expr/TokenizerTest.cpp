/*
 * Cuts expression text into tokens with VarParser::NextToken and checks them against tables, then
 * checks what Parse returns and logs for blank and failing text. Tokenize drives the parser
 * through a position that NextToken moves forward, and copies each token into a Lexeme so that
 * whole sequences compare in one step. TableResolver supplies a parser and records the string
 * texts handed to it for brace substitution. The parser also keeps a list of error infos between
 * calls, which the last test follows across several parses.
 */
#include "expr/VarParser.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"
#include "TableResolver.h"

#include <gtest/gtest.h>

using namespace Calc;
using namespace exprtest;

namespace {

// A plain copy of the token fields under test. Tokens are held by pointer, so comparing those
// directly would compare addresses instead of content.
struct Lexeme
{
    TokenType type;
    std::wstring literal;
    // Defaults to 0 so that the helpers for identifiers, operators and strings can leave it out,
    // matching the 0 that non-number tokens carry.
    double number = 0;

    bool operator==(const Lexeme&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Lexeme. Without it a failed comparison would print raw bytes.
void PrintTo(const Lexeme& lexeme, std::ostream* os)
{
    *os << "{" << int(lexeme.type) << ", \"" << NHelper::toUtf8(lexeme.literal) << "\", " << lexeme.number << "}";
}

// Cuts the text as Parse does: blanks skipped, NextToken at everything else.
std::vector<Lexeme> Tokenize(VarParser& parser, const std::wstring& text)
{
    std::vector<Lexeme> lexemes;
    int32_t position = 0;
    while (position < int32_t(text.size()))
    {
        // A newline is not a trimmable space here, so it reaches NextToken and becomes part of an
        // identifier: "1\n2" gives 1 and then the identifier "\n2".
        if (NHelper::isTrimmableSpace(text[size_t(position)]))
        {
            ++position;
            continue;
        }
        const int32_t before = position;
        TokenPtr token = parser.NextToken(text, position);
        // NextToken must consume at least one character, because the loop ends only when position
        // reaches the end of the text.
        EXPECT_GT(position, before);
        lexemes.push_back({token->type, token->literal, token->number});
    }
    return lexemes;
}

Lexeme I(double n) { return {TokenType::INTEGER, L"", n}; }
Lexeme F(double n) { return {TokenType::FLOAT, L"", n}; }
Lexeme Id(const std::wstring& name) { return {TokenType::IDENTIFIER, name}; }
Lexeme Op(TokenType type, const std::wstring& text) { return {type, text}; }
Lexeme S(const std::wstring& literal) { return {TokenType::STRING, literal}; }
const Lexeme kInvalid{TokenType::INVALID, L"invalid"};

} // namespace

TEST(NextToken, Table)
{
    using T = TokenType;
    struct Case
    {
        std::wstring text;
        std::vector<Lexeme> tokens;
    };
    // A decimal point makes a FLOAT even in "1.", unlike Str2Token, which gives INTEGER for the
    // same text. 2147483648 is one past the 32-bit maximum and becomes -2147483648. Quotes open a
    // string only at the start of a token, and an escaped quote does not close it. An unclosed
    // string uses up the rest of the text as one INVALID token. The 400-zero numbers overflow and
    // underflow a double, and both are INVALID.
    const Case cases[] = {
        {L"1+2*3", {I(1), Op(T::PLUS, L"+"), I(2), Op(T::MULTIPLY, L"*"), I(3)}},
        {L"a-1", {Id(L"a"), Op(T::MINUS, L"-"), I(1)}},
        {L"a -1", {Id(L"a"), Op(T::MINUS, L"-"), I(1)}},
        {L"x.y_z a1", {Id(L"x.y_z"), Id(L"a1")}},
        {L"1a", {I(1), Id(L"a")}},
        {L"007", {I(7)}},
        {L"2147483648", {I(-2147483648.0)}},
        {L"3.50", {F(3.5)}},
        {L"1.2.3", {F(1.2), Id(L".3")}},
        {L"1.", {F(1)}},
        {L".5", {Id(L".5")}},
        {L"1e5", {I(1), Id(L"e5")}},
        {L"<<=", {Op(T::SHIFT_LEFT, L"<<"), Op(T::ASSIGN, L"=")}},
        {L"===", {Op(T::EQUAL, L"=="), Op(T::ASSIGN, L"=")}},
        {L"!==", {Op(T::NOT_EQUAL, L"!="), Op(T::ASSIGN, L"=")}},
        {L"***", {Op(T::POWER, L"**"), Op(T::MULTIPLY, L"*")}},
        {L"! != = == < <= << > >= >> & && | ||",
         {Op(T::NOT, L"!"), Op(T::NOT_EQUAL, L"!="), Op(T::ASSIGN, L"="), Op(T::EQUAL, L"=="), Op(T::LESS, L"<"),
          Op(T::LESS_EQUAL, L"<="), Op(T::SHIFT_LEFT, L"<<"), Op(T::GREATER, L">"), Op(T::GREATER_EQUAL, L">="),
          Op(T::SHIFT_RIGHT, L">>"), Op(T::BIT_AND, L"&"), Op(T::AND, L"&&"), Op(T::BIT_OR, L"|"), Op(T::OR, L"||")}},
        {L"+-/%,()[]++--",
         {Op(T::PLUS, L"+"), Op(T::MINUS, L"-"), Op(T::DIVIDE, L"/"), Op(T::MODULO, L"%"), Op(T::COMMA, L","),
          Op(T::PAREN_OPEN, L"("), Op(T::PAREN_CLOSE, L")"), Op(T::BRACKET_OPEN, L"["), Op(T::BRACKET_CLOSE, L"]"),
          Op(T::PLUS, L"+"), Op(T::PLUS, L"+"), Op(T::MINUS, L"-"), Op(T::MINUS, L"-")}},
        {L"true false undefined let",
         {{T::BTRUE, L"true"}, {T::BFALSE, L"false"}, {T::UNDEFINED, L"undefined"}, {T::LET, L"let"}}},
        {L"True trueX", {Id(L"True"), Id(L"trueX")}},
        {L"\"a b  c\"", {S(L"\"a b  c\"")}},
        {L"\"\"", {S(L"\"\"")}},
        {L"a\"b c\"", {Id(L"a\"b"), Id(L"c\"")}},
        {L"\"a\\\"b\"", {S(L"\"a\\\"b\"")}},
        {L"\"a\\\" + b\" 1", {S(L"\"a\\\" + b\""), I(1)}},
        {L"\"a\\\"", {kInvalid}},
        {L"1 \"abc", {I(1), kInvalid}},
        {L"1\u30002", {I(1), I(2)}},
        {L"1\t2", {I(1), I(2)}},
        {L"1\n2", {I(1), Id(L"\n2")}},
        {L"\u0663", {Id(L"\u0663")}},
        {L"{x}#$~", {Id(L"{x}#$~")}},
        {L"1" + std::wstring(400, L'0'), {kInvalid}},
        {L"0." + std::wstring(400, L'0') + L"1", {kInvalid}},
    };
    // One parser serves all rows, so the table also relies on NextToken carrying nothing over from
    // one text to the next.
    TableResolver resolver;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        EXPECT_EQ(Tokenize(resolver.parser, c.text), c.tokens);
    }
}

// The resolver receives the text between the quotes, without them, and is called for an empty
// string as well; the token then gets its quotes back.
TEST(NextToken, StringLiteralTextGoesThroughBraceSubstitution)
{
    TableResolver resolver;
    EXPECT_EQ(Tokenize(resolver.parser, L"\"a {{x}} b\" + \"\""), (std::vector<Lexeme>{S(L"\"a {{x}} b\""), Op(TokenType::PLUS, L"+"), S(L"\"\"")}));
    EXPECT_EQ(resolver.braceTexts, (std::vector<std::wstring>{L"a {{x}} b", L""}));

    // Without a resolver the text stays as written.
    VarParser bare;
    EXPECT_EQ(Tokenize(bare, L"\"{{x}}\""), std::vector<Lexeme>{S(L"\"{{x}}\"")});
}

// Keywords match by exact case, and any other word, such as "Let", falls back to IDENTIFIER.
TEST(NextToken, KeywordTable)
{
    EXPECT_EQ(VarParser::GetKeywordType(L"let"), TokenType::LET);
    EXPECT_EQ(VarParser::GetKeywordType(L"true"), TokenType::BTRUE);
    EXPECT_EQ(VarParser::GetKeywordType(L"false"), TokenType::BFALSE);
    EXPECT_EQ(VarParser::GetKeywordType(L"undefined"), TokenType::UNDEFINED);
    EXPECT_EQ(VarParser::GetKeywordType(L"Let"), TokenType::IDENTIFIER);
}

// Empty text and text made only of blanks are not errors: Parse gives BLANK, so callers can tell
// "nothing written" from INVALID.
TEST(Parse, BlankTextGivesBlank)
{
    TableResolver resolver;
    for (const wchar_t* text : {L"", L"   ", L" \t\t ", L"\u3000"})
    {
        TokenPtr value = resolver.parser.Parse(text, true);
        EXPECT_EQ(value->type, TokenType::BLANK);
    }
}

// The flag changes only the logging; the result is INVALID either way. With it, one error line
// carries the expression, the collected error infos and the source position. As the line number is
// not compared, edits to VarParser.cpp leave this test alone.
TEST(Parse, FailureLineOnlyWithLogErrors)
{
    TableResolver resolver;
    {
        krwtest::LogCapture capture;
        TokenPtr value = resolver.parser.Parse(L"x + 1", true);
        EXPECT_EQ(value->type, TokenType::INVALID);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].type, krw::LogType::Error);
        const std::wstring line = capture.Lines()[0].text;
        const std::wstring head = L"invalid calc expression: x + 1 \nerror info: \nidentifier: 'x' is undefined."
                                  L"\n(Kirrow/src/expr/VarParser.cpp:";
        EXPECT_EQ(line.substr(0, head.size()), head);
        EXPECT_TRUE(line.ends_with(L":Parse)")) << NHelper::toUtf8(line);
    }
    {
        krwtest::LogCapture capture;
        EXPECT_EQ(resolver.parser.Parse(L"x + 1", false)->type, TokenType::INVALID);
        EXPECT_TRUE(capture.Lines().empty());
    }
}

// Parse drops the infos of earlier calls before it starts, including those added from outside with
// AddInvalidInputError. A caller that wants to show them must read GetErrorInfos before the next
// Parse: after "y" fails, parsing "1" leaves the list empty.
TEST(Parse, ErrorInfosStartEmptyOnEveryParse)
{
    TableResolver resolver;
    resolver.parser.AddInvalidInputError();
    EXPECT_EQ(resolver.parser.GetErrorInfos(), std::vector<std::wstring>{L"invalid input"});
    resolver.parser.Parse(L"y", false);
    EXPECT_EQ(resolver.parser.GetErrorInfos(), std::vector<std::wstring>{L"identifier: 'y' is undefined."});
    resolver.parser.Parse(L"1", false);
    EXPECT_TRUE(resolver.parser.GetErrorInfos().empty());
}
