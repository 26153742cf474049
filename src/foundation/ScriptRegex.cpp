/*
 * Compiles script patterns with a PCRE2 loaded at run time and runs them over wide text with
 * bounded work. Compile comes first: it fills the table of function pointers through which the
 * rest of the code calls the library. MatchWhole tests the whole text once, while ReplaceAll and
 * Split build their results in visitors that ForEachMatch calls from left to right. The compile
 * and match contexts are shared by the whole process; match data belong to a single call. A thread
 * that holds the engine state lets go of it while matching.
 */
#include "foundation/ScriptRegex.h"

#include "foundation/HelperRegex.h"
#include "foundation/Log.h"
#include "foundation/OptionalLibrary.h"
#include "foundation/StopRequest.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>

namespace NHelper {

namespace {

static_assert(sizeof(wchar_t) == sizeof(PCRE2_UCHAR), "wide text holds UTF-32 code points");

// PCRE2 is opened when a script first compiles a regular expression (KIRROW_PCRE2_SONAME, the
// soname of the library built against, comes from the build). The header names each
// function by its code-unit width (pcre2_compile is pcre2_compile_32): the table and the
// names looked up follow it.
#define KRW_SCRIPT_PCRE2_FUNCTIONS(X)                                                          \
    X(pcre2_compile_context_create)                                                           \
    X(pcre2_set_parens_nest_limit)                                                            \
    X(pcre2_match_context_create)                                                             \
    X(pcre2_set_match_limit)                                                                  \
    X(pcre2_set_depth_limit)                                                                  \
    X(pcre2_set_heap_limit)                                                                   \
    X(pcre2_match_data_free)                                                                  \
    X(pcre2_get_error_message)                                                                \
    X(pcre2_compile)                                                                          \
    X(pcre2_code_free)                                                                        \
    X(pcre2_match_data_create_from_pattern)                                                   \
    X(pcre2_match)                                                                            \
    X(pcre2_get_ovector_pointer)
#define KRW_SCRIPT_PCRE2_TEXT(name) #name
// The operand of # is not macro-expanded, so this outer macro expands it first: pcre2_compile is
// looked up as "pcre2_compile_32".
#define KRW_SCRIPT_PCRE2_NAME(name) KRW_SCRIPT_PCRE2_TEXT(name)

struct ScriptRegexPcre2Api
{
#define KRW_SCRIPT_PCRE2_MEMBER(name) decltype(&::name) name = nullptr;
    KRW_SCRIPT_PCRE2_FUNCTIONS(KRW_SCRIPT_PCRE2_MEMBER)
#undef KRW_SCRIPT_PCRE2_MEMBER
};

// Set by the first compile that opened the library: every compiled expression has it.
const ScriptRegexPcre2Api* g_scriptPcre2 = nullptr;

// Null with the reason when the library cannot be opened or lacks a function.
const ScriptRegexPcre2Api* LoadScriptRegexPcre2(std::string& failure)
{
    static krw::OptionalLibrary s_library(KIRROW_PCRE2_SONAME);
    // Runs once even when threads race here; a failure is kept too, so later compiles fail at once
    // without another attempt.
    static const ScriptRegexPcre2Api* const s_api = []() -> const ScriptRegexPcre2Api* {
        static ScriptRegexPcre2Api api;
        bool resolved = true;
// The && stops at the first function not found, so Failure names that one and not a later one.
#define KRW_SCRIPT_PCRE2_RESOLVE(name) resolved = resolved && s_library.Resolve(api.name, KRW_SCRIPT_PCRE2_NAME(name));
        KRW_SCRIPT_PCRE2_FUNCTIONS(KRW_SCRIPT_PCRE2_RESOLVE)
#undef KRW_SCRIPT_PCRE2_RESOLVE
        if (!resolved)
            return nullptr;
        // Written inside the static's initialiser, which other threads wait for: whoever receives
        // a non-null table also finds this pointer set.
        g_scriptPcre2 = &api;
        return &api;
    }();
    if (!s_api)
    {
        failure = s_library.Failure();
        // Most callers log only the pattern they could not compile: the cause is said once.
        static std::once_flag s_reported;
        std::call_once(s_reported, [&failure] {
            krw::LogNarrow(krw::LogType::Error, "regular expressions cannot be used: " + failure);
        });
    }
    return s_api;
}

// ECMAScript's escapes, empty classes and unset back references; "$" only at the end.
constexpr uint32_t kScriptRegexCompileOptions =
    PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY;
// Nested groups a pattern may have: as many as a pattern of the longest accepted length.
constexpr uint32_t kScriptRegexNestLimit = 4096;
// The heap the backtracking frames of one match attempt may take, in KB.
constexpr uint32_t kScriptRegexHeapLimitKB = 64 * 1024;

pcre2_compile_context* ScriptRegexCompileContext()
{
    // Kept for the life of the process. Should creation fail, the null context makes PCRE2 compile
    // with its default limits.
    static pcre2_compile_context* const s_context = [] {
        pcre2_compile_context* context = g_scriptPcre2->pcre2_compile_context_create(nullptr);
        if (context)
            g_scriptPcre2->pcre2_set_parens_nest_limit(context, kScriptRegexNestLimit);
        return context;
    }();
    return s_context;
}

pcre2_match_context* ScriptRegexMatchContext()
{
    static pcre2_match_context* const s_context = [] {
        pcre2_match_context* context = g_scriptPcre2->pcre2_match_context_create(nullptr);
        if (context)
        {
            g_scriptPcre2->pcre2_set_match_limit(context, kRegexMatchStepLimit);
            // Equal to the step limit, so nesting depth does not end an attempt before the step
            // count does.
            g_scriptPcre2->pcre2_set_depth_limit(context, kRegexMatchStepLimit);
            g_scriptPcre2->pcre2_set_heap_limit(context, kScriptRegexHeapLimitKB);
        }
        return context;
    }();
    return s_context;
}

struct ScriptRegexMatchDataRelease
{
    void operator()(pcre2_match_data* data) const { g_scriptPcre2->pcre2_match_data_free(data); }
};
using ScriptRegexMatchData = std::unique_ptr<pcre2_match_data, ScriptRegexMatchDataRelease>;

// The cast relies on the equal unit size asserted above. Callers pass the length separately, so
// the view needs no terminating zero.
PCRE2_SPTR ScriptRegexUnits(std::wstring_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

std::wstring ScriptRegexErrorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = g_scriptPcre2->pcre2_get_error_message(code, buffer, std::size(buffer));
    if (length < 0)
        return L"error " + std::to_wstring(code);
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer), static_cast<size_t>(length));
}

