/*
 * Checks that object trees survive the way to XML and back, and what happens to saved data that is
 * damaged, too deep or of an unknown type. Save turns the running tree into text through
 * SaveToData; Restore parses text and hands it to CreateFromData, which replaces the objects under
 * the root by calling the loader registered for each saved type. The fixture therefore registers
 * the probe loader before a test restores anything. Later tests go below the manager, to
 * InitFromData on a single object and to the table of component loaders.
 */
#include "ObjTestSupport.h"

#include "components/ColourComponent.h"
#include "components/NonDestroyable.h"
#include "objects/ComponentLoaders.h"
#include "support/XmlText.h"

#include <gmock/gmock.h>
#include <pugixml.hpp>


using namespace krw;
using namespace objtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Has the signature of a component loader and serves as the candidate that the closed table must
// refuse.
std::unique_ptr<CComponent> LoadNothing(const pugi::xml_node&) { return nullptr; }

// Probes stand in for the object classes of the types the tests save.
class ObjSaveTest : public ObjTreeTest
{
protected:
    // SetObjLoader returns the loader it replaces, which is stored under the same index as its
    // type so that TearDown can pair them again.
    void SetUp() override
    {
        ObjTreeTest::SetUp();
        // Another test of this program may have registered the engine's own loaders: they
        // come back after the test.
        for (size_t i = 0; i < std::size(kProbeTypes); ++i)
            _previousLoaders[i] = CObjMgr::SetObjLoader(kProbeTypes[i], &NProbe::CreateFromData);
    }
    // Undoes SetUp in reverse order: the loaders go back first, then the base class takes down the
    // manager and the core.
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kProbeTypes); ++i)
            CObjMgr::SetObjLoader(kProbeTypes[i], std::move(_previousLoaders[i]));
        ObjTreeTest::TearDown();
    }

    // A failed save is recorded as a test failure but does not stop the helper, so the caller
    // still gets whatever text was written.
    std::string Save()
    {
        pugi::xml_document doc;
        EXPECT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
        return krwtest::XmlText(doc);
    }

    // The result is that of CreateFromData alone. Text that does not parse counts as a failure of
    // the test itself, so even the malformed documents below have to be well-formed XML.
    bool Restore(const std::string& text)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(text.c_str()));
        return CObjMgr::GetInstance().CreateFromData(doc);
    }

    // Saved as nType 4, 5 and 6. A test that restores another type gets no probe for it unless the
    // type is added here.
    static constexpr NType kProbeTypes[] = {NType::empty, NType::cg, NType::bg};
    CObjMgr::ObjLoader _previousLoaders[std::size(kProbeTypes)];
};

TEST_F(ObjSaveTest, ASmallTreeWritesTheGoldenDocument)
{
    auto a = Add(L"a", NType::cg);
    Add(L"b", NType::bg, a);
    Add(L"c", NType::empty);
    // The quotes inside the value check the escaping: they must come out as &quot; in the
    // attribute.
    NodeOf(*a)._on_destroy = L"print \"bye\"";
    const std::string location = "<CLocation screenspace_name=\"vn_screen_space_main\" screenspace_index=\"0\" "
                                 "parser_unique_id=\"-1\" created_at=\"\"/>";
    // The root is made with its game state, before that state's screen space is current.
    const std::string rootLocation =
        "<CLocation screenspace_name=\"\" screenspace_index=\"-1\" parser_unique_id=\"-1\" created_at=\"\"/>";
    const std::string node = "<CNode _on_destroy=\"\"/>";
    // The comparison is byte for byte, so the order of elements and attributes is part of the
    // format. Objects without properties or children still write the empty obj_properties and
    // children elements, and b is nested in the children of a while c follows as a sibling.
    EXPECT_EQ(Save(), "<Entities>"
                      "<obj name=\"vn_root\" nType=\"2\"><components>" + node + rootLocation +
                          "</components><obj_properties/><children>"
                          "<obj name=\"a\" nType=\"5\"><components><CNode _on_destroy=\"print &quot;bye&quot;\"/>" +
                          location + "</components><obj_properties/><children>"
                          "<obj name=\"b\" nType=\"6\"><components>" + node + location +
                          "</components><obj_properties/><children/></obj>"
                          "</children></obj>"
                          "<obj name=\"c\" nType=\"4\"><components>" + node + location +
                          "</components><obj_properties/><children/></obj>"
                          "</children></obj></Entities>");
}

