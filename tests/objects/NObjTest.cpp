/*
 * Exercises the life of objects in a tree, from creation through destruction to burial, along with
 * run-state changes, phase walks, state records and save filters. Destroying an object terminates
 * and releases it, but it stays in its parent's child list until CObjMgr::RemoveDead buries it.
 * The node and the other components live in the object's state record, reached through
 * GetAbstractState, so an object is made un-destroyable by adding a component to that record.
 * Probes count their Release and Restore calls and write to a shared phase log, while the fixture
 * captures log lines and error boxes.
 */
#include "ObjTestSupport.h"

#include "components/Location.h"
#include "components/NonDestroyable.h"
#include "objects/NType.h"
#include "objects/TweenQueries.h"

#include <gmock/gmock.h>

using namespace krw;
using namespace objtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using NObjTest = ObjTreeTest;

TEST_F(NObjTest, ANewObjectIsActiveFromLineOne)
{
    auto a = MakeProbe(L"a", NType::cg);
    EXPECT_EQ(a->GetRunState(), NRunState::active);
    EXPECT_EQ(a->GetName(), L"a");
    EXPECT_EQ(a->GetNType(), NType::cg);
    EXPECT_EQ(a->getCreatedLineNo(), 1);
    EXPECT_TRUE(a->HasSingleRunStateEntry());
    // The active state is an entry on top of the track's initial value, which stays not_created.
    EXPECT_EQ(a->GetRunStateTrack().Initial(), NRunState::not_created);
}

TEST_F(NObjTest, TheRootRefusesToBeDestroyed)
{
    auto a = Add(L"a");
    // The refusal also spares the children: the root is not half destroyed, and a stays active and
    // listed.
    EXPECT_FALSE(Root().Destroy());
    EXPECT_TRUE(log.Contains(L"attempting to destroy un-destroyable entity: 'vn_root'. skipping."));
    EXPECT_EQ(Root().GetRunState(), NRunState::active);
    EXPECT_EQ(a->GetRunState(), NRunState::active);
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"a"));
}

TEST_F(NObjTest, DestroyTerminatesTheSubtreeButNotAnUndestroyableDescendant)
{
    auto a = Add(L"a");
    auto b = Add(L"b", NType::cg, a);
    auto c = Add(L"c", NType::cg, b);
    auto keep = Add(L"keep", NType::cg, a);
    CComponentContainer::EmplaceComponent_CNonDestroyable(keep->GetAbstractState(NStateGetMethod::PUSH));

    // One refusing descendant makes the whole call return false, although a, b and c are
    // terminated, unlinked and released all the same.
    EXPECT_FALSE(a->Destroy());

    for (const auto& dead : {a, b, c})
    {
        SCOPED_TRACE(std::string(dead->GetName().begin(), dead->GetName().end()));
        EXPECT_EQ(dead->GetRunState(), NRunState::terminated_gameplay);
        EXPECT_EQ(NodeOf(*dead).GetParentLink(), nullptr);
        EXPECT_EQ(dead->releases, 1);
    }
    EXPECT_EQ(keep->GetRunState(), NRunState::active);
    // The survivor keeps its link to the dead parent, so a parent link does not prove that the
    // parent is alive.
    EXPECT_EQ(NodeOf(*keep).GetParentLink(), a.get());
    // The children stay listed until the burial.
    EXPECT_THAT(ChildNames(*a), ElementsAre(L"b", L"keep"));
    EXPECT_TRUE(log.Contains(L"attempting to destroy un-destroyable entity: 'keep'. skipping."));
}

TEST_F(NObjTest, AChildOutlivingItsParentLosesItsLink)
{
    auto parent = Add(L"parent");
    auto keep = Add(L"keep", NType::cg, parent);
    CComponentContainer::EmplaceComponent_CNonDestroyable(keep->GetAbstractState(NStateGetMethod::PUSH));
    parent->Destroy();
    // The burial takes the parent out of the tree, but the test still holds a reference to it, so
    // keep's link remains valid. The link is cleared when the reset below ends the parent's life;
    // a plain pointer left in place would dangle.
    ASSERT_TRUE(CObjMgr::GetInstance().RemoveDead());
    ASSERT_EQ(NodeOf(*keep).GetParentLink(), parent.get());
    parent.reset();
    EXPECT_EQ(NodeOf(*keep).GetParentLink(), nullptr);
    // With its link cleared, the orphan can be added again and lands directly under the root.
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(keep));
    EXPECT_EQ(NodeOf(*keep).GetParentLink(), &Root());
}

