#pragma once
// NHelper: text, time, random and token helpers shared by every subsystem.
// None of them throws: a bad input gets its logged line and a defined result.

#include "foundation/Colour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace NHelper {

// ---- UTF-8 <-> wide text ---------------------------------------------------------------

// UTF-8 <-> wide text (UTF-32 code points). Invalid UTF-8 (also overlong forms and
// encoded surrogates) writes "failed to convert: " and the bytes to the library error
// stream and gives "invalid_string". A lone surrogate in wide text is written as U+FFFD.
std::string toUtf8(std::wstring_view text);
// toUtf8 of the text appended to out.
void appendUtf8(std::string& out, std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// As fromUtf8, but answers false (and leaves out untouched) on invalid input, silently.
bool tryFromUtf8(std::string_view text, std::wstring& out);

// Bytes of unknown origin (a path the system gave, a name a broken file holds) as text for a
// message: printable ASCII and well-formed UTF-8 sequences stay, every other byte (control
// characters, bytes outside well-formed UTF-8) is written as \xNN in lower-case hex.
std::string escapeUnprintable(std::string_view bytes);

// Text read from a file (scripts, settings values, saves), where one bad byte must cost one
// character and not the text: every invalid sequence becomes U+FFFD (the longest start of a
// sequence that is well formed as far as it goes, else one byte) and the rest is decoded
// as usual. A line feed never belongs to an invalid sequence, so lines keep their numbers.
struct DecodedUtf8
{
    std::wstring text;
    // The line (from 1) holding the first invalid sequence; 0 when there was none.
    size_t firstBadLine = 0;
};
DecodedUtf8 decodeUtf8(std::string_view bytes);

// ---- Trimming and inspection -----------------------------------------------------------

// Unicode White_Space except line feed, carriage return and form feed: line breaks are
// never trimmed away, every other space (tab, U+00A0, U+3000, ...) is.
bool isTrimmableSpace(wchar_t c);
// Drops one leading byte-order mark (U+FEFF), then the leading trimmable spaces.
std::wstring trimStart(std::wstring_view text);
// trimStart, then one final carriage return, then the trailing trimmable spaces.
std::wstring trim(std::wstring_view text);
// What trim keeps, as a view of the text.
std::wstring_view trimView(std::wstring_view text);
// The first character that is not a trimmable space; 0 when there is none.
wchar_t firstNonSpaceChar(std::wstring_view text);

bool strContainsStrAtStart(std::wstring_view text, std::wstring_view prefix);
bool strContainsStrAtStart(std::string_view text, std::string_view prefix);
bool strContainsStrAtEnd(std::wstring_view text, std::wstring_view suffix);
bool strContainsStrAtEnd(std::string_view text, std::string_view suffix);
bool strContainsDot(std::wstring_view text);
// The command word ends in the digit 0 / 2 (command variants); false for empty text.
bool strEndsWith0(std::wstring_view text);
bool strEndsWith2(std::wstring_view text);

// ---- Quoting, replacing, joining -------------------------------------------------------

// A double quote, the text unchanged (nothing escaped), a double quote.
std::wstring quoteString(std::wstring_view text);
// A text of 2+ characters enclosed in double quotes loses them, and every backslash
// followed by a double quote inside becomes that quote; any other text is returned as is.
std::wstring unquoteString(std::wstring_view text);
// Replaces every occurrence left to right; the search resumes after the inserted
// replacement, so a replacement containing the search text is not replaced again.
// An empty search text changes nothing.
void replaceAllInPlace(std::wstring& text, std::wstring_view search, std::wstring_view replacement);
void replaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement);
std::wstring wstrReplaceAll(std::wstring text, std::wstring_view search, std::wstring_view replacement);
std::string strReplaceAll(std::string text, std::string_view search, std::string_view replacement);
// The elements in order; a space goes in front of an element only when the text built so
// far is not empty.
std::wstring joinWithSpaces(std::span<const std::wstring> parts);
// joinWithSpaces written into out, which keeps its storage.
void joinWithSpacesInto(std::span<const std::wstring> parts, std::wstring& out);
// The text whole up to maxLength characters, else its first maxLength characters and
// "... (N more characters)".
std::wstring clipForLog(std::wstring_view text, size_t maxLength = 1024);
// Appends spaces so that the last line (its line feed counted) is as long as the title.
std::string padLastLine(std::string_view text, std::string_view title);

// ---- Regular expressions (ECMAScript, compiled on every call) ---------------------------

// Texts and patterns longer than this are refused by the regular-expression helpers (with
// their usual error line and failure result): the standard matcher recurses once per
// character matched, and compiling recurses once per nested group, so longer inputs could
// overflow the thread's stack.
inline constexpr size_t kMaxRegexTextLength = 4096;

