// The backlog's view window: opening, scrolling, closing, the scroll ratio and the window
// text that reaches the textbox.

#include "text/BacklogFixture.h"

#include "expr/VarParserMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace texttest {
namespace {

using namespace krw;

// Tests drive the view by scroll delta or ratio and compare the backlog's fields, the textbox and
// the script variable. A test has to store the result of Attach() in _textbox before it calls
// Window(), which dereferences it.
class BacklogViewTest : public BacklogFixture
{
protected:
    // The textbox's lines once the window text is in, without their line feeds.
    std::vector<std::wstring> Window()
    {
        // A scroll leaves its text in _pending_text and this call moves it into the textbox;
        // without it the lines read below would be those of an earlier window.
        Backlog().ApplyPendingText();
        std::vector<std::wstring> lines = LineTexts(*_textbox);
        for (std::wstring& line : lines)
            std::erase(line, L'\n');
        return lines;
    }
    static float BacklogPos()
    {
        const KrwNumberResult result = CVarParserMgr::GetInstance().ParseKrwNumberExpression(L"vn_backlog_pos");
        EXPECT_FALSE(result.failed);
        return float(result.value);
    }
    // Goes through PARSE_CONT first, so the wanted state is entered from the same state whatever
    // the previous case left behind.
    static void SetMainParserState(ParserState state)
    {
        const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser();
        main->setParserState(ParserState::PARSE_CONT);
        main->setParserState(state);
    }

