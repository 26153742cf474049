/*
 * Checks how Token objects are built from text and numbers, turned back into text, copied and
 * compared. Most tests walk a table of cases, and ExpectToken holds the common rule that a number
 * token has an empty literal while other tokens have number 0. Log output is read through a
 * LogCapture that must exist before the call under test, because both the result and the number of
 * error lines matter. The nesting tests build lists up to and past MaxContainerNesting, and tokens
 * that hold themselves, to show that the recursive operations stop. The last test covers the
 * helpers that recognise the words true and false.
 */
#include "expr/BoolLiterals.h"
#include "expr/Token.h"
#include "support/LogCapture.h"
#include "TableResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace Calc;
using namespace exprtest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTokenInf = std::numeric_limits<double>::infinity();

// Counts only lines of type Error, so lines of other types in the capture do not change the
// result.
size_t ErrorLines(const krwtest::LogCapture& capture)
{
    size_t n = 0;
    for (const auto& line : capture.Lines())
        n += line.type == krw::LogType::Error ? 1 : 0;
    return n;
}

// type, then number for numbers or literal for the rest
void ExpectToken(const TokenPtr& token, TokenType type, double number, const std::wstring& literal)
{
    // A failed ASSERT here leaves only this helper, not the calling test, but it does keep the
    // lines below from dereferencing a null token.
    ASSERT_TRUE(token);
    EXPECT_EQ(token->type, type) << token->GetTypeString();
    if (token->IsNumber())
    {
        // NaN compares unequal to itself, so EXPECT_EQ would fail even on the right result; it
        // needs its own branch.
        if (std::isnan(number))
            EXPECT_TRUE(std::isnan(token->number));
        else
            EXPECT_EQ(token->number, number);
        EXPECT_EQ(token->literal, L"");
    }
    else
    {
        EXPECT_EQ(token->literal, literal);
        EXPECT_EQ(token->number, 0.0);
    }
}

} // namespace

// The type is written to save data as a plain number, for example type="4" for an INTEGER value.
// Inserting or reordering enumerators would make existing saves load as another type, so these
// values pin several places along the enum and a shift between them shows up here.
TEST(TokenType, NumbersStoredInSavesStayFixed)
{
    EXPECT_EQ(int(TokenType::HASH_MAP), 10);
    EXPECT_EQ(int(TokenType::MODULO), 17);
    EXPECT_EQ(int(TokenType::UNARY_NOT), 20);
    EXPECT_EQ(int(TokenType::LESS), 25);
    EXPECT_EQ(int(TokenType::NOT_EQUAL), 37);
    EXPECT_EQ(int(TokenType::PAREN_CLOSE), 40);
    EXPECT_EQ(int(TokenType::BRACKET_OPEN), 43);
    EXPECT_EQ(int(TokenType::BFALSE), 47);
}

