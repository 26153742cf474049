// The loaded-data counter, the memory bound and the release of unused resources.

#include "resources/StreamMemory.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <thread>

using krw::CStreamLoadMgr;
using krw::NFilepath;

namespace {

// Decimal, not 1 << 20, because the counter reports megabytes by the same rule: 1'999'999 bytes
// reads as 1.
constexpr uint64_t kMB = 1'000'000;
// Holds the text for a bound of 100 MB. Tests with another bound search for the tail "mbs
// reached." instead.
constexpr std::wstring_view kReached = L"releaseUnusedMemoryAutoBound: 100 mbs reached.";
constexpr std::wstring_view kRelease = L"\nRelease_UnusedResources.\n";

// Gives every test the same start: management type 2, bound 0, run without leftovers in the caches
// except one persistent entry, and an empty log.
class StreamMemory : public ::testing::Test
{
protected:
    // The sizes are picked to show up in whole megabytes: big is 2, huge is 3, together 5. The few
    // bytes of small.png round down to 0, so it serves where just its presence in the cache
    // matters.
    StreamMemory()
    {
        _engine.Game()
            .Data("Images/small.png", "small")
            .Data("Images/big.png", std::string(2 * kMB, 'x'))
            .Data("Images/huge.png", std::string(3 * kMB, 'y'));
    }
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        Vars().sysMemoryManagementType = 2;
        Vars().memory_auto_release_display_error = true;
        // With the bound at 0 no load can set off a release by itself, so each test decides when a
        // bound applies.
        krw::SetStreamMemoryBound(0);
        // A full release also drops persistent entries, so it has to run before kCachedPath is
        // loaded below, not after.
        krw::Release_UnusedResources(true);
        // The counter starts from what the caches hold, for every test alike.
        Loader().get_stream(NFilepath(krwtest::ResourceEngine::kCachedPath), krw::LIFETIME_PERSISTENT,
                            CStreamLoadMgr::PATH_DATA_DIR);
        krw::RecalculateStreamMemory();
        // Cleared last, so that the release line written by this setup is not counted by a test.
        _log.Clear();
    }

