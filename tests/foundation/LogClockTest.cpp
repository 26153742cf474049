/*
 * Tests LogClock, which measures the block it lives in and writes a line when it is destroyed. A
 * line needs a registered log route and a measured time that reaches the threshold; FakeLogMgr
 * provides the first, and a threshold of 0 meets the second even for an empty block. Tests that
 * expect a line therefore set up the route and the capture first, let the clock's scope end and
 * then read the captured lines.
 */
#include "foundation/LogClock.h"
#include "foundation/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using krw::LogClock;
using krw::LogType;

// Stands in for the log manager: while it lives, a log manager exists.
class FakeLogMgr : public krw::ILogRoute
{
public:
    // Registers itself on construction and leaves no route behind on destruction. Two of them
    // alive at once would not work: the first to go removes the route of the other.
    FakeLogMgr() { krw::SetLogRoute(this); }
    ~FakeLogMgr() override { krw::SetLogRoute(nullptr); }
    // Once a call has asked to wait, the flag stays true, so one look at the end covers the calls
    // before it.
    void LogActual(const std::wstring&, LogType, bool wait) override { waited = waited || wait; }
    void LogFailedCheck(const std::wstring&) override {}
    bool waited = false;
};

std::wstring ThisThreadId()
{
    std::wostringstream id;
    id << std::this_thread::get_id();
    return id.str();
}

// "LogClockPassed: <ms with two decimals>ms (<label>, thread: <this thread>)"
std::wregex LinePattern(const std::wstring& escapedLabel)
{
    // Contains the id of the thread that calls it, so it fits lines from clocks that ended on this
    // same thread.
    return std::wregex(L"LogClockPassed: [0-9]+\\.[0-9]{2}ms \\(" + escapedLabel + L", thread: " + ThisThreadId() +
                       L"\\)");
}

TEST(LogClock, ThresholdZeroWritesOneLineEvenForAnEmptyBlock)
{
    struct Case
    {
        const char* name;
        bool wide;
        std::string narrowLabel;
        std::wstring wideLabel;
        std::wstring expectedLabel; // regex-escaped
    };
    const Case cases[] = {
        {"narrow label", false, "scrollBacklog", L"", L"scrollBacklog"},
        {"wide label", true, "", L"[GetResource] /images/bg.png", L"\\[GetResource\\] /images/bg\\.png"},
        {"narrow UTF-8 label becomes wide", false, "\xe3\x83\xad\xe3\x83\xbc\xe3\x83\x89", L"", L"\u30ed\u30fc\u30c9"},
        {"empty label", false, "", L"", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeLogMgr logMgr;
        krwtest::LogCapture capture;
        {
            // Each clock is the whole body of its branch, so it is destroyed, and writes its line,
            // before the captured lines are read.
            if (c.wide)
                LogClock clock(c.wideLabel, 0.0f);
            else
                LogClock clock(c.narrowLabel, 0.0f);
        }
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, LogType::Info);
        EXPECT_TRUE(std::regex_match(lines[0].text, LinePattern(c.expectedLabel)));
        EXPECT_FALSE(logMgr.waited);
    }
}

int LeaveEarly(bool early)
{
    LogClock clock("LeaveEarly", 0.0f);
    if (early)
        return 1;
    return 2;
}

void LeaveByException()
{
    // Unwinding destroys the clock, so its line is written before the exception reaches the
    // caller.
    LogClock clock(L"LeaveByException", 0.0f);
    throw std::runtime_error("leaving");
}

TEST(LogClock, EveryExitOfTheBlockIsMeasuredOnce)
{
    FakeLogMgr logMgr;
    krwtest::LogCapture capture;

    EXPECT_EQ(LeaveEarly(true), 1);
    EXPECT_EQ(capture.Count(L"(LeaveEarly, thread: "), 1u);
    EXPECT_EQ(LeaveEarly(false), 2);
    // The capture keeps adding up: two lines from the two normal exits here and one from the
    // exception below make the 3 at the end.
    EXPECT_EQ(capture.Count(L"(LeaveEarly, thread: "), 2u);
    EXPECT_THROW(LeaveByException(), std::runtime_error);
    EXPECT_EQ(capture.Count(L"(LeaveByException, thread: "), 1u);
    EXPECT_EQ(capture.Lines().size(), 3u);
}

TEST(LogClock, NoLineWithoutALogManagerOrBelowTheThreshold)
{
    {
        krwtest::LogCapture capture;
        ASSERT_EQ(krw::GetLogRoute(), nullptr);
        {
            LogClock clock("no log manager", 0.0f);
        }
        EXPECT_TRUE(capture.Lines().empty());
    }
    {
        FakeLogMgr logMgr;
        krwtest::LogCapture capture;
        {
            // The threshold is in milliseconds: 3600 * 1000 is one hour.
            LogClock clock("an hour is not reached", 3600.0f * 1000.0f);
        }
        EXPECT_TRUE(capture.Lines().empty());
    }
}

TEST(LogClock, ReportsTheThreadItEndsOn)
{
    FakeLogMgr logMgr;
    krwtest::LogCapture capture;
    // Written by the worker and read after join(), so it needs no lock.
    std::wstring workerId;
    std::thread worker([&] {
        std::wostringstream id;
        id << std::this_thread::get_id();
        workerId = id.str();
        LogClock clock("worker", 0.0f);
    });
    worker.join();
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(workerId, ThisThreadId());
    EXPECT_TRUE(capture.Contains(L"(worker, thread: " + workerId + L")"));
}

} // namespace