TEST_F(ObjSaveTest, SaveRestoreSaveGivesTheSameBytesAndOrder)
{
    // The children are added as z, then y, so a restore that sorted by name would be noticed.
    auto a = Add(L"a", NType::cg);
    Add(L"z", NType::bg, a);
    Add(L"y", NType::bg, a);
    Add(L"c", NType::empty);
    NodeOf(*a)._on_destroy = L"x";
    const std::string saved = Save();

    EXPECT_TRUE(Restore(saved));
    EXPECT_EQ(a->GetRunState(), NRunState::terminated_gameplay) << "the old tree is destroyed";
    ASSERT_THAT(ChildNames(Root()), ElementsAre(L"a", L"c"));
    auto restoredA = NodeOf(Root()).GetChildren()[0];
    // The restore makes new objects and does not reuse the running ones, even where name and type
    // are equal.
    EXPECT_NE(restoredA, a);
    EXPECT_EQ(restoredA->GetNType(), NType::cg);
    EXPECT_THAT(ChildNames(*restoredA), ElementsAre(L"z", L"y"));
    EXPECT_EQ(NodeOf(*restoredA)._on_destroy, L"x");
    // The link upwards must lead to the new parent and not to the destroyed a.
    EXPECT_EQ(NodeOf(*NodeOf(*restoredA).GetChildren()[0]).GetParentLink(), restoredA.get());
    EXPECT_EQ(Save(), saved);
}

TEST_F(ObjSaveTest, DeadAndNoSaveObjectsAreLeftOutWithTheirSubtrees)
{
    auto keep = Add(L"keep");
    auto tmp = Add(L"tmp_1");
    // This name does not match the pattern tmp_.* itself; it is missing from the save only because
    // its parent is left out.
    Add(L"under_tmp", NType::cg, tmp);
    auto fixedTmp = Add(L"tmp_fixed");
    // The name tmp_fixed matches the pattern too, but an object with this component is saved all
    // the same.
    CComponentContainer::EmplaceComponent_CNonDestroyable(fixedTmp->GetAbstractState(NStateGetMethod::PUSH));
    auto dead = Add(L"dead");
    Add(L"under_dead", NType::cg, dead);
    dead->Destroy();
    Vars().noSaveRange.setCurVal(L"tmp_.*");

    const std::string saved = Save();
    EXPECT_THAT(saved, HasSubstr("name=\"keep\""));
    EXPECT_THAT(saved, HasSubstr("name=\"tmp_fixed\""));
    for (const char* gone : {"tmp_1", "under_tmp", "\"dead\"", "under_dead"})
        EXPECT_THAT(saved, ::testing::Not(HasSubstr(gone)));
}

TEST_F(ObjSaveTest, ATypeWithoutALoaderIsLostAndItsSiblingsAreRestored)
{
    // nType 16 is the sound checker, which has no loader. Its child "lost" has the loadable type
    // 5, yet goes missing with it, since there is no parent to hold it. The elements carry no
    // components, which a restore accepts.
    const std::string doc = "<Entities><obj name=\"vn_root\" nType=\"2\"><children>"
                            "<obj name=\"a\" nType=\"5\"><children><obj name=\"a1\" nType=\"6\"/></children></obj>"
                            "<obj name=\"checker\" nType=\"16\"><children><obj name=\"lost\" nType=\"5\"/></children></obj>"
                            "<obj name=\"b\" nType=\"4\"/>"
                            "</children></obj></Entities>";
    // False means that something was lost, not that nothing was restored: a, a1 and b are in the
    // tree.
    EXPECT_FALSE(Restore(doc));
    EXPECT_THAT(ChildNames(Root()), ElementsAre(L"a", L"b"));
    EXPECT_THAT(ChildNames(*NodeOf(Root()).GetChildren()[0]), ElementsAre(L"a1"));
    EXPECT_EQ(log.Count(L"INFO: obj of type: sound_checker not loaded!"), 1u);
    EXPECT_TRUE(app.ErrorBoxes().empty()) << "save data is outside input: an error line, not the fatal box";
}

