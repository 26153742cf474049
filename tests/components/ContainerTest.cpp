/*
 * Tests the component container: one entry per exact class, lookups, copying, saving, and the
 * walks that call a method on the components in turn. Probe classes, told apart by a letter,
 * append each recorded call to one shared list, and the tests compare that list with the expected
 * order. The list also receives destructor entries, so a test can tell when a replaced component
 * really dies. Because the list outlives a test, the fixture clears it on both ends, and tests
 * clear it again before the part they measure.
 */
#include "components/Container.h"
#include "components/NonDestroyable.h"
#include "components/ComponentFixture.h"
#include "support/FailedCheckRecorder.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <pugixml.hpp>
#include <utility>

using namespace krw;

namespace {

// What the probes did, in order ("A.Update", "B.UpdateInput", "~A", ...).
std::vector<std::string>& Calls()
{
    // One list serves all probe classes, because a static member of the template would be separate
    // for each letter.
    static std::vector<std::string> s_calls;
    return s_calls;
}

// A component class per letter, recording every slot it is called on.
template <char Letter>
class Probe : public CComponent
{
public:
    Probe() = default;
    explicit Probe(int value_) : value(value_) {}
    Probe(const Probe&) = default;
    // Recorded under the template's letter, so destroying a DerivedA also adds "~A".
    ~Probe() override { Record("~"); }

    std::unique_ptr<CComponent> Clone() const override { return std::make_unique<Probe>(*this); }
    // The answer comes from a field, so a test can make a chosen component stop the post-load
    // pass.
    bool PostLoad(const pugi::xml_node&) override
    {
        Record("PostLoad");
        return postLoadAnswer;
    }
    void SaveToData(pugi::xml_node components_node) const override
    {
        // The element is named after the letter and left empty, as in <A/>, so the saved text
        // shows nothing but the order.
        components_node.append_child(std::string(1, Letter).c_str());
    }
    void Update_First() override { Record("Update_First"); }
    void Update() override
    {
        // Recorded before the callback runs, so calls the callback causes come after this entry.
        Record("Update");
        if (onUpdate)
            onUpdate(*this);
    }
    void Update_Last() override { Record("Update_Last"); }
    void Update_Fixed() override { Record("Update_Fixed"); }
    bool UpdateInput() override
    {
        Record("UpdateInput");
        return true;
    }
    void Restore() override { Record("Restore"); }
    void Release() override { Record("Release"); }

    // Points the component at another container, as a corrupted list would.
    void Hijack(CComponentContainer* other) { _container = other; }

    int value = 0;
    bool postLoadAnswer = true;
    std::function<void(Probe&)> onUpdate;

private:
    void Record(const char* what) const
    {
        // For letter A, "Update" becomes "A.Update" while "~" becomes "~A" without the dot.
        Calls().push_back(what[0] == '~' ? std::string("~") + Letter : std::string(1, Letter) + "." + what);
    }
};

using A = Probe<'A'>;
using B = Probe<'B'>;
using C = Probe<'C'>;

// A class derived from a probe is a class of its own.
class DerivedA : public A
{
public:
    // Without this override a clone would be a plain A, and the copy would then be found under
    // another class.
    std::unique_ptr<CComponent> Clone() const override { return std::make_unique<DerivedA>(*this); }
};

class ContainerTest : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    // Containers local to a test body are gone by now, so this drops the destructor entries they
    // left.
    void TearDown() override { Calls().clear(); }

    // Returns the entry types in container order; the tests compare type_info addresses to check
    // positions.
    static std::vector<const std::type_info*> Types(const CComponentContainer& container)
    {
        std::vector<const std::type_info*> types;
        for (const CComponentContainer::Entry& entry : container.GetComponents())
            types.push_back(entry.type);
        return types;
    }
};

TEST_F(ContainerTest, AComponentOfAClassHeldReplacesTheFirstInItsPlace)
{
    CComponentContainer container;
    container.EmplaceComponent(std::make_unique<A>(1));
    container.EmplaceComponent(std::make_unique<B>());
    // The second A takes index 0 from the first, so the order stays A, B and does not become B, A.
    A* second = container.EmplaceComponent(std::make_unique<A>(2));

    // No walk is running, so the replaced component is destroyed during the emplace call itself.
    EXPECT_EQ(Calls(), std::vector<std::string>{"~A"});
    EXPECT_EQ(Types(container), (std::vector<const std::type_info*>{&typeid(A), &typeid(B)}));
    EXPECT_EQ(container.GetComponent<A>(), second);
    EXPECT_EQ(container.GetComponent<A>()->value, 2);
    EXPECT_EQ(second->GetContainer(), &container);

    Calls().clear();
    container.Update();
    // Update and UpdateInput are called as a pair on one component before the walk moves to the
    // next.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Update", "A.UpdateInput", "B.Update", "B.UpdateInput"}));
}

