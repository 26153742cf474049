#include "core/EventFunctionQueues.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/LogClock.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// Scope-timer threshold of one queue pass, in ms.
constexpr float kQueuePassLogThresholdMs = 3.0f;

bool AlwaysAppended(EventFunctionType type)
{
    return type == EventFunctionType::Untyped || type == EventFunctionType::Generic;
}

bool IsClearable(const QueuedEventFunction& entry)
{
    return entry.function.pushMode != EventPushMode::AppendUnclearable &&
           entry.function.type != EventFunctionType::Generic;
}

bool SameKind(const QueuedEventFunction& entry, const EventFunction& record)
{
    return entry.function.type == record.type && entry.function.name == record.name;
}

} // namespace

// ---- EventFunction ----------------------------------------------------------------------

EventFunction::EventFunction(EventFunctionType type_, std::wstring name_, std::function<void()> callback_)
    : type(type_), name(std::move(name_)), callback(std::move(callback_))
{
}

EventFunction EventFunction::Untyped(std::function<void()> callback)
{
    return EventFunction(EventFunctionType::Untyped, {}, std::move(callback));
}

EventFunction EventFunction::Generic(std::wstring name, std::function<void()> callback)
{
    return EventFunction(EventFunctionType::Generic, std::move(name), std::move(callback));
}

EventFunction EventFunction::Dialog(std::function<void()> callback)
{
    return EventFunction(EventFunctionType::Dialog, L"NDialog", std::move(callback));
}

EventFunction EventFunction::ObjectState(std::wstring objectName, std::function<void()> callback)
{
    return EventFunction(EventFunctionType::ObjectState, std::move(objectName), std::move(callback));
}

EventFunction EventFunction::ObjectStateOfLiveObject(std::wstring objectName, std::function<void()> callback)
{
    EventFunction record(EventFunctionType::ObjectState, std::move(objectName), std::move(callback));
    record.requiresObject = 1;
    return record;
}

EventFunction EventFunction::ParserWait(std::wstring name, std::function<void()> callback)
{
    return EventFunction(EventFunctionType::ParserWait, std::move(name), std::move(callback));
}

EventFunction EventFunction::Collision(std::wstring name, std::function<void()> callback)
{
    return EventFunction(EventFunctionType::Collision, std::move(name), std::move(callback));
}

EventFunction EventFunction::KeyTrigger(std::wstring_view keyName, std::function<void()> callback)
{
    std::wstring name;
    name.reserve(4 + keyName.size());
    name.append(L"key:").append(keyName);
    return EventFunction(EventFunctionType::KeyTrigger, std::move(name), std::move(callback));
}

// ---- EventFunctionQueues ----------------------------------------------------------------

EventFunctionQueues::EventFunctionQueues(Hooks hooks) : _hooks(std::move(hooks)) {}

void EventFunctionQueues::SetHooks(Hooks hooks)
{
    std::lock_guard lock(_mutex);
    _hooks = std::move(hooks);
}

EventFunctionQueues::Queue& EventFunctionQueues::QueueOf(EventQueueId queue)
{
    switch (queue)
    {
    case EventQueueId::Immediate: return _eventFunctionQueue_immediate;
    case EventQueueId::Lazy: return _eventFunctionQueue_lazy;
    case EventQueueId::Main: break;
    }
    return _eventFunctionQueue;
}

const EventFunctionQueues::Queue& EventFunctionQueues::QueueOf(EventQueueId queue) const
{
    return const_cast<EventFunctionQueues*>(this)->QueueOf(queue);
}

int32_t EventFunctionQueues::MainParserReadLine() const
{
    // Other threads (the loader's worker accounting texture memory) push too; the parser
    // belongs to the core thread, so their entries carry no line.
    if (CoreHelper::CoreVars().core_thread_id.load() != std::thread::id() && !CoreHelper::IsCoreThread())
        return 0;
    return _hooks.mainParserReadLine ? _hooks.mainParserReadLine() : 0;
}