// True when the pattern compiles; otherwise logs "invalid regex: '{}'" and answers false.
bool strIsValidRegex(const std::wstring& pattern);
// The whole text matches. A bad pattern (or a text or pattern over kMaxRegexTextLength)
// logs "invalid regex: '{}'" and answers false.
bool strMatchesRegex(const std::wstring& text, const std::wstring& pattern);
// Every match replaced ($& and $1... in the replacement). Any failure logs
// "invalid macro expression. src:{}, dest:{}" and gives no text.
std::optional<std::wstring> regex_replace(const std::wstring& text, const std::wstring& pattern,
                                          const std::wstring& replacement);
// The non-empty pieces between runs of white space (line breaks included) and commas.
// (splitByRegex, which takes a compiled expression, lives in foundation/HelperRegex.h to
// keep <regex> out of this header.)
std::vector<std::wstring> splitBySpacesAndCommas(const std::wstring& text);

// ---- Time and random -------------------------------------------------------------------

// The steady clock in nanoseconds: the start value CalcTimePassed expects.
int64_t steadyClockNs();
// Logs (Info) "CalcTimePassed: {} ms ({})" with the whole milliseconds since startNs.
void CalcTimePassed(int64_t startNs, std::wstring_view label);
// The same with the end reading given (CalcTimePassed reads the clock and calls this).
void CalcTimePassedBetween(int64_t startNs, int64_t endNs, std::wstring_view label);

// The current local date and time in the date/tz library's format syntax, in the zone of
// the system (TZ when set, else /etc/localtime; zones from /usr/share/zoneinfo). Any
// failure logs "error getting time for format: {}. error: {}" and returns the format.
std::wstring getTime(std::wstring_view format);

// A random integer between the two bounds (either order, both included), quantised to
// 10001 evenly spaced steps: the bounds come up about half as often as inner values.
int32_t randomInt(int32_t a, int32_t b);
// The value randomInt gives for step k (0..10000) between the bounds.
int32_t randomIntFromStep(int32_t a, int32_t b, uint32_t k);
// Reseeds the process-wide engine (deterministic runs and tests); after this randomInt no
// longer reseeds from the random device on its first call.
void seedRandomEngine(uint32_t seed);

// The value limited to the range between the smaller and the larger bound.
int32_t clampInt(int32_t value, int32_t a, int32_t b);
// The same for floats; a NaN value stays NaN.
float clampFloat(float value, float a, float b);

// ---- Token and number checks -----------------------------------------------------------

// The words of a script line.
using TokenList = std::span<const std::wstring>;

// Optional sign, then 1 to 8 ASCII digits, optionally a point and any number of digits.
// Every accepted integer part fits a 32-bit signed value.
bool checkStringIsNumber(std::wstring_view text);
// A number word followed by "%".
bool checkStringIsPercent(std::wstring_view text);
// The number in front of "%" of a percent word; 0 for any other text.
float percentStringToFloat(std::wstring_view text);
bool checkStringsAreNumbers(TokenList words);
// Every word is non-empty and begins and ends with a double quote (one quote passes).
bool checkStringsAreQuoted(TokenList words);
// Every index lies inside the list and names a number word. An empty index list passes.
bool checkTokensAreNumbers(TokenList tokens, const std::vector<int32_t>& indices);
// As checkTokensAreNumbers, and no such word begins with "-".
bool checkTokensAreNonNegativeNumbers(TokenList tokens, const std::vector<int32_t>& indices);
bool checkTokensArePercents(TokenList tokens, const std::vector<int32_t>& indices);
// Every index lies inside the list and names a word of 2+ characters in double quotes.
bool checkTokensAreQuoted(TokenList tokens, const std::vector<int32_t>& indices);
// Position of the first number word, -1 when there is none.
int32_t findFirstNumberIndex(TokenList words);

struct ColourFromTokens
{
    bool one_token = false;   // the colour came from one "#" word
    CoreMath::Colour colour;  // opaque white when failed
    bool failed = false;
};
// From the word at start: "#RRGGBB" or "#RRGGBBAA" (one word), or three number words with
// an optional fourth for alpha (default 255). A "#" word with a non-hexadecimal digit fails.
ColourFromTokens getColourFromTokens(TokenList tokens, int32_t start);

struct RGBFromTokens
{
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
};
// "#RRGGBB" as the first word, or exactly three number words; anything else (a "#" word
// with a non-hexadecimal digit among them) gives 0, 0, 0.
RGBFromTokens getRGBFromTokens(TokenList words);

} // namespace NHelper
