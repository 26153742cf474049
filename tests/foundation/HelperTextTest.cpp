/*
 * Checks the text helpers with tables of inputs and expected results: trimming, quoting,
 * replacing, joining, clipping, UTF-8 conversion, escaping, regular expressions and splitting.
 * Where a helper reports a failure through the log, a capture placed around the call collects the
 * lines, and ExpectOneErrorLine checks the message and the function it names. Bad UTF-8 in
 * fromUtf8 goes to the library error stream instead, which the test redirects into a string.
 * RunOnStackOf repeats the regex calls on a thread with a small stack, so that they can't lean on
 * the large stack of the test's own thread. Several tests run two or three helpers over the same
 * table, because their answers must agree or differ in a fixed way.
 */
#include "foundation/Helper.h"
#include "foundation/HelperRegex.h"
#include "foundation/LibraryOutput.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include <pthread.h>

using namespace NHelper;

namespace {

// The capture holds exactly one error line: the message, then the location of the
// reporting function in parentheses.
void ExpectOneErrorLine(const krwtest::LogCapture& capture, const std::wstring& message,
                        const std::wstring& function)
{
    // A failed ASSERT leaves only this helper, not the calling test. It has to stand before
    // lines[0] is read, since the list may be empty.
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, krw::LogType::Error);
    const std::wstring& text = lines[0].text;
    // The source line number stands between the two parts compared here and is checked by neither,
    // so moving code within HelperText.cpp does not break the tests.
    EXPECT_TRUE(text.starts_with(message + L"\n(Kirrow/src/foundation/HelperText.cpp:")) << text;
    EXPECT_TRUE(text.ends_with(L":" + function + L")")) << text;
}

// Runs the call on a thread with a stack of the given size, as threads of libraries and
// other platforms have, and waits for it. False when the thread could not be started.
bool RunOnStackOf(size_t bytes, std::function<void()> call)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    // The short circuit matters: when the stack size is refused, no thread is created. The thread
    // receives the address of the parameter "call", which lives only until this function returns,
    // so the join below must come before the return.
    const bool started =
        pthread_attr_setstacksize(&attributes, bytes) == 0 &&
        pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                (*static_cast<std::function<void()>*>(argument))();
                return nullptr;
            },
            &call) == 0;
    // The attributes are read only while the thread is being created, so they can go before the
    // join, and they go on the failure path too.
    pthread_attr_destroy(&attributes);
    // Without a started thread the handle is uninitialised and must not be joined.
    if (started)
        pthread_join(thread, nullptr);
    return started;
}

} // namespace

