// The background fetch: triggers on the core thread, jobs on the loader's worker, the
// in-flight and failed marks that release a waiting parser.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/VNState.h"
#include "resources/NStream.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using krw::CommandResult;
using krw::CStreamLoadMgr;
using krw::NFilepath;
using krw::TriggerResult;

namespace {

constexpr CStreamLoadMgr::GetPath kData = CStreamLoadMgr::PATH_DATA_DIR;

// The constructor puts the files in place before SetUp checks that the engine has started. They
// are stored under Images/ while the tests ask for /images/, so a hit also depends on names
// matching without regard to case.
class BackgroundFetch : public ::testing::Test
{
protected:
    BackgroundFetch()
    {
        _engine.Game()
            .Data("Images/bg.png", "background bytes")
            .Data("Images/a.png", "a bytes")
            .Data("Images/b.png", "b bytes");
    }

    void SetUp() override { ASSERT_TRUE(_engine.Started()); }

    CStreamLoadMgr& Loader() { return _engine.Loader(); }
    // An empty callback stands for a trigger without one. The raw TriggerResult is returned so
    // that a test can tell READY from SKIPPED, which look the same once mapped to a command
    // result.
    TriggerResult Trigger(std::wstring_view path, std::function<void()> callback = {})
    {
        return Loader().TriggerFetchResource_IfNeeded(NFilepath(path), std::move(callback), krw::LIFETIME_DEFAULT,
                                                      kData);
    }