TEST_F(NObjTest, ADestroyedObjectIsDestroyedAgainByEachDestroyAndTheBurial)
{
    std::vector<std::pair<std::wstring, std::wstring>> queued;
    NObj::SetOnDestroyLineQueue(
        [&queued](const std::wstring& name, const std::wstring& line) { queued.emplace_back(name, line); });
    auto a = Add(L"a");
    auto b = Add(L"b", NType::cg, a);
    // Only a gets a line to run on destruction. Its child b has none, so destroying the subtree
    // queues one line, not two.
    NodeOf(*a)._on_destroy = L"var x = 1";

    EXPECT_TRUE(a->Destroy());
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], std::make_pair(std::wstring(L"a"), std::wstring(L"var x = 1")));

    // Only the initial run state says "destroyed before": the line is queued again, the
    // children are walked again, and Release runs only once.
    EXPECT_TRUE(a->Destroy());
    EXPECT_EQ(queued.size(), 2u);
    EXPECT_TRUE(CObjMgr::GetInstance().RemoveDead());
    EXPECT_EQ(queued.size(), 3u) << "the burial destroys the object once more";
    EXPECT_EQ(a->releases, 1);
    EXPECT_EQ(b->releases, 1);
    EXPECT_EQ(NodeOf(*b).GetParentLink(), nullptr);
    EXPECT_TRUE(ChildNames(Root()).empty());
}

TEST_F(NObjTest, ATerminatedObjectCannotBeRevived)
{
    auto a = Add(L"a");
    a->Destroy();
    // Once terminated, an object accepts only another terminated state. The failed check raises an
    // error box and leaves the state alone, and Restore is not called.
    a->setRunState(NRunState::active);
    EXPECT_EQ(a->GetRunState(), NRunState::terminated_gameplay);
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_THAT(app.ErrorBoxes()[0], HasSubstr("FAILED CHECK: is_terminated_state(state)"));
    EXPECT_EQ(a->restores, 0);
}

TEST_F(NObjTest, RunStateTransitionsCallReleaseAndRestore)
{
    auto a = MakeProbe(L"a");
    a->setRunState(NRunState::not_created);
    EXPECT_EQ(a->releases, 1);
    a->setRunState(NRunState::active);
    EXPECT_EQ(a->restores, 0) << "coming to life from not_created is no restore";
    // Setting active on an object that is already active counts as a restore. What matters is that
    // the previous state was not not_created, not whether the state changes.
    a->setRunState(NRunState::active);
    EXPECT_EQ(a->restores, 1);
}

TEST_F(NObjTest, AWalkSkipsADeadSubtreeWithItsActiveDescendants)
{
    auto a = Add(L"a");
    auto b = Add(L"b", NType::cg, a);
    auto keep = Add(L"keep", NType::cg, b);
    CComponentContainer::EmplaceComponent_CNonDestroyable(keep->GetAbstractState(NStateGetMethod::PUSH));
    auto c = Add(L"c");
    // This terminates b while keep refuses, which leaves an active object below a dead one. The
    // walk turns back at b, so keep gets no update even though it is alive.
    b->Destroy();
    ASSERT_EQ(keep->GetRunState(), NRunState::active);

    Root().Update_First_DFS();
    EXPECT_THAT(NProbe::s_phaseLog, ElementsAre(L"a:first", L"c:first"));
}

TEST_F(NObjTest, AWalkVisitsAChildAddedDuringIt)
{
    auto a = Add(L"a");
    a->onUpdate = [this](NProbe& self) {
        self.onUpdate = nullptr;
        Add(L"late");
    };
    // The new child joins the root's list while the root is walking it, and it is still updated in
    // the same pass. Code that iterates over children must therefore cope with the list growing
    // under it.
    Root().Update_DFS();
    EXPECT_THAT(NProbe::s_phaseLog, ElementsAre(L"a:update", L"late:update"));
}