TEST(HelperText, TrimmableSpacesAreUnicodeWhiteSpaceWithoutLineBreaks)
{
    struct Case { wchar_t c; bool trimmable; };
    // The line breaks held back are \n, \r and \f. U+0085 and U+2028 are trimmed although Unicode
    // counts them as line breaks as well. U+FEFF and U+200B are invisible but are not white space
    // in Unicode, so they stay.
    const Case cases[] = {
        {L' ', true}, {L'\t', true}, {L'\v', true}, {0x00A0, true}, {0x0085, true},
        {0x1680, true}, {0x2000, true}, {0x200A, true}, {0x2028, true}, {0x202F, true},
        {0x205F, true}, {0x3000, true},
        {L'\n', false}, {L'\r', false}, {L'\f', false}, {0xFEFF, false}, {0x200B, false},
        {L'a', false}, {L'0', false}, {0, false}, {0x1F600, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTrimmableSpace(c.c), c.trimmable) << std::hex << int(c.c);
}

TEST(HelperText, TrimStartAndTrim)
{
    struct Case { std::wstring input, trimStarted, trimmed; };
    // At the front one U+FEFF is dropped before the spaces, so of two marks the second stays. At
    // the end trim drops a single \r, and only when it is the very last character: "abc \r" loses
    // the \r and then the space, giving "abc", while "abc\r " ends in a space and keeps its \r.
    const Case cases[] = {
        {L"", L"", L""},
        {L" \t\v ", L"", L""},
        {L"\uFEFF\tabc", L"abc", L"abc"},
        {L"a\uFEFFb", L"a\uFEFFb", L"a\uFEFFb"},
        {L"\uFEFF\uFEFFa", L"\uFEFFa", L"\uFEFFa"},
        {L"abc \r", L"abc \r", L"abc"},
        {L"abc\r ", L"abc\r ", L"abc\r"},
        {L"abc\r\r", L"abc\r\r", L"abc\r"},
        {L"abc\n", L"abc\n", L"abc\n"},
        {L"\nabc", L"\nabc", L"\nabc"},
        {L"\fabc\f", L"\fabc\f", L"\fabc\f"},
        {L"\u3000abc\u3000", L"abc\u3000", L"abc"},
        {L"\u00A0 a b \u00A0", L"a b \u00A0", L"a b"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(trimStart(c.input), c.trimStarted) << toUtf8(c.input);
        EXPECT_EQ(trim(c.input), c.trimmed) << toUtf8(c.input);
    }
}

TEST(HelperText, FirstNonSpaceChar)
{
    // Skips what isTrimmableSpace accepts, so a line feed is itself a result. The answer 0 stands
    // both for an empty text and for one made of spaces alone.
    EXPECT_EQ(firstNonSpaceChar(L" \t\u3000x y"), L'x');
    EXPECT_EQ(firstNonSpaceChar(L" \n"), L'\n');
    EXPECT_EQ(firstNonSpaceChar(L"  \t"), 0);
    EXPECT_EQ(firstNonSpaceChar(L""), 0);
}

TEST(HelperText, PrefixSuffixAndLastDigitChecks)
{
    EXPECT_TRUE(strContainsStrAtStart(std::wstring_view(L"textColour"), L"text"));
    EXPECT_TRUE(strContainsStrAtStart(std::wstring_view(L"abc"), L""));
    EXPECT_FALSE(strContainsStrAtStart(std::wstring_view(L"ab"), L"abc"));
    EXPECT_TRUE(strContainsStrAtStart(std::string_view("Patch/x"), "Patch/"));
    EXPECT_TRUE(strContainsStrAtEnd(std::wstring_view(L"image.png"), L".png"));
    EXPECT_TRUE(strContainsStrAtEnd(std::wstring_view(L""), L""));
    EXPECT_FALSE(strContainsStrAtEnd(std::string_view("png"), ".png"));
    EXPECT_TRUE(strContainsDot(L"1.5"));
    EXPECT_FALSE(strContainsDot(L"15"));

    struct Case { std::wstring word; bool ends0, ends2; };
    // Only the last character decides: "20" ends with 0 and not with 2, and an empty word ends
    // with neither.
    const Case cases[] = {{L"move0", true, false}, {L"move2", false, true}, {L"move", false, false},
                          {L"", false, false}, {L"0", true, false}, {L"20", true, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(strEndsWith0(c.word), c.ends0) << toUtf8(c.word);
        EXPECT_EQ(strEndsWith2(c.word), c.ends2) << toUtf8(c.word);
    }
}

TEST(HelperText, UnquoteString)
{
    struct Case { std::wstring input, expected; };
    // The outer quotes come off only as a pair, so a single quote character, or a quote at just
    // one end, leaves the word as it is. A bare quote inside a quoted word is kept.
    const Case cases[] = {
        {L"\"", L"\""},
        {L"\"\"", L""},
        {L"abc", L"abc"},
        {L"\"abc", L"\"abc"},
        {L"abc\"", L"abc\""},
        {L"\"abc\"", L"abc"},
        {L"\"a\\\"b\"", L"a\"b"},        // backslash-quote inside becomes a quote
        {L"\"a\\b\"", L"a\\b"},           // a backslash before anything else stays
        {L"\"ab\\\"", L"ab"},             // an escaped closing quote goes with its backslash
        {L"\"\\\"\\\"\"", L"\"\""},
        {L"\"a\"b\"", L"a\"b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unquoteString(c.input), c.expected) << toUtf8(c.input);
}

TEST(HelperText, QuoteThenUnquoteGivesTheTextBack)
{
    // quoteString adds the outer quotes and escapes nothing. The round trip therefore holds for
    // texts without a backslash directly before a quote or at the end; unquoteString drops such a
    // backslash, as the table of the test above shows.
    for (const std::wstring text : {L"", L"abc", L"a b, c", L"\"", L"say \"hi\"", L"a\\b", L"\u3042\U0001F600"})
    {
        EXPECT_EQ(quoteString(text), L"\"" + text + L"\"");
        EXPECT_EQ(unquoteString(quoteString(text)), text) << toUtf8(text);
    }
}

TEST(HelperText, ReplaceAll)
{
    struct Case { std::wstring text, search, replacement, expected; };
    // Text that was just inserted is not searched again: "aaa" with a -> aa stops at six
    // characters, and "abab" with ab -> ba gives "baba" although that contains a new "ab". An
    // empty search text changes nothing instead of matching at every position.
    const Case cases[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa"},
        {L"abc", L"", L"x", L"abc"},
        {L"abcabc", L"bc", L"", L"aa"},
        {L"abab", L"ab", L"ba", L"baba"},
        {L"", L"a", L"b", L""},
        {L"xyz", L"q", L"r", L"xyz"},
    };
    for (const Case& c : cases)
    {
        // The in-place form, the wide copy and the UTF-8 copy must give the same result for one
        // table.
        std::wstring inPlace = c.text;
        replaceAllInPlace(inPlace, c.search, c.replacement);
        EXPECT_EQ(inPlace, c.expected) << toUtf8(c.text);
        EXPECT_EQ(wstrReplaceAll(c.text, c.search, c.replacement), c.expected);
        EXPECT_EQ(strReplaceAll(toUtf8(c.text), toUtf8(c.search), toUtf8(c.replacement)), toUtf8(c.expected));
    }
    // The search text is the two characters backslash and n; the replacement is a real line feed.
    EXPECT_EQ(strReplaceAll("line\\nnext", "\\n", "\n"), "line\nnext");
}

TEST(HelperText, JoinWithSpaces)
{
    struct Case { std::vector<std::wstring> parts; std::wstring expected; };
    // An empty part in the middle still gets its separator, so "a", "", "b" are joined with two
    // spaces. Empty parts at the front add none: the result of two empty parts is empty, not one
    // space.
    const Case cases[] = {
        {{}, L""},
        {{L"a"}, L"a"},
        {{L"a", L"b", L"c"}, L"a b c"},
        {{L"", L"a", L"", L"b"}, L"a  b"},
        {{L"", L""}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinWithSpaces(c.parts), c.expected);
}

TEST(HelperText, ClipForLogKeepsTheStartAndCountsTheRest)
{
    // The limit covers only the kept start; the note comes on top, so a clipped text can be longer
    // than the one given. The count is the length less the limit: 5000 - 1024 = 3976.
    const struct
    {
        std::wstring text;
        size_t max;
        std::wstring clipped;
    } cases[] = {
        {L"", 4, L""},
        {L"abcd", 4, L"abcd"},
        {L"abcde", 4, L"abcd... (1 more characters)"},
        {std::wstring(5000, L'x'), 1024, std::wstring(1024, L'x') + L"... (3976 more characters)"},
    };
    // Eight characters are enough to tell the cases apart and keep 5000 characters out of a
    // failure message.
    for (const auto& c : cases)
        EXPECT_EQ(NHelper::clipForLog(c.text, c.max), c.clipped) << NHelper::toUtf8(c.text.substr(0, 8));
    // Without a second argument the limit is 1024.
    EXPECT_EQ(NHelper::clipForLog(std::wstring(1025, L'y')), std::wstring(1024, L'y') + L"... (1 more characters)");
}

TEST(HelperText, PadLastLine)
{
    struct Case { std::string text, title, expected; };
    // Pads the last line with spaces to the width of the title and never shortens it. For "ab\n"
    // and a title of three, the last line is the line feed alone, which counts 1, so two spaces
    // follow. A text without a line feed counts just its own characters.
    const Case cases[] = {
        {"ab\ncd", "12345", "ab\ncd  "},  // the last line counts its line feed: 3
        {"abc", "ab", "abc"},
        {"abc", "abc", "abc"},
        {"", "abc", "   "},
        {"long first line\nx", "abcd", "long first line\nx  "},
        {"ab\n", "abc", "ab\n  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(padLastLine(c.text, c.title), c.expected) << c.text;
}

TEST(HelperText, Utf8RoundTripsCodePointsBeyondTheBasicPlane)
{
    // The literal is split before the b because a hexadecimal escape takes in every hex digit that
    // follows, and \x80b would be read as one escape.
    const std::string bytes = "a\xF0\x9F\x98\x80" "b\xE3\x80\x80";
    const std::wstring wide = fromUtf8(bytes);
    // One wchar_t holds a whole code point here: ten bytes or less of UTF-8 become four
    // characters, with U+1F600 as a single one. This needs a 32-bit wchar_t, as on Linux.
    ASSERT_EQ(wide.size(), 4u);
    EXPECT_EQ(wide[1], wchar_t(0x1F600));
    EXPECT_EQ(wide[3], wchar_t(0x3000));
    EXPECT_EQ(toUtf8(wide), bytes);
    EXPECT_EQ(toUtf8(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(HelperText, ToUtf8EncodesEveryLengthAndReplacesWhatHasNoForm)
{
    struct Case
    {
        uint32_t codePoint;
        std::string bytes;
    };
    // The values sit on both sides of each change of length: 0x7F/0x80, 0x7FF/0x800 and
    // 0xFFFF/0x10000. Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD.
    // 0xFFFFFFFF is -1 where wchar_t is signed, so it also shows that a negative value is not
    // taken for ASCII.
    const Case cases[] = {
        {0x0, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    // All characters are converted once more in one text, each after an x. This shows that a
    // replacement or a zero character in the middle neither ends the text nor shifts what comes
    // after it.
    std::wstring all;
    std::string expected;
    for (const Case& c : cases)
    {
        const std::wstring one(1, static_cast<wchar_t>(c.codePoint));
        EXPECT_EQ(toUtf8(one), c.bytes) << std::hex << c.codePoint;
        all += L'x';
        all += one;
        expected += 'x' + c.bytes;
    }
    EXPECT_EQ(toUtf8(all), expected);
    EXPECT_EQ(toUtf8(L""), "");
}

// Log lines are appended to a batch: an ASCII start is copied a byte per character, and
// whatever follows it (a character with no form included) is encoded as toUtf8 encodes it.
TEST(HelperText, AppendUtf8AddsAnAsciiStartAndWhatFollowsItAfterTheTextThere)
{
    // With 0x0 and 0x7F the whole text stays ASCII. The others end the ASCII start in the middle
    // of the text, and the "tail" after them checks that encoding goes on to the end.
    const uint32_t after[] = {0x0, 0x7F, 0x80, 0xE9, 0x800, 0xD800, 0x10000, 0x10FFFF, 0x110000, 0xFFFFFFFF};
    for (const uint32_t codePoint : after)
    {
        const std::wstring one(1, static_cast<wchar_t>(codePoint));
        const std::wstring text = L"[warp] line:12" + one + L"tail";
        std::string batch = "before\n";
        appendUtf8(batch, text);
        EXPECT_EQ(batch, "before\n[warp] line:12" + toUtf8(one) + "tail") << std::hex << codePoint;
        // "before\n" takes seven bytes, so substr(7) is exactly the part that was appended.
        EXPECT_EQ(toUtf8(text), batch.substr(7)) << std::hex << codePoint;
    }
    std::string untouched = "kept";
    appendUtf8(untouched, L"");
    EXPECT_EQ(untouched, "kept");
}

TEST(HelperText, InvalidUtf8GivesInvalidStringAndALibraryErrorLine)
{
    const std::string cases[] = {
        "\xFF",               // never a UTF-8 byte
        "\xC0\xAF",           // overlong form of "/"
        "\xED\xA0\x80",       // encoded surrogate
        "ab\xE3\x81",         // cut-off sequence
        "\xF4\x90\x80\x80",   // beyond U+10FFFF
    };
    for (const std::string& bytes : cases)
    {
        // The stream is declared before the redirect so that it is destroyed after it; the
        // redirect holds its address.
        std::ostringstream error;
        krw::LibraryOutput::ScopedRedirect redirect(krw::LibraryOutput::Stream::Error, &error);
        EXPECT_EQ(fromUtf8(bytes), L"invalid_string");
        // The bytes are quoted in the message as they came, without any escaping.
        EXPECT_EQ(error.str(), "failed to convert: " + bytes + "\n");
    }
}

// Text from files: each invalid sequence (the longest start of a sequence that is well
// formed as far as it goes, else one byte) becomes U+FFFD and the rest survives.
TEST(HelperText, FileTextDecodesEachInvalidSequenceAsOneReplacementCharacter)
{
    constexpr wchar_t R = 0xFFFD;
    struct Case
    {
        const char* name;
        std::string bytes;
        std::wstring text;
        // Counted from 1; 0 means that the whole text was well formed. Later bad bytes do not
        // change it.
        size_t firstBadLine;
    };
    // E3 81 is the start of a valid three-byte sequence, so together they give one U+FFFD. In E0
    // 80 AF the 80 may not follow E0, so the sequence ends after one byte; 80 and AF cannot start
    // one either, which makes three. The same reasoning gives three for ED A0 80 and four for F4
    // 90 80 80.
    const Case cases[] = {
        {"valid text", "a\xC3\xA9\xE3\x80\x80\xF0\x9F\x98\x80", L"a\u00E9\u3000\U0001F600", 0},
        {"empty", "", L"", 0},
        {"a NUL byte is a character", std::string("a\0b", 3), std::wstring(L"a\0b", 3), 0},
        {"a stray byte", "ab\xFF" "cd", {L'a', L'b', R, L'c', L'd'}, 1},
        {"a Latin-1 title", "Caf\xE9 Noir", {L'C', L'a', L'f', R, L' ', L'N', L'o', L'i', L'r'}, 1},
        {"a lone continuation byte", "\x80x", {R, L'x'}, 1},
        {"two continuation bytes are two sequences", "\x80\xBF", {R, R}, 1},
        {"a lead byte before ASCII", "\xC3(", {R, L'('}, 1},
        {"a cut-off three-byte sequence is one", "ab\xE3\x81", {L'a', L'b', R}, 1},
        {"a cut-off four-byte sequence is one", "\xF0\x9F\x98!", {R, L'!'}, 1},
        {"an overlong two-byte form", "\xC0\xAF", {R, R}, 1},
        {"an overlong three-byte form", "\xE0\x80\xAF", {R, R, R}, 1},
        {"an encoded surrogate", "\xED\xA0\x80", {R, R, R}, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, 1},
        {"a byte never used", "\xF5\x80", {R, R}, 1},
        {"the last code point", "\xF4\x8F\xBF\xBF", {wchar_t(0x10FFFF)}, 0},
        {"a line feed ends a cut-off sequence", "\xE3\x81\nx", {R, L'\n', L'x'}, 1},
        {"the line of the first bad byte", "one\ntwo\nth\xFF" "ree\n\xFF", {L'o', L'n', L'e', L'\n', L't', L'w', L'o',
                                                                       L'\n', L't', L'h', R, L'r', L'e', L'e', L'\n', R},
         3},
        {"a bad byte right after a line feed", "a\n\x80", {L'a', L'\n', R}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DecodedUtf8 decoded = decodeUtf8(c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.firstBadLine, c.firstBadLine);
        // The single-value conversions keep their all-or-nothing answers.
        std::wstring converted = L"untouched";
        // tryFromUtf8 succeeds exactly when decodeUtf8 found no bad line. On failure it must leave
        // its output argument alone, which the start value "untouched" makes visible.
        EXPECT_EQ(tryFromUtf8(c.bytes, converted), c.firstBadLine == 0);
        EXPECT_EQ(converted, c.firstBadLine == 0 ? c.text : L"untouched");
    }
}

// Messages that quote bytes of unknown origin (a folder path, a name in a broken file) stay
// text: every byte that is not printable or not part of well-formed UTF-8 is shown as \xNN.
TEST(HelperText, EscapeUnprintableKeepsTextAndShowsEveryOtherByteAsHex)
{
    // A cut-off sequence is shown byte by byte, so E3 81 gives two escapes where decodeUtf8 gives
    // one replacement character. The hex digits are lower case and there are always two, so a tab
    // is \x09. Texts holding a zero byte are built with an explicit length, since the literal
    // alone would end there.
    const struct
    {
        const char* name;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain text with a space", "bone hip", "bone hip"},
        {"UTF-8 of every length", "caf\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80"},
        {"control characters and DEL", std::string("\x01\t\n\x1B\x7F", 5), "\\x01\\x09\\x0a\\x1b\\x7f"},
        {"a zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"a Latin-1 byte in a path", "/home/caf\xE9/", "/home/caf\\xe9/"},
        {"a cut-off sequence keeps the byte after it", "h\xC3(", "h\\xc3("},
        {"a sequence cut off by the end", "ab\xE3\x81", "ab\\xe3\\x81"},
        {"an overlong form", "\xC0\xAF", "\\xc0\\xaf"},
        {"an encoded surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a lone continuation byte", "\x80x", "\\x80x"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapeUnprintable(c.bytes), c.shown) << c.name;
}

TEST(HelperText, RegexValidityAndWholeMatch)
{
    EXPECT_TRUE(strIsValidRegex(L"^a+(b|c)$"));
    EXPECT_TRUE(strMatchesRegex(L"abc", L"a.c"));
    // The pattern has to cover the whole text; matching the first three characters is not enough.
    EXPECT_FALSE(strMatchesRegex(L"abcd", L"a.c"));

    {
        // Each call gets its own block and capture, so that one line per call can be demanded.
        krwtest::LogCapture capture;
        EXPECT_FALSE(strIsValidRegex(L"("));
        ExpectOneErrorLine(capture, L"invalid regex: '('", L"strIsValidRegex");
    }
    {
        krwtest::LogCapture capture;
        EXPECT_FALSE(strMatchesRegex(L"abc", L"[a"));
        ExpectOneErrorLine(capture, L"invalid regex: '[a'", L"strMatchesRegex");
    }
}

TEST(HelperText, RegexReplace)
{
    struct Case { std::wstring text, pattern, replacement, expected; };
    // The replacement knows $1, $2 for groups and $& for the whole match. A pattern that matches
    // nowhere gives the text back unchanged, which is a success and not std::nullopt.
    const Case cases[] = {
        {L"hello world", L"o", L"0", L"hell0 w0rld"},
        {L"abc", L"x", L"y", L"abc"},
        {L"ab", L"(a)(b)", L"$2$1", L"ba"},
        {L"[b]bold[/b]", L"\\[b\\](.*?)\\[/b\\]", L"<$1>", L"<bold>"},
        {L"x", L"x", L"[$&]", L"[x]"},
    };
    for (const Case& c : cases)
    {
        krwtest::LogCapture capture;
        EXPECT_EQ(NHelper::regex_replace(c.text, c.pattern, c.replacement), c.expected) << toUtf8(c.pattern);
        EXPECT_TRUE(capture.Lines().empty());
    }

    // The replacement is quoted in the error message. "{}" must appear there as it stands and not
    // be taken for a placeholder, and an empty one must leave the rest of the message whole.
    for (const std::wstring replacement : {L"x", L"", L"{}"})
    {
        krwtest::LogCapture capture;
        EXPECT_EQ(NHelper::regex_replace(L"text (", L"(", replacement), std::nullopt);
        ExpectOneErrorLine(capture, L"invalid macro expression. src:(, dest:" + replacement, L"regex_replace");
    }
}

TEST(HelperText, RegexHelpersRefuseLinesOverTheBound)
{
    // The step bound holds per match attempt, and a text gives one attempt per character.
    const std::wstring longLine(100000, L'a');
    {
        krwtest::LogCapture capture;
        EXPECT_FALSE(strMatchesRegex(longLine, L"(a|b)*"));
        ExpectOneErrorLine(capture, L"invalid regex: '(a|b)*'", L"strMatchesRegex");
    }
    {
        krwtest::LogCapture capture;
        EXPECT_EQ(NHelper::regex_replace(longLine, L"a+", L"b"), std::nullopt);
        ExpectOneErrorLine(capture, L"invalid macro expression. src:a+, dest:b", L"regex_replace");
    }
    {
        krwtest::LogCapture capture;
        // A refused text gives no pieces at all rather than the whole text as one piece.
        EXPECT_TRUE(splitByRegex(longLine, *ScriptRegex::Compile(L"a+")).empty());
        EXPECT_EQ(capture.Lines().size(), 1u);
    }

    // Up to the bound the same calls work.
    const std::wstring boundLine(kMaxRegexTextLength, L'a');
    // Of the calls below only the one with boundLine + L"x", one character over the bound, may
    // log. Its neighbour drops one character first and so lands exactly on the bound, which is
    // still allowed.
    krwtest::LogCapture capture;
    EXPECT_TRUE(strMatchesRegex(boundLine, L"(a|b)*"));
    EXPECT_EQ(NHelper::regex_replace(boundLine, L"a+", L"b"), L"b");
    EXPECT_EQ(NHelper::regex_replace(boundLine + L"x", L"(.*)x", L"$1"), std::nullopt);
    EXPECT_EQ(NHelper::regex_replace(boundLine.substr(1) + L"x", L"(.*)x", L"$1"), boundLine.substr(1));
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(HelperText, RegexHelpersWorkUpToTheBoundWhateverTheCallersStack)
{
    // Compiling a pattern of nested groups takes more stack than the caller's 256 KB here;
    // matching keeps its backtracking on the heap. The compiler refuses a pattern nested
    // deeper than it can handle ("too complicated") instead of overflowing a stack.
    const std::wstring boundLine(kMaxRegexTextLength, L'a');
    const auto nested = [](size_t depth) {
        return std::wstring(depth, L'(') + L"ab" + std::wstring(depth, L')');
    };
    // The pattern has two characters inside and one parenthesis on each side per level: 2 * (bound
    // / 2 - 1) + 2 equals the bound when that is even, and the ASSERT catches an odd one. Its
    // length is therefore allowed, and a refusal can only come from the nesting.
    const std::wstring deepest = nested(kMaxRegexTextLength / 2 - 1);
    ASSERT_EQ(deepest.size(), kMaxRegexTextLength);

    krwtest::LogCapture capture;
    // The flags start at the opposite of what is expected, so a call that never ran fails its
    // check below.
    bool matches = false;
    bool nestedValid = false;
    bool deepestValid = true;
    std::optional<std::wstring> replaced;
    std::vector<std::wstring> pieces;
    // The lambda writes to these locals by reference. RunOnStackOf joins the thread before it
    // returns, so the results are complete when they are read. The checks stay outside, on the
    // test's own thread.
    ASSERT_TRUE(RunOnStackOf(256 * 1024, [&] {
        matches = strMatchesRegex(boundLine, L"(a|b)*");
        nestedValid = strIsValidRegex(nested(250));
        deepestValid = strIsValidRegex(deepest);
        replaced = NHelper::regex_replace(boundLine, L"(a|b)+", L"b");
        // Two characters are cut and x and y added, which keeps the text at the bound. The whole
        // run of a's is one separator, so just x and y remain.
        pieces = splitByRegex(L"x" + boundLine.substr(2) + L"y", *ScriptRegex::Compile(L"(a|b)+"));
    }));
    EXPECT_TRUE(matches);
    EXPECT_TRUE(nestedValid);
    EXPECT_FALSE(deepestValid);
    EXPECT_EQ(replaced, L"b");
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"x", L"y"}));
    EXPECT_EQ(capture.Count(L"invalid regex: '((("), 1u);
    // One line in total means that the pattern nested 250 deep and the three calls on long texts
    // logged nothing.
    EXPECT_EQ(capture.Lines().size(), 1u);
}

TEST(HelperText, SplitBySpacesAndCommasAndByRegex)
{
    struct Case { std::wstring text; std::vector<std::wstring> pieces; };
    // Separators at the start, at the end or next to each other give no empty pieces, so a text of
    // separators alone gives an empty list. Both split functions must agree on this ASCII table.
    const Case cases[] = {
        {L"a, b,,c ", {L"a", L"b", L"c"}},
        {L" ,, \t", {}},
        {L"", {}},
        {L"one", {L"one"}},
        {L"a\tb\nc\r\nd", {L"a", L"b", L"c", L"d"}},
    };
    const ScriptRegex separators = *ScriptRegex::Compile(L"[\\s,]+");
    for (const Case& c : cases)
    {
        EXPECT_EQ(splitBySpacesAndCommas(c.text), c.pieces) << toUtf8(c.text);
        EXPECT_EQ(splitByRegex(c.text, separators), c.pieces) << toUtf8(c.text);
    }
    // The standard classes know only ASCII spaces; the engine's split knows all of them.
    EXPECT_EQ(splitBySpacesAndCommas(L"a\u3000b\u00A0c"), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(splitByRegex(L";a;;b;", *ScriptRegex::Compile(L";")), (std::vector<std::wstring>{L"a", L"b"}));
}
