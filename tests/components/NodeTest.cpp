/*
 * Checks the tree that CNode components build between objects: adding, moving, refusing,
 * unlisting, destroying, cloning and saving. A relation has two halves, the parent's list of
 * shared pointers and the child's link back to the parent. The halves can disagree, for example
 * after PopChild, so the tests look at the list, IsListedByParent and the link separately.
 * GetParentLink gives the stored link as it is, while GetParent also depends on the state of the
 * node's owner.
 */
#include "components/ComponentFixture.h"
#include "components/Node.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;
using krwtest::MakeObj;
using krwtest::Node;

namespace {

class NodeTest : public ::testing::Test
{
protected:
    // Keeps the order and any repeats of the list, so one comparison shows misplaced and doubled
    // children as well as missing ones.
    static std::vector<std::wstring> ChildNames(NObj& obj)
    {
        std::vector<std::wstring> names;
        for (const std::shared_ptr<NObj>& child : Node(obj).GetChildren())
            names.push_back(child->GetName());
        return names;
    }

    // The fixture is built anew for each test, so every body starts with a fresh context that
    // outlives the objects it makes.
    krwtest::GameContext context;
};

TEST_F(NodeTest, AddChildLinksListsAndMoves)
{
    auto p = MakeObj(L"p");
    auto q = MakeObj(L"q");
    auto a = MakeObj(L"a");
    auto b = MakeObj(L"b");

    ASSERT_TRUE(Node(*p).AddChild(a));
    ASSERT_TRUE(Node(*p).AddChild(b));
    EXPECT_EQ(Node(*a).GetParent(), p.get());
    EXPECT_TRUE(Node(*a).IsListedByParent());

    // Adding an existing child changes nothing.
    EXPECT_TRUE(Node(*p).AddChild(a));
    // Had a been taken out and appended again, the list would read b, a.
    EXPECT_EQ(ChildNames(*p), (std::vector<std::wstring>{L"a", L"b"}));

    // Moving takes every occurrence out of the old list, the others keep their order.
    Node(*p).GetChildren().push_back(a);
    // The push above made p's list a, b, a. The move must strip both entries of a, or p would
    // still list a child whose link points to q.
    ASSERT_TRUE(Node(*q).AddChild(a));
    EXPECT_EQ(ChildNames(*p), std::vector<std::wstring>{L"b"});
    EXPECT_EQ(ChildNames(*q), std::vector<std::wstring>{L"a"});
    EXPECT_EQ(Node(*a).GetParent(), q.get());
    EXPECT_TRUE(Node(*a).IsListedByParent());
}

// A refusal has to return false, log exactly one error and leave both lists and the child's old
// link as they were, so nothing may be changed before the checks have passed.
TEST_F(NodeTest, RefusedChildrenLeaveTheTreeUnchanged)
{
    struct Case
    {
        const char* what;
        // Builds the tree and answers (parent, child) for the refused AddChild.
        std::function<std::pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>()> build;
        // The start of the expected message, up to the line break that precedes the source
        // position.
        std::wstring line;
    };
    // Equal names are refused even for two different objects, and two empty names count as equal.
    // In the chains n0 is the top object, so with three links n2 is asked to adopt n0, two levels
    // above it.
    const Case cases[] = {
        {"same object", [] { auto a = MakeObj(L"a"); return std::make_pair(std::shared_ptr<NObj>(a), std::shared_ptr<NObj>(a)); },
         L"cannot make a a child of a."},
        {"same name, other object", [] { return std::make_pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>(MakeObj(L"a"), MakeObj(L"a")); },
         L"cannot make a a child of a."},
        {"two empty names", [] { return std::make_pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>(MakeObj(L""), MakeObj(L"")); },
         L"cannot make  a child of ."},
        {"the parent", [] {
             auto chain = krwtest::MakeChain(2);
             return std::make_pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>(chain[1], chain[0]);
         },
         L"cannot make n0 a child of its descendant n1."},
        {"a grandparent", [] {
             auto chain = krwtest::MakeChain(3);
             return std::make_pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>(chain[2], chain[0]);
         },
         L"cannot make n0 a child of its descendant n2."},
        // A destroyed parent no longer links to its own parent but is still listed there:
        // the cycle would send Destroy round it until the stack overflows.
        {"a destroyed grandparent", [] {
             auto chain = krwtest::MakeChain(3);
             chain[1]->Destroy();
             return std::make_pair<std::shared_ptr<NObj>, std::shared_ptr<NObj>>(chain[2], chain[0]);
         },
         L"cannot make n0 a child of its descendant n2."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The chain vector is gone once build returns. The objects between parent and child live
        // on because each is held by the list of the one above it.
        auto [parent, child] = c.build();
        // The raw link is compared because GetParent can answer null for reasons other than a
        // missing link.
        const NObj* childParent = Node(*child).GetParentLink();
        const size_t parentChildren = Node(*parent).GetChildren().size();
        const size_t childChildren = Node(*child).GetChildren().size();

        // Capturing starts after the tree is built, so messages from building it, such as from the
        // Destroy call, cannot upset the count of one.
        krwtest::LogCapture log;
        EXPECT_FALSE(Node(*parent).AddChild(child));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].type, LogType::Error);
        // A find from the back limited to position 0 succeeds only if the text starts with the
        // pattern. The line number that follows is left unchecked, so edits to Node.cpp do not
        // break the test.
        EXPECT_EQ(log.Lines()[0].text.rfind(c.line + L"\n(Kirrow/src/components/Node.cpp:", 0), 0u) << log.Lines()[0].text;
        EXPECT_TRUE(log.Lines()[0].text.ends_with(L":AddChild)"));
        EXPECT_EQ(Node(*child).GetParentLink(), childParent);
        EXPECT_EQ(Node(*parent).GetChildren().size(), parentChildren);
        EXPECT_EQ(Node(*child).GetChildren().size(), childChildren);
    }
}