bool EventFunctionQueues::ObjectExists(const std::wstring& name) const
{
    return _hooks.objectExists && _hooks.objectExists(name);
}

void EventFunctionQueues::PushLocked(Queue& queue, EventFunction& record, EventPushMode mode, bool moveRecord,
                                     int32_t readLine, std::function<void()>& displaced)
{
    record.pushMode = mode;
    const bool mayMatch = !AlwaysAppended(record.type) &&
                          (mode == EventPushMode::Merge || mode == EventPushMode::Replace);
    if (mayMatch)
    {
        auto match = std::find_if(queue.begin(), queue.end(),
                                  [&](const QueuedEventFunction& entry) { return SameKind(entry, record); });
        if (match != queue.end())
        {
            // The displaced work goes to the caller, which destroys it after unlocking.
            displaced = std::move(match->function.callback);
            if (mode == EventPushMode::Merge)
            {
                // The queued entry keeps its place and line; only the work is newer.
                match->function.callback = std::move(record.callback);
                return;
            }
            queue.erase(match);
        }
    }
    QueuedEventFunction entry;
    entry.readlineno = readLine;
    entry.function = moveRecord ? std::move(record) : record;
    queue.push_back(std::move(entry));
}

void EventFunctionQueues::Push(EventQueueId queue, EventFunction& record, EventPushMode mode, bool moveRecord)
{
    // Kept for a crash: a record merged into a queued entry is left without a callback, and
    // pushing it again would queue work whose run throws std::bad_function_call out of the
    // frame loop and ends the program.
    if (!record.callback)
    {
        KRW_FAILED_CHECK("record.callback", "");
        return;
    }
    // Declared before the lock so a displaced callback is destroyed after unlocking: what
    // it holds may push from its destructor (a texture accounts its memory that way).
    std::function<void()> displaced;
    // Asked before locking: the hook takes the parser manager's lock, and holding ours
    // around it would order the two locks against the rest of the engine.
    const int32_t readLine = MainParserReadLine();
    std::lock_guard lock(_mutex);
    PushLocked(QueueOf(queue), record, mode, moveRecord, readLine, displaced);
}

void EventFunctionQueues::PushEventFunction(EventFunction& record, EventPushMode mode)
{
    Push(EventQueueId::Main, record, mode, false);
}

void EventFunctionQueues::PushEventFunction(EventFunction&& record, EventPushMode mode)
{
    Push(EventQueueId::Main, record, mode, true);
}

void EventFunctionQueues::PushEventFunction_Immediate(EventFunction& record, EventPushMode mode)
{
    Push(EventQueueId::Immediate, record, mode, false);
}

void EventFunctionQueues::PushEventFunction_Immediate(EventFunction&& record, EventPushMode mode)
{
    Push(EventQueueId::Immediate, record, mode, true);
}

void EventFunctionQueues::PushEventFunction_Lazy(EventFunction& record, EventPushMode mode)
{
    Push(EventQueueId::Lazy, record, mode, false);
}

void EventFunctionQueues::PushEventFunction_Lazy(EventFunction&& record, EventPushMode mode)
{
    Push(EventQueueId::Lazy, record, mode, true);
}

void EventFunctionQueues::ProcessEventFunctionQueues()
{
    RunQueue(EventQueueId::Main, true);
    RunQueue(EventQueueId::Immediate, false);
    RunQueue(EventQueueId::Lazy, false);
}