TEST_F(ContainerTest, LookupsMatchTheExactClassOnly)
{
    CComponentContainer container;
    EXPECT_FALSE(container.HasComponent<A>());
    EXPECT_EQ(container.FindComponent<A>(), nullptr);
    {
        krwtest::FailedCheckRecorder checks;
        // Asking for a class that isn't held fails a check and still returns null, so the caller
        // goes on with a null pointer.
        EXPECT_EQ(container.GetComponent<A>(), nullptr);
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: false"), std::wstring::npos);
        EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:GetComponent"), std::wstring::npos);
    }

    container.EmplaceComponent(std::make_unique<DerivedA>());
    EXPECT_TRUE(container.HasComponent<DerivedA>());
    EXPECT_FALSE(container.HasComponent<A>());
    // DerivedA and A have different types, so this adds a second entry and replaces nothing.
    container.EmplaceComponent(std::make_unique<A>());
    EXPECT_EQ(container.GetComponentCount(), 2u);
}

TEST_F(ContainerTest, ANullComponentLeavesTheContainerAsItWas)
{
    CComponentContainer container;
    container.EmplaceComponent(std::make_unique<A>());
    krwtest::FailedCheckRecorder checks;
    // A null pointer has no class to look up: the call reports one failed check, returns null and
    // leaves the held A in place.
    EXPECT_EQ(container.EmplaceComponent(std::unique_ptr<CComponent>()), nullptr);
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"component || component->_container == nullptr"), std::wstring::npos);
    EXPECT_EQ(container.GetComponentCount(), 1u);
}

TEST_F(ContainerTest, AFreeComponentHasNoContainer)
{
    A free;
    EXPECT_FALSE(free.Is_InsideContainer());
    EXPECT_EQ(free.GetOwnerObjOrNull(), nullptr);
    krwtest::FailedCheckRecorder checks;
    // GetContainer reports a failed check on a free component, so code that may meet one should
    // ask Is_InsideContainer first.
    EXPECT_EQ(free.GetContainer(), nullptr);
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: _container"), std::wstring::npos);
}

TEST_F(ContainerTest, ACopyHoldsClonesOfItsOwnAndTheSourcesOwner)
{
    krwtest::GameContext context;
    // The containers hold the owner as a raw pointer. It is declared before them and so outlives
    // both.
    auto owner = krwtest::MakeObj(L"owner");
    CComponentContainer source;
    source.SetOwnerObj(owner.get());
    source.EmplaceComponent(std::make_unique<B>(5));
    source.EmplaceComponent(std::make_unique<A>(7));

    CComponentContainer copy(source);
    EXPECT_EQ(copy.GetOwnerObj(), owner.get());
    EXPECT_EQ(Types(copy), Types(source));
    // Each clone must point at the copy; a clone still pointing at the source would reach the
    // wrong container.
    for (const CComponentContainer::Entry& entry : copy.GetComponents())
        EXPECT_EQ(entry.component->GetContainer(), &copy);
    ASSERT_NE(copy.GetComponent<A>(), source.GetComponent<A>());
    EXPECT_EQ(copy.GetComponent<A>()->GetOwnerObjOrNull(), owner.get());

    // Changing the clone's value leaves the source at 7, which shows that the two share no
    // component.
    copy.GetComponent<A>()->value = 99;
    EXPECT_EQ(source.GetComponent<A>()->value, 7);

    // Copying into itself changes nothing.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.GetComponentCount(), 2u);
}

TEST_F(ContainerTest, EveryBroadcastVisitsTheComponentsInContainerOrder)
{
    struct Case
    {
        const char* name;
        // A member pointer lets one loop cover the broadcasts that make a single call per
        // component. Update is tested elsewhere because it also calls UpdateInput.
        void (CComponentContainer::*broadcast)();
    };
    const Case cases[] = {
        {"Update_First", &CComponentContainer::Update_First}, {"Update_Last", &CComponentContainer::Update_Last},
        {"Update_Fixed", &CComponentContainer::Update_Fixed}, {"Restore", &CComponentContainer::Restore},
        {"Release", &CComponentContainer::Release},
    };
    CComponentContainer container;
    // The order C, A, B differs from the alphabetical one, so a container that sorted its classes
    // would fail.
    container.EmplaceComponent(std::make_unique<C>());
    container.EmplaceComponent(std::make_unique<A>());
    container.EmplaceComponent(std::make_unique<B>());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Calls().clear();
        (container.*c.broadcast)();
        const std::string suffix = std::string(".") + c.name;
        EXPECT_EQ(Calls(), (std::vector<std::string>{"C" + suffix, "A" + suffix, "B" + suffix}));
    }
}

TEST_F(ContainerTest, AForeignComponentEndsTheUpdateWalk)
{
    CComponentContainer container;
    CComponentContainer other;
    container.EmplaceComponent(std::make_unique<A>());
    B* foreign = container.EmplaceComponent(std::make_unique<B>());
    container.EmplaceComponent(std::make_unique<C>());
    // From here B sits in the container's list but names another container as its own.
    foreign->Hijack(&other);

    krwtest::FailedCheckRecorder checks;
    container.Update();
    // A has run before the check fails at B. The walk then ends instead of skipping B, so C gets
    // no update either.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Update", "A.UpdateInput"}));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"&(component->GetContainer()) == this"), std::wstring::npos);
    EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:Update"), std::wstring::npos);

    // The other broadcasts do not check.
    Calls().clear();
    container.Update_Last();
    EXPECT_EQ(Calls().size(), 3u);
    // The other container is destroyed before this one, so B must point back here first or it
    // would hold a dangling pointer during its own destruction.
    foreign->Hijack(&container);
}

