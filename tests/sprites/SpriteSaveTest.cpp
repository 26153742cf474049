// Saving and loading picture and empty objects: the saved elements (golden files), a
// round trip through the object tree, the refit of a background loaded at another
// resolution, and broken elements, each an error line that loses one object only.

#include "sprites/SpriteObjectFixture.h"

#include "components/ColourComponent.h"
#include "components/Component.h"
#include "components/Node.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/ComponentLoaders.h"
#include "objects/NRoot.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/CameraMgr.h"
#include "sprites/NEmpty.h"
#include "sprites/NSprite.h"
#include "support/ObjectTreeSave.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <pugixml.hpp>

#include <functional>
#include <optional>

using namespace krw;
using namespace spritetest;

namespace {

using Size = CoreMath::Vector2<int>;
using Vector3 = CoreMath::Vector3<float>;

// Each test builds a small object tree, saves it as text, clears it and loads the text, or a
// hand-written one, then looks at the objects that came back.
class SpriteSaveTest : public SpriteObjectTest
{
protected:
    // Error lines (not the fatal box) that hold the check's text and name the loader.
    size_t ErrorLinesFromLoader(std::wstring_view check)
    {
        // Only lines of type Error that also name CreateFromData count, so a match shows where the
        // check failed and not merely that its text was logged.
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error && line.text.find(check) != std::wstring::npos &&
                line.text.find(L"FUNCTION:CreateFromData") != std::wstring::npos)
                ++count;
        return count;
    }

    // small.png is half of 1280 x 720 each way, full.png exactly that size and chara.png neither,
    // so a picture fitted to the screen can be told from one kept at its own size.
    void SetUp() override
    {
        SpriteObjectTest::SetUp();
        Image("small.png", 640, 360);
        Image("full.png", kWidth, kHeight);
        Image("chara.png", 64, 32);
    }

    // EXPECT rather than ASSERT, because a function that returns a value cannot leave through
    // ASSERT. A null object fails the test, is not handed to the manager and comes back to the
    // caller as null.
    template <class T>
    std::shared_ptr<T> Add(std::shared_ptr<T> obj)
    {
        EXPECT_TRUE(obj);
        EXPECT_TRUE(obj && CObjMgr::GetInstance().AddToEntities(obj));
        return obj;
    }
    static void Attach(NObj& parent, const std::shared_ptr<NObj>& child)
    {
        ASSERT_TRUE(parent.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(child));
    }
    static std::vector<std::shared_ptr<NObj>> ChildrenOf(NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<CNode>()->GetChildren();
    }
    static NRoot& Root() { return *CoreHelper::Entities().pRoot; }

    static std::string SaveTree() { return krwtest::SaveObjectTree(); }
    static bool LoadTree(const std::string& text) { return krwtest::LoadObjectTree(text); }
    static void ClearTree() { ASSERT_TRUE(krwtest::ClearObjectTree()); }
    static std::shared_ptr<NObj> Find(const std::wstring& name) { return CObjHelper::getObjWithName(name); }
};

// Each case is alone under the root: the element is taken as the first object there, so the tree
// is cleared before the next case adds its own.
TEST_F(SpriteSaveTest, SavedElementsMatchTheirGoldenFiles)
{
    const struct
    {
        const char* what;
        std::function<std::shared_ptr<NObj>()> make;
        const char* golden;
    } cases[] = {
        {"background",
         [] {
             std::shared_ptr<NSprite> bg = NSprite::Create(NType::bg, L"back", L"small.png");
             bg->GetState().FindComponent<CTransform>()->SetPositionXY(640, 360);
             return bg;
         },
         "bg_back.xml"},
        {"empty object",
         [] {
             std::shared_ptr<NEmpty> empty = NEmpty::Create(L"holder");
             empty->GetState().FindComponent<CTransform>()->SetPositionXY(100, 200);
             empty->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(10.f, 20.f, 30.f, 128.f));
             return empty;
         },
         "empty_holder.xml"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Add(c.make());
        pugi::xml_document doc;
        ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
        const pugi::xml_node element = doc.child("Entities").child("obj").child("children").child("obj");
        // The element must exist, yet be empty. A missing node also has no child and no attribute,
        // hence the test of the node itself first.
        const pugi::xml_node properties = element.child("obj_properties");
        EXPECT_TRUE(properties && !properties.first_child() && !properties.first_attribute());
        EXPECT_FALSE(element.child("properties"));
        EXPECT_TRUE(element.child("children"));
        // A golden file that cannot be read is compared as the text "missing" and fails the case.
        EXPECT_EQ(krwtest::XmlText(element, "  "),
                  krwtest::ReadSourceFile(std::string("tests/sprites/golden/") + c.golden).value_or("missing"));
        ClearTree();
    }
}

