#include "foundation/ConcurrentJobQueue.h"

#include "foundation/Debugger.h"

#include <algorithm>
#include <pthread.h>

namespace CoreUtility {

namespace {
// The kernel keeps 15 characters of a thread name.
constexpr size_t kThreadNameLength = 15;
} // namespace

ConcurrentJobQueue::ConcurrentJobQueue(std::string name, int32_t workerCount)
    : _name(std::move(name)), _workerCount(workerCount)
{
    StartWorkers();
}

ConcurrentJobQueue::~ConcurrentJobQueue()
{
    Finish_Wait();
    // Entries still pending are destroyed with the deque: their handles become ready.
}

void ConcurrentJobQueue::StartWorkers()
{
    const int32_t count = std::max<int32_t>(_workerCount, 0);
    _workers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        _workers.emplace_back([this] { WorkerLoop(); });
    _hasWorkers.store(!_workers.empty(), std::memory_order_release);
}

void ConcurrentJobQueue::WorkerLoop()
{
    pthread_setname_np(pthread_self(), _name.substr(0, kThreadNameLength).c_str());
    for (;;)
    {
        if (_stopped.load(std::memory_order_acquire))
            return;
        std::optional<Entry> entry;
        {
            std::unique_lock lock(_mutex);
            _wakeUp.wait(lock, [this] { return !_jobs.empty() || _stopped.load(std::memory_order_acquire); });
            // Pending jobs stay where they are once the queue stops.
            if (_stopped.load(std::memory_order_acquire))
                return;
            entry.emplace(std::move(_jobs.front()));
            _jobs.pop_front();
        }
        RunJob(*entry);
    }
}

void ConcurrentJobQueue::RunJob(Entry& entry)
{
    // Kept for a crash: an exception escaping a job would end the process from the worker
    // thread (std::terminate). It is handed to the completion handle instead, for a caller
    // that waits on it.
    try
    {
        entry.job();
        if (entry.done)
            entry.done->set_value();
    }
    catch (...)
    {
        if (entry.done)
            entry.done->set_exception(std::current_exception());
    }
}

std::optional<ConcurrentJobQueue::CompletionHandle> ConcurrentJobQueue::PushJob(Job job)
{
    if (!job || !Is_Processing())
        return std::nullopt;
    Entry entry{std::move(job), std::promise<void>()};
    CompletionHandle handle = entry.done->get_future().share();
    Enqueue(std::move(entry));
    return handle;
}

bool ConcurrentJobQueue::PushJobWithoutHandle(Job job)
{
    if (!job || !Is_Processing())
        return false;
    Enqueue(Entry{std::move(job), std::nullopt});
    return true;
}

void ConcurrentJobQueue::Enqueue(Entry entry)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(entry));
    }
    _wakeUp.notify_one();
}

void ConcurrentJobQueue::ClearJobs()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(_mutex);
        dropped.swap(_jobs);
    }
    // Destroyed outside the lock: abandoning a promise wakes its waiters, and a dropped
    // job's captures may have destructors of their own.
}

bool ConcurrentJobQueue::Is_Processing() const
{
    return !_stopped.load(std::memory_order_acquire) && _hasWorkers.load(std::memory_order_acquire);
}

size_t ConcurrentJobQueue::PendingJobCount() const
{
    std::lock_guard lock(_mutex);
    return _jobs.size();
}

bool ConcurrentJobQueue::IsCallerAWorker() const
{
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(_workers.begin(), _workers.end(),
                       [&](const std::thread& worker) { return worker.get_id() == self; });
}

void ConcurrentJobQueue::Finish_Wait()
{
    if (_stopped.load(std::memory_order_acquire))
        return;
    StopAndJoin();
}

void ConcurrentJobQueue::Finish_Immediate()
{
    if (_stopped.load(std::memory_order_acquire))
        return;
    ClearJobs();
    StopAndJoin();
}

void ConcurrentJobQueue::StopAndJoin()
{
    // Kept for a hang: stopping from one of the queue's own workers would wait for the stop
    // job, which only this very thread could run. Such a call is refused.
    if (IsCallerAWorker())
    {
        krw::DebugBreakIfAttached();
        return;
    }
    std::optional<CompletionHandle> stopped =
        PushJob([this] { _stopped.store(true, std::memory_order_release); });
    if (!stopped)
        return;
    stopped->wait();
    {
        // The handle is also ready when the stop job was dropped instead of run (ClearJobs on
        // another thread): the workers would then never see a stop, and the joins below would
        // wait for ever. So the flag is set here too. Under the mutex: a worker between its
        // check of _stopped and its wait holds it, so that worker is already waiting when
        // notify_all runs.
        std::lock_guard lock(_mutex);
        _stopped.store(true, std::memory_order_release);
    }
    _wakeUp.notify_all();
    for (std::thread& worker : _workers)
        worker.join();
    _workers.clear();
    _hasWorkers.store(false, std::memory_order_release);
    // Jobs pushed while the stop job waited stay until Restart or destruction.
    krw::DebugBreakIfFalse(PendingJobCount() == 0);
}

bool ConcurrentJobQueue::Restart()
{
    krw::DebugBreakIfFalse(_workers.empty() && _stopped.load(std::memory_order_acquire));
    _stopped.store(false, std::memory_order_release);
    StartWorkers();
    return true;
}

} // namespace CoreUtility