bool IsScriptRegexDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

} // namespace

std::optional<ScriptRegex> ScriptRegex::Compile(std::wstring_view pattern, std::wstring* error)
{
    std::string libraryFailure;
    if (!LoadScriptRegexPcre2(libraryFailure))
    {
        if (error)
            *error = L"regular expressions cannot be used: " + fromUtf8(libraryFailure);
        return std::nullopt;
    }
    pcre2_code* code = nullptr;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    try
    {
        // Compiling recurses once per nested group: a long pattern gets a stack with room.
        runWithRegexStack(pattern.size(), [&] {
            code = g_scriptPcre2->pcre2_compile(ScriptRegexUnits(pattern), pattern.size(), kScriptRegexCompileOptions,
                                                &errorCode, &errorOffset, ScriptRegexCompileContext());
        });
    }
    catch (const std::exception&)
    {
        if (error)
            *error = L"no stack to compile on";
        return std::nullopt;
    }
    if (!code)
    {
        // The offset counts characters of the pattern: "(a" is refused at offset 2, where its
        // closing parenthesis is missing.
        if (error)
            *error = ScriptRegexErrorText(errorCode) + L" at offset " + std::to_wstring(errorOffset);
        return std::nullopt;
    }
    ScriptRegex regex;
    // Copies of a ScriptRegex share the compiled code, and the last one frees it. The deleter is
    // bound here, so the header can do with a forward declaration of the type.
    regex._code = std::shared_ptr<pcre2_real_code_32>(
        code, [](pcre2_code* compiled) { g_scriptPcre2->pcre2_code_free(compiled); });
    return regex;
}

ScriptRegex::Outcome ScriptRegex::MatchWhole(std::wstring_view text) const
{
    krw::LongWorkScope longWork;
    ScriptRegexMatchData data(g_scriptPcre2->pcre2_match_data_create_from_pattern(_code.get(), nullptr));
    if (!data)
        return Outcome::Failed;
    // Anchored at both ends, the matcher backtracks until a match fills the text: "a|ab" over "ab"
    // rejects "a" and takes the second alternative.
    const int result = g_scriptPcre2->pcre2_match(_code.get(), ScriptRegexUnits(text), text.size(), 0,
                                                  PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get(),
                                                  ScriptRegexMatchContext());
    // The count is the highest group set plus one, so a match gives at least 1; data sized from
    // the pattern rule out 0.
    if (result > 0)
        return Outcome::Matched;
    return result == PCRE2_ERROR_NOMATCH ? Outcome::NoMatch : Outcome::Failed;
}

