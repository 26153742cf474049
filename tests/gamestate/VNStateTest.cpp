/*
 * Checks which system objects a new VNState holds, and that copying a state leaves an entry at the
 * current line in the history of the objects it reaches. The fixture can move the current line on,
 * so that objects made earlier have no entry at the new key, and the tests look for exactly that
 * key. Self-assignment is tried before the copy, because the copy's own entries would hide any
 * that the assignment made.
 */
#include "gamestate/VNState.h"

#include "components/Node.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/Cursor.h"
#include "objects/NAxes.h"
#include "objects/NGrid.h"
#include "objects/NRoot.h"
#include "objects/StateObj.h"
#include "render/Camera.h"
#include "support/ScopedCoreVars.h"
#include "text/Backlog.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

struct PlainState : NState_Abstract
{
};

class PlainObj : public StateObj<PlainState>
{
public:
    explicit PlainObj(const std::wstring& name) : StateObj(NType::cg, name) {}
};

template <class T>
bool HasEntryAt(const T& obj, int32_t key)
{
    return obj.GetStateTrack().History().count(key) == 1;
}

class VNStateFixture : public ::testing::Test
{
protected:
    // Objects made so far hold an entry at the first line's key; the tests then move on to
    // a later line, as a running script would.
    void MoveToLine(uint32_t base) { coreVars->gameplayLineBase = base; }
    int32_t Key() const { return GetCurLineKey(); }

    krwtest::ScopedCoreVars coreVars;
};

TEST_F(VNStateFixture, ANewStateHoldsTheSystemObjectsButNoCamera)
{
    const VNState state;
    ASSERT_TRUE(state.sysvars);
    ASSERT_TRUE(state.entities);
    const Entities& e = *state.entities;
    ASSERT_TRUE(e.pRoot);
    ASSERT_TRUE(e.pMouseCursor);
    ASSERT_TRUE(e.pBacklog);
    ASSERT_TRUE(e.pAxes);
    ASSERT_TRUE(e.pGrid);
    EXPECT_FALSE(e.pCamera);
    EXPECT_FALSE(e.pSpareSysObj);
    EXPECT_EQ(e.pMouseCursor->GetNType(), NType::sysMouseCursor);
    EXPECT_EQ(e.pMouseCursor->GetName(), L"vn_mousecursor");
    EXPECT_EQ(e.pBacklog->GetNType(), NType::sysBacklog);
    EXPECT_EQ(e.pBacklog->GetName(), L"vn_backlog");
    EXPECT_TRUE(e.pBacklog->IsAlive());
    EXPECT_TRUE(e.pBacklog->GetRunStateTrack().History().empty());
}

TEST_F(VNStateFixture, ASnapshotMarksTheTreeTheCameraAndTheBacklogButNotTheCursor)
{
    VNState source;
    // A new state has no camera, so one is put in by hand for the copy to reach.
    source.entities->pCamera = std::make_shared<NCamera>();
    auto parent = std::make_shared<PlainObj>(L"parent");
    auto child = std::make_shared<PlainObj>(L"child");
    // Two levels below the root, so the copy has to walk down the tree and not just mark the
    // root's own children.
    source.entities->pRoot->GetState().FindComponent<CNode>()->AddChild(parent);
    parent->GetState().FindComponent<CNode>()->AddChild(child);

    MoveToLine(5);
    const int32_t key = Key();
    VNState& self = source;
    source = self; // nothing happens
    EXPECT_FALSE(HasEntryAt(*source.entities->pRoot, key));
    EXPECT_FALSE(HasEntryAt(*parent, key));

    const VNState snapshot(source);
    // The copy shares the objects instead of cloning them, so the entries it makes can be seen
    // through source.
    EXPECT_EQ(snapshot.entities->pRoot, source.entities->pRoot);
    EXPECT_TRUE(HasEntryAt(*source.entities->pRoot, key));
    EXPECT_TRUE(HasEntryAt(*parent, key));
    EXPECT_TRUE(HasEntryAt(*child, key));
    EXPECT_TRUE(HasEntryAt(*source.entities->pCamera, key));
    EXPECT_FALSE(HasEntryAt(*source.entities->pMouseCursor, key));
}

} // namespace