    std::shared_ptr<NTextbox> _textbox;
};

TEST_F(BacklogViewTest, ScrollingTenLinesThroughAWindowOfFour)
{
    _textbox = Attach();
    // The line numbers in the cases hold for a window of four lines, so the test stops here if the
    // textbox gives another count.
    ASSERT_EQ(Backlog()._max_lines_to_display_in_view, 4);
    Fill(10);
    ASSERT_EQ(Backlog()._lines, Numbered(0, 9));

    struct Step
    {
        enum Kind
        {
            byScroll,
            byRatio
        } kind;
        // The line delta for byScroll, negative towards older lines; the wanted ratio from 0 to 1
        // for byRatio.
        float amount;
        bool showing;
        int first;
        int last;
        float ratio;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"opening shows the newest lines", {{Step::byScroll, -1, true, 6, 9, 1.f}}},
        {"scrolling back by two", {{Step::byScroll, -1, true, 6, 9, 1.f}, {Step::byScroll, -2, true, 4, 7, 2.f / 3.f}}},
        {"scrolling past the top stops there",
         {{Step::byScroll, -1, true, 6, 9, 1.f}, {Step::byScroll, -10, true, 0, 3, 0.f}}},
        {"opening with any delta shows the newest lines", {{Step::byScroll, -10, true, 6, 9, 1.f}}},
        {"ratio 1 aims at the newest line and never closes",
         {{Step::byScroll, -10, true, 6, 9, 1.f}, {Step::byScroll, -10, true, 0, 3, 0.f}, {Step::byRatio, 1, true, 6, 9, 1.f}}},
        {"ratio 0.5", {{Step::byScroll, -1, true, 6, 9, 1.f}, {Step::byRatio, 0.5f, true, 3, 6, 0.5f}}},
        {"ratio 0", {{Step::byScroll, -1, true, 6, 9, 1.f}, {Step::byRatio, 0, true, 0, 3, 0.f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Backlog().SetShowing(false);
        Backlog()._last_line_in_view = -1;
        for (const Step& step : c.steps)
        {
            if (step.kind == Step::byScroll)
                Backlog().scrollBacklog(int32_t(step.amount), true);
            else
                Backlog().SetScrollRatio(step.amount);
            EXPECT_EQ(Vars().backlog_showing.getCurVal(), step.showing);
            EXPECT_EQ(Backlog()._last_line_in_view, step.last);
            EXPECT_EQ(Window(), Numbered(step.first, step.last));
            EXPECT_FLOAT_EQ(Backlog().GetScrollRatio(), step.ratio);
            EXPECT_FLOAT_EQ(BacklogPos(), step.ratio);
            EXPECT_TRUE(_textbox->GetState().visible);
        }
    }
    EXPECT_TRUE(_log.Contains(L"(scrollBacklog, thread: ")) << "every scroll is timed";
}

TEST_F(BacklogViewTest, ScrollingPastTheNewestLineCloses)
{
    _textbox = Attach();
    Fill(10);
    struct Case
    {
        const char* what;
        ParserState before;
        ParserState after;
    };
    const Case cases[] = {
        {"a script waiting for time reads on", ParserState::WAIT_TIME, ParserState::PARSE_CONT},
        {"a script waiting for the player keeps waiting", ParserState::PARSE_FIN, ParserState::PARSE_FIN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Backlog().scrollBacklog(-1, true);
        ASSERT_TRUE(Vars().backlog_showing.getCurVal());
        // Set while the window is open, so that the state checked below is the work of the closing
        // scroll and not of the opening one.
        SetMainParserState(c.before);
        // The window opened at the newest line, 9, so one line further is past the end, and with
        // true as the second argument that closes it.
        Backlog().scrollBacklog(+1, true);
        EXPECT_FALSE(Vars().backlog_showing.getCurVal());
        EXPECT_FALSE(_textbox->GetState().visible);
        EXPECT_EQ(CParserMgr::GetInstance().MainParser()->getParserState(), c.after);
        EXPECT_FLOAT_EQ(Backlog().GetScrollRatio(), 1.f);
    }
    // Without closing allowed the window only moves.
    Backlog().scrollBacklog(-1, true);
    Backlog().scrollBacklog(+1, false);
    EXPECT_TRUE(Vars().backlog_showing.getCurVal());
}

TEST_F(BacklogViewTest, WindowsOfFewLines)
{
    struct Case
    {
        const char* what;
        int lines;
        int scroll;
        int lastInView;
        std::vector<std::wstring> window;
        float ratio;
    };
    const Case cases[] = {
        {"fewer lines than the window start at line 0", 3, -1, 3, Numbered(0, 2), 1.f},
        {"one line more than the window, scrolled to the top", 5, -10, 3, Numbered(0, 3), 0.f},
        {"one line more than the window, at the bottom", 5, 0, 4, Numbered(1, 4), 1.f},
    };
    _textbox = Attach();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Backlog().Reset();
        Backlog()._last_line_in_view = -1;
        Fill(c.lines);
        Backlog().scrollBacklog(-1, true);
        Backlog().scrollBacklog(c.scroll, true);
        EXPECT_EQ(Backlog()._last_line_in_view, c.lastInView);
        EXPECT_EQ(Window(), c.window);
        EXPECT_FLOAT_EQ(Backlog().GetScrollRatio(), c.ratio);
        Backlog().SetShowing(false);
    }
}

TEST_F(BacklogViewTest, AnEmptyBacklogOpens)
{
    _textbox = Attach();
    // Text put in beforehand shows that an empty pending text leaves the textbox as it was instead
    // of clearing it.
    ASSERT_TRUE(_textbox->ShowText(L"kept", true, false, false));
    Backlog().scrollBacklog(-3, true);
    EXPECT_TRUE(Vars().backlog_showing.getCurVal());
    EXPECT_EQ(Backlog()._last_line_in_view, 3);
    EXPECT_EQ(Backlog()._pending_text, L"");
    EXPECT_EQ(Window(), std::vector<std::wstring>{L"kept"});
}

TEST_F(BacklogViewTest, DetachedOrUnmeasured)
{
    // Without a textbox the window text waits and the scroll is refused.
    Backlog()._pending_text = L"waiting";
    Backlog().ApplyPendingText();
    Backlog().scrollBacklog(-1, true);
    EXPECT_EQ(_log.Count(L"attempting to scroll backlog when not initialised"), 2u);
    EXPECT_EQ(Backlog()._pending_text, L"waiting");
    EXPECT_FALSE(Vars().backlog_showing.getCurVal());
    EXPECT_FLOAT_EQ(BacklogPos(), 1.f);

    // A textbox that holds no whole line: the window opens empty.
    Backlog()._pending_text.clear();
    // A height of 20 is too low for one line of text, so the line count comes out as 0; opening
    // must still work with that count.
    _textbox = Attach(400, 20);
    EXPECT_EQ(Backlog()._max_lines_to_display_in_view, 0);
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: _max_lines_to_display_in_view > 0"));
    EXPECT_FALSE(_log.Contains(L"INFO:")) << "the check carries its own text only";
    Fill(3);
    Backlog().scrollBacklog(-1, true);
    EXPECT_TRUE(Vars().backlog_showing.getCurVal());
    EXPECT_EQ(Backlog()._pending_text, L"");
    EXPECT_EQ(Backlog().GetDisplayedVoice(0).row, -1);
}

} // namespace
} // namespace texttest
