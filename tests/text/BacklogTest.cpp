/*
 * Checks the scroll ratio the backlog reports, from 0 at the oldest lines to 1 at the newest,
 * along with the states in which there is nothing to scroll.
 */
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/RecordingApp.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(BacklogTest, ScrollRatio)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
    struct Case
    {
        const char* what;
        bool showing;
        size_t lines;
        int32_t maxInView;
        int32_t lastInView;
        float ratio;
    };
    // With 10 lines and a window of 4, the last line in view runs from 3 to 9, which is 6 steps;
    // at 7 the ratio is (7 - 3) / 6. A value below 3, such as -1, gives 0. A closed or unmeasured
    // backlog, or one with no more lines than the window, gives 1.
    const Case cases[] = {
        {"closed", false, 10, 4, 3, 1.0f},
        {"window at the newest line", true, 10, 4, 9, 1.0f},
        {"scrolled back by two", true, 10, 4, 7, 4.0f / 6.0f},
        {"at the top", true, 10, 4, 3, 0.0f},
        {"before the first scroll", true, 10, 4, -1, 0.0f},
        {"not measured yet", true, 10, -1, 3, 1.0f},
        {"fewer lines than the window", true, 3, 4, 1, 1.0f},
        {"one line more than the window, at the top", true, 5, 4, 3, 0.0f},
        {"one line more than the window, at the bottom", true, 5, 4, 4, 1.0f},
        {"no lines", true, 0, 4, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CoreHelper::SysVars().backlog_showing.setCurVal(c.showing);
        // The fields are set directly on a new backlog for each case, so no textbox is needed.
        NBacklog backlog;
        backlog._lines.assign(c.lines, L"text");
        backlog._max_lines_to_display_in_view = c.maxInView;
        backlog._last_line_in_view = c.lastInView;
        EXPECT_EQ(backlog.GetScrollRatio(), c.ratio);
    }
}

} // namespace