    static krw::CoreVars& Vars() { return krw::CoreHelper::CoreVars(); }
    krwtest::ManagerRecorder& Managers() { return _engine.Harness().managers; }
    CStreamLoadMgr& Loader() { return _engine.Loader(); }
    // Dropping the returned pointer leaves the entry unused and open to release; keeping it holds
    // the entry in memory through a release. Several tests differ in nothing but that.
    std::shared_ptr<krw::NStream> Load(std::wstring_view path, krw::StreamLifetime lifetime = krw::LIFETIME_DEFAULT)
    {
        return Loader().get_stream(NFilepath(path), lifetime, CStreamLoadMgr::PATH_DATA_DIR);
    }
    // Asks the cache without reading the file, so the question does not bring a released entry
    // back.
    bool Cached(std::wstring_view path) { return Loader().get_cached_stream(NFilepath(path)) != nullptr; }
    // Takes the counter to exactly the given byte count (the caches stay as they are).
    static void SetCounter(uint64_t bytes)
    {
        // The bound is lifted while the counter is rebuilt, otherwise the addition below could
        // release and report. It is put back at the end.
        const uint64_t bound = krw::GetStreamMemoryBound();
        krw::SetStreamMemoryBound(0);
        // Subtraction stops at zero, so taking off the largest value empties the counter whatever
        // it held; the addition that follows then lands on the exact count.
        krw::SubtractStreamMemory(UINT64_MAX);
        krw::releaseUnusedMemoryAutoBound(bytes);
        krw::SetStreamMemoryBound(bound);
    }
    // Matches on the longer prefix "over bound", which leaves out the "mbs reached." line of the
    // same function. Whole lines are returned because the tests compare their log type too.
    std::vector<krwtest::LogCapture::Line> ReportLines() const
    {
        std::vector<krwtest::LogCapture::Line> reports;
        for (const auto& line : _log.Lines())
            if (line.text.starts_with(L"releaseUnusedMemoryAutoBound: over bound"))
                reports.push_back(line);
        return reports;
    }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

// The comparison is strict. At exactly 100'000'000 bytes nothing happens; one more byte makes
// 100'000'001 and starts the release.
TEST_F(StreamMemory, TheBoundIsExceededOnlyAboveItAndThenReleasesAndReports)
{
    krw::SetStreamMemoryBound(100 * kMB);
    Load(L"/images/small.png");
    SetCounter(100 * kMB);
    EXPECT_FALSE(krw::IsStreamMemoryOverBound());
    // Adding nothing still runs the check, here with the counter equal to the bound.
    krw::releaseUnusedMemoryAutoBound(0);
    EXPECT_FALSE(_log.Contains(kReached));
    EXPECT_TRUE(Cached(L"/images/small.png"));

    _log.Clear();
    krw::releaseUnusedMemoryAutoBound(1);
    // The whole log is compared, which fixes the order too: bound reached, release, then the
    // report. The report gives 0 mbs although 100'000'001 bytes were counted, because the counter
    // is taken afresh from the few bytes the caches still hold.
    const std::vector<std::wstring> texts = _log.Texts();
    const std::vector<std::wstring> expected = {
        std::wstring(kReached),
        std::wstring(kRelease),
        L"\n",
        L"releaseUnusedMemoryAutoBound: over bound: 100 mbs.\nmemory dropped to safe levels after releasing "
        L"unused. (current: 0 mbs)",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(Cached(L"/images/small.png"));
    EXPECT_TRUE(Cached(krwtest::ResourceEngine::kCachedPath)) << "persistent entries stay";
    EXPECT_FALSE(krw::IsStreamMemoryOverBound());
}

// The first report is an error except when three things meet: the memory dropped, the display
// setting is off and the run mode is 1. A repeated report is information in every case.
TEST_F(StreamMemory, TheOverBoundReportIsLoudOnceUnlessTheDropIsToBeQuiet)
{
    struct Case
    {
        const char* name;
        bool holdBig;      // the memory cannot drop under the bound
        bool displayError; // memory_auto_release_display_error
        int32_t runMode;
        krw::LogType first; // the second report in a row is always information
    };
    const Case cases[] = {
        {"stays over", true, true, 1, krw::LogType::Error},
        {"stays over, quiet setting", true, false, 1, krw::LogType::Error},
        {"dropped", false, true, 1, krw::LogType::Error},
        {"dropped, quiet setting", false, false, 1, krw::LogType::Info},
        {"dropped, quiet setting outside run mode 1", false, false, 2, krw::LogType::Error},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vars().memory_auto_release_display_error = c.displayError;
        Vars().runMode = c.runMode;
        // While this pointer lives, the 2 MB of big.png survive each release and stay above the 1
        // MB bound.
        std::shared_ptr<krw::NStream> big;
        if (c.holdBig)
            big = Load(L"/images/big.png");
        // An addition that finds no bound exceeded forgets earlier warnings.
        krw::releaseUnusedMemoryAutoBound(0);
        // Set after the load, since a bound already in force would let the load itself use up the
        // first, loud report.
        krw::SetStreamMemoryBound(kMB);
        ASSERT_EQ(c.holdBig, krw::IsStreamMemoryOverBound());
        _log.Clear();

        // Without big.png the first call ends back near 0, so the second call goes over again from
        // 2 MB. Both therefore report, and the second is quieter as no addition within the bound
        // came between them.
        krw::releaseUnusedMemoryAutoBound(2 * kMB);
        krw::releaseUnusedMemoryAutoBound(2 * kMB);
        const std::vector<krwtest::LogCapture::Line> reports = ReportLines();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].type, c.first);
        EXPECT_EQ(reports[1].type, krw::LogType::Info);
        for (const auto& report : reports)
            EXPECT_NE(report.text.find(c.holdBig ? L"releaseUnusedMemoryAutoBound: over bound: 1 mbs.\ncould not "
                                                   L"release back to safe levels! can go wrong!"
                                                 : L"releaseUnusedMemoryAutoBound: over bound: 1 mbs.\nmemory "
                                                   L"dropped to safe levels after releasing unused. (current: 0 mbs)"),
                      std::wstring::npos)
                << NHelper::toUtf8(report.text);

        // The pointer has to go before the release, or big.png would still be held and carry over
        // into the next case.
        krw::SetStreamMemoryBound(0);
        big.reset();
        krw::Release_UnusedResources(false);
    }
    // The last case leaves run mode 2 behind.
    Vars().runMode = 1;
}

