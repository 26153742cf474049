#pragma once
// ScriptRegex: a regular expression from a game's script or data (macros, name patterns,
// validity checks), compiled and applied by PCRE2 in the ECMAScript dialect the scripts are
// written in: \uhhhh and \xhh escapes, "[]" matches nothing and "[^]" any character, a
// back reference to a group that did not take part matches the empty text, "$" matches only
// at the very end. Matching is bounded: a match attempt that would take more than
// kRegexMatchStepLimit backtracking steps (a catastrophic pattern such as "(a+)+$" over a
// text that does not match) fails instead of running on, and runs on the heap, not the
// caller's stack.
//
// Nothing throws; callers log what fails, naming the pattern.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_32;

namespace NHelper {

// Backtracking steps one match attempt may take (PCRE2's match limit).
inline constexpr uint32_t kRegexMatchStepLimit = 1'000'000;

class ScriptRegex
{
public:
    enum class Outcome
    {
        Matched,
        NoMatch,
        // The step bound, or another failure of the matcher.
        Failed,
    };

    // None for a pattern that does not compile; error (when given) gets the reason.
    static std::optional<ScriptRegex> Compile(std::wstring_view pattern, std::wstring* error = nullptr);

    // The whole text matches (std::regex_match).
    Outcome MatchWhole(std::wstring_view text) const;
    // Every match, left to right, replaced by the format as ECMAScript reads it: $& the
    // match, $1 ... $99 a group (nothing for a group the pattern does not have), $` the
    // text before the match, $' the text after it, $$ a "$"; any other "$" stays. After an
    // empty match the next one may not be empty at the same place. None when a match
    // failed. The work stops once the result is longer than maxLength: the text answered
    // is then longer than maxLength and not the whole result.
    std::optional<std::wstring> ReplaceAll(std::wstring_view text, std::wstring_view format,
                                           size_t maxLength = std::wstring::npos) const;
    // The non-empty pieces between the matches; none when a match failed.
    std::optional<std::vector<std::wstring>> Split(std::wstring_view text) const;

private:
    // Calls visit(start, end, offsets, groups set) for each match as ReplaceAll finds them,
    // until visit answers false; false when a match failed.
    template <typename Visit>
    bool ForEachMatch(std::wstring_view text, Visit&& visit) const;

    std::shared_ptr<pcre2_real_code_32> _code;
};

} // namespace NHelper
