#pragma once
// CoreUtility::ConcurrentJobQueue: a named first-in, first-out queue of jobs served by a
// fixed set of worker threads it starts itself. With one worker, jobs run one at a time
// in the order they were pushed. Each pushed job comes with a completion handle that
// becomes ready when the job has run, or when the job is dropped without running
// (ClearJobs, Finish_Immediate, destruction); a dropped job's handle holds the
// broken-promise error, which callers waiting only for "done or dropped" need not read.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace CoreUtility {

class ConcurrentJobQueue
{
public:
    using Job = std::function<void()>;
    using CompletionHandle = std::shared_future<void>;

    // Starts workerCount workers (none for 0 or less: such a queue never runs). The
    // workers carry the name as their thread name (cut to 15 characters). A thread that
    // cannot be started throws std::system_error out of the constructor.
    ConcurrentJobQueue(std::string name, int32_t workerCount);
    // Finish_Wait: every pending job runs first.
    ~ConcurrentJobQueue();

    ConcurrentJobQueue(const ConcurrentJobQueue&) = delete;
    ConcurrentJobQueue& operator=(const ConcurrentJobQueue&) = delete;

    // Queues the job. Empty result, and nothing queued, when the job is empty or the queue
    // is not running. Any thread. A job that throws is logged, and its handle holds the
    // exception.
    std::optional<CompletionHandle> PushJob(Job job);
    // Queues the job without a completion handle (nothing to allocate for one). False, and
    // nothing queued, when the job is empty or the queue is not running. Any thread.
    bool PushJobWithoutHandle(Job job);
    // Drops every pending job; their handles become ready without the jobs running. Any thread.
    void ClearJobs();
    // Not stopped and at least one worker exists. Any thread.
    bool Is_Processing() const;
    // Stops once a stop job, queued behind every job pushed so far, has run; then joins the
    // workers. Does nothing on a stopped queue. Owner thread only, never from a worker.
    void Finish_Wait();
    // Drops the pending jobs, lets the running job finish, then stops and joins. Does
    // nothing on a stopped queue. Owner thread only, never from a worker.
    void Finish_Immediate();
    // Starts a stopped queue again. Always true.
    bool Restart();

    const std::string& GetName() const { return _name; }
    // Jobs queued and not yet taken by a worker.
    size_t PendingJobCount() const;

private:
    struct Entry
    {
        Job job;
        // Empty for a job pushed without a handle.
        std::optional<std::promise<void>> done;
    };

    void Enqueue(Entry entry);
    void StartWorkers();
    void WorkerLoop();
    void RunJob(Entry& entry);
    // Steps shared by Finish_Wait and Finish_Immediate: queue the stop job, wait for it,
    // join the workers.
    void StopAndJoin();
    bool IsCallerAWorker() const;

    std::string _name;
    std::vector<std::thread> _workers;
    int32_t _workerCount;
    std::deque<Entry> _jobs;
    std::atomic<bool> _stopped{false};
    // Mirrors "workers is not empty" for Is_Processing on other threads.
    std::atomic<bool> _hasWorkers{false};
    std::condition_variable _wakeUp;
    mutable std::mutex _mutex;
};

} // namespace CoreUtility
