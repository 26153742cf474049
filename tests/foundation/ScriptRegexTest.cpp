/*
 * Checks ScriptRegex against std::wregex and checks that its work stays bounded. The first test
 * runs each pattern through both engines and compares the replaced text and the whole-text match.
 * The others cover patterns that don't compile, a pattern that backtracks too long, and
 * replacements that grow too large. A search that gives up is kept apart from one that finds
 * nothing, and the NHelper functions built on regexes report it in the log.
 */
#include "foundation/ScriptRegex.h"

#include "foundation/Helper.h"
#include "foundation/HelperRegex.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using NHelper::ScriptRegex;

// The scripts were written against ECMAScript as the standard library reads it: the
// standard library's answer is the expected one.
TEST(ScriptRegexTest, MatchesAndReplacesAsTheStandardLibrarysECMAScript)
{
    struct Case
    {
        std::wstring pattern, text, format;
    };
    const Case cases[] = {
        {L"o", L"hello world", L"0"},
        {L"(a)(b)", L"ab ab", L"$2$1"},
        {L"\\[b\\](.*?)\\[/b\\]", L"[b]bold[/b] and [b]more[/b]", L"<$1>"},
        {L"x", L"axbxc", L"[$&]"},
        {L"b", L"abc", L"($`|$')"},
        {L"a", L"aaa", L"$$"},
        {L"(a)", L"a", L"$2$9$1$10"},          // groups the pattern lacks give nothing
        {L"a", L"a", L"$x$"},                  // any other '$' stays
        {L"x*", L"abc", L"-"},                 // empty matches between every character
        {L"a*", L"baaac", L"<$&>"},
        {L"^", L"line", L"> "},
        {L"$", L"line", L"."},
        {L"\\b", L"two words", L"|"},
        {L"\\u0041+", L"xAAy", L"a"},
        {L"\\x41", L"A", L"b"},
        {L"[\\s,]+", L"a, b\tc", L" "},
        {L"\\d+", L"x12y345", L"#"},
        {L"[^a-z]", L"ab-CD", L"_"},
        {L"é+|名前", L"éé 名前", L"X"},
        {L"(\\w+)@(\\w+)", L"me@home you@work", L"$2:$1"},
        {L"a|ab", L"ab", L"[$&]"},
        {L"(?:ab)+", L"ababx", L"Y"},
        {L"a{2,3}", L"aaaa", L"-"},
        {L"[.]", L"a.b", L"!"},
        {L"(.)\\1", L"aabbcd", L"$1"},
    };
    // Replacing and whole matching can take different paths through one pattern. For a|ab on "ab",
    // replacing takes the first alternative and gives "[a]b", while the whole match has to go on
    // to the second alternative and succeeds.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.pattern + L" on " + c.text));
        const std::wregex reference(c.pattern, std::regex::ECMAScript);
        const std::optional<ScriptRegex> regex = ScriptRegex::Compile(c.pattern);
        ASSERT_TRUE(regex);
        // ReplaceAll returns an optional, so a search that failed compares unequal to any expected
        // text.
        EXPECT_EQ(regex->ReplaceAll(c.text, c.format), std::regex_replace(c.text, reference, c.format));
        const bool whole = std::regex_match(c.text, reference);
        EXPECT_EQ(regex->MatchWhole(c.text), whole ? ScriptRegex::Outcome::Matched : ScriptRegex::Outcome::NoMatch);
    }
}

TEST(ScriptRegexTest, PatternsThatDoNotCompileNameTheirFault)
{
    for (const wchar_t* pattern : {L"(", L"[a", L"a)", L"*a", L"(?<", L"a{2,1}"})
    {
        // Declared inside the loop, so a message can't be left over from the pattern before.
        std::wstring error;
        EXPECT_FALSE(ScriptRegex::Compile(pattern, &error)) << NHelper::toUtf8(pattern);
        EXPECT_FALSE(error.empty()) << NHelper::toUtf8(pattern);
    }
}

// "(a+)+$" over a's and a final '!' backtracks 2^n ways before it fails: the step bound
// ends it with a failure instead of running for ever.
TEST(ScriptRegexTest, ACatastrophicPatternFailsWithinTheStepBound)
{
    const std::wstring text = std::wstring(30, L'a') + L"!";
    const std::optional<ScriptRegex> regex = ScriptRegex::Compile(L"(a+)+$");
    ASSERT_TRUE(regex);
    // Failed, not NoMatch: the search stopped before it knew the answer. ReplaceAll and Split say
    // the same with nullopt.
    EXPECT_EQ(regex->MatchWhole(text), ScriptRegex::Outcome::Failed);
    EXPECT_EQ(regex->ReplaceAll(text, L"x"), std::nullopt);
    EXPECT_EQ(regex->Split(text), std::nullopt);
    // The same pattern over a text it matches at once.
    EXPECT_EQ(regex->ReplaceAll(std::wstring(30, L'a'), L"x"), L"x");

    // Begins after the direct calls, so both messages come from the helpers. strMatchesRegex
    // returns only a bool, and the log is what tells a failed search from a plain mismatch.
    krwtest::LogCapture log;
    EXPECT_FALSE(NHelper::strMatchesRegex(text, L"(a+)+$"));
    EXPECT_EQ(NHelper::regex_replace(text, L"(a+)+$", L"x"), std::nullopt);
    EXPECT_TRUE(log.Contains(L"invalid regex: '(a+)+$'"));
    EXPECT_TRUE(log.Contains(L"invalid macro expression. src:(a+)+$, dest:x"));
}

TEST(ScriptRegexTest, AReplacementStopsPastItsLengthBound)
{
    const std::optional<ScriptRegex> regex = ScriptRegex::Compile(L"a");
    ASSERT_TRUE(regex);
    const std::wstring text(1000, L'a');
    // Unbounded, the result would be 1000 * 100 = 100000 characters. After 50 matches it holds
    // 5000, which is not yet past the bound; the 51st brings it to 5100 and ends the work. The cut
    // result is still returned as a value, so a caller has to compare its size with the bound.
    const std::optional<std::wstring> replaced = regex->ReplaceAll(text, std::wstring(100, L'b'), 5000);
    ASSERT_TRUE(replaced);
    EXPECT_GT(replaced->size(), 5000u);
    EXPECT_LE(replaced->size(), 5100u) << "the work stopped at the first match past the bound";
    EXPECT_EQ(regex->ReplaceAll(text, L"bb", 5000)->size(), 2000u);
}

} // namespace
