/*
 * Runs ConcurrentJobQueue with real worker threads and checks order, refusal, both ways of
 * stopping, dropped jobs, restart, thread names and exceptions. Where timing matters, a test holds
 * the single worker inside a job, sets up the queue behind it and then lets go, so that no test
 * has to sleep. What became of a job is read from its handle, which ends with a plain result, the
 * job's own exception or a broken promise. Jobs capture local objects by reference, so a test
 * waits for its jobs or stops the queue before those objects go away.
 */
#include "foundation/ConcurrentJobQueue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using CoreUtility::ConcurrentJobQueue;
using Handle = ConcurrentJobQueue::CompletionHandle;

// Waiting for zero seconds asks for the state without blocking. A dropped job and one that threw
// count as ready too, so this alone does not show that a job ran.
bool IsReady(const Handle& handle)
{
    return handle.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Ready because its job was dropped, not because it ran.
bool IsAbandoned(const Handle& handle)
{
    // A job dropped before it ran takes its unfulfilled promise with it, and the handle then
    // reports broken_promise. get() blocks until the handle is settled, so call this when the job
    // is known to have ended or been dropped. Any other type of exception thrown by the job passes
    // through to the caller.
    try
    {
        handle.get();
        return false;
    }
    catch (const std::future_error& error)
    {
        return error.code() == std::future_errc::broken_promise;
    }
}

// A job that holds its worker until released, so the jobs behind it stay pending.
class Blocker
{
public:
    // The job keeps a pointer to this object, which must outlive it. A promise can be fulfilled
    // once and gives out its future once, so a Blocker serves a single job that runs a single
    // time.
    ConcurrentJobQueue::Job Job()
    {
        return [this] {
            _started.set_value();
            _release.get_future().wait();
            // Set after the release, so as long as Finished() is false the job has not got past
            // its wait.
            _finished = true;
        };
    }
    void WaitStarted() { _startedFuture.wait(); }
    void Release() { _release.set_value(); }
    bool Finished() const { return _finished; }

private:
    std::promise<void> _started;
    // Initialised from _started and so declared after it. The future can be taken from the promise
    // once, which is why it is kept here instead of being fetched in WaitStarted().
    std::shared_future<void> _startedFuture = _started.get_future().share();
    std::promise<void> _release;
    std::atomic<bool> _finished{false};
};

// Records the start and end of each job and any moment two jobs ran at once.
class Recorder
{
public:
    // fetch_add returns the count before the call, so anything but 0 means that another job is
    // inside at that moment. The name is captured by copy because the job runs after this call has
    // returned.
    ConcurrentJobQueue::Job Job(std::string name)
    {
        return [this, name] {
            if (_running.fetch_add(1) != 0)
                _overlapped = true;
            Add(name + "+");
            Add(name + "-");
            _running.fetch_sub(1);
        };
    }
    std::vector<std::string> Events()
    {
        // Hands out a copy made under the lock, so the caller can look through it while jobs still
        // add events.
        std::lock_guard lock(_mutex);
        return _events;
    }
    bool Overlapped() const { return _overlapped; }

private:
    void Add(std::string event)
    {
        std::lock_guard lock(_mutex);
        _events.push_back(std::move(event));
    }
    std::mutex _mutex;
    std::vector<std::string> _events;
    std::atomic<int> _running{0};
    std::atomic<bool> _overlapped{false};
};

TEST(JobQueue, OneWorkerRunsJobsInPushOrderWithoutOverlap)
{
    ConcurrentJobQueue queue("logmgr", 1);
    Blocker blocker;
    Recorder recorder;
    ASSERT_TRUE(queue.PushJob(blocker.Job()));
    // A, B and C are all pending before the worker gets to them.
    ASSERT_TRUE(queue.PushJob(recorder.Job("A")));
    // A job without a handle keeps its place in the order.
    ASSERT_TRUE(queue.PushJobWithoutHandle(recorder.Job("B")));
    auto last = queue.PushJob(recorder.Job("C"));
    ASSERT_TRUE(last);
    // At least three, because nothing here waits for the blocker's job to start: it may still be
    // pending as the fourth.
    EXPECT_GE(queue.PendingJobCount(), 3u);
    blocker.Release();
    // With one worker C runs last, so its handle also covers A and B, and the events are complete
    // when they are read.
    last->wait();

    EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"A+", "A-", "B+", "B-", "C+", "C-"}));
    EXPECT_FALSE(recorder.Overlapped());
}