TEST_F(NObjTest, TypeNames)
{
    // The names are checked against numeric values rather than enumerators, so renumbering the
    // enum fails here.
    const struct
    {
        int value;
        const wchar_t* name;
    } cases[] = {{0, L"undefined"}, {2, L"root"},           {5, L"cg"},        {18, L"particle"},
                 {23, L"mask"},     {36, L"sysCamera"},     {41, L"sysSkybox"}, {42, L"variable"}};
    for (const auto& c : cases)
        EXPECT_EQ(ntype2str(static_cast<NType>(c.value)), c.name) << c.value;
    EXPECT_TRUE(app.ErrorBoxes().empty());

    // An unknown value gets the same name as value 0, but it also raises an info box, which value
    // 0 does not.
    EXPECT_EQ(ntype2str(static_cast<NType>(200)), L"undefined");
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_THAT(app.ErrorBoxes()[0], HasSubstr("INFO: missing ntype: 200"));
}

TEST_F(NObjTest, IsSaveableFollowsNoSaveRange)
{
    // The pattern has to match the whole name: tmp_.* excludes tmp_1 but neither tmp nor xtmp_1.
    // An un-destroyable object is saved even if its name matches, as tmp_2 shows. A pattern that
    // does not compile, such as tmp_(, excludes nothing, not even an object with exactly that
    // name.
    const struct
    {
        const char* pattern;
        const wchar_t* name;
        bool undestroyable;
        bool saveable;
    } cases[] = {
        {"", L"tmp_1", false, true},          {"tmp_.*", L"tmp_1", false, false},
        {"tmp_.*", L"tmp", false, true},      {"tmp_.*", L"tmp_2", true, true},
        {"tmp_.*", L"xtmp_1", false, true},   {"tmp_(", L"tmp_1", false, true},
        {"tmp_(", L"tmp_(", false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::string(c.name, c.name + wcslen(c.name)));
        Vars().noSaveRange.setCurVal(NHelper::fromUtf8(c.pattern));
        auto obj = MakeProbe(c.name);
        if (c.undestroyable)
            CComponentContainer::EmplaceComponent_CNonDestroyable(obj->GetAbstractState(NStateGetMethod::PUSH));
        EXPECT_EQ(obj->IsSaveable(), c.saveable);
        EXPECT_EQ(obj->IsSavedInScreenshot(), c.saveable);
    }
    // The bad pattern is compiled once for both objects: one error line.
    EXPECT_EQ(log.Count(L"'tmp_('"), 1u);
}

TEST_F(NObjTest, IsSavedInScreenshotAlsoFollowsNoSaveScreenshotRange)
{
    // This range narrows screenshots only: ui_menu is left out of them but remains saveable. The
    // general range in the test above affects both.
    Vars().noSaveScreenshotRange.setCurVal(L"ui_.*");
    EXPECT_FALSE(MakeProbe(L"ui_menu")->IsSavedInScreenshot());
    EXPECT_TRUE(MakeProbe(L"ui_menu")->IsSaveable());
    EXPECT_TRUE(MakeProbe(L"bg")->IsSavedInScreenshot());
}

TEST_F(NObjTest, TheWorkingRecordIsMadeOnceAndItsComponentsAreItsOwn)
{
    auto a = MakeProbe(L"a");
    // GET and PUSH hand out the same record here, so asking for it twice leaves a single history
    // entry.
    NState_Abstract& got = a->GetAbstractState(NStateGetMethod::GET);
    NState_Abstract& pushed = a->GetAbstractState(NStateGetMethod::PUSH);
    EXPECT_EQ(&got, &pushed);
    EXPECT_EQ(a->GetStateTrack().History().size(), 1u);

    const sProbe& initial = a->GetStateTrack().Initial();
    EXPECT_NE(&initial, &got);
    ASSERT_NE(got.FindComponent<CNode>(), nullptr);
    ASSERT_NE(got.FindComponent<CLocation>(), nullptr);
    // The working record has its own copies of the components. If it shared them with the initial
    // record, a change to the node or location would alter the initial state as well.
    EXPECT_NE(got.FindComponent<CNode>(), initial.FindComponent<CNode>());
    EXPECT_NE(got.FindComponent<CLocation>(), initial.FindComponent<CLocation>());
    // The owner is the exception: both records point back to the same object.
    EXPECT_EQ(got.GetOwnerObj(), a.get());
    EXPECT_EQ(initial.GetOwnerObj(), a.get());

    // A component added to the working record is not in the initial one.
    CComponentContainer::EmplaceComponent_CNonDestroyable(pushed);
    EXPECT_TRUE(a->GetAbstractState().HasComponent<CNonDestroyable>());
    EXPECT_FALSE(initial.HasComponent<CNonDestroyable>());
}