TEST_F(NodeTest, ANullChildIsAFailedCheck)
{
    auto p = MakeObj(L"p");
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Node(*p).AddChild(nullptr));
    EXPECT_FALSE(Node(*p).remove_child(nullptr));
    // One entry per call, in call order: index 0 comes from AddChild, index 1 from remove_child.
    // The assertion stops the test before a missing entry is indexed.
    ASSERT_EQ(checks.Texts().size(), 2u);
    EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: child"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[1].find(L"FUNCTION:remove_child"), std::wstring::npos);
}

TEST_F(NodeTest, TheParentOfAnObjectThatIsNotAliveIsNull)
{
    auto p = MakeObj(L"p");
    auto a = MakeObj(L"a");
    Node(*p).AddChild(a);
    a->setRunState(NRunState::terminated_gameplay);
    // The link is stored after the run state has changed, so the null from GetParent can only stem
    // from the state; GetParentLink still shows p.
    Node(*a).SetParent(p.get());
    EXPECT_EQ(Node(*a).GetParent(), nullptr);
    EXPECT_EQ(Node(*a).GetParentLink(), p.get());

    // A free node has no parent either.
    CNode free;
    free.SetParent(p.get());
    // SetParent was called just above, but this node belongs to no object that could be alive.
    EXPECT_EQ(free.GetParent(), nullptr);
}

