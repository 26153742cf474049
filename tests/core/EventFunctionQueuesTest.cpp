/*
 * Drives the event queues through a fixture whose clock, object set and script line are plain
 * members, so a test decides when a frame is due, what exists and where the parser stands. Table
 * rows are lists of steps that push, clear or change that world, and callbacks append their tags
 * to one list, which is emptied before a pass and returned after it. A row passes when the tags
 * come out in the expected order. Further tests cover pending parser work, what a push does to the
 * caller's record, refused empty callbacks, destructors that push, and pushes from another thread.
 */
#include "core/CoreHelper.h"
#include "core/EventFunctionQueues.h"
#include "core/TimeMgr.h"
#include "foundation/Log.h"
#include "support/FailedCheckRecorder.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace krw;

namespace {

using T = EventFunctionType;
using M = EventPushMode;
using Q = EventQueueId;

// Time stands still unless a test moves it, so whether a frame or step is due never depends on how
// fast the machine runs.
class ManualClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now; }
    // Rounds to the nearest nanosecond instead of truncating; 17 ms adds 17,000,000.
    void AdvanceMs(double ms) { now += std::llround(ms * 1e6); }

    int64_t now = 50'000'000'000;
};

// A push as a table row writes it: where, what, and what its callback does when it runs
// besides recording its tag.
struct PushSpec
{
    Q queue = Q::Main;
    T type = T::Untyped;
    std::wstring name;
    M mode = M::Merge;
    std::string tag;
    bool requiresObject = false;
    double advanceClockMs = 0;      // makes a render frame (and maybe a fixed step) due
    std::wstring destroysObject;    // an object this work destroys
    // The element type is still incomplete here, which std::vector permits since C++17.
    std::vector<PushSpec> pushes;   // work this work pushes
    bool clears = false;            // this work clears every clearable entry

    // This and the following modifiers return a changed copy and leave the original alone, so a
    // row can chain them on a temporary, as in Main(...).Advances(17).Pushes({...}).
    PushSpec Clears() const
    {
        PushSpec copy = *this;
        copy.clears = true;
        return copy;
    }
    // The entry then runs only if an object with the entry's own name exists when its turn comes.
    PushSpec Live() const
    {
        PushSpec copy = *this;
        copy.requiresObject = true;
        return copy;
    }
    // The clock moves while the callback runs, so the queue finds the frame due right after this
    // entry, not before it.
    PushSpec Advances(double ms) const
    {
        PushSpec copy = *this;
        copy.advanceClockMs = ms;
        return copy;
    }
    PushSpec Destroys(std::wstring object) const
    {
        PushSpec copy = *this;
        copy.destroysObject = std::move(object);
        return copy;
    }
    PushSpec Pushes(std::vector<PushSpec> more) const
    {
        PushSpec copy = *this;
        copy.pushes = std::move(more);
        return copy;
    }
};

// Leaves the extra effects at their defaults; the modifiers above add them.
PushSpec At(Q queue, T type, std::wstring name, M mode, std::string tag)
{
    PushSpec spec;
    spec.queue = queue;
    spec.type = type;
    spec.name = std::move(name);
    spec.mode = mode;
    spec.tag = std::move(tag);
    return spec;
}
PushSpec Main(T type, std::wstring name, M mode, std::string tag)
{
    return At(Q::Main, type, std::move(name), mode, std::move(tag));
}
PushSpec Immediate(T type, std::wstring name, M mode, std::string tag)
{
    return At(Q::Immediate, type, std::move(name), mode, std::move(tag));
}
PushSpec Lazy(T type, std::wstring name, M mode, std::string tag)
{
    return At(Q::Lazy, type, std::move(name), mode, std::move(tag));
}

// The kind decides which field Apply reads: push for Push, types for the two clears, object for
// RemoveObject, and value for the flag, line, milliseconds or frame rate. EmptyMain needs none.
struct Step
{
    enum class Kind { Push, ClearExcept, ClearOfTypes, RemoveObject, Gameplay, ReadLine, AdvanceClock, RenderRate, EmptyMain };
    Kind kind;
    PushSpec push{};
    EventFunctionTypeSet types{};
    std::wstring object{};
    int value = 0;
};

