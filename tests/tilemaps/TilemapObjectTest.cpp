// The tile-map and tile-layer objects: the layers a map makes, saving and loading them
// (with save data from elsewhere), and the walk area a destroyed layer takes with it.

#include "tilemaps/MapScene.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "support/ObjectTreeSave.h"
#include "support/XmlText.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBuffer.h"

#include <pugixml.hpp>

#include <functional>

using namespace krw;
using namespace tilemaptest;

namespace {

using Vector3 = CoreMath::Vector3<float>;

// Checks the map and layer objects from creation through saving and loading to destruction, using
// small JSON maps instead of real assets. SetUp registers three.json on top of the base scene. The
// tests then make objects from it, either directly with NTilemap::Create or through Show, and look
// them up by name with Find. The saving tests depend on the order SaveTree, ClearTree, LoadTree:
// without the clearing in between, Find could return an object that never went through the saved
// text.
class TilemapObjectTest : public MapScene
{
protected:
    void SetUp() override
    {
        MapScene::SetUp();
        json three = TinyMap();
        // Each layer fills a different cell with a different tile id, so no layer covers another
        // and a drawn cell tells which layer it came from.
        three["layers"] = json::array({Layer("a", {1, 0, 0, 0}), Layer("b", {0, 2, 0, 0}), Layer("c", {0, 0, 3, 0})});
        MapFile("three.json", three);
    }

    // Returns a copy of the list, whose shared pointers keep the children alive while a test looks
    // at them. The node component is dereferenced unchecked, so the object must have one.
    static std::vector<std::shared_ptr<NObj>> ChildrenOf(NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<CNode>()->GetChildren();
    }
    static CTransform& TransformOf(NObj& obj) { return *obj.GetAbstractState().FindComponent<CTransform>(); }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }

    static std::string SaveTree() { return krwtest::SaveObjectTree(); }
    static bool LoadTree(const std::string& text) { return krwtest::LoadObjectTree(text); }
    // ASSERT_TRUE returns from this helper only: a failed clearing is recorded as a failure, but
    // the calling test carries on with its next line.
    static void ClearTree() { ASSERT_TRUE(krwtest::ClearObjectTree()); }
};

TEST_F(TilemapObjectTest, AMapMakesOneLayerPerTileLayerAtItsStep)
{
    // A map with no layers at all is still valid: the last case expects a map object with its
    // usual size and no children.
    json empty = TinyMap();
    empty["layers"] = json::array();
    MapFile("empty.json", empty);
    const struct
    {
        const char* file;
        int step;
        // The expected child names and R values, in child order. A name is the map's name, an
        // underscore and the layer's name; R is the layer's index times the step, so the third
        // layer at step -1 lies at 2 * -1 = -2.
        std::vector<std::pair<std::wstring, float>> layers;
    } cases[] = {
        {"three.json", 1, {{L"map_a", 0.f}, {L"map_b", 1.f}, {L"map_c", 2.f}}},
        {"three.json", -1, {{L"map_a", 0.f}, {L"map_b", -1.f}, {L"map_c", -2.f}}},
        {"three.json", 0, {{L"map_a", 0.f}, {L"map_b", 0.f}, {L"map_c", 0.f}}},
        {"empty.json", 1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.file << " step " << c.step);
        const std::shared_ptr<NTilemap> map = NTilemap::Create(L"map", NHelper::fromUtf8(c.file), c.step);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->GetNType(), NType::tilemap);
        // This compares pointers, not contents: loading the same file again must hand back the
        // very buffer the map holds.
        EXPECT_EQ(map->GetBuffer(), Load(c.file));
        // The map's pixel size, centred.
        EXPECT_EQ(TransformOf(*map).GetBounds(), (Vector3{16.f, 16.f, 0.f}));
        EXPECT_EQ(TransformOf(*map).GetOrigin(), (Vector3{0.5f, 0.5f, 0.f}));
        const std::vector<std::shared_ptr<NObj>> children = ChildrenOf(*map);
        // Has to stop the test on a mismatch, because the loop below indexes the expected layers
        // by the child's position.
        ASSERT_EQ(children.size(), c.layers.size());
        for (size_t i = 0; i < children.size(); ++i)
        {
            const auto layer = std::dynamic_pointer_cast<NTilelayer>(children[i]);
            ASSERT_TRUE(layer);
            EXPECT_EQ(layer->GetNType(), NType::tilemap_layer);
            EXPECT_EQ(layer->GetName(), c.layers[i].first);
            // Dropping the four characters of "map_" leaves the name the layer has in the file, so
            // "map_a" becomes "a".
            EXPECT_EQ(layer->GetLayerName(), c.layers[i].first.substr(4));
            EXPECT_EQ(TransformOf(*layer).GetR(), c.layers[i].second);
            EXPECT_EQ(TransformOf(*layer).GetBounds(), (Vector3{16.f, 16.f, 0.f}));
            EXPECT_EQ(layer->Buffer(), map->GetBuffer().get());
        }
    }
}