TEST_F(NodeTest, PopChildUnlistsButKeepsTheLink)
{
    auto p = MakeObj(L"p");
    auto a = MakeObj(L"a");
    auto b = MakeObj(L"b");
    Node(*p).AddChild(a);
    Node(*p).AddChild(b);
    // Takes the last entry, b, off the list. Unlike a removal, it neither destroys the child nor
    // clears its link.
    Node(*p).PopChild();
    EXPECT_EQ(ChildNames(*p), std::vector<std::wstring>{L"a"});
    EXPECT_EQ(Node(*b).GetParent(), p.get());
    EXPECT_FALSE(Node(*b).IsListedByParent());
    EXPECT_EQ(b->GetRunState(), NRunState::active);

    // Added again, it is listed once more.
    EXPECT_TRUE(Node(*p).AddChild(b));
    EXPECT_EQ(ChildNames(*p), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_TRUE(Node(*b).IsListedByParent());
}

TEST_F(NodeTest, RemoveChildrenIfDestroysThePickedAndKeepsTheOrder)
{
    struct Case
    {
        const char* what;
        // Works on the name, so the same rule drives the call and, further down, tells which
        // children should have gone.
        std::function<bool(const std::wstring&)> pick;
        bool result;
        std::vector<std::wstring> kept;
    };
    const Case cases[] = {
        {"none", [](const std::wstring&) { return false; }, false, {L"a", L"b", L"c"}},
        {"the middle one", [](const std::wstring& name) { return name == L"b"; }, true, {L"a", L"c"}},
        {"all", [](const std::wstring&) { return true; }, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto p = MakeObj(L"p");
        // These extra shared pointers keep destroyed children readable after p has let go of them.
        std::vector<std::shared_ptr<krwtest::TestObj>> children{MakeObj(L"a"), MakeObj(L"b"), MakeObj(L"c")};
        for (const auto& child : children)
            Node(*p).AddChild(child);

        // The result tells whether at least one child was removed: false for none, true for b
        // alone as well as for all three.
        EXPECT_EQ(Node(*p).RemoveChildrenIf([&c](const std::shared_ptr<NObj>& child) { return c.pick(child->GetName()); }),
                  c.result);
        EXPECT_EQ(ChildNames(*p), c.kept);
        for (const auto& child : children)
        {
            const bool removed = c.pick(child->GetName());
            EXPECT_EQ(is_terminated_state(child->GetRunState()), removed);
            EXPECT_EQ(Node(*child).IsListedByParent(), !removed);
            // A removed child loses its link too, in contrast to PopChild, which leaves it in
            // place.
            EXPECT_EQ(Node(*child).GetParentLink(), removed ? nullptr : p.get());
        }
    }
}

TEST_F(NodeTest, DestroyAllChildrenEmptiesTheList)
{
    auto p = MakeObj(L"p");
    auto a = MakeObj(L"a");
    auto b = MakeObj(L"b");
    Node(*p).AddChild(a);
    // A second level shows that destruction travels down the tree: b is never p's own child but
    // must end with a.
    Node(*a).AddChild(b);
    Node(*p).DestroyAllChildren();
    EXPECT_TRUE(Node(*p).GetChildren().empty());
    EXPECT_TRUE(is_terminated_state(a->GetRunState()));
    EXPECT_TRUE(is_terminated_state(b->GetRunState()));
    EXPECT_EQ(p->GetRunState(), NRunState::active);
}

TEST_F(NodeTest, ACloneSharesTheChildren)
{
    auto p = MakeObj(L"p");
    auto a = MakeObj(L"a");
    Node(*p).AddChild(a);
    Node(*p)._on_destroy = L"print bye";
    // Measured rather than assumed, since the number of owners besides this variable and p's list
    // is not the point here.
    const long uses = a.use_count();
    std::unique_ptr<CComponent> clone = Node(*p).Clone();
    auto& copy = static_cast<CNode&>(*clone);
    ASSERT_EQ(copy.GetChildren().size(), 1u);
    EXPECT_EQ(copy.GetChildren()[0], a);
    // Exactly one more owner: the clone's list holds another pointer to the same a, not a copy of
    // the object.
    EXPECT_EQ(a.use_count(), uses + 1);
    EXPECT_EQ(copy._on_destroy, L"print bye");
}

TEST_F(NodeTest, TheSavedNodeKeepsOnlyItsDestroyLine)
{
    auto p = MakeObj(L"p");
    Node(*p).AddChild(MakeObj(L"a"));
    Node(*p)._on_destroy = L"jump \"ende\" ü";
    const std::string saved = krwtest::SavedText(Node(*p));
    // Children and the parent link are absent from the element. The quotes inside the value are
    // escaped, otherwise they would end the attribute early.
    EXPECT_EQ(saved, "<CNode _on_destroy=\"jump &quot;ende&quot; \xC3\xBC\"/>");

    krwtest::XmlDoc doc(saved);
    std::unique_ptr<CNode> restored = CNode::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->_on_destroy, Node(*p)._on_destroy);
    EXPECT_TRUE(restored->GetChildren().empty());
    EXPECT_EQ(restored->GetParentLink(), nullptr);

    krwtest::XmlDoc missing("<CNode/>");
    // A missing attribute is no error: the node is still created, with an empty destroy line.
    restored = CNode::CreateFromData(missing.Root());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->_on_destroy.empty());
}

} // namespace
