#pragma once
// The core's three deferred event-function queues (main, immediate, lazy).
//
// Subsystems that must not run some work in the middle of what they are doing (a second
// key event within a frame, a button's state handler, a collision command, a message box,
// texture memory accounting) wrap it in an EventFunction and push it here; the core runs
// the queues at the end of the tick, after every manager has updated. Entries of the same
// type and name merge or replace each other, and clearing by type drops work that has
// become meaningless (a breakpoint, a new screen space, a load).
//
// One mutex guards the three queues; it is never held while a callback runs, so a
// callback may push and clear freely. The queues run on the core thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

enum class EventFunctionType : int32_t
{
    Untyped = 0,      // always appended
    Generic = 1,      // always appended, never cleared
    Reserved2 = 2,
    Dialog = 3,       // named "NDialog"; kept when a script clears the queues
    ObjectState = 4,  // button and trackbar state handlers, named after the object
    Reserved5 = 5,
    ParserWait = 6,   // work a parser waits for (HasPendingParserEventFunction)
    Collision = 7,    // collision commands
    KeyTrigger = 8,   // key-trigger commands, named "key:" + key
};

// How a push treats a queued entry of the same type and name. Merge and Replace act only
// on types other than Untyped and Generic, whose entries are always appended.
enum class EventPushMode : uint8_t
{
    Merge = 0,              // the queued entry takes the new callback, keeping its place
    Replace = 1,            // the queued entry is removed and the new one appended
    Append = 2,             // appended even when such an entry is queued
    AppendUnclearable = 3,  // appended and exempt from clearing
};

// A small set of event-function types, for the clearing operations.
class EventFunctionTypeSet
{
public:
    constexpr EventFunctionTypeSet() = default;
    constexpr EventFunctionTypeSet(std::initializer_list<EventFunctionType> types)
    {
        for (EventFunctionType type : types)
            Add(type);
    }
    constexpr void Add(EventFunctionType type) { _bits |= Bit(type); }
    constexpr bool Contains(EventFunctionType type) const { return (_bits & Bit(type)) != 0; }

private:
    static constexpr uint32_t Bit(EventFunctionType type)
    {
        const auto value = static_cast<uint32_t>(type);
        return value < 32 ? (uint32_t{1} << value) : 0;
    }
    uint32_t _bits = 0;
};

// The record a pusher builds. The callback is never empty.
struct EventFunction
{
    EventFunctionType type = EventFunctionType::Untyped;
    std::wstring name;
    std::function<void()> callback;
    // Written by the push.
    EventPushMode pushMode = EventPushMode::Merge;
    // With ObjectState: run only while an object of this name exists.
    uint8_t requiresObject = 0;

    EventFunction() = default;
    EventFunction(EventFunctionType type, std::wstring name, std::function<void()> callback);

    static EventFunction Untyped(std::function<void()> callback);
    static EventFunction Generic(std::wstring name, std::function<void()> callback);
    static EventFunction Dialog(std::function<void()> callback);
    static EventFunction ObjectState(std::wstring objectName, std::function<void()> callback);
    // Runs only while the object still exists when the queue reaches it.
    static EventFunction ObjectStateOfLiveObject(std::wstring objectName, std::function<void()> callback);
    static EventFunction ParserWait(std::wstring name, std::function<void()> callback);
    static EventFunction Collision(std::wstring name, std::function<void()> callback);
    static EventFunction KeyTrigger(std::wstring_view keyName, std::function<void()> callback);
};

// An entry as queued: the main parser's line at push time, then the record.
struct QueuedEventFunction
{
    int32_t readlineno = 0;
    EventFunction function;
};

enum class EventQueueId
{
    Main,
    Immediate,
    Lazy,
};

class EventFunctionQueues
{
public:
    // What the queues ask of other subsystems. An empty hook answers as the engine does
    // before that subsystem exists.
    struct Hooks
    {
        // The main parser's readlineno; empty: 0 (no parser).
        std::function<int32_t()> mainParserReadLine;
        // Whether an object of this name exists; empty: no object exists.
        std::function<bool(const std::wstring&)> objectExists;
    };

    EventFunctionQueues() = default;
    explicit EventFunctionQueues(Hooks hooks);
    EventFunctionQueues(const EventFunctionQueues&) = delete;
    EventFunctionQueues& operator=(const EventFunctionQueues&) = delete;

    // Set while no queue runs and no other thread pushes (the core installs them as the
    // subsystems come up).
    void SetHooks(Hooks hooks);

    // The push stores the mode in the record. When it merges, the queued entry takes the
    // record's callback and the record is left without one; otherwise the record is copied
    // (an rvalue record is moved).
    void PushEventFunction(EventFunction& record, EventPushMode mode);
    void PushEventFunction(EventFunction&& record, EventPushMode mode);
    void PushEventFunction_Immediate(EventFunction& record, EventPushMode mode);
    void PushEventFunction_Immediate(EventFunction&& record, EventPushMode mode);
    void PushEventFunction_Lazy(EventFunction& record, EventPushMode mode);
    void PushEventFunction_Lazy(EventFunction&& record, EventPushMode mode);

    // One pass: the main queue (which in gameplay mode gives way to a due render frame or
    // fixed step, handing its rest to the next pass), then the immediate and lazy queues.
    void ProcessEventFunctionQueues();

    // Remove every clearable entry whose type is outside / inside the set, in all queues.
    // Generic entries and those pushed with AppendUnclearable are never cleared.
    void ClearEventFunctionsExcept(EventFunctionTypeSet keep);
    void ClearEventFunctionsOfTypes(EventFunctionTypeSet types);
    bool HasPendingParserEventFunction() const;

    // Drops the main queue's entries without running them (engine close).
    void EmptyMainQueue();
    size_t QueueSize(EventQueueId queue) const;
    // Copies of the queued records, in queue order, for inspection; the queue is unchanged.
    std::vector<EventFunction> CopyQueue(EventQueueId queue) const;

private:
    using Queue = std::deque<QueuedEventFunction>;

    Queue& QueueOf(EventQueueId queue);
    const Queue& QueueOf(EventQueueId queue) const;
    int32_t MainParserReadLine() const;
    bool ObjectExists(const std::wstring& name) const;

    // Pushes with the mutex held, the entry at readLine; a callback the push displaces
    // (merge, replace) is handed out in displaced so that it is destroyed after the mutex is
    // released.
    void PushLocked(Queue& queue, EventFunction& record, EventPushMode mode, bool moveRecord, int32_t readLine,
                    std::function<void()>& displaced);
    void Push(EventQueueId queue, EventFunction& record, EventPushMode mode, bool moveRecord);
    void RunQueue(EventQueueId queue, bool allowDeferral);
    // Hands the rest of a deferred main-queue batch back to the main queue.
    void RequeueDeferred(Queue& batch);
    void RemoveClearable(const std::function<bool(EventFunctionType)>& matches);

    mutable std::mutex _mutex;
    Queue _eventFunctionQueue;
    Queue _eventFunctionQueue_immediate;
    Queue _eventFunctionQueue_lazy;
    Hooks _hooks;
};

} // namespace krw