// These helpers fill Step by position, with {} standing in for fields the kind doesn't use.
// Reordering the fields of Step means changing them all.
Step Do(PushSpec push) { return {Step::Kind::Push, std::move(push)}; }
Step ClearExcept(EventFunctionTypeSet keep) { return {Step::Kind::ClearExcept, {}, keep}; }
Step ClearOfTypes(EventFunctionTypeSet types) { return {Step::Kind::ClearOfTypes, {}, types}; }
Step RemoveObject(std::wstring name) { return {Step::Kind::RemoveObject, {}, {}, std::move(name)}; }
Step Gameplay(bool on) { return {Step::Kind::Gameplay, {}, {}, {}, on ? 1 : 0}; }
Step ReadLine(int line) { return {Step::Kind::ReadLine, {}, {}, {}, line}; }
Step AdvanceClock(int ms) { return {Step::Kind::AdvanceClock, {}, {}, {}, ms}; }
Step RenderRate(int fps) { return {Step::Kind::RenderRate, {}, {}, {}, fps}; }
Step EmptyMain() { return {Step::Kind::EmptyMain}; }

// The steps run first, then two passes. Both lists are compared whole and in order, so an empty
// list demands that nothing ran.
struct Case
{
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> firstPass;
    // After a render frame restarted the clocks.
    std::vector<std::string> secondPass;
};

// Holds the world that the queues ask about. Callbacks and hooks capture the fixture itself, so
// they see its members as they are when called, not as they were at push time.
class EventFunctionQueuesTest : public testing::Test
{
protected:
    void SetUp() override { ResetWorld(); }
    // The time manager was created with the fixture's clock, so it has to go before the fixture's
    // members are destroyed.
    void TearDown() override { CTimeMgr::DestroyInstance(); }

    // Fresh queues, time manager, objects and engine flags.
    void ResetWorld()
    {
        // Removes the instance left by SetUp or by the previous table row, so that CreateInstance
        // below starts a new one.
        CTimeMgr::DestroyInstance();
        CoreHelper::CoreVars(true);
        // The hooks are given by position: first the parser's current line, then whether a named
        // object exists. Because they read the members on each call, a RemoveObject or ReadLine
        // step placed after a push still affects the pass that follows.
        owned = std::make_unique<EventFunctionQueues>(EventFunctionQueues::Hooks{
            [this] { return readLine; },
            [this](const std::wstring& name) { return objects.count(name) > 0; },
        });
        // The clock is not rewound between rows. The new time manager starts from wherever earlier
        // rows left it, so only time added after this point matters to a row.
        CTimeMgr::CreateInstance(clock);
        // Rows may erase the button, so it is put back for the next one.
        objects = {L"btn"};
        readLine = 0;
    }

    void DoPush(const PushSpec& spec)
    {
        // The spec is captured by value because the entry runs after DoPush has returned, when the
        // row's temporary or the parent's list element may be gone.
        EventFunction record(spec.type, spec.name, [this, spec] {
            // The tag is recorded before any side effect, so the list shows the order in which
            // entries began.
            ran.push_back(spec.tag);
            clock.AdvanceMs(spec.advanceClockMs);
            if (!spec.destroysObject.empty())
                objects.erase(spec.destroysObject);
            // Pushes from inside a running callback, which is how the rows test work that arrives
            // in the middle of a pass.
            for (const PushSpec& more : spec.pushes)
                DoPush(more);
            // Clearing comes after the pushes so that it also hits what this callback has just
            // queued. In the row that clears from a callback, "late" and "k-late" are pushed and
            // then cleared, so neither pass shows them.
            if (spec.clears)
                queues().ClearEventFunctionsExcept({});
        });
        // The constructor takes no such flag, so it has to be set before the record is pushed.
        record.requiresObject = spec.requiresObject ? 1 : 0;
        switch (spec.queue)
        {
        case Q::Main: queues().PushEventFunction(record, spec.mode); break;
        case Q::Immediate: queues().PushEventFunction_Immediate(record, spec.mode); break;
        case Q::Lazy: queues().PushEventFunction_Lazy(record, spec.mode); break;
        }
    }

