// The parser keeps each text cut into tokens: what it keeps must never stand in for what a
// later evaluation reads. Values, kinds of names, errors and their lines are checked against
// a parser that keeps nothing and cuts every text anew.

#include "TableResolver.h"
#include "VarsFixture.h"

#include "expr/VarParser.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace exprtest {

namespace {

// A table resolver that, like the variable manager, gives a text without "{{" back as it is,
// so that string literals may be kept too.
class CompiledKeepingResolver : public TableResolver
{
public:
    // The plain table does not promise this, so with it the parser has to substitute string
    // literals on every run. The first test compares both ways.
    bool KeepsTextWithoutBraces() const override { return true; }
};

void FillCompiledTable(TableResolver& resolver)
{
    // A number whose literal is not empty. A token made by the evaluation would have an empty one,
    // so this entry shows whether the variable's own token or a new one came back.
    auto odd = std::make_shared<Calc::Token>(Calc::TokenType::INTEGER, L"from a save", 4.0);
    // "big" is the largest signed 32-bit integer, so "big + 1" goes beyond that range. "t" is a
    // true value built by hand with an empty literal and the number 0, to be set against "c",
    // which comes from CreateTrue.
    resolver.variables = {
        {L"a", Float(1.5)},      {L"b", Int(2)},  {L"c", Calc::Token::CreateTrue()}, {L"s", Str(L"x")},
        {L"l1", List({Int(1)})}, {L"odd", odd},  {L"big", Int(2147483647)},   {L"t", std::make_shared<Calc::Token>(Calc::TokenType::BTRUE, L"", 0.0)},
    };
    // "f" gives the number of its arguments, so f(1, 2) is 2. "g" gives ten times its first
    // argument, and an invalid token when that is missing or not a number.
    resolver.functions[L"f"] = [](const Calc::TokenDeque& args) { return Int(double(args.size())); };
    resolver.functions[L"g"] = [](const Calc::TokenDeque& args) {
        return args.empty() || !args[0]->IsNumber() ? Calc::Token::CreateInvalid() : Int(10 * args[0]->number);
    };
}

// Everything a caller can see of one evaluation.
struct CompiledSeen
{
    Calc::TokenType type = Calc::TokenType::UNDEFINED;
    std::wstring literal;
    double number = 0.0;
    // Serves for comparing addresses and must not be dereferenced, since the token may be gone
    // once EvaluateAndSee returns. The variables' tokens live in the resolver, so a match with one
    // of those is reliable.
    const Calc::Token* identity = nullptr;
    std::wstring text;
    std::wstring quotedText;
    std::vector<std::wstring> errorInfos;
    std::vector<std::wstring> logLines;
};

// Compares bits because == would call 0.0 and -0.0 equal and a NaN different from itself.
bool SameNumberBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Evaluates the text three times: as a value, as appended text and as appended quoted text. A
// parser that keeps texts may thus read a kept one within a single call. The log lines are those
// of all three evaluations.
CompiledSeen EvaluateAndSee(Calc::VarParser& parser, const std::wstring& text, bool logErrors,
                            krwtest::LogCapture& log)
{
    log.Clear();
    CompiledSeen seen;
    const Calc::TokenPtr value = parser.Parse(text, logErrors);
    seen.type = value->type;
    seen.literal = value->literal;
    seen.number = value->number;
    seen.identity = value.get();
    // Taken right after Parse, because the error information belongs to the latest evaluation and
    // the next calls renew it.
    seen.errorInfos = parser.GetErrorInfos();
    parser.ParseAppendingText(text, logErrors, false, seen.text);
    parser.ParseAppendingText(text, logErrors, true, seen.quotedText);
    seen.logLines = log.Texts();
    return seen;
}

void ExpectSameSeen(const CompiledSeen& kept, const CompiledSeen& fresh, const std::map<std::wstring, Calc::TokenPtr>& variables)
{
    EXPECT_EQ(kept.type, fresh.type);
    EXPECT_EQ(kept.literal, fresh.literal);
    EXPECT_TRUE(SameNumberBits(kept.number, fresh.number)) << kept.number << " vs " << fresh.number;
    // A variable's own token is handed out by both or by neither.
    for (const auto& [name, token] : variables)
        EXPECT_EQ(kept.identity == token.get(), fresh.identity == token.get()) << NHelper::toUtf8(name);
    EXPECT_EQ(kept.text, fresh.text);
    EXPECT_EQ(kept.quotedText, fresh.quotedText);
    EXPECT_EQ(kept.errorInfos, fresh.errorInfos);
    EXPECT_EQ(kept.logLines, fresh.logLines);
}

// Random texts over the lexemes of the language, well formed or not.
std::vector<std::wstring> RandomExpressionTexts(size_t count, uint32_t seed)
{
    // Both parentheses are listed twice and so drawn twice as often, and "f(", "g(" and "l1[" come
    // ready joined, to make groups, calls and indexing more frequent. One string is left open on
    // purpose.
    const std::vector<std::wstring> lexemes = {
        L"0", L"1", L"2", L"7", L"2.5", L"1.0", L"3000000000", L"1e5", L"a", L"b", L"c", L"s", L"l1", L"odd", L"big",
        L"t", L"missing", L"gone", L"true", L"false", L"undefined", L"let", L"\"x\"", L"\"xy\"", L"\"\"", L"\"a{{b}}\"",
        L"\"open", L"+", L"-", L"*", L"/", L"%", L"**", L"<", L">", L"<=", L">=", L"==", L"!=", L"&&", L"||", L"&",
        L"|", L"<<", L">>", L"!", L"=", L"(", L"(", L")", L")", L"f(", L"g(", L",", L"[", L"]", L"l1[",
    };
    // The seed is fixed, so a failing text comes up again on the next run. Another standard
    // library may give other texts, as the standard fixes the generator's numbers but not how the
    // distributions use them.
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, lexemes.size() - 1);
    std::uniform_int_distribution<int> length(1, 9);
    std::uniform_int_distribution<int> coin(0, 3);
    std::vector<std::wstring> texts;
    for (size_t n = 0; n < count; ++n)
    {
        std::wstring text;
        for (int k = length(random); k > 0; --k)
        {
            text += lexemes[pick(random)];
            // Three times in four a blank follows. Otherwise the next lexeme is joined on, so "1"
            // and "2.5" become "12.5", and "<" and "=" become "<=".
            if (coin(random) != 0)
                text += L' ';
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(CompiledExpressionTest, EveryTextEvaluatesAsWhenCutAnew)
{
    krwtest::LogCapture log;
    // Cases at the edges of the value operations first, then random texts.
    std::vector<std::wstring> texts = {
        L"+odd", L"(+ odd)", L"-odd", L"odd", L"odd + 0", L"odd == 4", L"+big", L"big + 1", L"-(1)", L"!t", L"(t)",
        L"t == true", L"t == c", L"c == true", L"t != c", L"t && c", L"s == \"x\"", L"s + \"y\"", L"s == 1",
        L"l1 == l1", L"l1 != 1", L"1 == l1", L"()", L"1 2", L"a b c", L"l1 1 2", L"- - 2", L"1 + - - 2", L"2 * - - 2",
        L"false && (x", L"true && false && gone", L"(false && gone) || c", L"(c && (false && gone)) || t",
        L"2.5 % 0", L"1 << 33", L"7.0 / 0", L"(0.0 / 0) == (0.0 / 0)", L"\"a{{b}}\" + s", L"f(1) + a",
        L"g(2) * (b)", L"l1[0] + 1", L"missing", L"gone + missing", L"  ", L"", L"undefined", L"let", L"x = 1",
        L"b = 2", L"b ** 31", L"5 | 3.0", L"true + 1", L"\"a\" < \"b\"", L"((b - 1))", L"(s + \"y\")",
        L"((missing < 1))", L"(c && t)", L"a ! b", L"(b)(a)", L"((b) - 1)", L"(b - 1))", L"((b - 1)", L"(((\"\")))",
    };
    for (std::wstring& text : RandomExpressionTexts(4000, 71))
        texts.push_back(std::move(text));
    for (const bool keeping : {false, true})
    {
        SCOPED_TRACE(keeping ? "string literals kept" : "string literals substituted on every run");
        TableResolver table;
        CompiledKeepingResolver keepingTable;
        // Binds to one of the two objects without copying, so the override of
        // KeepsTextWithoutBraces stays in effect through the base reference.
        TableResolver& resolver = keeping ? keepingTable : table;
        FillCompiledTable(resolver);
        Calc::VarParser kept(&resolver);
        Calc::VarParser fresh(&resolver);
        // A bound of 0 keeps nothing, which makes this parser the reference for the other. Both
        // share one resolver and so read the same variables.
        fresh.SetCompiledBound(0);
        for (size_t n = 0; n < texts.size(); ++n)
        {
            const std::wstring& text = texts[n];
            SCOPED_TRACE(NHelper::toUtf8(text));
            // Error lines for a part of the texts only: each goes to standard error too.
            const bool logErrors = n % 16 == 0;
            const CompiledSeen expected = EvaluateAndSee(fresh, text, logErrors, log);
            // The first run cuts the text, the second reads what was kept.
            ExpectSameSeen(EvaluateAndSee(kept, text, logErrors, log), expected, resolver.variables);
            ExpectSameSeen(EvaluateAndSee(kept, text, logErrors, log), expected, resolver.variables);
            // Stops at the first text that differs, since the thousands after it would bury the
            // message.
            if (HasFailure())
                return;
        }
        // These counts show that the comparison meant something: the reference really kept
        // nothing, and the other parser did keep texts.
        EXPECT_EQ(fresh.CompiledCount(), 0u);
        EXPECT_GT(kept.CompiledCount(), 0u);
    }
}

// A caller that works on numbers gets Parse's kind and value, the variable's own token
// where Parse hands one out, no token for a number the evaluation makes (whose token would
// have an empty literal), and Parse's value for anything else, with the same error lines.
// A number's text is its token's text at every magnitude.
TEST(CompiledExpressionTest, NumbersComeAsParseGivesThemWithoutMakingTokens)
{
    krwtest::LogCapture log;
    // The products run from about 1e-10 to about 1e32 with four factors and 1e72 with nine, and
    // the divisions by zero are there for results that are not ordinary numbers. Together they try
    // the text of a number at very different magnitudes.
    std::vector<std::wstring> texts = {
        L"1", L"2.5", L"b", L"a", L"odd", L"+odd", L"-a", L"b + 1", L"a * 2", L"0.1 + 0.2", L"1.0 / 3",
        L"-(0.0)", L"0.0 - 0.0", L"0.0000001 * 0.001", L"99999999.0 * 99999999 * 99999999 * 99999999",
        L"99999999.0 * 99999999 * 99999999 * 99999999 * 99999999 * 99999999 * 99999999 * 99999999 * 99999999",
        L"1.0 / 0", L"-1.0 / 0", L"0.0 / 0", L"big + 1", L"3000000000", L"2 ** 40", L"b ** 0.5", L"f(1, 2)",
        L"g(3) / 4.0", L"l1[0]", L"s", L"c", L"missing", L"1 +", L"\"a{{b}}\"", L"(b)", L"((a - 1))",
    };
    for (std::wstring& text : RandomExpressionTexts(2000, 72))
        texts.push_back(std::move(text));
    // The same checks run with the default bound and with none. Parse comes first for each text,
    // so with the default bound ParseNumber can read what Parse has just kept.
    for (const size_t bound : {Calc::VarParser::DefaultCompiledBound, size_t{0}})
    {
        SCOPED_TRACE(bound == 0 ? "texts cut anew" : "texts kept");
        CompiledKeepingResolver resolver;
        FillCompiledTable(resolver);
        Calc::VarParser parser(&resolver);
        parser.SetCompiledBound(bound);
        for (size_t n = 0; n < texts.size(); ++n)
        {
            const std::wstring& text = texts[n];
            SCOPED_TRACE(NHelper::toUtf8(text));
            const bool logErrors = n % 16 == 0;
            log.Clear();
            const Calc::TokenPtr parsed = parser.Parse(text, logErrors);
            const std::vector<std::wstring> parsedInfos = parser.GetErrorInfos();
            const std::vector<std::wstring> parsedLines = log.Texts();

            log.Clear();
            Calc::TokenType type = Calc::TokenType::UNDEFINED;
            double number = 0.0;
            Calc::TokenPtr token;
            const bool numeric = parser.ParseNumber(text, logErrors, type, number, token);
            EXPECT_EQ(parser.GetErrorInfos(), parsedInfos);
            EXPECT_EQ(log.Texts(), parsedLines);
            // Fatal, because the checks after it depend on which of the two kinds the result is.
            ASSERT_EQ(numeric, parsed->IsNumber());
            if (numeric)
            {
                EXPECT_EQ(type, parsed->type);
                EXPECT_TRUE(SameNumberBits(number, parsed->number)) << number << " vs " << parsed->number;
                // A number without a token is one the evaluation made. Parse has to wrap it in a
                // token, and that token's literal must be empty, or the caller would lose
                // something by not getting it.
                if (!token)
                {
                    EXPECT_EQ(parsed->literal, L"");
                }
            }
            if (token)
            {
                EXPECT_EQ(token->type, parsed->type);
                EXPECT_EQ(token->literal, parsed->literal);
            }
            else
            {
                EXPECT_TRUE(numeric) << "only a number comes without a token";
            }
            // Either both calls hand out the variable's own token or neither does. Where
            // ParseNumber gives no token, Parse must not have returned a variable's token either.
            for (const auto& [name, variable] : resolver.variables)
                EXPECT_EQ(token.get() == variable.get(), parsed.get() == variable.get()) << NHelper::toUtf8(name);

            // The text already there shows that the call appends and does not overwrite. What it
            // adds must equal the ToString of the value from Parse.
            std::wstring appended = L"<";
            parser.ParseAppendingText(text, false, false, appended);
            EXPECT_EQ(appended, L"<" + parsed->ToString());
            if (HasFailure())
                return;
        }
    }
}

// Values and binary operators taking turns, "&&" among them, inside enclosing parentheses
// or not: the names looked up, the error information and the values as when cut anew.
TEST(CompiledExpressionTest, OperatorChainsEvaluateAsWhenCutAnew)
{
    krwtest::LogCapture log;
    // With b being 2, "b > 5 && missing" has a false left side and "b < 5 && missing" a true one.
    // Whether the missing name was looked up shows in the error information, which has to agree
    // between the two parsers.
    const std::wstring texts[] = {
        L"a + b * 2 == 7 && c", L"(a + b * 2 == 7 && c)", L"((b > 1 && c && t))", L"false && missing + 1",
        L"(false && missing) ", L"b > 5 && missing", L"b < 5 && missing", L"c && missing && gone",
        L"b && c", L"c && b", L"1 && c", L"c && t || false", L"c || missing", L"missing + 1 && c",
        L"s + \"y\" == \"xy\" && c", L"l1 == l1 && c", L"b - 1 - 1 - 1 - 1", L"b / 0 * 0 == 0",
        L"a * a * a * a < big", L"odd + 1 == 5 && t", L"b ** 2 ** 2", L"b << 1 | 1 & 3 >> 1",
        L"2.5 % 2 != 0.5 || c", L"c && 1 + 1", L"b = 2 && c", L"(b + 1) * 2",
    };
    for (const std::wstring& text : texts)
    {
        SCOPED_TRACE(NHelper::toUtf8(text));
        // Resolver and parsers are new for each text, so nothing kept from an earlier text can
        // take part.
        CompiledKeepingResolver resolver;
        FillCompiledTable(resolver);
        Calc::VarParser kept(&resolver);
        Calc::VarParser fresh(&resolver);
        fresh.SetCompiledBound(0);
        const CompiledSeen expected = EvaluateAndSee(fresh, text, true, log);
        ExpectSameSeen(EvaluateAndSee(kept, text, true, log), expected, resolver.variables);
        ExpectSameSeen(EvaluateAndSee(kept, text, true, log), expected, resolver.variables);
    }
}

TEST(CompiledExpressionTest, ATextRunAgainReadsTheVariablesAndFunctionsOfItsRun)
{
    TableResolver resolver;
    Calc::VarParser& parser = resolver.parser;
    const std::wstring text = L"x * 2 + f(x, 1) > 10 && (y == \"on\")";
    struct Step
    {
        // Null means that the name is not defined in this step.
        Calc::TokenPtr x;
        Calc::TokenPtr y;
        Calc::TokenType result;
        std::vector<std::wstring> errorInfos;
    };
    // As "f" returns its argument count, the left side is x * 2 + 2: 8 for 3, 12 for 5 and 11 for
    // 4.5, so the first is not above 10 and the others are. An undefined x is reported twice
    // because the text names it twice. An undefined y makes the comparison false, not invalid.
    const Step steps[] = {
        {Int(3), Str(L"on"), Calc::TokenType::BFALSE, {}},
        {Int(5), Str(L"on"), Calc::TokenType::BTRUE, {}},
        {Float(4.5), Str(L"on"), Calc::TokenType::BTRUE, {}},
        {Int(5), Str(L"off"), Calc::TokenType::BFALSE, {}},
        {Str(L"5"), Str(L"on"), Calc::TokenType::INVALID, {}},
        {nullptr, Str(L"on"), Calc::TokenType::INVALID, {L"identifier: 'x' is undefined.", L"identifier: 'x' is undefined."}},
        {Int(6), nullptr, Calc::TokenType::BFALSE, {L"identifier: 'y' is undefined."}},
    };
    resolver.functions[L"f"] = [](const Calc::TokenDeque& args) { return Int(double(args.size())); };
    for (const Step& step : steps)
    {
        // Both names are erased first, or an undefined one would keep its value from the step
        // before.
        resolver.variables.erase(L"x");
        resolver.variables.erase(L"y");
        if (step.x)
            resolver.variables[L"x"] = step.x;
        if (step.y)
            resolver.variables[L"y"] = step.y;
        SCOPED_TRACE(NHelper::toUtf8((step.x ? step.x->ToQuotedString() : L"-") + L" " +
                                     (step.y ? step.y->ToQuotedString() : L"-")));
        EXPECT_EQ(parser.Parse(text, false)->type, step.result);
        EXPECT_EQ(parser.GetErrorInfos(), step.errorInfos);
    }

    // A function changed between runs is the one called.
    resolver.variables[L"x"] = Int(5);
    resolver.variables[L"y"] = Str(L"on");
    // With x at 5 the left side is now 10 - 100 = -90, so the result turns false; the earlier
    // function would still give 12 and true.
    resolver.functions[L"f"] = [](const Calc::TokenDeque&) { return Int(-100); };
    EXPECT_EQ(parser.Parse(text, false)->type, Calc::TokenType::BFALSE);
    resolver.functions.erase(L"f");
    EXPECT_EQ(parser.Parse(text, false)->type, Calc::TokenType::INVALID);
}

TEST(CompiledExpressionTest, ANameIsLookedUpAsWhatItIsAtEachRun)
{
    // Through the variable manager: a global, then a local that hides it, a number text,
    // then nothing at all; a bare name is the variable's own token each time.
    VarsFixture vars;
    // The local variable set further down lives in the current parser, so there has to be one.
    ASSERT_TRUE(vars.StartMainParser());
    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    const std::wstring bare = L"n";
    const std::wstring sum = L"n + 1";

    vars.Global(L"n") = krw::VNVar(1, krw::VNVarRange::DATA);
    // Compares the pointers, so an equal copy of the variable's token would fail.
    EXPECT_EQ(parser.Parse(bare, true), vars.Globals().at(L"n").value);
    EXPECT_EQ(parser.Parse(sum, true)->number, 2.0);
    EXPECT_EQ(vars.Mgr().ReplaceParenthesisExpressions(L"if (n < 2) go", true), L"if true go");

    // The local hides the global 1: the sum goes from 2 to 8, and "n < 2" turns from true to
    // false, although the texts are the same.
    krw::CParserMgr::GetInstance().CurParser()->variables.pushCurVal()[L"n"] = krw::VNVar(7, krw::VNVarRange::TEMP_LOCAL);
    const Calc::TokenPtr local = krw::CParserMgr::GetInstance().CurParser()->variables.getCurVal().at(L"n").value;
    EXPECT_EQ(parser.Parse(bare, true), local);
    EXPECT_EQ(parser.Parse(sum, true)->number, 8.0);
    EXPECT_EQ(vars.Mgr().ReplaceParenthesisExpressions(L"if (n < 2) go", true), L"if false go");

    // Changes the token in place and leaves the variable map alone, so a kept text that remembered
    // the old kind of the value would still add 7 and 1.
    local->type = Calc::TokenType::STRING;
    local->literal = L"\"7\"";
    EXPECT_EQ(parser.Parse(sum, true)->type, Calc::TokenType::INVALID);
    // The quotes belong to the stored literal and are dropped when the braces are replaced.
    EXPECT_EQ(vars.Mgr().ReplaceBraceExpressions(L"[{{n}}]", true), L"[7]");

    krw::CParserMgr::GetInstance().CurParser()->variables.pushCurVal().erase(L"n");
    // Both have to go, since erasing just the local would bring the global back into view.
    vars.Globals().erase(L"n");
    vars.log.Clear();
    EXPECT_EQ(parser.Parse(bare, true)->type, Calc::TokenType::UNDEFINED);
    EXPECT_EQ(parser.GetErrorInfos(), std::vector<std::wstring>{L"identifier: 'n' is undefined."});
    EXPECT_EQ(vars.log.Count(L"value:'n' DOES NOT EXIST"), 1u);
}

TEST(CompiledExpressionTest, AFailingTextRunTwiceFailsAndLogsTwice)
{
    VarsFixture vars;
    Calc::VarParser& parser = vars.Mgr().GetVarParser();
    struct Case
    {
        std::wstring text;
        std::vector<std::wstring> errorInfos;
        // A further line expected in the log, or empty when the case checks none.
        std::wstring logged;
    };
    const Case cases[] = {
        {L"1 +", {}, L"invalid expression: lack of values"},
        {L"missing * 2", {L"identifier: 'missing' is undefined."}, L"value:'missing' DOES NOT EXIST"},
        {L"(1 + 2", {L"invalid expression: unclosed group"}, L""},
        {L"true && (false && (1", {L"invalid expression: unclosed group"}, L""},
        {L"nope(1)", {}, L"function does not exist: 'nope'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        vars.log.Clear();
        // The log is cleared once for each case and not for each run, so the counts must grow from
        // 1 to 2. A kept text that failed silently the second time would stay at 1.
        for (int run = 1; run <= 2; ++run)
        {
            EXPECT_EQ(parser.Parse(c.text, true)->type, Calc::TokenType::INVALID);
            EXPECT_EQ(parser.GetErrorInfos(), c.errorInfos);
            // The blank at the end makes sure that the whole text is matched and not the beginning
            // of a longer one.
            EXPECT_EQ(vars.log.Count(L"invalid calc expression: " + c.text + L" "), size_t(run));
            EXPECT_TRUE(vars.log.ErrorsLoggedIn(L"invalid calc expression: ", L"Parse"));
            if (!c.logged.empty())
            {
                EXPECT_EQ(vars.log.Count(c.logged), size_t(run));
            }
        }
    }
}

TEST(CompiledExpressionTest, TheKeptTextsStayWithinTheBoundAndLeaveNoStaleValue)
{
    TableResolver resolver;
    Calc::VarParser& parser = resolver.parser;
    EXPECT_EQ(parser.CompiledCount(), 0u);
    // Five texts take turns within a bound of three, so they cannot all stay, and a text dropped
    // in one round has to be cut again later.
    parser.SetCompiledBound(3);
    const std::wstring texts[] = {L"v + 0", L"v + 1", L"v + 2", L"v + 3", L"v + 4"};
    for (int v = 0; v < 4; ++v)
    {
        resolver.variables[L"v"] = Int(v * 10);
        for (int n = 0; n < 5; ++n)
        {
            // The variable changes with each round, so a stale value would show: in round 2 the
            // text "v + 3" must give 23, not the 13 of the round before.
            EXPECT_EQ(parser.Parse(texts[n], true)->number, v * 10 + n) << NHelper::toUtf8(texts[n]);
            EXPECT_LE(parser.CompiledCount(), 3u);
        }
    }
    // A text over the length limit is evaluated each time and never kept.
    const std::wstring longText = L"v" + std::wstring(Calc::VarParser::MaxCompiledTextLength, L' ') + L"+ 1";
    const size_t before = parser.CompiledCount();
    // The variable still holds 30 from the last round, which makes 31. The blanks change the
    // length of the text but not its value.
    EXPECT_EQ(parser.Parse(longText, true)->number, 31.0);
    EXPECT_EQ(parser.CompiledCount(), before);

    // No bound: nothing kept, same values.
    parser.SetCompiledBound(0);
    EXPECT_EQ(parser.CompiledCount(), 0u);
    resolver.variables[L"v"] = Int(100);
    EXPECT_EQ(parser.Parse(texts[4], true)->number, 104.0);
    EXPECT_EQ(parser.CompiledCount(), 0u);
}

} // namespace exprtest