TEST(JobQueue, HandleBecomesReadyAfterItsJobRan)
{
    ConcurrentJobQueue queue("logmgr", 1);
    std::atomic<bool> ran{false};
    auto handle = queue.PushJob([&] { ran = true; });
    ASSERT_TRUE(handle);
    handle->get(); // no exception: the job ran
    EXPECT_TRUE(ran);
}

TEST(JobQueue, RefusesEmptyJobsAndJobsOnAQueueThatDoesNotRun)
{
    struct Case
    {
        const char* name;
        int32_t workers;
        bool stopFirst;
        bool emptyJob;
    };
    const Case cases[] = {
        {"empty job on a running queue", 1, false, true},
        {"job after Finish_Wait", 1, true, false},
        {"job on a queue without workers", 0, false, false},
        {"job on a queue with a negative worker count", -1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConcurrentJobQueue queue("CStreamLoadMgr", c.workers);
        if (c.stopFirst)
            queue.Finish_Wait();
        std::atomic<bool> ran{false};
        ConcurrentJobQueue::Job job;
        // Left as it is, the default-constructed job holds no function; that is the empty job of
        // the first row.
        if (!c.emptyJob)
            job = [&] { ran = true; };
        // This call gets the job as an lvalue and comes first, because the next one moves it away.
        EXPECT_FALSE(queue.PushJobWithoutHandle(job));
        EXPECT_FALSE(queue.PushJob(std::move(job)).has_value());
        EXPECT_EQ(queue.PendingJobCount(), 0u);
        EXPECT_EQ(queue.Is_Processing(), !c.stopFirst && c.workers > 0);
        // Stopping before looking at the flag gives a job that was wrongly accepted the chance to
        // run and be noticed.
        queue.Finish_Wait();
        EXPECT_FALSE(ran);
    }
}

TEST(JobQueue, WithoutWorkersNothingEverRunsAndStoppingReturnsAtOnce)
{
    for (int32_t workers : {0, -3})
    {
        SCOPED_TRACE(workers);
        ConcurrentJobQueue queue("idle", workers);
        EXPECT_FALSE(queue.Is_Processing());
        // There is no worker to join, so both stops have to return by themselves, in either state
        // and one after the other.
        queue.Finish_Wait();
        queue.Finish_Immediate();
        EXPECT_FALSE(queue.Is_Processing());
    }
}

TEST(JobQueue, FinishWaitRunsEveryEarlierJobThenRefuses)
{
    ConcurrentJobQueue queue("logmgr", 1);
    std::latch go(1);
    std::atomic<int> count{0};
    std::vector<Handle> handles;
    // Keeps the worker busy so that the hundred jobs pile up behind it.
    ASSERT_TRUE(queue.PushJob([&] { go.wait(); }));
    for (int i = 0; i < 100; ++i)
        handles.push_back(*queue.PushJob([&] { ++count; }));
    // Must come before Finish_Wait: that call waits for the job held by the latch, and this thread
    // is the one that opens it.
    go.count_down();

    queue.Finish_Wait();

    EXPECT_EQ(count, 100);
    for (const Handle& handle : handles)
        EXPECT_TRUE(IsReady(handle) && !IsAbandoned(handle));
    EXPECT_FALSE(queue.Is_Processing());
    EXPECT_FALSE(queue.PushJob([&] { ++count; }).has_value());
    queue.Finish_Wait(); // a second stop does nothing
    queue.Finish_Immediate();
    EXPECT_EQ(count, 100);
}

TEST(JobQueue, FinishImmediateLetsTheRunningJobEndAndDropsThePendingOnes)
{
    ConcurrentJobQueue queue("CStreamLoadMgr", 1);
    Blocker blocker;
    std::atomic<int> pendingRan{0};
    ASSERT_TRUE(queue.PushJob(blocker.Job()));
    Handle first = *queue.PushJob([&] { ++pendingRan; });
    Handle second = *queue.PushJob([&] { ++pendingRan; });
    // Until its job has started, the blocker would itself be pending, and the stop could drop it
    // along with the other two.
    blocker.WaitStarted();

    // The stop waits for the running job, so it gets a thread of its own while this one watches
    // the handles and then releases the job.
    std::thread owner([&] { queue.Finish_Immediate(); });
    // The pending jobs are dropped before the running one is allowed to end.
    first.wait();
    second.wait();
    EXPECT_FALSE(blocker.Finished());
    blocker.Release();
    owner.join();

    EXPECT_TRUE(blocker.Finished());
    EXPECT_EQ(pendingRan, 0);
    EXPECT_TRUE(IsAbandoned(first));
    EXPECT_TRUE(IsAbandoned(second));
    EXPECT_FALSE(queue.Is_Processing());
    EXPECT_EQ(queue.PendingJobCount(), 0u);
}

TEST(JobQueue, ClearJobsReleasesAThreadWaitingOnADroppedJob)
{
    ConcurrentJobQueue queue("logmgr", 1);
    Blocker blocker;
    std::atomic<bool> droppedRan{false};
    ASSERT_TRUE(queue.PushJob(blocker.Job()));
    Handle dropped = *queue.PushJob([&] { droppedRan = true; });
    blocker.WaitStarted();

    std::promise<bool> waiterResult;
    // The thread may begin to wait before or after the jobs are cleared; the handle ends the same
    // way in both cases.
    std::thread waiter([&] {
        dropped.wait();
        waiterResult.set_value(IsAbandoned(dropped));
    });
    queue.ClearJobs();
    EXPECT_TRUE(waiterResult.get_future().get());
    waiter.join();
    EXPECT_EQ(queue.PendingJobCount(), 0u);

    // The running job was not touched, and the queue keeps working.
    EXPECT_TRUE(queue.Is_Processing());
    blocker.Release();
    std::atomic<bool> laterRan{false};
    // The one worker reaches this job after the blocker's job has returned, so Finished() is
    // settled once get() comes back.
    queue.PushJob([&] { laterRan = true; })->get();
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(blocker.Finished());
    EXPECT_FALSE(droppedRan);
}

// A stop whose job another thread drops (ClearJobs while the stop job is still queued) still
// stops the workers: the stop once waited for the dropped job's handle, then joined workers
// that never saw a stop, and stood still for good.
TEST(JobQueue, AStopWhoseJobIsDroppedStillEnds)
{
    for (const bool immediate : {false, true})
    {
        SCOPED_TRACE(immediate ? "Finish_Immediate" : "Finish_Wait");
        ConcurrentJobQueue queue("logmgr", 1);
        Blocker blocker;
        ASSERT_TRUE(queue.PushJob(blocker.Job()));
        blocker.WaitStarted();
        std::thread owner([&] { immediate ? queue.Finish_Immediate() : queue.Finish_Wait(); });
        // The stop job waits behind the running one until another thread drops it.
        while (queue.PendingJobCount() == 0)
            std::this_thread::yield();
        // A running job is not counted as pending, so a count above zero in the loop above means
        // that the stop's own job is queued. That is the job dropped here.
        queue.ClearJobs();
        blocker.Release();
        owner.join();

        EXPECT_TRUE(blocker.Finished());
        EXPECT_FALSE(queue.Is_Processing());
        EXPECT_FALSE(queue.PushJob([] {}));
    }
}

TEST(JobQueue, DestructorWaitsForEveryPendingJob)
{
    // Declared outside the inner block because the destructor still runs jobs that use the counter
    // and the latch.
    std::atomic<int> count{0};
    std::vector<Handle> handles;
    std::latch go(1);
    {
        ConcurrentJobQueue queue("logmgr", 1);
        ASSERT_TRUE(queue.PushJob([&] { go.wait(); }));
        for (int i = 0; i < 50; ++i)
            handles.push_back(*queue.PushJob([&] { ++count; }));
        // The destructor at the closing brace waits for the job held by the latch, so opening it
        // any later would hang the test.
        go.count_down();
    }
    EXPECT_EQ(count, 50);
    for (const Handle& handle : handles)
        EXPECT_FALSE(IsAbandoned(handle));
}

TEST(JobQueue, RestartRunsAStoppedQueueAgain)
{
    ConcurrentJobQueue queue("CStreamLoadMgr", 1);
    queue.Finish_Immediate();
    ASSERT_FALSE(queue.Is_Processing());

    EXPECT_TRUE(queue.Restart());

    EXPECT_TRUE(queue.Is_Processing());
    std::atomic<bool> ran{false};
    auto handle = queue.PushJob([&] { ran = true; });
    ASSERT_TRUE(handle);
    handle->get();
    EXPECT_TRUE(ran);
}

TEST(JobQueue, SeveralWorkersAllStopOnFinishWait)
{
    ConcurrentJobQueue queue("pool", 4);
    std::atomic<int> count{0};
    std::vector<Handle> handles;
    for (int i = 0; i < 200; ++i)
        handles.push_back(*queue.PushJob([&] { ++count; }));
    // Four workers finish in no fixed order, so no single handle stands for the rest and each one
    // is waited for.
    for (const Handle& handle : handles)
        handle.wait();
    queue.Finish_Wait(); // joins all four

    EXPECT_EQ(count, 200);
    EXPECT_FALSE(queue.Is_Processing());
}

TEST(JobQueue, WorkersCarryTheQueueNameAsThreadName)
{
    struct Case
    {
        std::string queueName;
        std::string threadName;
    };
    const Case cases[] = {
        {"logmgr", "logmgr"},
        {"CStreamLoadMgr", "CStreamLoadMgr"},
        // The kernel keeps 15 characters.
        {"averyveryverylongqueuename", "averyveryverylo"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.queueName);
        ConcurrentJobQueue queue(c.queueName, 1);
        EXPECT_EQ(queue.GetName(), c.queueName);
        std::string seen;
        // The name has to be asked for inside a job, where pthread_self() is the worker. get()
        // returns after the job ended, so the plain string can then be read without a lock.
        queue.PushJob([&] {
                 char buffer[32] = {};
                 pthread_getname_np(pthread_self(), buffer, sizeof buffer);
                 seen = buffer;
             })
            ->get();
        EXPECT_EQ(seen, c.threadName);
    }
}

TEST(JobQueue, StoppingFromItsOwnWorkerIsRefusedInsteadOfHanging)
{
    ConcurrentJobQueue queue("logmgr", 1);
    // A worker that waited for its own end would stand still. The call returns instead, and the
    // job counts as normally done, since get() neither hangs nor throws.
    queue.PushJob([&] { queue.Finish_Wait(); })->get();
    queue.PushJob([&] { queue.Finish_Immediate(); })->get();

    EXPECT_TRUE(queue.Is_Processing());
    EXPECT_TRUE(queue.PushJob([] {}).has_value());
    // The same call from outside the worker does stop the queue.
    queue.Finish_Wait();
    EXPECT_FALSE(queue.Is_Processing());
}

} // namespace