// Equal bytes alone would not notice a value that neither save contains, or an object rebuilt as
// the wrong class with the same output. The table after the second save therefore checks the type,
// class and parent of each object.
TEST_F(SpriteSaveTest, SaveClearLoadSaveGivesTheSameBytes)
{
    Add(NSprite::Create(NType::bg, L"back", L"small.png"));
    auto chara = Add(NSprite::Create(NType::cg, L"chara", L"chara.png"));
    chara->GetState().FindComponent<CTransform>()->SetPositionXY(400, 300);
    chara->GetState().FindComponent<CColour>()->SetColour(CoreMath::Colour(255.f, 0.f, 0.f, 200.f));
    auto holder = Add(NEmpty::Create(L"holder"));
    Attach(*holder, NSprite::Create(NType::cg, L"child", L"chara.png"));
    const std::string saved = SaveTree();

    // The loaders are the ones the core's start-up registered.
    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    EXPECT_EQ(SaveTree(), saved);

    const struct
    {
        const wchar_t* name;
        NType type;
        bool sprite;
        const wchar_t* parent;
    } expected[] = {
        {L"back", NType::bg, true, L"vn_root"},
        {L"chara", NType::cg, true, L"vn_root"},
        {L"holder", NType::empty, false, L"vn_root"},
        {L"child", NType::cg, true, L"holder"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(NHelper::toUtf8(e.name));
        const std::shared_ptr<NObj> obj = Find(e.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetNType(), e.type);
        EXPECT_EQ(dynamic_cast<NSprite*>(obj.get()) != nullptr, e.sprite);
        EXPECT_EQ(dynamic_cast<NEmpty*>(obj.get()) != nullptr, !e.sprite);
        const NObj* parent = obj->GetAbstractState().FindComponent<CNode>()->GetParentLink();
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->GetName(), e.parent);
    }
}

// The tree is saved at 1280 x 720 and loaded at 1920 x 1080. Both backgrounds must come back with
// a render size of 1920 x 1080, whatever the size of their image, while the two cg sprites keep
// what was saved: no override, or 100 x 50.
TEST_F(SpriteSaveTest, OnlyABackgroundIsRefittedToTheResolutionItIsLoadedAt)
{
    Add(NSprite::Create(NType::bg, L"small", L"small.png"));
    Add(NSprite::Create(NType::bg, L"full", L"full.png"));
    Add(NSprite::Create(NType::cg, L"plain", L"chara.png"));
    auto resized = Add(NSprite::Create(NType::cg, L"resized", L"chara.png"));
    // Written straight into the data, which leaves the bounds alone: they are still expected to be
    // the image's 64 x 32 below.
    resized->GetState().FindComponent<CSpriteAnimationCtrl>()->_data.texture_render_size_override = Size{100, 50};
    const std::string saved = SaveTree();

    const Size screen{1920, 1080};
    // Changed after the save and before the load, since the refit takes the size in force while
    // loading.
    CCameraMgr::GetInstance().setBackbufferSize(screen);
    ClearTree();
    ASSERT_TRUE(LoadTree(saved));
    const std::optional<Size> none;
    const struct
    {
        const wchar_t* name;
        std::optional<Size> override;
        // The refit changes the render size, not the bounds. Those of small.png are 1280 x 720
        // rather than the image's 640 x 360, because the background was already fitted when it was
        // made.
        Vector3 bounds;
    } cases[] = {
        {L"small", screen, {1280, 720, 0}},
        {L"full", screen, {1280, 720, 0}},
        {L"plain", none, {64, 32, 0}},
        {L"resized", Size{100, 50}, {64, 32, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.name));
        const std::shared_ptr<NObj> obj = Find(c.name);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->GetAbstractState().FindComponent<CSpriteAnimationCtrl>()->_data.texture_render_size_override,
                  c.override);
        EXPECT_EQ(obj->GetAbstractState().FindComponent<CTransform>()->GetBounds(), c.bounds) << "bounds as saved";
    }
}