    // Steps act on the fixture at once, in row order. The same step can therefore mean different
    // things before and after a push.
    void Apply(const Step& step)
    {
        switch (step.kind)
        {
        case Step::Kind::Push: DoPush(step.push); break;
        case Step::Kind::ClearExcept: queues().ClearEventFunctionsExcept(step.types); break;
        case Step::Kind::ClearOfTypes: queues().ClearEventFunctionsOfTypes(step.types); break;
        case Step::Kind::RemoveObject: objects.erase(step.object); break;
        case Step::Kind::Gameplay: CoreHelper::CoreVars().gameplaymode = step.value != 0; break;
        case Step::Kind::ReadLine: readLine = step.value; break;
        case Step::Kind::AdvanceClock: clock.AdvanceMs(step.value); break;
        case Step::Kind::RenderRate: CTimeMgr::GetInstance().SetRenderFPS(step.value); break;
        case Step::Kind::EmptyMain: queues().EmptyMainQueue(); break;
        }
    }

    // Returns only the tags of this one pass, since the list is emptied first. Entries that were
    // deferred stay queued for the next call.
    std::vector<std::string> Pass()
    {
        ran.clear();
        queues().ProcessEventFunctionQueues();
        return ran;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    krwtest::ScopedCoreVars coreVars;
    ManualClock clock;
    // Held by pointer so that ResetWorld can swap in new queues for each row.
    std::unique_ptr<EventFunctionQueues> owned;
    EventFunctionQueues& queues() { return *owned; }
    std::vector<std::string> ran;
    std::set<std::wstring> objects{L"btn"};
    int32_t readLine = 0;
};

// Entries match by type and exact name, so "x" and "X" differ. Merge puts the new work in the
// place of the first match: a1, b1, a2 runs as a2, b1. Replace removes the match and appends: c1,
// o1, c2 runs as o1, c2. Append never looks for a match, so a1 and a2 both stay, and a later merge
// of a3 changes only the first, giving a3, a2. Generic and untyped entries are never matched,
// whatever the mode.
TEST_F(EventFunctionQueuesTest, PushClearAndPassRules)
{
    // Two things survive a clear by type: Generic entries, even when their type is named, and
    // entries pushed with AppendUnclearable, even under an empty keep set. Of the eight pushes in
    // that row, only "g", "k3" and "c3" remain. Untyped entries have no such protection.
    // EmptyMainQueue ignores these rules and drops Generic entries too, but touches just the main
    // queue.
    const std::vector<Case> cases = {
        {"merge keeps the first entry's place with the newest work",
         {Do(Immediate(T::KeyTrigger, L"a", M::Merge, "a1")), Do(Immediate(T::KeyTrigger, L"b", M::Merge, "b1")),
          Do(Immediate(T::KeyTrigger, L"a", M::Merge, "a2"))},
         {"a2", "b1"},
         {}},
        {"merge matches type and name, not name alone",
         {Do(Main(T::Collision, L"x", M::Merge, "c")), Do(Main(T::ParserWait, L"x", M::Merge, "p")),
          Do(Main(T::Collision, L"X", M::Merge, "C"))},
         {"c", "p", "C"},
         {}},
        {"replace removes the queued entry and appends at the back",
         {Do(Main(T::Collision, L"hit", M::Replace, "c1")), Do(Main(T::Collision, L"miss", M::Replace, "o1")),
          Do(Main(T::Collision, L"hit", M::Replace, "c2"))},
         {"o1", "c2"},
         {}},
        {"append keeps both entries of the same kind",
         {Do(Immediate(T::KeyTrigger, L"a", M::Append, "a1")), Do(Immediate(T::KeyTrigger, L"a", M::Append, "a2")),
          Do(Immediate(T::KeyTrigger, L"a", M::Merge, "a3"))},
         {"a3", "a2"},
         {}},
        {"generic and untyped entries are never merged or replaced",
         {Do(Main(T::Generic, L"g", M::Merge, "g1")), Do(Main(T::Generic, L"g", M::Merge, "g2")),
          Do(Main(T::Generic, L"g", M::Replace, "g3")), Do(Main(T::Untyped, L"", M::Merge, "u1")),
          Do(Main(T::Untyped, L"", M::Replace, "u2"))},
         {"g1", "g2", "g3", "u1", "u2"},
         {}},
        {"clearing by type never clears generic entries",
         {Do(Main(T::Generic, L"g", M::Merge, "g")), Do(Main(T::Collision, L"c", M::Replace, "c")),
          Do(Immediate(T::KeyTrigger, L"a", M::Merge, "k")), Do(Lazy(T::Generic, L"t", M::Append, "t")),
          ClearOfTypes({T::Generic, T::Collision, T::KeyTrigger})},
         {"g", "t"},
         {}},
        {"clearing of types leaves the other types in every queue",
         {Do(Main(T::Collision, L"c", M::Replace, "c")), Do(Main(T::Dialog, L"NDialog", M::Merge, "d")),
          Do(Immediate(T::KeyTrigger, L"a", M::Merge, "k")), Do(Immediate(T::ObjectState, L"btn", M::Merge, "b")),
          Do(Lazy(T::KeyTrigger, L"z", M::Merge, "z")), ClearOfTypes({T::KeyTrigger})},
         {"c", "d", "b"},
         {}},
        {"clearing with an empty keep set leaves generic entries and unclearable pushes",
         {Do(Main(T::Untyped, L"", M::Merge, "u")), Do(Main(T::Generic, L"g", M::Merge, "g")),
          Do(Main(T::Dialog, L"NDialog", M::Merge, "d")), Do(Main(T::ObjectState, L"btn", M::Merge, "b")),
          Do(Immediate(T::KeyTrigger, L"j", M::Merge, "j")),
          Do(Immediate(T::KeyTrigger, L"k", M::AppendUnclearable, "k3")),
          Do(Lazy(T::Collision, L"c", M::AppendUnclearable, "c3")), Do(Lazy(T::ParserWait, L"p", M::Append, "p")),
          ClearExcept({})},
         {"g", "k3", "c3"},
         {}},
        {"clearing keeps the types asked for",
         {Do(Main(T::Dialog, L"NDialog", M::Merge, "d")), Do(Main(T::Collision, L"c", M::Replace, "c")),
          Do(Immediate(T::Dialog, L"NDialog", M::Merge, "d2")), ClearExcept({T::Dialog})},
         {"d", "d2"},
         {}},
        {"main queue gives way to a due render frame after its first entry",
         {Do(Immediate(T::Generic, L"i", M::Merge, "i1")),
          Do(Main(T::Generic, L"m", M::Merge, "m1").Advances(17).Pushes({Main(T::Generic, L"m", M::Merge, "m4")})),
          Do(Main(T::Generic, L"m", M::Merge, "m2")), Do(Main(T::Collision, L"c", M::Replace, "m3"))},
         {"m1", "i1"},
         {"m4", "m2", "m3"}},
        {"main queue gives way to a due fixed step",
         {RenderRate(0), Do(Main(T::Generic, L"m", M::Merge, "m1").Advances(20)),
          Do(Main(T::Generic, L"m", M::Merge, "m2"))},
         {"m1"},
         {"m2"}},
        {"main queue runs on while nothing is due",
         {RenderRate(0), Do(Main(T::Generic, L"m", M::Merge, "m1").Advances(19)),
          Do(Main(T::Generic, L"m", M::Merge, "m2"))},
         {"m1", "m2"},
         {}},
        {"the first main entry runs even when a frame is due already",
         {AdvanceClock(30), Do(Main(T::Generic, L"m", M::Merge, "m1")), Do(Main(T::Generic, L"m", M::Merge, "m2"))},
         {"m1"},
         {"m2"}},
        {"dropped entries do not count as work done before deferring",
         {AdvanceClock(30), Do(Main(T::ObjectState, L"gone", M::Merge, "g").Live()),
          Do(Main(T::Generic, L"m", M::Merge, "m1")), Do(Main(T::Generic, L"m", M::Merge, "m2"))},
         {"m1"},
         {"m2"}},
        {"immediate and lazy queues always run to the end",
         {Do(Immediate(T::Generic, L"i", M::Merge, "i1").Advances(17)), Do(Immediate(T::Generic, L"i", M::Merge, "i2")),
          Do(Lazy(T::Generic, L"l", M::Merge, "l1").Advances(17)), Do(Lazy(T::Generic, L"l", M::Merge, "l2"))},
         {"i1", "i2", "l1", "l2"},
         {}},
        {"outside gameplay mode the main queue never defers",
         {Gameplay(false), Do(Main(T::Generic, L"m", M::Merge, "m1").Advances(17)),
          Do(Main(T::Generic, L"m", M::Merge, "m2"))},
         {"m1", "m2"},
         {}},
        {"deferred entries are pushed again by their own modes against the work queued meanwhile",
         {Do(Main(T::Generic, L"first", M::Merge, "first")
                 .Advances(17)
                 .Pushes({Main(T::ObjectState, L"btn", M::Merge, "btn-new"),
                          Main(T::Collision, L"hit", M::Replace, "hit-new")})),
          Do(Main(T::Collision, L"hit", M::Replace, "hit-old")), Do(Main(T::ObjectState, L"btn", M::Merge, "btn-old")),
          Do(Main(T::ObjectState, L"other", M::Merge, "other"))},
         {"first"},
         {"btn-old", "hit-old", "other"}},
        {"clearing from a callback clears the live queues, never the batch being run",
         {Do(Main(T::Collision, L"c", M::Replace, "clear")
                 .Clears()
                 .Pushes({Main(T::Collision, L"late", M::Replace, "late"),
                          Lazy(T::KeyTrigger, L"k", M::Merge, "k-late")})),
          Do(Main(T::Collision, L"d", M::Replace, "d")), Do(Lazy(T::KeyTrigger, L"a", M::Merge, "a"))},
         {"clear", "d"},
         {}},
        {"deferred entries keep their order among themselves",
         {Do(Main(T::Generic, L"first", M::Merge, "first").Advances(17)),
          Do(Main(T::KeyTrigger, L"a", M::Append, "a1")), Do(Main(T::KeyTrigger, L"a", M::Append, "a2")),
          Do(Main(T::Collision, L"c", M::Replace, "c"))},
         {"first"},
         {"a1", "a2", "c"}},
        {"a button's entry runs while the button exists",
         {Do(Main(T::ObjectState, L"btn", M::Merge, "b").Live())},
         {"b"},
         {}},
        {"a removed button's entry is dropped",
         {Do(Main(T::ObjectState, L"btn", M::Merge, "b").Live()), RemoveObject(L"btn")},
         {},
         {}},
        {"a button destroyed by earlier work in the same pass is dropped",
         {Do(Main(T::Generic, L"kill", M::Merge, "kill").Destroys(L"btn")),
          Do(Immediate(T::ObjectState, L"btn", M::Merge, "b").Live())},
         {"kill"},
         {}},
        {"without the object requirement a state handler runs regardless",
         {RemoveObject(L"btn"), Do(Main(T::ObjectState, L"btn", M::Merge, "b"))},
         {"b"},
         {}},
        {"work pushed from the main pass: immediate and lazy now, main next pass",
         {Do(Main(T::Generic, L"m", M::Merge, "m").Pushes({Immediate(T::Generic, L"i", M::Merge, "i"),
                                                             Lazy(T::Generic, L"l", M::Merge, "l"),
                                                             Main(T::Generic, L"m2", M::Merge, "m2")}))},
         {"m", "i", "l"},
         {"m2"}},
        {"work pushed from the immediate pass: lazy now, immediate next pass",
         {Do(Immediate(T::Generic, L"i", M::Merge, "i").Pushes({Lazy(T::Generic, L"l", M::Merge, "l"),
                                                                  Immediate(T::Generic, L"i2", M::Merge, "i2")}))},
         {"i", "l"},
         {"i2"}},
        {"outside gameplay mode entries of a later line than the script's are dropped",
         {Gameplay(false), ReadLine(5), Do(Main(T::Generic, L"", M::Merge, "line5")), ReadLine(7),
          Do(Lazy(T::Generic, L"", M::Merge, "line7")), ReadLine(6)},
         {"line5"},
         {}},
        {"emptying the main queue leaves the others",
         {Do(Main(T::Generic, L"g", M::Merge, "m")), Do(Immediate(T::Generic, L"g", M::Merge, "i")),
          Do(Lazy(T::Generic, L"g", M::AppendUnclearable, "l")), EmptyMain()},
         {"i", "l"},
         {}},
    };

    // In gameplay mode the main queue runs at least one entry, then stops once a render frame or
    // fixed step is due. At the default rate 17 ms is enough for a frame. With RenderRate(0) only
    // the fixed step counts: after 19 ms "m2" still runs, after 20 ms it waits. An entry dropped
    // for its missing object does not count as the first, so "m1" still runs behind "gone".
    for (const Case& c : cases)
    {
        // All rows share the same expectations below, so the row's text is what tells a failure
        // apart.
        SCOPED_TRACE(c.what);
        // Entries, clock-driven state or a missing button left by one row would otherwise leak
        // into the next.
        ResetWorld();

        for (const Step& step : c.steps)
            Apply(step);
        // Queues run in the order main, immediate, lazy, so work pushed to a later queue still
        // runs in this pass, and work pushed to the current queue waits. Deferred entries are
        // pushed again behind newer work. With btn-new and hit-new queued meanwhile, hit-old
        // replaces hit-new at the back, btn-old merges into the place of btn-new, and "other" is
        // appended: the second pass gives btn-old, hit-old, other.
        EXPECT_EQ(Pass(), c.firstPass);
        // Without this the frame would still be due, and the second pass would again stop after
        // one main entry: "m4" would run, but "m2" and "m3" would not.
        CTimeMgr::GetInstance().ResetTimePoints();
        // Also proves that dropped and cleared entries are really gone and not merely postponed.
        EXPECT_EQ(Pass(), c.secondPass);
    }
}

// Uses one world for all three queues, so each round has to leave them empty for the next round's
// first expectation to hold.
TEST_F(EventFunctionQueuesTest, ParserWorkIsPendingInAnyQueueUntilItRuns)
{
    for (Q queue : {Q::Main, Q::Immediate, Q::Lazy})
    {
        SCOPED_TRACE(int(queue));
        EXPECT_FALSE(queues().HasPendingParserEventFunction());
        // A collision entry shows that it is the type that counts, not just a queue with something
        // in it.
        DoPush(At(queue, T::Collision, L"c", M::Replace, "c"));
        EXPECT_FALSE(queues().HasPendingParserEventFunction());
        DoPush(At(queue, T::ParserWait, L"wait", M::Merge, "p"));
        EXPECT_TRUE(queues().HasPendingParserEventFunction());
        // The clock has not moved, so the main queue defers nothing and one pass runs both
        // entries.
        Pass();
        EXPECT_FALSE(queues().HasPendingParserEventFunction());
    }
}

// A push changes the caller's record: it writes the mode, and a merge also takes the callback.
// Code that pushes the same record twice depends on this difference.
TEST_F(EventFunctionQueuesTest, PushWritesTheModeAndMergeTakesTheCallerCallback)
{
    int calls = 0;
    EventFunction first = EventFunction::KeyTrigger(L"a", [&] { calls += 1; });
    // The factory adds the "key:" prefix, so lookups by name must include it.
    EXPECT_EQ(first.name, L"key:a");
    // With nothing to replace, Replace simply appends.
    queues().PushEventFunction_Immediate(first, M::Replace);
    EXPECT_EQ(first.pushMode, M::Replace);
    EXPECT_TRUE(first.callback) << "an appended record is copied";

    EventFunction second = EventFunction::KeyTrigger(L"a", [&] { calls += 10; });
    queues().PushEventFunction_Immediate(second, M::Merge);
    EXPECT_EQ(second.pushMode, M::Merge);
    EXPECT_FALSE(second.callback) << "a merged record hands its callback to the queued entry";
    EXPECT_EQ(queues().QueueSize(Q::Immediate), 1u);

    queues().ProcessEventFunctionQueues();
    // The two callbacks add different amounts, so 10 shows that only the second ran; 1 would mean
    // the first, 11 both.
    EXPECT_EQ(calls, 10);
}

// Pins the type and name each factory gives, since those two decide what later pushes merge with
// or replace.
TEST_F(EventFunctionQueuesTest, RecordFactoriesNameTheirEntries)
{
    auto noop = [] {};
    struct Row
    {
        EventFunction record;
        T type;
        std::wstring name;
        uint8_t requiresObject;
    };
    // The two ObjectState factories share type and name, so their entries can merge with each
    // other; they differ only in requiring the object.
    const Row rows[] = {
        {EventFunction::Untyped(noop), T::Untyped, L"", 0},
        {EventFunction::Generic(L"g", noop), T::Generic, L"g", 0},
        {EventFunction::Dialog(noop), T::Dialog, L"NDialog", 0},
        {EventFunction::ObjectState(L"btn", noop), T::ObjectState, L"btn", 0},
        {EventFunction::ObjectStateOfLiveObject(L"btn", noop), T::ObjectState, L"btn", 1},
        {EventFunction::ParserWait(L"w", noop), T::ParserWait, L"w", 0},
        {EventFunction::Collision(L"c", noop), T::Collision, L"c", 0},
        {EventFunction::KeyTrigger(L"mouse.left", noop), T::KeyTrigger, L"key:mouse.left", 0},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.record.type, row.type);
        EXPECT_EQ(row.record.name, row.name);
        EXPECT_EQ(row.record.requiresObject, row.requiresObject);
        // Merge is the default until a push writes its own mode.
        EXPECT_EQ(row.record.pushMode, M::Merge);
        EXPECT_TRUE(row.record.callback);
    }
}

