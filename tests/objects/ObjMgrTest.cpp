/*
 * Exercises the object manager on small probe trees: insertion under the root, the lock that
 * refuses nested calls, the four phase walks, the automatic mask and the removal of dead objects.
 * Add attaches a probe straight to a node, so it runs no update and takes none of the checks that
 * AddToEntities makes. Results are read from the children of the root, from the phase log shared
 * by the probes, and from the captured log lines. Tests that look for exact log content clear the
 * capture after their setup.
 */
#include "ObjTestSupport.h"

#include "components/Mask.h"
#include "input/Cursor.h"
#include "objects/ObjMgrLock.h"
#include "render/Camera.h"

#include <gmock/gmock.h>

using namespace krw;
using namespace objtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using ObjMgrTest = ObjTreeTest;

// Gives the first captured line that contains the text, whole, so that a caller can also check how
// the line begins. Without a match the result is empty, which makes the StartsWith and HasSubstr
// checks on it fail.
std::wstring LineContaining(const krwtest::LogCapture& log, std::wstring_view text)
{
    for (const std::wstring& line : log.Texts())
        if (line.find(text) != std::wstring::npos)
            return line;
    return {};
}

TEST_F(ObjMgrTest, AddToEntitiesRunsTheFirstUpdateAndAppendsUnderTheRoot)
{
    Add(L"first");
    auto a = MakeProbe(L"a");
    // The callback runs inside the update that AddToEntities makes, so a null parent link there
    // shows that the update comes before the insertion.
    a->onUpdate = [](NProbe& self) { EXPECT_EQ(NodeOf(self).GetParentLink(), nullptr) << "updated before insertion"; };
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(a));
    // Nothing is recorded for "first": the call updates the new object alone and does not walk the
    // tree.
    EXPECT_THAT(NProbe::s_phaseLog, ElementsAre(L"a:update"));
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"first", L"a"));
    EXPECT_EQ(NodeOf(*a).GetParentLink(), &Root());
    EXPECT_TRUE(CObjMgr::IsLockFree());
}

TEST_F(ObjMgrTest, AddToEntitiesRefusesADuplicateNameAndLeavesTheTree)
{
    auto first = MakeProbe(L"a");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(first));
    EXPECT_FALSE(CObjMgr::GetInstance().AddToEntities(MakeProbe(L"a")));
    const std::wstring line = LineContaining(log, L"(AddToEntities) name:a already exists at line:1");
    EXPECT_THAT(line, StartsWith(L"(AddToEntities) name:a already exists at line:1\n("));
    EXPECT_THAT(line, HasSubstr(L"AddToEntities)"));
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"a"));
    // Names alone could not tell the two probes apart, so the pointer shows that the object added
    // first is the one that stayed.
    EXPECT_EQ(NodeOf(Root()).GetChildren()[0], first);
    EXPECT_TRUE(CObjMgr::IsLockFree());

    // The root has no creation line: the check of that is an error line, the line is -1.
    log.Clear();
    // The duplicate check covers the root itself, not just the objects below it.
    EXPECT_FALSE(CObjMgr::GetInstance().AddToEntities(MakeProbe(L"vn_root")));
    EXPECT_THAT(LineContaining(log, L"FAILED CHECK: !_runState.empty()"), HasSubstr(L"!_runState.empty()"));
    EXPECT_THAT(LineContaining(log, L"(AddToEntities) name:vn_root already exists at line:-1"),
                StartsWith(L"(AddToEntities) name:vn_root already exists at line:-1\n("));
    EXPECT_TRUE(app.ErrorBoxes().empty());
}

TEST_F(ObjMgrTest, AddToEntitiesRefusesAnInvalidName)
{
    // A probe can be made with any name here; it is AddToEntities that refuses a leading digit,
    // before anything is attached.
    EXPECT_FALSE(CObjMgr::GetInstance().AddToEntities(MakeProbe(L"1a")));
    EXPECT_THAT(LineContaining(log, L"(AddToEntities) name:1a is not a valid object name"),
                StartsWith(L"(AddToEntities) name:1a is not a valid object name\n("));
    EXPECT_TRUE(ChildNames(Root()).empty());
}

TEST_F(ObjMgrTest, AddToEntitiesInsideAWalkIsRefusedByTheLock)
{
    auto a = Add(L"a");
    // Both flags start as true, the opposite of what is expected, so the test also fails if the
    // callback does not run.
    bool added = true;
    bool freeInside = true;
    a->onUpdate = [&](NProbe& self) {
        self.onUpdate = nullptr;
        added = CObjMgr::GetInstance().AddToEntities(MakeProbe(L"inner"));
        freeInside = CObjMgr::IsLockFree();
    };
    // Update holds the lock for the whole walk. The nested AddToEntities therefore gets no lock
    // and returns false at once instead of waiting, and the line it logs names both the refused
    // call and the holder.
    CObjMgr::GetInstance().Update();
    EXPECT_FALSE(added);
    EXPECT_FALSE(freeInside);
    EXPECT_TRUE(log.Contains(L"Could not acquire lock for location: 'CObjMgr::AddToEntities. obj name: inner'. "
                             L"possbly already locked at : 'CObjMgr::Update'"));
    EXPECT_TRUE(CObjMgr::IsLockFree());
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"a"));
}

