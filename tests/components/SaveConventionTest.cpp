// The save elements of the components: exact bytes (attribute and child order included)
// and the element-name check every loader makes first.

#include "components/ColourComponent.h"
#include "components/ComponentFixture.h"
#include "components/Location.h"
#include "components/Mask.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// Provides the game context for both tests; the components themselves are built without an owner.
class SaveConventionTest : public ::testing::Test
{
protected:
    krwtest::GameContext context;
};

// One expected element. save builds the component and returns its XML text, and it runs inside the
// loop, so a failure is reported under the trace of its own case.
struct Golden
{
    const char* what;
    std::function<std::string()> save;
    std::string bytes;
};

// Compares whole strings, so a renamed attribute, a changed order or another number format fails
// here. Such a change also alters the saved form that the loaders read.
TEST_F(SaveConventionTest, EachComponentWritesItsGoldenElement)
{
    const Golden cases[] = {
        {"CNode",
         [] {
             CNode node;
             // The quotes in the script text have to appear as &quot; because they stand inside a
             // quoted attribute.
             node._on_destroy = L"print \"x\"";
             return krwtest::SavedText(node);
         },
         R"(<CNode _on_destroy="print &quot;x&quot;"/>)"},
        {"CTransform",
         [] {
             // The setters are called in another order than the elements are written, so the
             // expected text shows that the order belongs to the writer and not to the calls.
             CTransform transform;
             transform.SetBounds({100.f, 50.f, 0.f});
             transform.SetOrigin(0.5f, 0.25f);
             transform.SetPositionXYR(10.f, -20.5f, 1.5f);
             // A negative angle is saved in its positive form: -90 becomes 270.
             transform.SetRotation({0.f, 0.f, -90.f});
             // The multiplier is saved apart from the percentages: the scale element still says
             // 50, not 100.
             transform.SetScaleMultiplier(2.f);
             transform.SetScalePercent({50.f, 100.f, 100.f});
             transform.SetParentChildRelationship(1);
             transform.SetCreateOrigin({0.5f, 0.5f, 0.5f});
             return krwtest::SavedText(transform);
         },
         R"(<CTransform _scale_multiplier="2" _parent_child_relationship="1">)"
         R"(<bounds x="100" y="50" z="0"/><origin x="0.5" y="0.25" z="0"/><xyr x="10" y="-20.5" z="1.5"/>)"
         R"(<rotation x="0" y="0" z="270"/><scale x="50" y="100" z="100"/>)"
         R"(<_create_origin x="0.5" y="0.5" z="0.5"/></CTransform>)"},
        {"CTransform without bounds",
         [] { return krwtest::SavedText(CTransform()); },
         R"(<CTransform _scale_multiplier="1" _parent_child_relationship="0">)"
         R"(<bounds x="0" y="0" z="0"/><origin x="0" y="0" z="0"/><xyr x="0" y="0" z="0"/>)"
         R"(<rotation x="0" y="0" z="0"/><scale x="100" y="100" z="100"/>)"
         R"(<_create_origin x="0" y="0" z="0"/></CTransform>)"},
        {"CLocation",
         [] {
             // Only created_at is set; the other three attributes in the expected text are the
             // values of a new CLocation and are written all the same.
             CLocation location;
             location.created_at = L"/scripts/a.txt:1";
             return krwtest::SavedText(location);
         },
         R"(<CLocation screenspace_name="vn_screen_space_main" screenspace_index="0" parser_unique_id="-1" )"
         R"(created_at="/scripts/a.txt:1"/>)"},
        {"CRenderable",
         [] {
             // The blend mode is left at its default, which is written in decimal: 770 is 0x0302,
             // 771 is 0x0303 and 32774 is 0x8006.
             CRenderable renderable;
             renderable._camera_relationship = 5;
             renderable._same_z_resolution = 1;
             return krwtest::SavedText(renderable);
         },
         R"(<CRenderable _camera_relationship="5" _same_z_resolution="1" blendMode.rgbSrcFactor="770" )"
         R"(blendMode.rgbDstFactor="771" blendMode.rgbEquation="32774" blendMode.alphaSrcFactor="1" )"
         R"(blendMode.alphaDstFactor="771" blendMode.alphaEquation="32774"/>)"},
        {"CShaderCtrl", [] { return krwtest::SavedText(CShaderCtrl()); }, R"(<CShaderCtrl/>)"},
        {"CMask",
         [] {
             CMask mask;
             mask.mask_name = L"m";
             return krwtest::SavedText(mask);
         },
         R"(<CMask mask_name="m" apply_type="0"/>)"},
        {"CColour", [] { return krwtest::SavedText(CColour()); },
         R"(<CColour><_val r="255" g="255" b="255" a="255"/></CColour>)"},
    };
    for (const Golden& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.save(), c.bytes);
    }
}

// A loader given a foreign element must return null and log an error, and it must accept an empty
// element of its own name.
TEST_F(SaveConventionTest, ALoaderRefusesAnElementOfAnotherName)
{
    struct Case
    {
        const char* className;
        // Reduces each loader to whether it returned an object, since the loaders return different
        // types.
        std::function<bool(const pugi::xml_node&)> load;
    };
    const Case cases[] = {
        {"CNode", [](const pugi::xml_node& n) { return CNode::CreateFromData(n) != nullptr; }},
        {"CTransform", [](const pugi::xml_node& n) { return CTransform::CreateFromData(n) != nullptr; }},
        {"CLocation", [](const pugi::xml_node& n) { return CLocation::CreateFromData(n) != nullptr; }},
        {"CRenderable", [](const pugi::xml_node& n) { return CRenderable::CreateFromData(n) != nullptr; }},
        {"CShaderCtrl", [](const pugi::xml_node& n) { return CShaderCtrl::CreateFromData(n) != nullptr; }},
        {"CMask", [](const pugi::xml_node& n) { return CMask::CreateFromData(n) != nullptr; }},
        {"CColour", [](const pugi::xml_node& n) { return CColour::CreateFromData(n) != nullptr; }},
    };
    // "ctransform" differs from CTransform only in case, so the name comparison has to be
    // case-sensitive.
    krwtest::XmlDoc doc("<components><Wrong/><ctransform/></components>");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        // Each loader meets both foreign elements, and a fresh capture per element keeps the count
        // at two lines.
        for (const pugi::xml_node& element : doc.Root().children())
        {
            krwtest::LogCapture log;
            EXPECT_FALSE(c.load(element));
            // The second, identical load shows that this check is not reported just once: the
            // expected count below is 2.
            EXPECT_FALSE(c.load(element));
            // An error line with the check text at every load; no fatal box.
            ASSERT_EQ(log.Lines().size(), 2u);
            EXPECT_EQ(log.Lines()[0].type, LogType::Error);
            // The logged text contains the checked expression itself, including the class name, so
            // rewording the check in a loader breaks this comparison.
            const std::wstring expression =
                L"FAILED CHECK: tstring(component_node.name()) == L\"" + NHelper::fromUtf8(c.className) + L"\"";
            EXPECT_NE(log.Lines()[0].text.find(expression), std::wstring::npos) << log.Lines()[0].text;
            EXPECT_NE(log.Lines()[0].text.find(L"FUNCTION:CreateFromData"), std::wstring::npos);
        }
        // The element has no attributes and no children, so a loader may not insist on either.
        krwtest::XmlDoc own(std::string("<") + c.className + "/>");
        krwtest::LogCapture log;
        EXPECT_TRUE(c.load(own.Root()));
    }
}

} // namespace