// Four pushes meet a valid callback twice and an empty one twice. The empty ones fail a check and
// leave the queue as it was.
TEST_F(EventFunctionQueuesTest, EmptyCallbackIsRefused)
{
    krwtest::FailedCheckRecorder checks;
    EventFunction empty(T::Collision, L"c", nullptr);
    queues().PushEventFunction(empty, M::Append);
    // A merged-away record has no callback left; pushing it again must not queue it.
    queues().PushEventFunction(EventFunction::Collision(L"c", [] {}), M::Merge);
    EventFunction record = EventFunction::Collision(L"c", [] {});
    queues().PushEventFunction(record, M::Merge);
    // The merge above moved the callback out of this record, so this second push is the refused
    // one.
    queues().PushEventFunction(record, M::Merge);
    // One entry comes from the first valid push; the second valid push merged into it, and the
    // refused pushes added nothing.
    EXPECT_EQ(queues().QueueSize(Q::Main), 1u);
    const std::vector<std::wstring> texts = checks.Texts();
    // Asserted, not expected, because the lines below index both texts.
    ASSERT_EQ(texts.size(), 2u);
    // Calling rfind with position 0 tests for a prefix: it returns 0 only if the text starts with
    // the pattern.
    EXPECT_EQ(texts[0].rfind(L"FAILED CHECK: record.callback ", 0), 0u);
    EXPECT_EQ(texts[1].find(L"INFO:"), std::wstring::npos);
    queues().ProcessEventFunctionQueues();
}