TEST_F(ObjMgrTest, APhaseSkipsItsFrameWhileTheLockIsHeld)
{
    Add(L"a");
    {
        // The lock lasts as long as this guard; the end of the block releases it, and the location
        // is empty again afterwards.
        auto held = ObjMgrLock::Create(L"test holder");
        ASSERT_TRUE(held);
        CObjMgr::GetInstance().Update_First();
        // False here means that the lock was not obtained, the same answer as for a tree with
        // nothing to bury.
        EXPECT_FALSE(CObjMgr::GetInstance().RemoveDead());
        // The two refused calls must not overwrite the location of the real holder.
        EXPECT_EQ(ObjMgrLock::Location(), L"test holder");
    }
    EXPECT_TRUE(NProbe::s_phaseLog.empty());
    EXPECT_TRUE(log.Contains(L"possbly already locked at : 'test holder'"));
    EXPECT_TRUE(ObjMgrLock::Location().empty());
    // The same phase runs normally once the lock is free. The log then holds this one entry, so
    // the skipped phase was not made up for later.
    CObjMgr::GetInstance().Update_First();
    EXPECT_THAT(NProbe::s_phaseLog, ElementsAre(L"a:first"));
}

TEST_F(ObjMgrTest, PhasesWalkTheTreeAndTheSystemObjectsOfTheirTable)
{
    Add(L"a");
    // These three objects hang in their own entity slots and not under the root, so the phases
    // reach them apart from the tree walk.
    auto camera = std::make_shared<NCamera>(L"cam");
    auto cursor = std::make_shared<NCursor>(L"cursor");
    auto spare = MakeProbe(L"spare");
    Entities().pCamera = camera;
    Entities().pMouseCursor = cursor;
    Entities().pSpareSysObj = spare;
    // The camera and cursor record their updates through a child probe each.
    auto underCamera = MakeProbe(L"camChild");
    Attach(*camera, underCamera);
    auto underCursor = MakeProbe(L"cursorChild");
    Attach(*cursor, underCursor);

    CObjMgr& mgr = CObjMgr::GetInstance();
    mgr.Update_First();
    mgr.Update();
    mgr.Update_Fixed();
    mgr.Update_Last();
    // In each phase the tree comes before the system objects. The camera takes part in all four
    // phases, the cursor and the spare object in Update alone, where the order is camera, cursor,
    // spare.
    EXPECT_THAT(NProbe::s_phaseLog,
                ElementsAre(L"a:first", L"camChild:first", L"a:update", L"camChild:update", L"cursorChild:update",
                            L"spare:update", L"a:fixed", L"camChild:fixed", L"a:last", L"camChild:last"));
}

TEST_F(ObjMgrTest, TheAutomaticMask)
{
    struct MaskCase
    {
        const char* name;
        const wchar_t* maskName;
        // The type given to the object named "m". The search accepts only NType::mask, so the cg
        // row finds the name but not a usable mask.
        NType maskType;
        bool inverse;
        bool masked;
        // Text expected in the log, or null when the row must give no error line.
        const wchar_t* line;
    };
    const MaskCase cases[] = {
        {"Found", L"m", NType::mask, false, true, nullptr},
        {"FoundInverse", L"m", NType::mask, true, true, nullptr},
        {"NotFound", L"nobody", NType::mask, false, false, nullptr},
        {"OtherType", L"m", NType::cg, false, false,
         L"name:'m' is being used by different ntype! (actual: cg) (search_range: mask)\n("},
    };
    for (const MaskCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        // Each row uses the names m, obj and plain again; one left over from the row before would
        // make AddToEntities refuse the new object as a duplicate.
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
        auto mask = Add(L"m", c.maskType);
        // Must be set before the two AddToEntities calls, because the mask is looked up while an
        // object is being added.
        Vars().autoApplyMask.setCurVal({true, c.maskName, c.inverse});

        auto obj = MakeProbe(L"obj");
        obj->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::make_unique<CMask>());
        // Has no CMask, to show that the automatic mask fills an existing component and does not
        // create one.
        auto plain = MakeProbe(L"plain");
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(obj));
        ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(plain));

        const CMask* applied = obj->GetAbstractState().FindComponent<CMask>();
        EXPECT_EQ(applied->mask_obj, c.masked ? std::shared_ptr<NObj>(mask) : nullptr);
        if (c.masked)
        {
            EXPECT_EQ(applied->apply_type, c.inverse ? 1 : 0);
        }
        EXPECT_FALSE(plain->GetAbstractState().HasComponent<CMask>());
        if (c.line)
        {
            // The object without a CMask is counted too, so the lookup and its error line do not
            // depend on the component.
            EXPECT_EQ(log.Count(c.line), 2u) << "one line for each new object";
        }
        // A name that no object has, as in the NotFound row, leaves the component without a mask
        // and is not an error.
        for (const auto& line : log.Lines())
            if (!c.line)
            {
                EXPECT_NE(line.type, LogType::Error) << line.text;
            }
    }
}