    // The order of these two matters: the log capture is built after the engine and destroyed
    // before it. It exists before SetUp runs, so a test that expects an empty log covers the start
    // as well.
    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

TEST_F(BackgroundFetch, AnUncachedFileIsFetchedOnTheWorkerAndTheWaiterResumesWhenItIsCached)
{
    // Holding the worker makes the in-flight state observable; otherwise the job could finish
    // before the checks below. It has to be released before DrainWorker, because the job sits
    // behind the block.
    std::function<void()> release = _engine.BlockWorker();
    // A default thread id stands for no thread, so the first check further down proves that the
    // callback ran and the second that it ran elsewhere. The plain variable is read only after the
    // worker has been drained.
    std::thread::id callbackThread;
    EXPECT_EQ(Trigger(L"/images/bg.png", [&] { callbackThread = std::this_thread::get_id(); }), krw::TRIGGER_STARTED);
    EXPECT_EQ(krw::TriggerResultToCommandResult(krw::TRIGGER_STARTED), krw::CMD_WAIT_FETCH);
    // The job waits behind the blocked worker: the parser keeps waiting.
    EXPECT_FALSE(Loader().IsFetchIdle());
    EXPECT_TRUE(Loader().HasFetchInFlight());
    EXPECT_EQ(Loader().get_cached_stream(NFilepath(L"/images/bg.png")), nullptr);

    release();
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(Loader().IsFetchIdle());
    EXPECT_FALSE(Loader().HasFetchInFlight());
    EXPECT_NE(callbackThread, std::thread::id());
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_TRUE(_log.Contains(L"[TriggerFetchResource_IfNeeded] success. filepath: '/images/bg.png'"));
    // The rerun of the command goes on with the cached stream.
    EXPECT_EQ(krw::CommandTriggerFetchStream_IfNeeded(NFilepath(L"/images/bg.png"), krw::LIFETIME_DEFAULT, kData),
              std::nullopt);
    EXPECT_EQ(Loader().get_cached_stream(NFilepath(L"/images/bg.png"))->data(), "background bytes");
}

TEST_F(BackgroundFetch, AFailedFetchReleasesTheWaiterAndFailsTheRerunUntilTheNextRelease)
{
    const NFilepath missing(L"/images/missing.png");
    EXPECT_EQ(Trigger(L"/images/missing.png", [] { ADD_FAILURE() << "callback of a failed fetch ran"; }),
              krw::TRIGGER_STARTED);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(Loader().IsFetchIdle());
    ASSERT_EQ(_log.Count(L"\n[TriggerFetchResource_IfNeeded] FAILED. filepath:'/images/missing.png' \n\n"), 1u);
    for (const auto& line : _log.Lines())
        if (line.text.find(L"FAILED. filepath:'/images/missing.png'") != std::wstring::npos)
        {
            EXPECT_EQ(line.type, krw::LogType::Error);
            // The location tag names operator(), so the line comes from inside the job's lambda.
            // The rerun further down is refused by the trigger itself, and its tag names
            // TriggerFetchResource_IfNeeded instead.
            EXPECT_NE(line.text.find(L":operator())"), std::wstring::npos) << line.text;
        }

    // Clearing here lets the last count in this test be 1: it sees only the failure of the second
    // fetch, not that of the first.
    _log.Clear();
    EXPECT_EQ(krw::CommandTriggerFetchStream_IfNeeded(missing, krw::LIFETIME_DEFAULT, kData), krw::CMD_ERROR);
    ASSERT_EQ(_log.Count(L"failed to load: '/images/missing.png'"), 1u);
    EXPECT_TRUE(_log.Contains(L":TriggerFetchResource_IfNeeded)"));
    EXPECT_TRUE(Loader().IsFetchIdle());

    // A release forgets the failure: the next trigger fetches again.
    Loader().ReleaseUnusedStreams(false);
    EXPECT_EQ(Trigger(L"/images/missing.png"), krw::TRIGGER_STARTED);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(_log.Count(L"FAILED. filepath:'/images/missing.png'"), 1u);
}

TEST_F(BackgroundFetch, AStoppedWorkerSkipsTheTriggerAndLeavesNoMark)
{
    std::function<void()> release = _engine.BlockWorker();
    EXPECT_EQ(Trigger(L"/images/a.png"), krw::TRIGGER_STARTED);
    // Once released, the job may have run or may still be queued when the stop arrives. The test
    // accepts either, as long as no mark is left in flight.
    release();
    // The engine's close: queued jobs are dropped and must not keep anyone waiting.
    Loader().StopFetchWorker();
    EXPECT_TRUE(Loader().IsFetchIdle());

    // Unlike the trigger before the stop, this one raises a fatal box that quotes the failed
    // condition. SKIPPED maps to no command result, so the handler is not made to wait for a
    // worker that has gone.
    EXPECT_EQ(Trigger(L"/images/b.png"), krw::TRIGGER_SKIPPED);
    EXPECT_TRUE(Loader().IsFetchIdle());
    const std::vector<std::string> boxes = _engine.Harness().app.FatalBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("_concurrent_queue.Is_Processing()"), std::string::npos) << boxes[0];
    // A handler then goes on and reads the file itself.
    EXPECT_EQ(krw::CommandTriggerFetchStream_IfNeeded(NFilepath(L"/images/b.png"), krw::LIFETIME_DEFAULT, kData),
              std::nullopt);
}

TEST_F(BackgroundFetch, TwoTriggersForOnePathInAFrameQueueOneJob)
{
    // With the worker held, the first job is still in flight when the second trigger comes;
    // otherwise that one could find the file cached and answer READY. Both callers are told to
    // wait, and the single success line shows that they share one job.
    std::function<void()> release = _engine.BlockWorker();
    EXPECT_EQ(Trigger(L"/images/a.png"), krw::TRIGGER_STARTED);
    EXPECT_EQ(Trigger(L"/images/a.png"), krw::TRIGGER_STARTED);
    release();
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(_log.Count(L"success. filepath: '/images/a.png'"), 1u);
}

TEST_F(BackgroundFetch, ACachedPathAnswersReadyAndRunsTheCallbackLaterOnTheWorker)
{
    Loader().get_stream(NFilepath(L"/images/a.png"), krw::LIFETIME_DEFAULT, kData);
    // The file is already cached, so only the callback is queued. The block makes the check that
    // it has not run yet reliable, and the flag is atomic because it is read while the worker is
    // still live.
    std::function<void()> release = _engine.BlockWorker();
    std::atomic<bool> ran{false};
    std::thread::id callbackThread;
    EXPECT_EQ(Trigger(L"/images/a.png", [&] {
                  callbackThread = std::this_thread::get_id();
                  ran = true;
              }),
              krw::TRIGGER_READY);
    EXPECT_FALSE(ran.load());
    // A callback job is no fetch: nothing is in flight.
    EXPECT_TRUE(Loader().IsFetchIdle());
    release();
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(ran.load());
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    // A cached path without a callback queues nothing at all.
    EXPECT_EQ(Trigger(L"/images/a.png"), krw::TRIGGER_READY);
}

TEST_F(BackgroundFetch, PathsOutsideTheResourceFoldersAreNeverFetchedInTheBackground)
{
    for (std::wstring_view path : {L"/savedata/slot.xml", L"/config/anything.xml", L"/settings.xml"})
    {
        EXPECT_EQ(Trigger(path, [] { ADD_FAILURE() << "callback ran for a skipped path"; }), krw::TRIGGER_SKIPPED)
            << NHelper::toUtf8(path);
        EXPECT_TRUE(Loader().IsFetchIdle());
    }
    // Draining gives a callback that was queued by mistake the chance to run and fail the test
    // before it ends.
    ASSERT_TRUE(_engine.DrainWorker());
}

TEST_F(BackgroundFetch, WithoutSystemVariablesATriggerFailsSilently)
{
    auto& states = krw::CoreMgr::GetInstance().GetVNStates();
    // This is a copy, while states refers to the live container. The trigger check is an EXPECT,
    // so the line that puts the variables back runs even when the check fails.
    auto saved = states;
    states.clear();
    EXPECT_EQ(Trigger(L"/images/a.png"), krw::TRIGGER_FAILED);
    states = saved;
    EXPECT_TRUE(Loader().IsFetchIdle());
    EXPECT_TRUE(_log.Texts().empty());
}

TEST_F(BackgroundFetch, ATriggerResultMapsToTheCommandResultTheHandlerReturns)
{
    // No command result means that the handler carries on: with the cached stream after READY, or
    // by reading the file itself after SKIPPED. Only STARTED makes it wait.
    const std::pair<TriggerResult, std::optional<CommandResult>> cases[] = {
        {krw::TRIGGER_STARTED, krw::CMD_WAIT_FETCH},
        {krw::TRIGGER_FAILED, krw::CMD_ERROR},
        {krw::TRIGGER_READY, std::nullopt},
        {krw::TRIGGER_SKIPPED, std::nullopt},
    };
    for (const auto& [trigger, command] : cases)
        EXPECT_EQ(krw::TriggerResultToCommandResult(trigger), command) << trigger;
}

TEST_F(BackgroundFetch, AListOfPathsStopsAtTheFirstSkippedOrFailedPath)
{
    Loader().get_stream(NFilepath(L"/images/a.png"), krw::LIFETIME_DEFAULT, kData);
    // A failed path, and an uncached one that the walks below may or may not reach.
    EXPECT_EQ(Trigger(L"/images/missing.png"), krw::TRIGGER_STARTED);
    ASSERT_TRUE(_engine.DrainWorker());
    _log.Clear();

    struct Case
    {
        std::vector<std::wstring> paths;
        std::optional<CommandResult> result;
        // Tells whether the walk should reach bg.png. The row with true must stay last, because
        // its fetch caches the file and its success line stays in the log, which is not cleared
        // between rows. In the third row a.png is ready, slot.xml is skipped and ends the walk, so
        // bg.png is not asked for.
        bool triggersBg;
    };
    const Case cases[] = {
        {{}, std::nullopt, false},
        {{L"/images/a.png"}, std::nullopt, false},
        {{L"/images/a.png", L"/savedata/slot.xml", L"/images/bg.png"}, std::nullopt, false},
        {{L"/images/missing.png", L"/images/bg.png"}, krw::CMD_ERROR, false},
        {{L"/images/a.png", L"/images/bg.png"}, krw::CMD_WAIT_FETCH, true},
    };
    for (const Case& c : cases)
    {
        std::vector<NFilepath> paths;
        for (const std::wstring& path : c.paths)
            paths.emplace_back(path);
        EXPECT_EQ(krw::CommandTriggerFetchStreams_IfNeeded(paths, krw::LIFETIME_DEFAULT, kData), c.result)
            << paths.size() << " paths";
        // The drain comes before the log check so that a fetch started by mistake has had time to
        // write its success line.
        ASSERT_TRUE(_engine.DrainWorker());
        EXPECT_EQ(_log.Contains(L"success. filepath: '/images/bg.png'"), c.triggersBg) << paths.size() << " paths";
    }
}

TEST_F(BackgroundFetch, BookkeepingIsClearedOnlyOutsideGameplay)
{
    EXPECT_EQ(Trigger(L"/images/missing.png"), krw::TRIGGER_STARTED);
    ASSERT_TRUE(_engine.DrainWorker());
    // During gameplay this call leaves the failed mark standing, so the trigger after it answers
    // FAILED without starting a job.
    Loader().ClearFetchBookkeeping();
    EXPECT_EQ(Trigger(L"/images/missing.png"), krw::TRIGGER_FAILED);

    // The mode is off only for the clear and is back on before the trigger. STARTED therefore
    // shows that the clear dropped the mark, not that the trigger behaves differently outside
    // gameplay.
    krw::CoreHelper::CoreVars().gameplaymode = false;
    Loader().ClearFetchBookkeeping();
    krw::CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_EQ(Trigger(L"/images/missing.png"), krw::TRIGGER_STARTED);
    ASSERT_TRUE(_engine.DrainWorker());
}

} // namespace