// Str2Token reads one whole value, not an expression. Surrounding blanks are trimmed, including
// U+3000 and U+00A0, and words are matched with exact case. A decimal goes through single
// precision, so "0.1" yields double(0.1f), and an integral result such as "2.0" or "1." becomes
// INTEGER. Eight digits are accepted and nine are refused.
TEST(Str2Token, Table)
{
    struct Case
    {
        std::wstring text;
        TokenType type;
        double number;
        std::wstring literal;
        // False for an unclosed quote too: that input gives INVALID without a log line, while the
        // other INVALID rows log one error.
        bool logsError;
    };
    const Case cases[] = {
        {L"", TokenType::BLANK, 0, L"", false},
        {L" \t\u3000\u00A0 ", TokenType::BLANK, 0, L"", false},
        {L" 12 ", TokenType::INTEGER, 12, L"", false},
        {L"-3", TokenType::INTEGER, -3, L"", false},
        {L"+7", TokenType::INTEGER, 7, L"", false},
        {L"2.0", TokenType::INTEGER, 2, L"", false},
        {L"2.5", TokenType::FLOAT, 2.5, L"", false},
        {L"0.1", TokenType::FLOAT, double(0.1f), L"", false},
        {L"1.", TokenType::INTEGER, 1, L"", false},
        {L"12345678", TokenType::INTEGER, 12345678, L"", false},
        {L"\"\"", TokenType::STRING, 0, L"\"\"", false},
        {L" \"a b\" ", TokenType::STRING, 0, L"\"a b\"", false},
        {L"\"abc", TokenType::INVALID, 0, L"invalid", false},
        {L"\"", TokenType::INVALID, 0, L"invalid", false},
        {L"true", TokenType::BTRUE, 0, L"true", false},
        {L"false", TokenType::BFALSE, 0, L"false", false},
        {L"undefined", TokenType::UNDEFINED, 0, L"undefined", false},
        {L"123456789", TokenType::INVALID, 0, L"invalid", true},
        {L".5", TokenType::INVALID, 0, L"invalid", true},
        {L"+", TokenType::INVALID, 0, L"invalid", true},
        {L"True", TokenType::INVALID, 0, L"invalid", true},
        {L"let", TokenType::INVALID, 0, L"invalid", true},
        {L"abc", TokenType::INVALID, 0, L"invalid", true},
        // Underflows single precision.
        {L"0.00000000000000000000000000000000000000001", TokenType::INVALID, 0, L"invalid", true},
        {L"0.000", TokenType::INTEGER, 0, L"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text: '" << NHelper::toUtf8(c.text) << "'");
        // Declared inside the loop so that each case counts only the lines its own call produced.
        krwtest::LogCapture capture;
        ExpectToken(Token::Str2Token(c.text), c.type, c.number, c.literal);
        if (!c.logsError)
        {
            EXPECT_EQ(ErrorLines(capture), 0u);
            continue;
        }
        // Must stay an ASSERT, since the lines below index the first entry.
        ASSERT_EQ(capture.Lines().size(), 1u);
        const std::wstring line = capture.Lines()[0].text;
        EXPECT_EQ(capture.Lines()[0].type, krw::LogType::Error);
        // The expected head stops right after the file name and colon, and the tail is checked
        // separately. The source line number between them is left unchecked, so edits that move
        // code in Token.cpp do not break this test.
        const std::wstring head = L"Calc::Token::Str2Token failed for: '" + c.text + L"'\n(Kirrow/src/expr/Token.cpp:";
        EXPECT_EQ(line.substr(0, head.size()), head);
        EXPECT_TRUE(line.ends_with(L":Str2Token)")) << NHelper::toUtf8(line);
    }
}

// CreateNumber picks the type from the value: integral gives INTEGER, while a fraction, an
// infinity or NaN stays FLOAT. An integral value outside 32 bits is still INTEGER but becomes
// -2147483648, so 3000000000 and -3000000000 end up equal. CreateNumberOfType takes the type as
// given. For INTEGER it cuts toward zero, so -2.7 gives -2 and 2147483647.9 gives 2147483647, and
// NaN or -infinity gives -2147483648.
TEST(CreateNumber, IntegerWhenIntegralWithin32Bits)
{
    struct Case
    {
        std::optional<TokenType> ofType; // CreateNumberOfType when set
        double value;
        TokenType type;
        double number;
    };
    const Case cases[] = {
        {std::nullopt, 3.0, TokenType::INTEGER, 3},
        {std::nullopt, -2.7, TokenType::FLOAT, -2.7},
        {std::nullopt, 3000000000.0, TokenType::INTEGER, -2147483648.0},
        {std::nullopt, -3000000000.0, TokenType::INTEGER, -2147483648.0},
        {std::nullopt, 2147483647.0, TokenType::INTEGER, 2147483647.0},
        {std::nullopt, -2147483648.0, TokenType::INTEGER, -2147483648.0},
        {std::nullopt, kTokenInf, TokenType::FLOAT, kTokenInf},
        {std::nullopt, kNaN, TokenType::FLOAT, kNaN},
        {TokenType::INTEGER, -2.7, TokenType::INTEGER, -2},
        {TokenType::INTEGER, 2147483647.9, TokenType::INTEGER, 2147483647},
        {TokenType::INTEGER, kNaN, TokenType::INTEGER, -2147483648.0},
        {TokenType::INTEGER, -kTokenInf, TokenType::INTEGER, -2147483648.0},
        {TokenType::FLOAT, 3.0, TokenType::FLOAT, 3},
    };
    for (const Case& c : cases)
    {
        // In the trace, -1 means that no type was requested and CreateNumber was used.
        SCOPED_TRACE(testing::Message() << "value: " << c.value << " ofType: " << (c.ofType ? int(*c.ofType) : -1));
        TokenPtr token = c.ofType ? Token::CreateNumberOfType(*c.ofType, c.value) : Token::CreateNumber(c.value);
        ExpectToken(token, c.type, c.number, L"");
    }
}