TEST_F(TilemapObjectTest, AMapThatDoesNotLoadMakesNoObject)
{
    EXPECT_FALSE(NTilemap::Create(L"map", L"nothing.json", 1));
    EXPECT_FALSE(NTilelayer::Create(L"layer", L"nothing.json", L"a"));
    // The map and the layer each try the load and each log the line, which makes two; the first
    // failure does not silence the second.
    EXPECT_EQ(ErrorsWith(L"[GetResource] loadFromStream FAILED. filepath: '/maps/nothing.json'"), 2u);
}

TEST_F(TilemapObjectTest, ALayerWithoutItsMapIsAFailedCheckAndDrawsNothing)
{
    // Calling the constructor directly, not Create, is what gives a layer with a layer name but no
    // buffer; Create returns null when its file does not load.
    auto layer = std::make_shared<NTilelayer>(L"orphan", L"a");
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(layer);
    Frame();
    // This call raises the second of the boxes counted below, so it must come before the counts.
    EXPECT_EQ(layer->Buffer(), nullptr);
    // One box from the draw, one from the question for the buffer.
    const auto boxesIn = [this](std::string_view function) {
        size_t n = 0;
        for (const std::string& box : _engine.Harness().app.FatalBoxes())
            n += box.find("FAILED CHECK: _buffer ") != std::string::npos && box.find(function) != std::string::npos;
        return n;
    };
    EXPECT_EQ(boxesIn("FUNCTION:Draw\n"), 1u);
    EXPECT_EQ(boxesIn("FUNCTION:Buffer\n"), 1u);
    EXPECT_EQ(CountOtherThan({0, 0, kWidth, kHeight}, Rgba(0, 0, 0, 255)), 0);
}

TEST_F(TilemapObjectTest, SavedLayersComeBackUnderAMapWithoutResourceAndStillDraw)
{
    ASSERT_TRUE(Show(L"map", "three.json", 100, 100));
    Frame();
    // One cell from each layer, a, b and c in turn, so a layer lost on the way through the save
    // shows up as a changed colour.
    const Rgba before[] = {CellAt(100, 100, 0, 0), CellAt(100, 100, 1, 0), CellAt(100, 100, 0, 1)};
    // Guards the comparison at the end: two blank frames would also be equal. Layer b holds id 2
    // here, which TileColour counts from zero as tile 1.
    EXPECT_EQ(before[1], TileColour(1));
    const std::string saved = SaveTree();

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(saved.c_str()));
    const pugi::xml_node mapElement = doc.child("Entities").child("obj").child("children").child("obj");
    EXPECT_STREQ(mapElement.attribute("name").value(), "map");
    // The map saves no file of its own. The path is stored with the layer instead, which is why
    // the loaded map has no buffer while its layers still draw.
    EXPECT_FALSE(mapElement.child("properties"));
    const pugi::xml_node layerElement = mapElement.child("children").child("obj");
    EXPECT_TRUE(layerElement.child("obj_properties"));
    EXPECT_STREQ(layerElement.child("properties").attribute("filepathFromKrwTop").value(), "/maps/three.json");
    EXPECT_STREQ(layerElement.child("properties").attribute("_layer_name").value(), "a");

    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    // Saving the loaded tree must give the same text again, which covers the saved values that are
    // not checked one by one below.
    EXPECT_EQ(SaveTree(), saved);
    const auto map = std::dynamic_pointer_cast<NTilemap>(Find(L"map"));
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->GetBuffer());
    const std::vector<std::shared_ptr<NObj>> layers = ChildrenOf(*map);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<NTilelayer>(layers[2])->GetLayerName(), L"c");
    EXPECT_EQ(TransformOf(*layers[2]).GetR(), 2.f);
    Frame();
    EXPECT_EQ(CellAt(100, 100, 0, 0), before[0]);
    EXPECT_EQ(CellAt(100, 100, 1, 0), before[1]);
    EXPECT_EQ(CellAt(100, 100, 0, 1), before[2]);
}