TEST_F(ObjMgrTest, TheBurial)
{
    struct BurialCase
    {
        const char* name;
        const wchar_t* objName;
        NType type;
        NRunState state;
        // Expected both as the result of RemoveDead and as the object's absence from the root.
        bool removed;
        const wchar_t* line;
    };
    // An object is dead when it is terminated or was never created. The backlog rows show the
    // exception: a terminated textbox named ~vn_backlog_1 stays, while one that was never created
    // is still removed. Particles and objects never created are buried without a log line.
    const BurialCase cases[] = {
        {"NeverCreated", L"n", NType::cg, NRunState::not_created, true, nullptr},
        {"Particle", L"p", NType::particle, NRunState::terminated_gameplay, true, nullptr},
        {"Terminated", L"b", NType::cg, NRunState::terminated_gameplay, true, L"burying: b (type: cg)"},
        {"BacklogObjectTerminated", L"~vn_backlog_1", NType::textbox, NRunState::terminated_gameplay, false, nullptr},
        {"BacklogObjectNeverCreated", L"~vn_backlog_2", NType::textbox, NRunState::not_created, true, nullptr},
        {"Alive", L"alive", NType::cg, NRunState::active, false, nullptr},
    };
    for (const BurialCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto obj = Add(c.objName, c.type);
        if (c.state == NRunState::terminated_gameplay)
            obj->Destroy();
        else if (c.state == NRunState::not_created)
            obj->setRunState(NRunState::not_created);
        // Drops what the setup logged, so that the lines compared below come from RemoveDead
        // alone.
        log.Clear();
        EXPECT_EQ(CObjMgr::GetInstance().RemoveDead(), c.removed);
        EXPECT_EQ(ChildNames(Root()).size(), c.removed ? 0u : 1u);
        if (c.line)
            EXPECT_THAT(log.Texts(), ElementsAre(c.line));
        else
            EXPECT_TRUE(log.Texts().empty());
        // The rows that expect no removal leave their object in the tree, and the next row counts
        // the children of the root.
        NodeOf(Root()).GetChildren().clear();
    }
}

TEST_F(ObjMgrTest, DeadChildrenAreBuriedBeforeTheirParent)
{
    auto parent = Add(L"parent");
    Add(L"child", NType::bg, parent);
    // Destroying the parent terminates the child as well, so a single RemoveDead call buries both,
    // the child first.
    parent->Destroy();
    EXPECT_TRUE(CObjMgr::GetInstance().RemoveDead());
    EXPECT_THAT(log.Texts(), ElementsAre(L"burying: child (type: bg)", L"burying: parent (type: cg)"));
    // The local pointer keeps the parent alive after its burial, so its own list of children can
    // still be read.
    EXPECT_TRUE(ChildNames(*parent).empty());
    EXPECT_TRUE(ChildNames(Root()).empty());
}

TEST_F(ObjMgrTest, RemoveDeadOnACleanTreeRemovesNothing)
{
    auto a = Add(L"a");
    Add(L"b", NType::cg, a);
    // A held lock gives false as well, so the tree is checked next.
    EXPECT_FALSE(CObjMgr::GetInstance().RemoveDead());
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"a"));
}

TEST_F(ObjMgrTest, RemoveEntitiesDestroysEveryChildOfTheRoot)
{
    // Both pointers are held so that the run states can be read after the objects have left the
    // tree.
    auto a = Add(L"a");
    auto b = Add(L"b", NType::cg, a);
    CObjMgr::GetInstance().RemoveEntities();
    EXPECT_TRUE(ChildNames(Root()).empty());
    EXPECT_EQ(a->GetRunState(), NRunState::terminated_gameplay);
    // b lies below a and not directly under the root: the destruction reaches the whole subtree,
    // while the root itself stays active.
    EXPECT_EQ(b->GetRunState(), NRunState::terminated_gameplay);
    EXPECT_TRUE(log.Contains(L"[RemoveEntities] COMPLETE"));
    EXPECT_EQ(Root().GetRunState(), NRunState::active);
}

TEST_F(ObjMgrTest, TheNameCountersAreEmptiedOnRequest)
{
    CObjMgr& mgr = CObjMgr::GetInstance();
    // An entry goes in first, since counters that start empty would pass the check without being
    // cleared.
    mgr.GetNameCounters()[L"p"] = 4;
    mgr.ClearNameCounters();
    EXPECT_TRUE(mgr.GetNameCounters().empty());
}

} // namespace