// Run under AddressSanitizer as well: a replaced component must stay alive for the rest
// of the walk that is running it.
TEST_F(ContainerTest, ComponentsMayEmplaceWhileTheyAreUpdated)
{
    CComponentContainer container;
    A* first = container.EmplaceComponent(std::make_unique<A>(1));
    container.EmplaceComponent(std::make_unique<B>());
    bool replaced = false;
    first->onUpdate = [&container, &replaced](A&) {
        // exchange returns the old value, false on the first call and true afterwards, so the
        // replacement happens once.
        if (std::exchange(replaced, true))
            return;
        // Replaces itself, then adds a class the walk has not met yet.
        container.EmplaceComponent(std::make_unique<A>(2));
        // This runs inside a closure stored in the A just replaced. Destroying that A at once
        // would free the captured references this line still reads.
        container.EmplaceComponent(std::make_unique<C>());
    };

    container.Update();
    // There is one A.Update, so the new A waits for the next walk, while C, added at the end, is
    // still reached in this one. "~A" comes last because the old component is released when the
    // walk ends.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Update", "A.UpdateInput", "B.Update", "B.UpdateInput",
                                                 "C.Update", "C.UpdateInput", "~A"}));
    EXPECT_EQ(container.GetComponent<A>()->value, 2);

    // A broadcast inside a broadcast: the replaced component waits for the outer one.
    Calls().clear();
    bool nested = false;
    container.GetComponent<B>()->onUpdate = [&container, &nested](B& self) {
        if (std::exchange(nested, true))
            return;
        // The inner broadcast finishes before B is replaced. Its end must not count as the end of
        // the outer walk, or the next line would destroy the B that is running.
        container.Update_First();
        container.EmplaceComponent(std::make_unique<B>());
        self.value = 3; // still alive
    };
    container.Update();
    // back() on an empty vector is undefined, so the test stops here if nothing was recorded.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls().back(), "~B");
    // Just the replaced B has died; its successor stays in the container.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "~B"), 1);
}

TEST_F(ContainerTest, ThePostLoadPassStopsAtTheFirstFalse)
{
    struct Case
    {
        // The answers that A, B and C give to PostLoad; the calls list ends with the first one
        // that says false.
        bool a, b, c;
        bool result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, true, true, true, {"A.PostLoad", "B.PostLoad", "C.PostLoad"}},
        {true, false, true, false, {"A.PostLoad", "B.PostLoad"}},
        {false, true, true, false, {"A.PostLoad"}},
    };
    pugi::xml_document doc;
    for (const Case& c : cases)
    {
        CComponentContainer container;
        container.EmplaceComponent(std::make_unique<A>())->postLoadAnswer = c.a;
        container.EmplaceComponent(std::make_unique<B>())->postLoadAnswer = c.b;
        container.EmplaceComponent(std::make_unique<C>())->postLoadAnswer = c.c;
        // The probes of the previous case die after its closing clear and leave destructor
        // entries, which must go before the calls are counted.
        Calls().clear();
        EXPECT_EQ(container.PostLoad(doc.append_child("components")), c.result);
        EXPECT_EQ(Calls(), c.calls);
        Calls().clear();
    }
}

TEST_F(ContainerTest, ComponentsSaveInEmplacementOrder)
{
    CComponentContainer container;
    container.EmplaceComponent(std::make_unique<C>());
    container.EmplaceComponent(std::make_unique<A>());
    container.EmplaceComponent(std::make_unique<B>());
    // This C replaces the first one in its place, so the saved order is C, A, B with a single C
    // element.
    container.EmplaceComponent(std::make_unique<C>());
    pugi::xml_document doc;
    container.SaveToData(doc.append_child("components"));
    EXPECT_EQ(krwtest::XmlText(doc.first_child()), "<components><C/><A/><B/></components>");
}

TEST_F(ContainerTest, TheNonDestroyableMarkerIsEmplacedOnce)
{
    CComponentContainer container;
    CNonDestroyable* marker = CComponentContainer::EmplaceComponent_CNonDestroyable(container);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetContainer(), &container);
    // A second call on the same container leaves the count at one, so callers need not ask first
    // whether the marker is there.
    CComponentContainer::EmplaceComponent_CNonDestroyable(container);
    EXPECT_EQ(container.GetComponentCount(), 1u);
    CComponentContainer copy(container);
    EXPECT_TRUE(copy.HasComponent<CNonDestroyable>());
    // Saves nothing.
    pugi::xml_document doc;
    container.SaveToData(doc.append_child("components"));
    // The components element itself exists but has no child, so the marker is lost when a
    // container is saved and loaded.
    EXPECT_TRUE(doc.first_child().first_child().empty());
}

} // namespace
