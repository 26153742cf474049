/*
 * Checks the route of a log entry from Log to the library output streams and to a capture, and the
 * text and repeat rules of failed checks. Redirects and captures are scoped objects, so each test
 * observes its own output. The data-check test also depends on a shared record of checks already
 * reported, which it clears before and after its loop.
 */
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

using namespace krw;

TEST(LogEntry, FallbackGoesToLibraryStreamsByType)
{
    // Declared before the redirects that point to them, so the streams are destroyed after the
    // redirects have ended.
    std::ostringstream debug, warning, error;
    LibraryOutput::ScopedRedirect d(LibraryOutput::Stream::Debug, &debug);
    LibraryOutput::ScopedRedirect w(LibraryOutput::Stream::Warning, &warning);
    LibraryOutput::ScopedRedirect e(LibraryOutput::Stream::Error, &error);
    krwtest::LogCapture capture;

    Log(LogType::Info, L"info line");
    Log(LogType::Warning, L"warn line");
    Log(LogType::Error, L"err line");
    Log(LogType::Verbose, L"verbose line");

    EXPECT_EQ(debug.str(), "info line\nverbose line\n");
    EXPECT_EQ(warning.str(), "warn line\n");
    EXPECT_EQ(error.str(), "err line\n");
    ASSERT_EQ(capture.Lines().size(), 4u);
    EXPECT_EQ(capture.Lines()[2].type, LogType::Error);
}

TEST(LogEntry, EscapeFormatBracesDoublesBraces)
{
    // Braces that are already doubled are doubled again: the input counts as plain text, so two
    // braces become four.
    EXPECT_EQ(EscapeFormatBraces(std::wstring_view(L"a{b}c{{")), L"a{{b}}c{{{{");
    EXPECT_EQ(EscapeFormatBraces(std::string_view("{}")), "{{}}");
}

TEST(FailedCheck, TextHasFixedLayoutAndStableFilePrefix)
{
    // Empty information leaves out the INFO line, and the path loses what stands before Kirrow/.
    EXPECT_EQ(BuildFailedCheckText("x > 0", "/home/u/Kirrow/src/a.cpp", 12, "Run", ""),
              "FAILED CHECK: x > 0 \n\nFILE: Kirrow/src/a.cpp \nLINE: 12 \nFUNCTION:Run\n");
    EXPECT_EQ(BuildFailedCheckText("false", "Kirrow/src/b.cpp", 7, "Go", "more"),
              "FAILED CHECK: false \n\nFILE: Kirrow/src/b.cpp \nLINE: 7 \nFUNCTION:Go\nINFO: more\n");
    // The compiled-in path of this very file starts at the product folder.
    EXPECT_EQ(StripSourcePathPrefix(__FILE__).rfind("Kirrow/tests/", 0), 0u);
}

TEST(FailedCheck, AppendSourceLocationAddsParenthesisedLine)
{
    EXPECT_EQ(AppendSourceLocation(L"failed to load: 'x'", "Kirrow/src/a.cpp:3:Load"),
              L"failed to load: 'x'\n(Kirrow/src/a.cpp:3:Load)");
}

// A data check raised by a call is logged at every call; one raised every frame, once per
// site and information.
TEST(DataCheck, CallChecksAreLoggedEveryTimeFrameChecksOncePerCause)
{
    // Without this, a repeat of the test in one process would find both frame causes already
    // reported and count 0.
    ForgetReportedDataChecks();
    std::ostringstream error;
    LibraryOutput::ScopedRedirect e(LibraryOutput::Stream::Error, &error);
    krwtest::LogCapture capture;
    for (int i = 0; i < 3; ++i)
    {
        KRW_DATA_CHECK_FAILED("call", "slot 1");
        // Passes 0 and 1 share one cause and pass 2 brings a new one, so three passes log two
        // frame lines.
        KRW_FRAME_DATA_CHECK_FAILED("frame", i < 2 ? "mask a" : "mask b");
    }
    EXPECT_EQ(capture.Count(L"FAILED CHECK: call \n"), 3u);
    EXPECT_EQ(capture.Count(L"INFO: mask a\n"), 1u);
    EXPECT_EQ(capture.Count(L"INFO: mask b\n"), 1u);
    for (const krwtest::LogCapture::Line& line : capture.Lines())
        EXPECT_EQ(line.type, LogType::Error);
    ForgetReportedDataChecks();
}
