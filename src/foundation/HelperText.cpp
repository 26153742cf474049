/*
 * Trims, quotes, replaces, joins and clips text, and runs script regular expressions under a
 * length bound. The replacing functions share one template, and the trimming ones share one idea
 * of a space that treats line breaks as text. The helpers that take a pattern compile it through
 * CompileScriptRegexWithinBound; a failure is logged and comes back as false or nullopt.
 * runWithRegexStack stands apart: it runs the caller's work directly or on a thread with a larger
 * stack, and returns only when that work is done.
 */
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperRegex.h"
#include "foundation/Log.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <pthread.h>

namespace NHelper {

namespace {

// Not part of Unicode White_Space, so isUnicodeWhiteSpace is false for it and the trimming
// functions take it off in a step of their own.
constexpr wchar_t kByteOrderMark = 0xFEFF;

// Unicode White_Space: the C locale knows only ASCII, and scripts use U+3000 and U+00A0.
bool isUnicodeWhiteSpace(wchar_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    switch (c)
    {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Replaces from left to right without rescanning what it wrote: the search goes on behind each
// replacement, so "a" to "aa" ends, and "aa" to "b" in "aaa" gives "ba". An empty search leaves
// the text alone, since it would match at every position and never finish. The views must not
// point into the text, which changes under them.
template <typename Text, typename View>
void replaceAll(Text& text, View search, View replacement)
{
    if (search.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != Text::npos)
    {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

} // namespace

// Line feed, carriage return and form feed are held back, so trimming stops at them; a vertical
// tab still counts as a space.
bool isTrimmableSpace(wchar_t c)
{
    return c != L'\n' && c != L'\r' && c != L'\f' && isUnicodeWhiteSpace(c);
}

std::wstring trimStart(std::wstring_view text)
{
    if (!text.empty() && text.front() == kByteOrderMark)
        text.remove_prefix(1);
    size_t first = 0;
    while (first < text.size() && isTrimmableSpace(text[first]))
        ++first;
    return std::wstring(text.substr(first));
}

std::wstring trim(std::wstring_view text) { return std::wstring(trimView(text)); }

std::wstring_view trimView(std::wstring_view text)
{
    if (!text.empty() && text.front() == kByteOrderMark)
        text.remove_prefix(1);
    while (!text.empty() && isTrimmableSpace(text.front()))
        text.remove_prefix(1);
    // One carriage return goes before the trailing spaces, so a line cut from CRLF text loses
    // both: "a \r" becomes "a". In the other order the loop would stop at the carriage return and
    // leave the space.
    if (!text.empty() && text.back() == L'\r')
        text.remove_suffix(1);
    while (!text.empty() && isTrimmableSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Gives 0 for text with nothing but trimmable spaces. Line breaks and a byte order mark are not
// trimmable, so they are returned like other characters.
wchar_t firstNonSpaceChar(std::wstring_view text)
{
    for (wchar_t c : text)
        if (!isTrimmableSpace(c))
            return c;
    return 0;
}

bool strContainsStrAtStart(std::wstring_view text, std::wstring_view prefix) { return text.starts_with(prefix); }
bool strContainsStrAtStart(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool strContainsStrAtEnd(std::wstring_view text, std::wstring_view suffix) { return text.ends_with(suffix); }
bool strContainsStrAtEnd(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool strContainsDot(std::wstring_view text) { return text.find(L'.') != std::wstring_view::npos; }
bool strEndsWith0(std::wstring_view text) { return !text.empty() && text.back() == L'0'; }
bool strEndsWith2(std::wstring_view text) { return !text.empty() && text.back() == L'2'; }

std::wstring quoteString(std::wstring_view text)
{
    std::wstring result;
    result.reserve(text.size() + 2);
    result.push_back(L'"');
    result.append(text);
    result.push_back(L'"');
    return result;
}

std::wstring unquoteString(std::wstring_view text)
{
    // Text without a quote at both ends comes back unchanged; the size test keeps a lone quote
    // from counting as both.
    if (text.size() < 2 || text.front() != L'"' || text.back() != L'"')
        return std::wstring(text);
    // The runs between the escaped quotes are copied whole; the closing quote comes along.
    const std::wstring_view inner = text.substr(1);
    std::wstring result;
    result.reserve(inner.size());
    for (size_t from = 0;;)
    {
        // For "a\"b" in its outer quotes, the first round adds a and a bare quote, the second adds
        // b with the closing quote, and the pop below leaves a"b.
        const size_t pair = inner.find(L"\\\"", from);
        result.append(inner.substr(from, pair == std::wstring_view::npos ? std::wstring_view::npos : pair - from));
        if (pair == std::wstring_view::npos)
            break;
        result.push_back(L'"');
        from = pair + 2;
    }
    // Normally the closing quote; an escaped closing quote takes its place and goes too.
    result.pop_back();
    return result;
}

void replaceAllInPlace(std::wstring& text, std::wstring_view search, std::wstring_view replacement)
{
    replaceAll(text, search, replacement);
}

void replaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement)
{
    replaceAll(text, search, replacement);
}

std::wstring wstrReplaceAll(std::wstring text, std::wstring_view search, std::wstring_view replacement)
{
    replaceAll(text, search, replacement);
    return text;
}

std::string strReplaceAll(std::string text, std::string_view search, std::string_view replacement)
{
    replaceAll(text, search, replacement);
    return text;
}

std::wstring joinWithSpaces(std::span<const std::wstring> parts)
{
    std::wstring result;
    joinWithSpacesInto(parts, result);
    return result;
}

void joinWithSpacesInto(std::span<const std::wstring> parts, std::wstring& out)
{
    out.clear();
    for (const std::wstring& part : parts)
    {
        // Tests the output, not the position: empty parts at the front add no space, but one after
        // text does, so "a", "", "b" joins with two spaces.
        if (!out.empty())
            out.push_back(L' ');
        out.append(part);
    }
}

std::wstring clipForLog(std::wstring_view text, size_t maxLength)
{
    // Tested first so that the subtraction below cannot wrap. Ten characters with maxLength 4 give
    // the first four and "... (6 more characters)".
    if (text.size() <= maxLength)
        return std::wstring(text);
    return fmt::format(L"{}... ({} more characters)", text.substr(0, maxLength), text.size() - maxLength);
}

std::string padLastLine(std::string_view text, std::string_view title)
{
    const size_t lineFeed = text.rfind('\n');
    const size_t lastLineLength = lineFeed == std::string_view::npos ? text.size() : text.size() - lineFeed;
    std::string result(text);
    // Text at least as wide as the title gets no padding; without the test the unsigned difference
    // would wrap to a huge count.
    if (lastLineLength < title.size())
        result.append(title.size() - lastLineLength, ' ');
    return result;
}

// ---- Regular expressions -----------------------------------------------------------------

namespace {

// Up to this many characters a pattern compiles on the calling thread.
constexpr size_t kRegexInlineLength = 256;
// Compiling a pattern of kMaxRegexTextLength nested groups takes a few MB; the
// address-sanitizer build takes several times that. Only the pages touched are ever backed
// by memory.
constexpr size_t kRegexStackBytes = size_t{64} << 20;

// Lives on the stack of runWithRegexStack while the new thread uses it through a pointer, which
// holds because the caller joins before it returns.
struct RegexWork
{
    const std::function<void()>* work;
    std::exception_ptr error;
};

void* RunRegexWork(void* argument)
{
    RegexWork& job = *static_cast<RegexWork*>(argument);
    // An exception leaving a thread's start function would end the process, so it is kept in the
    // job for the caller to rethrow.
    try
    {
        (*job.work)();
    }
    catch (...)
    {
        job.error = std::current_exception();
    }
    return nullptr;
}

// Tests the length before compiling, so an overlong pattern never reaches the compiler and looks
// to callers like an invalid one.
std::optional<ScriptRegex> CompileScriptRegexWithinBound(const std::wstring& pattern)
{
    if (pattern.size() > kMaxRegexTextLength)
        return std::nullopt;
    return ScriptRegex::Compile(pattern);
}

} // namespace

void runWithRegexStack(size_t length, const std::function<void()>& work)
{
    if (length <= kRegexInlineLength)
    {
        work();
        return;
    }
    RegexWork job{&work, nullptr};
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        throw std::runtime_error("no thread attributes for a regular expression's stack");
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, kRegexStackBytes) == 0 &&
                         pthread_create(&thread, &attributes, &RunRegexWork, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        throw std::runtime_error("no thread for a regular expression's stack");
    // The error may be read only after the join, which ends the thread's use of the job and makes
    // its write visible here.
    pthread_join(thread, nullptr);
    if (job.error)
        std::rethrow_exception(job.error);
}

bool strIsValidRegex(const std::wstring& pattern)
{
    if (CompileScriptRegexWithinBound(pattern))
        return true;
    krw::Log(krw::LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid regex: '{}'", pattern)));
    return false;
}

// A match and a plain mismatch both answer without logging. Text over the bound, a pattern that
// gives no expression and a Failed outcome fall through to the error and false.
bool strMatchesRegex(const std::wstring& text, const std::wstring& pattern)
{
    if (text.size() <= kMaxRegexTextLength)
    {
        if (const std::optional<ScriptRegex> expression = CompileScriptRegexWithinBound(pattern))
        {
            const ScriptRegex::Outcome outcome = expression->MatchWhole(text);
            if (outcome != ScriptRegex::Outcome::Failed)
                return outcome == ScriptRegex::Outcome::Matched;
        }
    }
    krw::Log(krw::LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid regex: '{}'", pattern)));
    return false;
}

std::optional<std::wstring> regex_replace(const std::wstring& text, const std::wstring& pattern,
                                          const std::wstring& replacement)
{
    if (text.size() <= kMaxRegexTextLength)
        if (const std::optional<ScriptRegex> expression = CompileScriptRegexWithinBound(pattern))
            if (std::optional<std::wstring> replaced = expression->ReplaceAll(text, replacement))
                return replaced;
    krw::Log(krw::LogType::Error,
             KRW_WITH_LOCATION(fmt::format(L"invalid macro expression. src:{}, dest:{}", pattern, replacement)));
    return std::nullopt;
}

std::vector<std::wstring> splitByRegex(const std::wstring& text, const ScriptRegex& expression)
{
    if (text.size() > kMaxRegexTextLength)
    {
        krw::Log(krw::LogType::Error,
                 KRW_WITH_LOCATION(fmt::format(L"splitByRegex: text of {} characters is longer than {}",
                                               text.size(), kMaxRegexTextLength)));
        return {};
    }
    std::optional<std::vector<std::wstring>> pieces = expression.Split(text);
    if (!pieces)
    {
        krw::Log(krw::LogType::Error,
                 KRW_WITH_LOCATION(fmt::format(L"splitByRegex failed: the match ran past its bound of {} steps",
                                               kRegexMatchStepLimit)));
        return {};
    }
    return std::move(*pieces);
}

std::vector<std::wstring> splitBySpacesAndCommas(const std::wstring& text)
{
    // The same pieces as splitting at "[\s,]+", without the regular-expression engine,
    // so long lines are no risk and no pattern is compiled per call.
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // Runs one step past the last character so that the end closes a piece like a separator. For
    // "a, b" the comma closes "a", the space finds i equal to start and adds nothing, and i = 4
    // closes "b".
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != L',' && !isUnicodeWhiteSpace(text[i]))
            continue;
        if (i > start)
            pieces.emplace_back(text, start, i - start);
        start = i + 1;
    }
    return pieces;
}

} // namespace NHelper