// Type 0 releases on request but not over the bound, type 1 does neither, types 2 and 3 do both.
TEST_F(StreamMemory, TheManagementTypeDecidesWhichReleasesHappen)
{
    struct Case
    {
        uint8_t type;
        bool requested;
        bool overBound;
    };
    const Case cases[] = {{0, true, false}, {1, false, false}, {2, true, true}, {3, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        Vars().sysMemoryManagementType = c.type;

        Load(L"/images/small.png");
        _log.Clear();
        Managers().Clear();
        krw::Release_UnusedResources(false);
        EXPECT_EQ(!Cached(L"/images/small.png"), c.requested);
        EXPECT_EQ(_log.Contains(kRelease), c.requested);
        // The managers are asked to release exactly when the caches are, so a type that refuses a
        // request leaves the buffers alone as well.
        EXPECT_EQ(Managers().CountCalls("CBufferMgr::ReleaseUnusedResources"), c.requested ? 1u : 0u);

        // Type 1 would keep small.png from the first half. Switching to type 2 for one release
        // empties the cache, so the second half starts alike for every type.
        Vars().sysMemoryManagementType = 2;
        krw::Release_UnusedResources(false);
        Vars().sysMemoryManagementType = c.type;

        krw::SetStreamMemoryBound(kMB);
        Load(L"/images/small.png");
        _log.Clear();
        krw::releaseUnusedMemoryAutoBound(2 * kMB);
        EXPECT_EQ(!Cached(L"/images/small.png"), c.overBound);
        EXPECT_EQ(_log.Contains(L"mbs reached."), c.overBound);
        // For types 2 and 3 the release brought the memory down. For types 0 and 1 nothing was
        // released, yet the answer is still false: under them the bound does not apply.
        EXPECT_EQ(krw::IsStreamMemoryOverBound(), false);
        krw::SetStreamMemoryBound(0);

        Vars().sysMemoryManagementType = 2;
        krw::Release_UnusedResources(false);
    }
}

// Zero means no bound, not a bound of zero bytes: 500 MB on the counter release nothing and do not
// count as exceeding it.
TEST_F(StreamMemory, ABoundOfZeroNeverReleasesByItself)
{
    krw::SetStreamMemoryBound(0);
    Load(L"/images/small.png");
    krw::releaseUnusedMemoryAutoBound(500 * kMB);
    EXPECT_TRUE(Cached(L"/images/small.png"));
    EXPECT_FALSE(krw::IsStreamMemoryOverBound());
    EXPECT_FALSE(_log.Contains(L"mbs reached."));
    EXPECT_FALSE(_log.Contains(kRelease));
}

// Releasing is left to the core thread. An addition elsewhere logs that the bound was reached and
// reports that memory could not be brought down, while the caches stay untouched.
TEST_F(StreamMemory, AnAdditionOnTheWorkerReportsAndTheCoreReleasesLater)
{
    krw::SetStreamMemoryBound(kMB);
    Load(L"/images/small.png");
    // The fetched file itself takes the counter over the bound, on the loader's worker.
    EXPECT_EQ(Loader().TriggerFetchResource_IfNeeded(NFilepath(L"/images/big.png"), {}, krw::LIFETIME_DEFAULT,
                                                     CStreamLoadMgr::PATH_DATA_DIR),
              krw::TRIGGER_STARTED);
    // The log may be read once the worker has finished; before that the fetch could still be
    // adding its 2 MB.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(_log.Count(L"releaseUnusedMemoryAutoBound: 1 mbs reached."), 1u);
    EXPECT_FALSE(_log.Contains(kRelease));
    ASSERT_EQ(ReportLines().size(), 1u);
    EXPECT_NE(ReportLines()[0].text.find(L"could not release back to safe levels!"), std::wstring::npos);
    EXPECT_TRUE(Cached(L"/images/small.png"));

    // What the core does on a tick that removed dead objects.
    ASSERT_TRUE(krw::IsStreamMemoryOverBound());
    // The test's own thread stands for the core here, so the same memory that the worker had to
    // leave is now released.
    krw::Release_UnusedResources(false);
    EXPECT_FALSE(Cached(L"/images/small.png"));
    EXPECT_FALSE(Cached(L"/images/big.png"));
    EXPECT_FALSE(krw::IsStreamMemoryOverBound());
}

// The bound is kept in the system variables and in a published copy that other threads read.
// Setting it through SetStreamMemoryBound updates both; writing the variable directly needs
// PublishStreamMemoryBound afterwards.
TEST_F(StreamMemory, OtherThreadsReadThePublishedBound)
{
    krw::SetStreamMemoryBound(7 * kMB);
    uint64_t seen = 0;
    // Joining at once makes the plain variable readable here without a lock.
    std::thread([&] { seen = krw::GetStreamMemoryBound(); }).join();
    EXPECT_EQ(seen, 7 * kMB);
    EXPECT_EQ(krw::GetStreamMemoryBound(), 7 * kMB);

    // A writer that replaced the system variables publishes what they hold.
    krw::CoreHelper::SysVars().releaseUnusedMemoryAutoBound.setCurVal(3 * kMB);
    krw::PublishStreamMemoryBound();
    std::thread([&] { seen = krw::GetStreamMemoryBound(); }).join();
    EXPECT_EQ(seen, 3 * kMB);
}

// The division drops the remainder, so 1'999'999 gives 1. Taking 5'000'000 from it would wrap an
// unsigned number to a huge value; the counter stops at 0 instead.
TEST_F(StreamMemory, MegabytesAreWholeDecimalMegabytesAndTheCounterNeverWraps)
{
    SetCounter(1'999'999);
    EXPECT_EQ(krw::GetStreamMemoryMB(), 1u);
    krw::SubtractStreamMemory(5 * kMB);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), 0u);
    EXPECT_EQ(krw::GetStreamMemoryMB(), 0u);
}