// Work displaced or cleared may hold the last reference to something whose destructor
// pushes (a texture accounts its memory that way); that must not deadlock.
TEST_F(EventFunctionQueuesTest, DestroyingDisplacedWorkMayPush)
{
    // Stands for a resource whose destructor reports back to the queues. The reference means the
    // queues must outlive every holder.
    struct PushesOnDestruction
    {
        explicit PushesOnDestruction(EventFunctionQueues& target) : target(target) {}
        ~PushesOnDestruction()
        {
            // Generic and unclearable, so these entries neither merge with one another nor fall to
            // the clear below. Each destruction therefore adds exactly one.
            target.PushEventFunction_Lazy(EventFunction::Generic(L"accounting", [] {}), M::AppendUnclearable);
        }
        EventFunctionQueues& target;
    };
    // The shared pointer lets the callback be copied while the destructor still runs just once,
    // when the last copy of the callback goes.
    auto holder = [&] {
        auto held = std::make_shared<PushesOnDestruction>(queues());
        return [held] {};
    };
    queues().PushEventFunction(EventFunction::Collision(L"c", holder()), M::Merge);
    queues().PushEventFunction(EventFunction::Collision(L"c", [] {}), M::Merge);  // merge displaces
    queues().PushEventFunction(EventFunction::ParserWait(L"p", holder()), M::Replace);
    queues().PushEventFunction(EventFunction::ParserWait(L"p", [] {}), M::Replace);  // replace displaces
    queues().PushEventFunction_Immediate(EventFunction::KeyTrigger(L"a", holder()), M::Merge);
    // Drops the key entry and its holder. The destructor then pushes to the lazy queue while the
    // queues are being cleared.
    queues().ClearEventFunctionsExcept({});
    // Clearing spares Generic entries, so this holder can only leave through EmptyMainQueue.
    queues().PushEventFunction(EventFunction::Generic(L"g", holder()), M::Merge);
    queues().EmptyMainQueue();
    // One push for each way of losing work: merge, replace, clear and emptying the main queue.
    EXPECT_EQ(queues().QueueSize(Q::Lazy), 4u);
}

