/*
 * Runs one failed check under the four combinations of core and log manager and compares where its
 * text arrives: fatal box, error box, stderr or debug.txt. Each pass builds its own game folder,
 * managers and recording app, reports once, then checks the places against its table row. The same
 * expected text serves for boxes, stderr and file, so the routes may differ in prefix but not in
 * content.
 */
#include "foundation/FailedCheck.h"

#include "core/CoreHelper.h"
#include "resources/LogMgr.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"
#include "support/StderrPipe.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace krw;

namespace {

// Where a failed check goes depends on which managers exist.
TEST(FailedCheckRoutes, ReportReachesBoxLogOrStderrByManagersPresent)
{
    struct Case
    {
        const char* name;
        bool withCore;
        bool withLog;
        bool fatalBox;
        bool errorBox;
        bool onStderr;
        bool inLogFile;
    };
    // The row without managers stays ahead of those that open a log: an opened log sends later
    // fallback output to stdout, and that is undone only after the loop.
    const Case cases[] = {
        {"neither: stderr only", false, false, false, false, true, false},
        {"core alone: error box, nothing logged", true, false, false, true, false, false},
        {"log alone: the log line", false, true, false, false, false, true},
        {"both: fatal box, then the log line", true, true, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::ScopedCoreVars coreVars{krwtest::AsCoreThread{1}};
        krwtest::GameFolder game;
        game.Settings();
        std::optional<krwtest::LoaderSession> session;
        std::unique_ptr<CLogMgr> log;
        if (c.withLog)
        {
            session.emplace(game);
            log = std::make_unique<CLogMgr>(session->Loader());
        }
        krwtest::RecordingApp app;
        std::optional<krwtest::ScopedCore> core;
        if (c.withCore)
            core.emplace(app);
        // The box comes first: the line is not in the file while the user looks at it.
        std::optional<bool> lineInFileDuringBox;
        // Runs inside the report, while the box is up. The optional stays empty if no fatal box is
        // shown.
        app.onFatalBox = [&](const std::string&) {
            lineInFileDuringBox = game.ReadWritten("debug.txt").find("FAILED CHECK") != std::string::npos;
        };

        krwtest::LogCapture capture;
        // Earlier output still on its way to stderr would otherwise land in the capture; the
        // second wait lets the report's own output arrive before the capture ends.
        krwtest::WaitForStderrCopy();
        testing::internal::CaptureStderr();
        const int line = __LINE__ + 1;
        ReportFailedCheck("x > 0", __FILE__, line, "Step", "detail");
        krwtest::WaitForStderrCopy();
        const std::string stderrText = testing::internal::GetCapturedStderr();

        // The path is spelled out from Kirrow/ on, so moving or renaming this source file means
        // changing it here too.
        const std::string text = fmt::format(
            "FAILED CHECK: x > 0 \n\nFILE: Kirrow/tests/resources/LogMgrFailedCheckTest.cpp \nLINE: {} \n"
            "FUNCTION:Step\nINFO: detail\n",
            line);
        EXPECT_EQ(app.FatalBoxes(), c.fatalBox ? std::vector<std::string>{text} : std::vector<std::string>{});
        EXPECT_EQ(app.ErrorBoxes(), c.errorBox ? std::vector<std::string>{text} : std::vector<std::string>{});
        if (c.onStderr)
        {
            EXPECT_EQ(stderrText, "(error) " + text);
        }
        // The reporter never goes through the entry point.
        EXPECT_TRUE(capture.Lines().empty());
        if (c.inLogFile)
        {
            // Written before the report returned: read without closing the log. The lines
            // queued before it and not yet written (the header, maybe) are dropped.
            const std::string file = game.ReadWritten("debug.txt");
            const size_t at = file.find(text);
            ASSERT_NE(at, std::string::npos) << file;
            // The text has to start a line of its own, with no prefix before it, unlike the copy
            // on stderr.
            EXPECT_TRUE(at == 0 || file[at - 1] == '\n') << file;
            EXPECT_EQ(file.find("(error) FAILED"), std::string::npos);
        }
        if (c.fatalBox)
        {
            // Comparing with a set false also fails when the callback never ran, which a plain
            // negation would not tell apart.
            EXPECT_EQ(lineInFileDuringBox, std::optional<bool>(false));
        }
        core.reset();
        log.reset();
    }
    ResetLogOpenedOnceForTest();
}

} // namespace