namespace {

TEST(JobQueue, AThrowingJobLeavesTheWorkerRunningAndItsHandleCarriesTheException)
{
    krwtest::LogCapture capture;
    ConcurrentJobQueue queue("logmgr", 1);
    const bool throwsInTurn[] = {true, true, false, true, false};
    // A plain int is enough: the worker changes it inside jobs, and this thread reads it after a
    // handle has become ready.
    int ran = 0;
    for (const bool throws : throwsInTurn)
    {
        auto handle = queue.PushJob([&] {
            ++ran;
            if (throws)
                throw std::runtime_error("bad data");
        });
        ASSERT_TRUE(handle);
        handle->wait();
        if (throws)
            EXPECT_THROW(handle->get(), std::runtime_error);
        else
            EXPECT_NO_THROW(handle->get());
    }
    // A job pushed without a handle may throw too.
    EXPECT_TRUE(queue.PushJobWithoutHandle([] { throw 7; }));
    // The job before this one throws an int, which is no std::exception. The single worker must
    // survive that to reach this job. The count is then 6: five from the loop and one from here.
    queue.PushJob([&] { ++ran; })->get();
    EXPECT_EQ(ran, 6);
    EXPECT_TRUE(queue.Is_Processing());
    // An exception from a job is not logged, whether or not there is a handle to carry it.
    EXPECT_TRUE(capture.Lines().empty());
}

} // namespace
