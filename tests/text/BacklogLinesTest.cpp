// Storing lines in the backlog: wrapping at the textbox's width, the new-page prefix and
// the speaker, and the voices that go with the lines.

#include "text/BacklogFixture.h"

#include <cmath>

namespace texttest {
namespace {

using namespace krw;

// One extra is filled and the other empty, so comparing whole voices also shows that the extras
// were carried along.
BacklogVoice Voice(const wchar_t* file) { return {file, L"\"extra 1\"", L""}; }

class BacklogLinesTest : public BacklogFixture
{
};

TEST_F(BacklogLinesTest, TextContinuesTheLastLineAndWrapsAtTheWidth)
{
    // Ten characters of the mono font to a line: the tenth starts within the width.
    const auto width = int32_t(9.5f * MonoAdvance(20));
    Attach(width, 120);
    struct Push
    {
        const wchar_t* text;
        bool withPrefix;
    };
    struct Case
    {
        const char* what;
        const wchar_t* prefix;
        const wchar_t* speaker;
        std::vector<Push> pushes;
        std::vector<std::wstring> lines;
    };
    // The pushes of a case add up. In the second case the last line "uvwxy" has room for five more
    // characters, so "01234" fills it and "56789" wraps. The speaker is written only for pushes
    // with the prefix: "!" joins "Ann: yo" without a second "Ann: ". With two line feeds as the
    // prefix, the first ends the line "a" and the second leaves an empty line before "b".
    const Case cases[] = {
        {"a long text wraps", L"", L"", {{L"abcdefghijklmnopqrstuvwxy", true}}, {L"abcdefghij", L"klmnopqrst", L"uvwxy"}},
        {"a continuation goes on after the last line",
         L"",
         L"",
         {{L"abcdefghijklmnopqrstuvwxy", true}, {L"0123456789", false}},
         {L"abcdefghij", L"klmnopqrst", L"uvwxy01234", L"56789"}},
        {"the prefix starts a page, not on an empty backlog",
         L"\\n",
         L"Ann: ",
         {{L"hi", true}, {L"yo", true}, {L"!", false}},
         {L"Ann: hi", L"Ann: yo!"}},
        {"line feeds of the text and of its escapes",
         L"",
         L"",
         {{L"one\ntwo\\nthree", false}, {L"\\n", false}},
         {L"one", L"two", L"three", L""}},
        {"a prefix of line feeds only", L"\\n\\n", L"", {{L"a", true}, {L"b", true}}, {L"a", L"", L"b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without the reset, the first push of a case would meet the lines of the case before and
        // get the new-page prefix.
        Backlog().Reset();
        Vars().backlog_new_page_prefix.setCurVal(c.prefix);
        Vars().backlog_current_speaker.setCurVal(c.speaker);
        for (const Push& push : c.pushes)
            EXPECT_TRUE(Backlog().pushNewLine(push.text, push.withPrefix));
        EXPECT_EQ(Backlog()._lines, c.lines);
        for (const std::wstring& line : Backlog()._lines)
            EXPECT_LE(line.size(), 10u) << "one textbox line at most";
    }
}

TEST_F(BacklogLinesTest, VoicesGoToTheLineWhereTheirTextBegins)
{
    Attach();
    struct Push
    {
        const wchar_t* text;
        bool withPrefix;
        bool stored;
    };
    struct Case
    {
        const char* what;
        int filled;
        std::vector<const wchar_t*> queued;
        std::vector<Push> pushes;
        std::map<int32_t, BacklogVoice> voices;
        size_t stillQueued;
        int lines;
        const wchar_t* lastLine;
    };
    const Case cases[] = {
        {"a new page after 5 lines", 5, {L"v1"}, {{L"text", true, true}}, {{5, Voice(L"v1")}}, 0, 6, L"Bo: text"},
        {"two queued voices are used oldest first",
         5,
         {L"v1", L"v2"},
         {{L"first", true, true}, {L"second", true, true}},
         {{5, Voice(L"v1")}, {6, Voice(L"v2")}},
         0,
         7,
         L"Bo: second"},
        {"a continuation beginning with a line feed", 5, {L"v1"}, {{L"\nown line", false, true}},
         {{5, Voice(L"v1")}}, 0, 6, L"own line"},
        // A continuation's leading line feeds are counted before its escapes become line
        // feeds: an escaped one leaves the voice on the line before.
        {"a continuation beginning with an escaped line feed", 5, {L"v1"}, {{L"\\nown line", false, true}},
         {{4, Voice(L"v1")}}, 0, 6, L"own line"},
        {"a continuation on the last line", 5, {L"v1"}, {{L" more", false, true}}, {{4, Voice(L"v1")}}, 0, 5, L"Bo: line 4 more"},
        {"a second voice for the same line is refused and dropped",
         5,
         {L"v1", L"v2"},
         {{L"text", true, true}, {L" more", false, false}},
         {{5, Voice(L"v1")}},
         0,
         6,
         L"Bo: text"},
        {"the first line of the backlog", 0, {L"v1"}, {{L"text", true, true}}, {{0, Voice(L"v1")}}, 0, 1, L"Bo: text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Backlog().Reset();
        // Reset() keeps the queued voices, so they are cleared by hand; one left over would go to
        // the first line that Fill() pushes.
        Backlog()._pending_voices.clear();
        Vars().backlog_current_speaker.setCurVal(L"Bo: ");
        Fill(c.filled);
        // Queued only after Fill(), because the filled lines would otherwise use up the voices,
        // one for each new page.
        for (const wchar_t* file : c.queued)
            Backlog().QueueVoice(Voice(file));
        for (const Push& push : c.pushes)
            EXPECT_EQ(Backlog().pushNewLine(push.text, push.withPrefix), push.stored) << push.text;
        EXPECT_EQ(Backlog()._voices, c.voices);
        EXPECT_EQ(Backlog()._pending_voices.size(), c.stillQueued);
        EXPECT_EQ(int(Backlog()._lines.size()), c.lines);
        EXPECT_EQ(Backlog()._lines.back(), c.lastLine);
        for (const auto& [line, voice] : c.voices)
            EXPECT_NE(Backlog()._lines[size_t(line)], L"") << "the voice's line holds text";
    }
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"backlog voice already exists at line: 5", L"pushNewLine"));
}

TEST_F(BacklogLinesTest, LinesThatAreNotStored)
{
    // Detached: nothing stored, the voice waits for a later line.
    Backlog().QueueVoice(Voice(L"v1"));
    EXPECT_TRUE(Backlog().pushNewLine(L"text", true));
    EXPECT_TRUE(Backlog()._lines.empty());
    EXPECT_EQ(Backlog()._pending_voices.size(), 1u);

    // The voice v1 is still queued from the push above and stays so through all the cases, which
    // is why each of them expects one waiting voice.
    std::shared_ptr<NTextbox> textbox = Attach();
    struct Case
    {
        const char* what;
        bool showing;
        bool addLines;
        const wchar_t* text;
        bool result;
        const wchar_t* error;
    };
    // Only the open backlog makes the push return false. The other two cases return true and store
    // nothing, so a true result does not mean that a line was added.
    const Case cases[] = {
        {"while the backlog is open", true, true, L"text", false,
         L"attempting to log to backlog when backlog showing. likely you faded it out."},
        {"while lines are not added", false, false, L"text", true, nullptr},
        {"an empty text", false, true, L"", true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        Vars().backlog_showing.setCurVal(c.showing);
        Backlog()._add_lines = c.addLines;
        EXPECT_EQ(Backlog().pushNewLine(c.text, true), c.result);
        EXPECT_TRUE(Backlog()._lines.empty());
        EXPECT_EQ(Backlog()._pending_voices.size(), 1u) << "the voice stays queued";
        if (c.error)
        {
            ASSERT_EQ(_log.Lines().size(), 1u);
            EXPECT_EQ(_log.Lines()[0].type, LogType::Error);
            EXPECT_EQ(_log.Lines()[0].text, c.error);
        }
    }
    // Fill() below needs both settings: a push fails while the backlog is open and stores nothing
    // while _add_lines is off.
    Vars().backlog_showing.setCurVal(false);
    Backlog()._add_lines = true;

    // A textbox that cannot lay the text out: what the textbox answers is not looked at.
    // The lines stay as they were, the voice is entered for the line and the call succeeds.
    Backlog()._pending_voices.clear();
    Fill(2);
    Backlog().QueueVoice(Voice(L"v2"));
    const std::vector<std::wstring> before = Backlog()._lines;
    textbox->GetState().face_settings.setFont(nullptr);
    _log.Clear();
    EXPECT_TRUE(Backlog().pushNewLine(L"lost", true));
    EXPECT_EQ(Backlog()._lines, before);
    EXPECT_EQ(Backlog()._voices, (std::map<int32_t, BacklogVoice>{{2, Voice(L"v2")}}));
    EXPECT_TRUE(Backlog()._pending_voices.empty());
    EXPECT_TRUE(_log.Lines().empty());
}

TEST_F(BacklogLinesTest, TheVoicesInTheWindow)
{
    Attach();
    Fill(10);
    Backlog()._voices = {{2, Voice(L"v2")}, {6, Voice(L"v6")}, {8, Voice(L"v8")}};
    Backlog().scrollBacklog(-1, true);
    struct Case
    {
        int32_t n;
        int32_t row;
        BacklogVoice voice;
    };
    const Case cases[] = {
        {-1, 0, Voice(L"v6")}, {0, 0, Voice(L"v6")}, {1, 2, Voice(L"v8")}, {2, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        const NBacklog::DisplayedVoice shown = Backlog().GetDisplayedVoice(c.n);
        EXPECT_EQ(shown.row, c.row);
        EXPECT_EQ(shown.voice, c.voice);
    }
    // Window 0 to 3: the voice of line 2 only.
    Backlog().scrollBacklog(-10, true);
    EXPECT_EQ(Backlog().GetDisplayedVoice(0).row, 2);
    EXPECT_EQ(Backlog().GetDisplayedVoice(1).row, -1);
}

TEST_F(BacklogLinesTest, ResetKeepsTheQueuedVoices)
{
    Attach();
    Fill(3);
    Backlog()._voices = {{1, Voice(L"old")}};
    // Queued after Fill(3), so that none of the filled lines takes it.
    Backlog().QueueVoice(Voice(L"v1"));
    Backlog().Reset();
    EXPECT_TRUE(Backlog()._lines.empty());
    EXPECT_TRUE(Backlog()._voices.empty());
    ASSERT_TRUE(Backlog().pushNewLine(L"next", true));
    EXPECT_EQ(Backlog()._voices, (std::map<int32_t, BacklogVoice>{{0, Voice(L"v1")}}));
    EXPECT_EQ(Backlog().GetLastLineIndex(), 0);
}

} // namespace
} // namespace texttest