// Other threads push too (the loader's worker accounts texture memory); the parser belongs
// to the core thread, so their entries are not asked its line and carry none.
TEST(EventFunctionQueuesThreadTest, EntriesPushedOffTheCoreThreadCarryNoLine)
{
    // The run mode keeps its initial 0.
    krwtest::ScopedCoreVars vars{krwtest::AsCoreThread{0}};
    vars->gameplaymode = false;
    // Records the thread of each line query, so the test can tell both that one happened and who
    // made it.
    std::vector<std::thread::id> asked;
    int32_t line = 5;
    // The second hook, for object lookups, stays empty because no entry here requires an object.
    EventFunctionQueues queues(EventFunctionQueues::Hooks{
        [&] {
            asked.push_back(std::this_thread::get_id());
            return line;
        },
        {},
    });
    int ran = 0;
    // Joining at once means the worker is finished before this thread reads "asked" or runs the
    // entries, so the shared variables need no lock.
    std::thread([&] {
        queues.PushEventFunction(EventFunction::Generic(L"from the worker", [&] { ++ran; }), EventPushMode::Append);
    }).join();
    EXPECT_TRUE(asked.empty());

    // Outside gameplay work queued for a line the parser has not reached is stale: after the
    // parser went back to line 3, the core's entry of line 5 is dropped, the worker's runs.
    queues.PushEventFunction(EventFunction::Generic(L"from the core", [&] { ran += 10; }), EventPushMode::Append);
    // Exactly one query, made by the core's own push; asserted first because the next line reads
    // element 0.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::this_thread::get_id());
    line = 3;
    queues.ProcessEventFunctionQueues();
    // The amounts keep the two entries apart: 1 means only the worker's ran, 10 only the core's,
    // 11 both.
    EXPECT_EQ(ran, 1);
}

} // namespace