// A STRING token keeps its outer quotes and escapes in the literal. ToString drops the outer pair
// and turns an escaped quote into a plain one, but leaves other backslashes alone. ToQuotedString
// puts quotes around that result without escaping again, so the inner quote of a"b stays bare. A
// literal without a closing quote is not stripped: "x comes back whole and gains a further pair
// when quoted. Other types give the same text from both methods.
TEST(TokenText, ToStringAndToQuotedString)
{
    struct Case
    {
        TokenPtr token;
        std::wstring text;
        std::wstring quoted;
    };
    // FLOAT prints with six decimals, even when fewer would do, and a NaN keeps its sign. Lists
    // and maps give only their type name, not their content.
    const Case cases[] = {
        {Int(-5), L"-5", L"-5"},
        {Float(0.5), L"0.500000", L"0.500000"},
        {Float(2.5), L"2.500000", L"2.500000"},
        {Float(kTokenInf), L"inf", L"inf"},
        {Float(-kTokenInf), L"-inf", L"-inf"},
        {Float(kNaN), L"nan", L"nan"},
        {Float(-kNaN), L"-nan", L"-nan"},
        {std::make_shared<Token>(TokenType::STRING, L"\"a\\\"b\""), L"a\"b", L"\"a\"b\""},
        {std::make_shared<Token>(TokenType::STRING, L"\"a\\b\""), L"a\\b", L"\"a\\b\""},
        {std::make_shared<Token>(TokenType::STRING, L"\"x"), L"\"x", L"\"\"x\""},
        {Token::CreateBlank(), L"", L""},
        {List({Int(1)}), L"LIST", L"LIST"},
        {Map({}), L"HASH_MAP", L"HASH_MAP"},
        {Token::CreateTrue(), L"true", L"true"},
        {Token::CreateUndefined(), L"undefined", L"undefined"},
        {Token::CreateInvalid(), L"invalid", L"invalid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        EXPECT_EQ(c.token->ToString(), c.text);
        EXPECT_EQ(c.token->ToQuotedString(), c.quoted);
    }
}

// Only some types have a name of their own. Operators, COMMA, LET and FUNCTION share the text
// "other", and so does a number cast to the enum such as 48 or -1, so the lookup must accept
// values outside the named range.
TEST(TokenText, GetTypeString)
{
    const std::pair<TokenType, const wchar_t*> cases[] = {
        {TokenType::UNDEFINED, L"UNDEFINED"}, {TokenType::INVALID, L"INVALID"},
        {TokenType::BLANK, L"BLANK"},         {TokenType::OBJECT, L"OBJECT"},
        {TokenType::INTEGER, L"NUMBER (INTEGER)"}, {TokenType::FLOAT, L"NUMBER (FLOAT)"},
        {TokenType::STRING, L"STRING"},       {TokenType::IDENTIFIER, L"IDENTIFIER"},
        {TokenType::FUNCTION, L"other"},      {TokenType::LIST, L"LIST"},
        {TokenType::HASH_MAP, L"HASH_MAP"},   {TokenType::PLUS, L"other"},
        {TokenType::UNARY_MINUS, L"other"},   {TokenType(22), L"other"},
        {TokenType::COMMA, L"other"},         {TokenType::LET, L"other"},
        {TokenType::BTRUE, L"BTRUE"},         {TokenType::BFALSE, L"BFALSE"},
        {TokenType(48), L"other"},            {TokenType(-1), L"other"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(Token::GetTypeString(type), text) << int(type);
}

// The getters do not convert between kinds. GetNumber on a string gives 0 even when its text is
// "1", and GetInteger on a FLOAT gives 0 even when the value is 2.0, so a caller has to check the
// type first to tell a real 0 from a refusal. IsSameType treats true and false as one type
// although their enum values differ, but keeps INTEGER and FLOAT apart.
TEST(TokenNumbers, GetNumberAndGetIntegerRefuseOtherKinds)
{
    EXPECT_EQ(Float(2.5)->GetNumber(), 2.5);
    EXPECT_EQ(Int(-4)->GetInteger(), -4);
    EXPECT_EQ(Str(L"1")->GetNumber(), 0.0);
    EXPECT_EQ(Float(2.0)->GetInteger(), 0);
    EXPECT_TRUE(Token::CreateTrue()->IsSameType(*Token::CreateFalse()));
    EXPECT_FALSE(Int(1)->IsSameType(*Float(1)));
}

TEST(TokenCopy, CloneIsDeepAndIndependent)
{
    auto map = Map({{L"list", List({Int(1), Str(L"x")})}, {L"n", Float(2.5)}});
    TokenPtr clone = map->Clone();
    // The static casts below rely on this type, so a mismatch has to end the test here.
    ASSERT_EQ(clone->type, TokenType::HASH_MAP);
    EXPECT_TRUE(map->IsEqual(*clone));

    auto& cloneList = static_cast<ListToken&>(*static_cast<HashMapToken&>(*clone).entries.at(L"list"));
    // Compares addresses two levels down, inside the list held by the map. A copy that shared its
    // inner tokens could still pass IsEqual above but fails here.
    EXPECT_NE(cloneList.elements[0].get(), static_cast<ListToken&>(*map->entries.at(L"list")).elements[0].get());
    // Changes the copy from 1 to 9; the original must still hold 1 and no longer equal its clone.
    cloneList.elements[0]->number = 9;
    EXPECT_FALSE(map->IsEqual(*clone));
    EXPECT_EQ(static_cast<ListToken&>(*map->entries.at(L"list")).elements[0]->number, 1);

    TokenPtr plain = Str(L"a")->Clone();
    EXPECT_EQ(plain->literal, L"\"a\"");
}

// IsEqual is the strict comparison: type, content and list order all have to match. INTEGER 1
// differs from FLOAT 1, a STRING differs from an IDENTIFIER with the same literal, and NaN is
// unequal even to NaN.
TEST(TokenEquality, IsEqualTable)
{
    struct Case
    {
        TokenPtr lhs;
        TokenPtr rhs;
        bool equal;
    };
    const Case cases[] = {
        {List({Int(1), Int(2)}), List({Int(1), Int(2)}), true},
        {List({Int(1), Int(2)}), List({Int(2), Int(1)}), false},
        {List({Int(1)}), List({Int(1), Int(1)}), false},
        {List({}), Map({}), false},
        {Map({{L"a", Int(1)}}), Map({{L"a", Int(1)}}), true},
        {Map({{L"a", Int(1)}}), Map({{L"b", Int(1)}}), false},
        {Map({{L"a", Int(1)}}), Map({{L"a", Int(2)}}), false},
        {Int(1), Float(1), false},
        {Float(kNaN), Float(kNaN), false},
        {Str(L"a"), Str(L"a"), true},
        {Str(L"a"), std::make_shared<Token>(TokenType::IDENTIFIER, L"\"a\""), false},
        {Token::CreateTrue(), Token::CreateFalse(), false},
        {Token::CreateUndefined(), Token::CreateUndefined(), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].lhs->IsEqual(*cases[i].rhs), cases[i].equal);
    }
}

// IsValueEqual drops the difference between INTEGER and FLOAT, and does so inside lists and maps
// too: [1, 2.0] equals [1.0, 2]. Strings are not converted to numbers, so 1 and "1" stay
// different. Lengths and keys must still match, and an empty list is not an empty map.
TEST(TokenEquality, IsValueEqualComparesNumbersByValueAndContainersByContent)
{
    struct Case
    {
        TokenPtr lhs;
        TokenPtr rhs;
        bool equal;
    };
    const Case cases[] = {
        {Int(1), Float(1), true},
        {Int(1), Str(L"1"), false},
        {Float(kNaN), Float(kNaN), false},
        {Token::CreateTrue(), Token::CreateTrue(), true},
        {Token::CreateTrue(), Token::CreateFalse(), false},
        {Str(L"a"), Str(L"a"), true},
        {List({Int(1), Float(2)}), List({Float(1), Int(2)}), true},
        {List({Int(1)}), List({Int(2)}), false},
        {List({Int(1)}), List({Int(1), Int(2)}), false},
        {Map({{L"k", Int(1)}}), Map({{L"k", Float(1)}}), true},
        {Map({{L"k", Int(1)}}), Map({{L"k", Int(3)}}), false},
        {Map({{L"k", Int(1)}}), Map({{L"j", Int(1)}}), false},
        {List({}), Map({}), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Token::IsValueEqual(*cases[i].lhs, *cases[i].rhs), cases[i].equal);
    }
}

TEST(TokenNesting, LimitHoldsAtOneHundredLevels)
{
    // Builds the given number of nested lists and returns the outermost, so chain(3) is [1, [1,
    // [1]]]. The loop starts at 1 because the outer list already counts as the first level.
    const auto chain = [](int levels) {
        auto outer = List({Int(1)});
        auto inner = outer;
        for (int i = 1; i < levels; ++i)
        {
            auto next = List({Int(1)});
            inner->elements.push_back(next);
            inner = next;
        }
        return outer;
    };
    auto deepest = chain(MaxContainerNesting);
    auto tooDeep = chain(MaxContainerNesting + 1);

    // Created after both chains are built, so it records only what the operations below log.
    krwtest::LogCapture capture;
    EXPECT_EQ(deepest->Clone()->type, TokenType::LIST);
    EXPECT_TRUE(deepest->IsEqual(*deepest->Clone()));
    EXPECT_TRUE(Token::IsValueEqual(*deepest, *chain(MaxContainerNesting)));
    EXPECT_EQ(ErrorLines(capture), 0u);

    EXPECT_EQ(tooDeep->Clone()->type, TokenType::INVALID);
    // Both sides have the same content. The answer is false because the comparison gives up at the
    // limit, so a false result on very deep containers does not prove a difference.
    EXPECT_FALSE(tooDeep->IsEqual(*chain(MaxContainerNesting + 1)));
    EXPECT_FALSE(Token::IsValueEqual(*tooDeep, *chain(MaxContainerNesting + 1)));
    // One line each for the Clone, IsEqual and IsValueEqual calls that went too deep.
    EXPECT_EQ(ErrorLines(capture), 3u);
}

// A container can be made to hold itself because elements are shared pointers, and a recursive
// walk over it would not end on its own. The nesting limit is what stops it: Clone gives INVALID
// and the comparisons give false, even for a token compared with itself.
TEST(TokenNesting, ListHoldingItselfFailsWithOneErrorLine)
{
    auto self = List({Int(1)});
    self->elements.push_back(self);
    auto map = Map({});
    map->entries[L"me"] = map;

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Clone list", [&] { EXPECT_EQ(self->Clone()->type, TokenType::INVALID); }},
        {"Clone map", [&] { EXPECT_EQ(map->Clone()->type, TokenType::INVALID); }},
        {"IsEqual", [&] { EXPECT_FALSE(self->IsEqual(*self)); }},
        {"IsValueEqual", [&] { EXPECT_FALSE(Token::IsValueEqual(*map, *map)); }},
    };
    for (const auto& [name, operation] : operations)
    {
        SCOPED_TRACE(name);
        // A new capture per operation, so the single error line can be attributed to the one just
        // run.
        krwtest::LogCapture capture;
        operation();
        ASSERT_EQ(ErrorLines(capture), 1u);
        EXPECT_NE(capture.Lines()[0].text.find(L"nested deeper than 100 levels"), std::wstring::npos);
    }
    self->elements.clear(); // break the cycles so the tokens are freed
    map->entries.clear();
}

// Only the lower-case words count as literals. checkTokensAreBools is true when every listed index
// exists and points at such a word. An empty index list therefore passes, while -1 and 4, one past
// the last of the four tokens, fail instead of reading outside the vector.
TEST(BoolLiterals, WordChecks)
{
    EXPECT_TRUE(IsTrueLiteral(L"true"));
    EXPECT_FALSE(IsTrueLiteral(L"TRUE"));
    EXPECT_FALSE(IsTrueLiteral(L"false"));
    EXPECT_TRUE(IsBoolLiteral(L"false"));
    EXPECT_FALSE(IsBoolLiteral(L"1"));

    const std::vector<std::wstring> tokens = {L"cmd", L"TRUE", L"true", L"false"};
    struct Case
    {
        std::vector<int32_t> indices;
        bool result;
    };
    const Case cases[] = {
        {{1}, false}, {{}, true}, {{2, 3}, true}, {{2, 4}, false}, {{-1}, false}, {{0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NHelper::checkTokensAreBools(tokens, c.indices), c.result) << testing::PrintToString(c.indices);
}