TEST_F(ObjSaveTest, MalformedDocumentsGiveErrorLinesAndKeepWhatTheyCan)
{
    struct BadCase
    {
        const char* name;
        std::string doc;
        // Must appear in exactly one log line.
        const wchar_t* line;
        // Names expected under the root afterwards. "running" means that the document was refused
        // before the old objects were touched.
        std::vector<std::wstring> children;
    };
    // The first two rows have no saved root, so the running objects stay. In the others the root
    // is found and the old objects are replaced, with only the bad element dropped. A type must be
    // a whole number in range: "5x" is not read as 5, and a missing type counts as undefined,
    // which has no loader.
    const BadCase cases[] = {
        {"NoEntities", "<Other/>", L"FAILED CHECK: node", {L"running"}},
        {"NoSavedRoot", "<Entities/>", L"FAILED CHECK: node", {L"running"}},
        {"ElementNamedObj", "<Entities><obj name=\"vn_root\" nType=\"2\"><children><Obj name=\"x\" nType=\"5\"/>"
                            "<obj name=\"ok\" nType=\"5\"/></children></obj></Entities>",
         L"FAILED CHECK: tstring(obj_node.name()) == L\"obj\"", {L"ok"}},
        {"TypeOutOfRange", "<Entities><obj name=\"vn_root\" nType=\"2\"><children><obj name=\"x\" nType=\"300\"/>"
                           "</children></obj></Entities>",
         L"INFO: nType: '300' (obj: x)", {}},
        {"TypeMissing", "<Entities><obj name=\"vn_root\" nType=\"2\"><children><obj name=\"y\"/>"
                        "</children></obj></Entities>",
         L"INFO: obj of type: undefined not loaded!", {}},
        {"TypeNotANumber", "<Entities><obj name=\"vn_root\" nType=\"2\"><children><obj name=\"z\" nType=\"5x\"/>"
                           "</children></obj></Entities>",
         L"INFO: nType: '5x' (obj: z)", {}},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row starts from a single child, whatever the row before restored.
        NodeOf(Root()).GetChildren().clear();
        Add(L"running");
        log.Clear();
        EXPECT_FALSE(Restore(c.doc));
        EXPECT_EQ(log.Count(c.line), 1u);
        EXPECT_EQ(ChildNames(Root()), c.children);
        if (std::string_view(c.name) == "NoSavedRoot" || std::string_view(c.name) == "ElementNamedObj")
        {
            EXPECT_EQ(log.Count(L"INFO:"), 0u) << "the check's text alone";
        }
        if (std::string_view(c.name) == "ElementNamedObj")
        {
            // The element <Obj> has type 5, so the manager still picks the probe loader. That
            // makes a probe named x, InitFromData refuses the element name, which is
            // case-sensitive, and the loader returns null. The sibling "ok" is not affected.
            EXPECT_EQ(log.Count(L"FUNCTION:InitFromData"), 1u) << "the object's own loader refuses the element";
        }
    }
    EXPECT_TRUE(app.ErrorBoxes().empty());
}