// Searches from the end of the previous match. Over "baa", "a*" visits (0, 0), (1, 3) and (3, 3):
// the retry after the empty match at 0 finds nothing there, so the search moves to 1. visit runs
// with the engine state released and must not touch it.
template <typename Visit>
bool ScriptRegex::ForEachMatch(std::wstring_view text, Visit&& visit) const
{
    krw::LongWorkScope longWork;
    ScriptRegexMatchData data(g_scriptPcre2->pcre2_match_data_create_from_pattern(_code.get(), nullptr));
    if (!data)
        return false;
    // Each pcre2_match call overwrites this array, so a visitor may read the offsets only until it
    // returns.
    const PCRE2_SIZE* offsets = g_scriptPcre2->pcre2_get_ovector_pointer(data.get());
    size_t from = 0;
    bool afterEmptyMatch = false;
    while (from <= text.size())
    {
        // Checked between matches only; a stop request looks like a failed match to the caller,
        // which drops its partial result.
        if (krw::StopRequested())
            return false;
        // After an empty match: first a non-empty one at the same place, else one further on.
        const uint32_t options = afterEmptyMatch ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        const int result =
            g_scriptPcre2->pcre2_match(_code.get(), ScriptRegexUnits(text), text.size(), from, options, data.get(),
                                       ScriptRegexMatchContext());
        if (result == PCRE2_ERROR_NOMATCH)
        {
            // No match in a plain search ends the work, but after an empty match it only rules out
            // a longer one at this position.
            if (!afterEmptyMatch || from == text.size())
                return true;
            afterEmptyMatch = false;
            // One wchar_t is one code point, so this step cannot land inside a character.
            ++from;
            continue;
        }
        if (result <= 0)
            return false;
        const size_t start = offsets[0];
        const size_t end = offsets[1];
        // A visitor that has enough is a success, not a failure: ReplaceAll relies on it for its
        // length limit.
        if (!visit(start, end, offsets, static_cast<uint32_t>(result)))
            return true;
        afterEmptyMatch = start == end;
        from = end;
    }
    return true;
}

std::optional<std::wstring> ScriptRegex::ReplaceAll(std::wstring_view text, std::wstring_view format,
                                                    size_t maxLength) const
{
    std::wstring replaced;
    size_t copied = 0;
    const bool complete = ForEachMatch(text, [&](size_t start, size_t end, const PCRE2_SIZE* offsets,
                                                 uint32_t groupsSet) {
        replaced.append(text.substr(copied, start - copied));
        const auto appendGroup = [&](uint32_t group) {
            // The first test also keeps a number such as $99 from indexing past the offsets; a
            // group that took no part adds nothing.
            if (group >= groupsSet || offsets[2 * group] == PCRE2_UNSET)
                return;
            replaced.append(text.substr(offsets[2 * group], offsets[2 * group + 1] - offsets[2 * group]));
        };
        for (size_t i = 0; i < format.size(); ++i)
        {
            const wchar_t c = format[i];
            if (c != L'$' || i + 1 == format.size())
            {
                replaced += c;
                continue;
            }
            const wchar_t next = format[i + 1];
            if (next == L'$')
            {
                replaced += L'$';
                ++i;
            }
            else if (next == L'&')
            {
                appendGroup(0);
                ++i;
            }
            else if (next == L'`')
            {
                replaced.append(text.substr(copied, start - copied));
                ++i;
            }
            else if (next == L'\'')
            {
                replaced.append(text.substr(end));
                ++i;
            }
            else if (IsScriptRegexDigit(next))
            {
                uint32_t group = static_cast<uint32_t>(next - L'0');
                ++i;
                // At most two digits count: "$123" is group 12 followed by a literal 3.
                if (i + 1 < format.size() && IsScriptRegexDigit(format[i + 1]))
                {
                    group = group * 10 + static_cast<uint32_t>(format[i + 1] - L'0');
                    ++i;
                }
                appendGroup(group);
            }
            else
            {
                // i stays on the "$", so the character after it is copied in the next round: "$x"
                // remains "$x".
                replaced += L'$';
            }
        }
        copied = end;
        return replaced.size() <= maxLength;
    });
    if (!complete)
        return std::nullopt;
    // A text within the limit means no match was skipped, so the rest can follow; it may itself
    // exceed the limit.
    if (replaced.size() <= maxLength)
        replaced.append(text.substr(copied));
    return replaced;
}

std::optional<std::vector<std::wstring>> ScriptRegex::Split(std::wstring_view text) const
{
    std::vector<std::wstring> pieces;
    size_t copied = 0;
    const bool complete = ForEachMatch(text, [&](size_t start, size_t end, const PCRE2_SIZE*, uint32_t) {
        // Adjacent matches leave no empty piece: "a,,b" split at "," gives "a" and "b", because at
        // the second match start and copied are both 2.
        if (start > copied)
            pieces.emplace_back(text.substr(copied, start - copied));
        copied = std::max(copied, end);
        return true;
    });
    if (!complete)
        return std::nullopt;
    if (copied < text.size())
        pieces.emplace_back(text.substr(copied));
    return pieces;
}

} // namespace NHelper