TEST_F(NObjTest, AForeignOwnerIsReportedAtEveryUpdateAndTheComponentsStillUpdate)
{
    auto a = MakeProbe(L"a");
    auto other = MakeProbe(L"other");
    // The owner check reports the mismatch and carries on. It does not remember having reported
    // it, so two updates give two error boxes.
    a->GetAbstractState().SetOwnerObj(other.get());
    a->Update();
    a->Update();
    ASSERT_EQ(app.ErrorBoxes().size(), 2u);
    for (const std::string& box : app.ErrorBoxes())
    {
        EXPECT_THAT(box, HasSubstr("FAILED CHECK: owner == this"));
        EXPECT_THAT(box, HasSubstr("FUNCTION:UpdateState"));
    }
    EXPECT_THAT(NProbe::s_phaseLog, ElementsAre(L"a:update", L"a:update"));
}

// An object that is its own state record, as faces and particles are.
class NSelfState : public NObj, public NState_Abstract
{
public:
    // Object and record are one here, yet the owner still has to be set, because the update checks
    // that the record's owner is the object itself.
    explicit NSelfState(const std::wstring& name) : NObj(NType::particle, name) { SetOwnerObj(this); }
    // The children are unlinked in this body because the record base, which holds the node, is
    // destroyed right after it.
    ~NSelfState() override { UnlinkChildren(*this); }
    NState_Abstract& GetAbstractState(const NStateGetMethod& = NStateGetMethod::GET) override { return *this; }
};

TEST_F(NObjTest, AnObjectThatIsItsOwnRecordReturnsItself)
{
    auto self = std::make_shared<NSelfState>(L"p");
    EXPECT_EQ(&self->GetAbstractState(NStateGetMethod::GET), static_cast<NState_Abstract*>(self.get()));
    EXPECT_EQ(&self->GetAbstractState(NStateGetMethod::PUSH), static_cast<NState_Abstract*>(self.get()));
    Attach(Root(), self);
    EXPECT_EQ(NodeOf(*self).GetParentLink(), &Root());
    EXPECT_TRUE(self->Destroy());
    EXPECT_EQ(self->GetRunState(), NRunState::terminated_gameplay);
}

TEST_F(NObjTest, ClassesWithoutARecordShareTheDefaultOne)
{
    NObj plain(NType::empty, L"plain");
    NObj other(NType::empty, L"other");
    // Even PUSH returns the shared record, so a component added through one such object would show
    // up on the other.
    EXPECT_EQ(&plain.GetAbstractState(), &other.GetAbstractState(NStateGetMethod::PUSH));
    EXPECT_NE(plain.GetAbstractState().FindComponent<CNode>(), nullptr);
}

// Kept outside the test so that the lambda without captures can read it and the test can switch it
// between calls.
bool s_killTween = false;

TEST_F(NObjTest, IsDeadOrDyingAsksTheTweenControl)
{
    auto a = Add(L"a");
    EXPECT_FALSE(a->IsDeadOrDying());
    // The first query tells whether a tween is going to kill the object. The second is not needed
    // here and stays null.
    SetTweenQueries({[](NState_Abstract&) { return s_killTween; }, nullptr});
    s_killTween = true;
    EXPECT_TRUE(a->IsDeadOrDying());
    CComponentContainer::EmplaceComponent_CNonDestroyable(a->GetAbstractState(NStateGetMethod::PUSH));
    EXPECT_FALSE(a->IsDeadOrDying()) << "an un-destroyable object never dies";
    // With the queries emptied, the answer for b below comes from its run state alone.
    SetTweenQueries({});

    auto b = Add(L"b");
    b->Destroy();
    EXPECT_TRUE(b->IsDeadOrDying());
}

TEST_F(NObjTest, RenderIfAliveRendersOnlyLiveObjects)
{
    struct NCountRender : NProbe
    {
        using NProbe::NProbe;
        void Render() override { ++renders; }
        int renders = 0;
    };
    auto a = std::make_shared<NCountRender>(NType::cg, L"a");
    // The two calls around Destroy differ only in the run state, so a count of 1 shows that the
    // second was skipped.
    a->RenderIfAlive();
    a->Destroy();
    a->RenderIfAlive();
    EXPECT_EQ(a->renders, 1);
}

} // namespace