// A saved chain of objects, each the only child of the one before, depth objects below the
// saved root.
void BuildChain(pugi::xml_document& doc, size_t depth)
{
    pugi::xml_node obj = doc.append_child("Entities").append_child("obj");
    obj.append_attribute("name").set_value("vn_root");
    obj.append_attribute("nType").set_value(2);
    // Each round moves obj down to the element it has just added. With depth 2 the result is
    // vn_root, d1, d2: the root is not counted. Being a loop, it can build very deep chains
    // without recursion.
    for (size_t level = 1; level <= depth; ++level)
    {
        obj = obj.append_child("children").append_child("obj");
        obj.append_attribute("name").set_value(("d" + std::to_string(level)).c_str());
        obj.append_attribute("nType").set_value(5);
    }
}

// Objects below the root, following first children.
size_t ChainLength(NObj& root)
{
    // The root itself is not counted, so the result compares directly with the depth given to
    // BuildChain.
    size_t length = 0;
    NObj* obj = &root;
    while (!NodeOf(*obj).GetChildren().empty())
    {
        obj = NodeOf(*obj).GetChildren()[0].get();
        ++length;
    }
    return length;
}

TEST_F(ObjSaveTest, ATreeDeeperThanTheBoundIsRefusedBeforeAnythingChanges)
{
    const size_t bound = CObjMgr::kMaxSavedObjectDepth;
    // The bound is the last depth accepted and bound + 1 the first refused. The deepest case shows
    // that measuring the depth copes with a document far beyond the bound.
    const struct
    {
        size_t depth;
        bool restored;
    } cases[] = {{1, true}, {bound, true}, {bound + 1, false}, {100000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        NodeOf(Root()).GetChildren().clear();
        Add(L"running");
        log.Clear();
        pugi::xml_document doc;
        BuildChain(doc, c.depth);
        EXPECT_EQ(CObjMgr::GetInstance().CreateFromData(doc), c.restored);
        // The line gives the full depth of the document: for 100000 objects it says 100000, not
        // bound + 1.
        const std::wstring line = L"saved object tree is nested " + std::to_wstring(c.depth) +
                                  L" objects deep, more than " + std::to_wstring(bound) + L"; the running objects stay";
        EXPECT_EQ(log.Count(line), c.restored ? 0u : 1u);
        if (c.restored)
        {
            EXPECT_EQ(ChainLength(Root()), c.depth);
            EXPECT_EQ(ChildNames(Root()), std::vector<std::wstring>{L"d1"});
        }
        else
        {
            // The depth is checked before the old tree is destroyed, so a refusal leaves the
            // running object in place.
            EXPECT_EQ(ChildNames(Root()), std::vector<std::wstring>{L"running"});
        }
    }
    EXPECT_TRUE(app.ErrorBoxes().empty());
}

TEST_F(ObjSaveTest, TheLoaderTableTakesExactlyTheRestorableTypes)
{
    int loadable = 0;
    // The last type is included in the count.
    for (int value = 0; value <= kLastNType; ++value)
        loadable += CObjMgr::IsLoadableType(static_cast<NType>(value)) ? 1 : 0;
    // A fixed number on purpose of the check: making another type loadable means changing it here
    // as well.
    EXPECT_EQ(loadable, 32);
    for (NType type : {NType::root, NType::face, NType::sound_checker, NType::terrain, NType::variable})
        EXPECT_FALSE(CObjMgr::IsLoadableType(type));

    // An empty result would also fit a first registration, so the lookup on the next line is what
    // shows that nothing was stored.
    EXPECT_FALSE(CObjMgr::SetObjLoader(NType::sound_checker, &NProbe::CreateFromData));
    EXPECT_EQ(CObjMgr::FindObjLoader(NType::sound_checker), nullptr) << "the table stays closed";
}

TEST_F(ObjSaveTest, SaveToDataNeedsAValidNode)
{
    // A null node is a mistake of the caller and raises an error box, unlike bad saved data, which
    // gives only log lines.
    EXPECT_FALSE(CObjMgr::GetInstance().SaveToData(pugi::xml_node()));
    ASSERT_EQ(app.ErrorBoxes().size(), 1u);
    EXPECT_THAT(app.ErrorBoxes()[0], HasSubstr("FAILED CHECK: parent_node"));
}

TEST_F(ObjSaveTest, InitFromDataRestoresTypeAndComponents)
{
    struct InitCase
    {
        const char* name;
        const char* element;
        bool result;
        NType type;
        // Null means that the row must log nothing at all.
        const wchar_t* line;
    };
    // The object is constructed as cg. A valid saved type replaces that; a missing or out-of-range
    // one leaves it, and the load still succeeds. A wrong element name fails before the type is
    // read, so the 6 in that row has no effect. An unknown component is skipped with a log line.
    const InitCase cases[] = {
        {"OtherType", "<obj name=\"a\" nType=\"6\"/>", true, NType::bg, nullptr},
        {"NoType", "<obj name=\"a\"/>", true, NType::cg, nullptr},
        {"TypeOutOfRange", "<obj name=\"a\" nType=\"300\"/>", true, NType::cg, L"INFO: nType: 300 (obj: a)"},
        {"NotObj", "<Obj name=\"a\" nType=\"6\"/>", false, NType::cg, L"tstring(obj_node.name()) == L\"obj\""},
        {"UnknownComponent", "<obj name=\"a\" nType=\"5\"><components><CFoo/></components></obj>", true, NType::cg,
         L"not loading component: CFoo for object: a"},
    };
    for (const InitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.element));
        auto obj = MakeProbe(L"a", NType::cg);
        EXPECT_EQ(obj->InitFromData(doc.first_child()), c.result);
        EXPECT_EQ(obj->GetNType(), c.type);
        if (c.line)
            EXPECT_EQ(log.Count(c.line), 1u);
        else
            EXPECT_TRUE(log.Texts().empty());
    }
}