void EventFunctionQueues::RunQueue(EventQueueId queueId, bool allowDeferral)
{
    // The whole content in one swap; work pushed from now on goes to the live queue.
    Queue batch;
    {
        std::lock_guard lock(_mutex);
        batch.swap(QueueOf(queueId));
    }
    const wchar_t* label = queueId == EventQueueId::Main        ? L"_eventFunctionQueue. size: {}"
                           : queueId == EventQueueId::Immediate ? L"_eventFunctionQueue_immediate. size: {}"
                                                                : L"_eventFunctionQueue_lazy. size: {}";
    LogClock timer(fmt::format(fmt::runtime(label), batch.size()), kQueuePassLogThresholdMs);

    // The time manager lives until process exit once created, so one look-up serves the pass.
    const CTimeMgr* time = allowDeferral && CTimeMgr::Exists() ? &CTimeMgr::GetInstance() : nullptr;
    bool ran = false;
    while (!batch.empty())
    {
        const bool gameplay = CoreHelper::CoreVars().gameplaymode;
        // The main queue gives way to rendering and fixed steps once it has done some work.
        if (time && gameplay && ran && time->IsTimeToRenderOrFixedUpdate())
        {
            RequeueDeferred(batch);
            return;
        }

        QueuedEventFunction entry = std::move(batch.front());
        batch.pop_front();

        // Outside gameplay mode work queued for a line the script has not reached is stale.
        if (!gameplay && MainParserReadLine() < entry.readlineno)
            continue;

        const EventFunction& function = entry.function;
        if (function.requiresObject && function.type == EventFunctionType::ObjectState &&
            !ObjectExists(function.name))
            continue;

        function.callback();
        ran = true;
    }
}

void EventFunctionQueues::RequeueDeferred(Queue& batch)
{
    // Each entry is pushed again with its own mode: the push rules apply against what was
    // queued meanwhile, and each gets the current line. Work displaced by the pushes dies
    // with these, after the lock is released.
    std::vector<std::function<void()>> displaced;
    const int32_t readLine = MainParserReadLine();
    std::lock_guard lock(_mutex);
    for (QueuedEventFunction& entry : batch)
    {
        std::function<void()> old;
        PushLocked(_eventFunctionQueue, entry.function, entry.function.pushMode, true, readLine, old);
        if (old)
            displaced.push_back(std::move(old));
    }
}

void EventFunctionQueues::RemoveClearable(const std::function<bool(EventFunctionType)>& matches)
{
    // Removed entries are destroyed after unlocking, as in Push.
    Queue removed;
    std::lock_guard lock(_mutex);
    // The live queues only: the batch a pass is running is never cleared.
    for (Queue* queue : {&_eventFunctionQueue, &_eventFunctionQueue_immediate, &_eventFunctionQueue_lazy})
    {
        auto doomed = [&](const QueuedEventFunction& entry) {
            return IsClearable(entry) && matches(entry.function.type);
        };
        if (std::none_of(queue->begin(), queue->end(), doomed))
            continue;
        Queue kept;
        for (QueuedEventFunction& entry : *queue)
            (doomed(entry) ? removed : kept).push_back(std::move(entry));
        queue->swap(kept);
    }
}

void EventFunctionQueues::ClearEventFunctionsExcept(EventFunctionTypeSet keep)
{
    RemoveClearable([keep](EventFunctionType type) { return !keep.Contains(type); });
}

void EventFunctionQueues::ClearEventFunctionsOfTypes(EventFunctionTypeSet types)
{
    RemoveClearable([types](EventFunctionType type) { return types.Contains(type); });
}

bool EventFunctionQueues::HasPendingParserEventFunction() const
{
    std::lock_guard lock(_mutex);
    for (const Queue* queue : {&_eventFunctionQueue, &_eventFunctionQueue_immediate, &_eventFunctionQueue_lazy})
        for (const QueuedEventFunction& entry : *queue)
            if (entry.function.type == EventFunctionType::ParserWait)
                return true;
    return false;
}

void EventFunctionQueues::EmptyMainQueue()
{
    Queue dropped;
    {
        std::lock_guard lock(_mutex);
        dropped.swap(_eventFunctionQueue);
    }
    // The callbacks (and what they hold) are destroyed outside the lock.
}

size_t EventFunctionQueues::QueueSize(EventQueueId queue) const
{
    std::lock_guard lock(_mutex);
    return QueueOf(queue).size();
}

std::vector<EventFunction> EventFunctionQueues::CopyQueue(EventQueueId queue) const
{
    std::lock_guard lock(_mutex);
    std::vector<EventFunction> records;
    for (const QueuedEventFunction& entry : QueueOf(queue))
        records.push_back(entry.function);
    return records;
}

} // namespace krw