TEST_F(SpriteSaveTest, AnElementWithoutANameLoadsWithTheEmptyName)
{
    for (const char* type : {"4", "5", "6"})
    {
        SCOPED_TRACE(type);
        // Written by hand, since the child must lack the name attribute altogether rather than
        // have an empty one.
        const std::string tree = std::string("<Entities><obj name=\"vn_root\" nType=\"2\"><children><obj nType=\"") +
                                 type + "\"><components/><obj_properties/><children/></obj></children></obj></Entities>";
        ASSERT_TRUE(LoadTree(tree));
        // With no name to look it up by, the object is taken from the root's children; the size
        // check guards the index.
        const std::vector<std::shared_ptr<NObj>> children = ChildrenOf(Root());
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0]->GetName(), L"");
        EXPECT_EQ(static_cast<int>(children[0]->GetNType()), std::stoi(type));
        ClearTree();
    }
}

TEST_F(SpriteSaveTest, AMissingElementIsAnErrorLineAndNoObject)
{
    const struct
    {
        const char* what;
        std::function<bool()> load;
    } cases[] = {
        {"background", [] { return NSprite::CreateFromData(pugi::xml_node(), NType::bg) != nullptr; }},
        {"character", [] { return NSprite::CreateFromData(pugi::xml_node(), NType::cg) != nullptr; }},
        {"empty object", [] { return NEmpty::CreateFromData(pugi::xml_node()) != nullptr; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The two sprite cases fail the same check in the same loader, so the reported checks are
        // forgotten and the log is emptied for each case to count its own line.
        krw::ForgetReportedDataChecks();
        _log.Clear();
        EXPECT_FALSE(c.load());
        EXPECT_EQ(_log.Count(L"FAILED CHECK: obj_node"), 1u);
        EXPECT_EQ(ErrorLinesFromLoader(L"FAILED CHECK: obj_node"), 1u);
    }
}

// A transform that refuses the step after loading, for objects whose name starts with
// "broken": the object's restore fails.
class CRefusingTransform : public CComponent
{
public:
    std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CRefusingTransform>(*this); }
    bool PostLoad(const pugi::xml_node&) override { return false; }
};

// Takes the place of the transform loader during one load. The element sits in the components
// element of its object, so the object's name is two levels up.
std::unique_ptr<CComponent> LoadTransformOrRefuse(const pugi::xml_node& element)
{
    const std::string owner = element.parent().parent().attribute("name").value();
    // rfind from position 0 tests the start only: broken_bg is refused, while under_broken gets
    // its real transform. An object without a name reads as empty and is not refused.
    if (owner.rfind("broken", 0) == 0)
        return std::make_unique<CRefusingTransform>();
    return CTransform::CreateFromData(element);
}

// Three objects are lost but two lines are logged: under_broken is not refused itself and goes
// with its parent broken_bg, without a line of its own.
TEST_F(SpriteSaveTest, AnObjectWhoseComponentsCannotBeRestoredIsLostAndItsSiblingsLoad)
{
    auto broken = Add(NSprite::Create(NType::bg, L"broken_bg", L"small.png"));
    Attach(*broken, NSprite::Create(NType::cg, L"under_broken", L"chara.png"));
    Add(NEmpty::Create(L"broken_empty"));
    Add(NSprite::Create(NType::cg, L"sibling", L"chara.png"));
    Add(NEmpty::Create(L"sibling_empty"));
    const std::string saved = SaveTree();
    ClearTree();

    // Set hands back the loader it replaces. Other tests load through the same table, so the old
    // loader is put back right after the load and before any check.
    const ComponentLoaders::Loader previous = ComponentLoaders::Set("CTransform", &LoadTransformOrRefuse);
    const bool loaded = LoadTree(saved);
    ComponentLoaders::Set("CTransform", previous);

    // The load reports failure although the two siblings are in the tree.
    EXPECT_FALSE(loaded);
    EXPECT_EQ(_log.Count(L"FAILED CHECK: obj->InitFromData(obj_node)"), 2u) << "one line per lost object";
    EXPECT_EQ(ErrorLinesFromLoader(L"FAILED CHECK: obj->InitFromData(obj_node)"), 2u);
    for (const wchar_t* lost : {L"broken_bg", L"under_broken", L"broken_empty"})
        EXPECT_FALSE(Find(lost)) << NHelper::toUtf8(lost);
    for (const wchar_t* kept : {L"sibling", L"sibling_empty"})
        EXPECT_TRUE(Find(kept)) << NHelper::toUtf8(kept);
}

} // namespace