TEST_F(ObjSaveTest, InitFromDataReplacesAConstructedComponent)
{
    auto obj = MakeProbe(L"a", NType::cg);
    obj->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::make_unique<CColour>());
    // Both addresses are kept only for the identity checks at the end and are not dereferenced.
    const CComponent* constructed = obj->GetAbstractState().FindComponent<CColour>();
    const CNode* node = obj->GetAbstractState().FindComponent<CNode>();

    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("obj");
    element.append_attribute("name") = "a";
    // The component writes its own element, so the test does not repeat the saved format. The four
    // channels differ, so a swapped green would show.
    CColour saved;
    saved.SetColour({10.f, 20.f, 30.f, 40.f});
    saved.SaveToData(element.append_child("components"));
    ASSERT_TRUE(obj->InitFromData(element));

    const CColour* loaded = obj->GetAbstractState().FindComponent<CColour>();
    ASSERT_NE(loaded, nullptr);
    // The saved component takes the place of the one the object was made with, instead of being
    // read into it.
    EXPECT_NE(loaded, constructed);
    EXPECT_EQ(loaded->GetColour().g, 20.f);
    EXPECT_EQ(obj->GetAbstractState().FindComponent<CNode>(), node) << "components not in the document stay";
}

TEST_F(ObjSaveTest, TheComponentLoaderTableHasFourteenRows)
{
    EXPECT_EQ(ComponentLoaders::Names().size(), 14u);
    EXPECT_NE(ComponentLoaders::Find("CNode"), nullptr);
    EXPECT_EQ(ComponentLoaders::Find("CTerrain"), nullptr);
    EXPECT_EQ(ComponentLoaders::Find("cnode"), nullptr) << "names are case-sensitive";
    // Null is also the answer for a name without a loader so far, so Find has to confirm that the
    // row was not added.
    EXPECT_EQ(ComponentLoaders::Set("CTerrain", &LoadNothing), nullptr);
    EXPECT_EQ(ComponentLoaders::Find("CTerrain"), nullptr) << "the table stays closed";
}

} // namespace