TEST_F(StreamMemory, AFullReleaseAlsoDropsPersistentEntriesNothingElseHolds)
{
    Load(L"/images/small.png", krw::LIFETIME_PERSISTENT);
    // A pointer held outside the cache outlives even the full release, while small.png, equally
    // persistent but unheld, goes.
    std::shared_ptr<krw::NStream> held = Load(L"/images/big.png", krw::LIFETIME_PERSISTENT);
    krw::Release_UnusedResources(false);
    EXPECT_TRUE(Cached(L"/images/small.png"));
    krw::Release_UnusedResources(true);
    EXPECT_FALSE(Cached(L"/images/small.png"));
    EXPECT_TRUE(Cached(L"/images/big.png"));
}

// Uses the strongest form of the release, the one that drops persistent entries, to show that the
// thread alone decides: no entry, log line or manager call results.
TEST_F(StreamMemory, OffTheCoreThreadNothingIsReleased)
{
    Load(L"/images/small.png");
    Managers().Clear();
    std::thread([] { krw::Release_UnusedResources(true); }).join();
    EXPECT_TRUE(Cached(L"/images/small.png"));
    EXPECT_FALSE(_log.Contains(kRelease));
    EXPECT_EQ(Managers().CountCalls("CBufferMgr::ReleaseUnusedResources"), 0u);
}

// The title follows the caches: 3 for huge, 5 with big added, 3 again once the unheld big is
// released, and 0 after huge is let go too. The entry loaded in the setup is too small to show.
TEST_F(StreamMemory, TheWindowTitleShowsTheCounterThroughLoadsAndReleases)
{
    Vars().displayRAM = true;
    krw::CoreMgr& core = krw::CoreMgr::GetInstance();
    EXPECT_NE(core.BuildWindowTitle().find("RAM: 0mb"), std::string::npos) << core.BuildWindowTitle();
    std::shared_ptr<krw::NStream> huge = Load(L"/images/huge.png");
    EXPECT_NE(core.BuildWindowTitle().find("RAM: 3mb"), std::string::npos) << core.BuildWindowTitle();
    Load(L"/images/big.png");
    EXPECT_NE(core.BuildWindowTitle().find("RAM: 5mb"), std::string::npos) << core.BuildWindowTitle();
    krw::Release_UnusedResources(false);
    EXPECT_NE(core.BuildWindowTitle().find("RAM: 3mb"), std::string::npos) << core.BuildWindowTitle();
    huge.reset();
    krw::Release_UnusedResources(false);
    EXPECT_NE(core.BuildWindowTitle().find("RAM: 0mb"), std::string::npos) << core.BuildWindowTitle();
}

} // namespace