TEST_F(TilemapObjectTest, ASavedLayerWhoseMapDoesNotLoadIsLeftOutAlone)
{
    // Where "../x.json" would lead from Maps/, a map that would load.
    _engine.Game().Data("x.json", TinyMap().dump());
    ASSERT_TRUE(Show(L"map", "three.json", 100, 100));
    const std::string saved = SaveTree();
    const struct
    {
        const char* what;
        // A pugixml node is a handle, so a change made through this by-value parameter edits the
        // document it belongs to.
        std::function<void(pugi::xml_node properties)> change;
        const wchar_t* line;
    } cases[] = {
        {"path out of Maps/", [](pugi::xml_node p) { p.attribute("filepathFromKrwTop").set_value("../x.json"); },
         L"refused path outside its folder"},
        {"path climbing from the top",
         [](pugi::xml_node p) { p.attribute("filepathFromKrwTop").set_value("/maps/../x.json"); },
         L"refused path outside its folder"},
        {"no path", [](pugi::xml_node p) { p.remove_attribute("filepathFromKrwTop"); }, L"empty path"},
        {"a map that is gone", [](pugi::xml_node p) { p.attribute("filepathFromKrwTop").set_value("/maps/gone.json"); },
         L"[GetResource] loadFromStream FAILED. filepath: '/maps/gone.json'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pugi::xml_document doc;
        // Parsed afresh from the untouched text for each case, so that one case's damage does not
        // carry over into the next.
        ASSERT_TRUE(doc.load_string(saved.c_str()));
        pugi::xml_node layerB = doc.child("Entities").child("obj").child("children").child("obj").child("children");
        // The middle layer is the one damaged, so the test sees that siblings both before and
        // after it are restored.
        layerB = layerB.find_child_by_attribute("obj", "name", "map_b");
        ASSERT_TRUE(layerB);
        c.change(layerB.child("properties"));
        // Removes the live objects first; otherwise Find would still see the map_b from before.
        // The log is emptied after that, so only lines from the load are counted.
        ClearTree();
        _log.Clear();
        ForgetReportedDataChecks();
        LoadTree(krwtest::XmlText(doc, "  "));
        EXPECT_GE(ErrorsWith(c.line), 1u);
        EXPECT_EQ(ErrorsWith(L"FAILED CHECK: obj "), 1u);
        // Bad save data is reported in the log alone, unlike the layer built without a map above,
        // whose failed check raises a fatal box.
        EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
        // The broken layer is not restored; its siblings are.
        EXPECT_FALSE(Find(L"map_b"));
        EXPECT_TRUE(Find(L"map_a"));
        EXPECT_TRUE(Find(L"map_c"));
    }
}

TEST_F(TilemapObjectTest, DestroyingTheWalkAreaLayerClearsTheWalkArea)
{
    const struct
    {
        const wchar_t* destroyed;
        // The walk area is map_b in each case. Destroying it or its parent map must empty the
        // name, while destroying its sibling map_a must leave it alone.
        const wchar_t* walkAreaAfter;
    } cases[] = {
        {L"map_b", L""},
        {L"map_a", L"map_b"},
        {L"map", L""},
    };
    CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.destroyed));
        // Takes away what the previous case left of its map, so that the names looked up below
        // belong to the new one.
        ClearTree();
        ASSERT_TRUE(Show(L"map", "three.json", 100, 100));
        pathfinder._walk_tilelayer_name.setCurVal(L"map_b");
        ASSERT_TRUE(pathfinder.HasWalkAreaObj());
        ASSERT_EQ(pathfinder.GetWalkAreaObj(), Find(L"map_b"));
        ASSERT_TRUE(Find(c.destroyed)->Destroy());
        // At once, without a path-finder update in between.
        EXPECT_EQ(pathfinder._walk_tilelayer_name.getCurVal(), c.walkAreaAfter);
        // The view makes this a comparison of text; comparing the plain wchar_t pointers would
        // compare addresses.
        EXPECT_EQ(pathfinder.HasWalkAreaObj(), std::wstring_view(c.walkAreaAfter) == L"map_b");
    }
}

} // namespace
