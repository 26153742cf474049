/*
 * Checks how vectors and colours write themselves to XML attributes and read them back, and how
 * rectangles treat edges, negative sizes and overlap. Saving appends attributes to a node; loading
 * changes only the components whose attribute has text, and an empty node is reported as a failed
 * check. The XML tests share two small helpers, one listing a node's attributes and one parsing a
 * literal. The rectangle tests hold two different edge rules: a point on the high edge is outside,
 * but rectangles that share just an edge or a corner do intersect.
 */
#include "foundation/Log.h"
#include "foundation/Math.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <limits>
#include <optional>

using namespace CoreMath;

namespace {

// The attributes of a node as name=value pairs in document order.
std::string Attributes(const pugi::xml_node& node)
{
    std::string out;
    for (const pugi::xml_attribute& attribute : node.attributes())
        out += std::string(out.empty() ? "" : " ") + attribute.name() + "=" + attribute.value();
    return out;
}

// Parses xml into doc and returns its root element. The node is a handle into doc, and the next
// load into the same doc discards that tree, so a node must be used before the next call.
pugi::xml_node Element(pugi::xml_document& doc, const char* xml)
{
    // ASSERT_TRUE would return without a value, which a function with a result can't do; bad text
    // is recorded as a failure and the call goes on.
    EXPECT_TRUE(doc.load_string(xml));
    return doc.first_child();
}

} // namespace

TEST(MathXml, SaveWritesOneAttributePerComponentInOrder)
{
    struct Case
    {
        std::function<void(pugi::xml_node)> save;
        std::string expected;
    };
    const Case cases[] = {
        {[](pugi::xml_node n) { Vector2<int>(3, -4).SaveToData(n); }, "x=3 y=-4"},
        {[](pugi::xml_node n) { Vector2<float>(0.5f, -2.f).SaveToData(n); }, "x=0.5 y=-2"},
        {[](pugi::xml_node n) { Vector3<int>(1, 0, -7).SaveToData(n); }, "x=1 y=0 z=-7"},
        {[](pugi::xml_node n) { Vector3<float>(1.25f, 100.f, -0.125f).SaveToData(n); }, "x=1.25 y=100 z=-0.125"},
        {[](pugi::xml_node n) { Vector3<bool>(true, false, true).SaveToData(n); }, "x=true y=false z=true"},
        {[](pugi::xml_node n) { Colour(255.f, 128.f, 0.f, 64.f).SaveToData(n); }, "r=255 g=128 b=0 a=64"},
        // Saving appends: nothing already on the node is removed.
        {[](pugi::xml_node n) {
             Vector2<int>(1, 2).SaveToData(n);
             Vector2<int>(3, 4).SaveToData(n);
         },
         "x=1 y=2 x=3 y=4"},
    };
    for (const Case& c : cases)
    {
        // A fresh document for each case: saving appends, so a shared node would collect the
        // attributes of earlier cases.
        pugi::xml_document doc;
        c.save(doc.append_child("v"));
        EXPECT_EQ(Attributes(doc.first_child()), c.expected);
    }
}

TEST(MathXml, SavedValuesLoadBackEqual)
{
    pugi::xml_document doc;
    const Vector2<int> v2i(3, -4);
    const Vector2<float> v2f(0.1f, -1e-3f);
    // The lowest int is written as a subtraction because 2147483648 on its own doesn't fit an int.
    const Vector3<int> v3i(-2147483647 - 1, 2147483647, 0);
    // A value near the float limit and two without an exact binary form: the text must carry
    // enough digits for the loaded values to compare equal.
    const Vector3<float> v3f(3.4e38f, -0.3f, 1.f / 3.f);
    const Vector3<bool> v3b(false, true, false);
    const Colour colour(12.5f, 0.f, 254.75f, 1.f);
    v2i.SaveToData(doc.append_child("a"));
    v2f.SaveToData(doc.append_child("b"));
    v3i.SaveToData(doc.append_child("c"));
    v3f.SaveToData(doc.append_child("d"));
    v3b.SaveToData(doc.append_child("e"));
    colour.SaveToData(doc.append_child("f"));

    // Through the written text, as a save file would go.
    pugi::xml_document loaded;
    ASSERT_TRUE(loaded.load_string(krwtest::XmlFileText(doc).c_str()));
    EXPECT_EQ(Vector2<int>(loaded.child("a")), v2i);
    EXPECT_EQ(Vector2<float>(loaded.child("b")), v2f);
    EXPECT_EQ(Vector3<int>(loaded.child("c")), v3i);
    EXPECT_EQ(Vector3<float>(loaded.child("d")), v3f);
    EXPECT_EQ(Vector3<bool>(loaded.child("e")), v3b);
    EXPECT_EQ(Colour(loaded.child("f")), colour);
}

TEST(MathXml, BoolReadsTrueOnlyForLeadingOneTOrY)
{
    // The first character decides and blanks are not skipped, so "2" is false although it isn't
    // zero, and " true" is false because of its leading space.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        {"1", true},  {"true", true}, {"True", true}, {"Yes", true}, {"y", true},  {"t", true},
        {"0", false}, {"no", false},  {"false", false}, {"2", false}, {"on", false}, {" true", false},
    };
    for (const auto& c : cases)
    {
        pugi::xml_document doc;
        pugi::xml_node node = doc.append_child("v");
        node.append_attribute("x").set_value(c.text);
        node.append_attribute("y").set_value(c.text);
        node.append_attribute("z").set_value(c.text);
        EXPECT_EQ(Vector3<bool>(node), Vector3<bool>(c.expected, c.expected, c.expected)) << c.text;
    }
}

TEST(MathXml, MissingOrEmptyAttributeKeepsTheComponent)
{
    pugi::xml_document doc;
    // A colour element without alpha stays opaque.
    EXPECT_EQ(Colour(Element(doc, R"(<c r="10" g="20" b="30"/>)")), Colour(10.f, 20.f, 30.f, 255.f));
    // The empty r and the missing b both keep the default 255, while a="0" is a real value and
    // replaces it.
    EXPECT_EQ(Colour(Element(doc, R"(<c r="" g="1.5" a="0"/>)")), Colour(255.f, 1.5f, 255.f, 0.f));
    EXPECT_EQ(Colour(Element(doc, R"(<c/>)")), Colour());

    Vector3<int> v(7, 8, 9);
    // Loading into an existing vector keeps its own values, not the defaults: x has no attribute
    // and z has an empty one, so 7 and 9 stay.
    v.LoadFromData(Element(doc, R"(<v y="-1" z=""/>)"));
    EXPECT_EQ(v, Vector3<int>(7, -1, 9));

    // Starts from true because the default is false: a load that reset the missing components
    // would show here.
    Vector3<bool> flags(true, true, true);
    flags.LoadFromData(Element(doc, R"(<v x="no"/>)"));
    EXPECT_EQ(flags, Vector3<bool>(false, true, true));

    // Malformed text follows the conversion: leading digits count, garbage is zero.
    Vector2<int> w(5, 5);
    w.LoadFromData(Element(doc, R"(<v x="12abc" y="abc"/>)"));
    EXPECT_EQ(w, Vector2<int>(12, 0));
    Vector2<float> f(5.f, 5.f);
    // The exponent is read, so 2.5e1 gives 25. A lone "-" is text without a number and overwrites
    // the 5 with 0, where an empty attribute would have kept it.
    f.LoadFromData(Element(doc, R"(<v x="2.5e1" y="-"/>)"));
    EXPECT_EQ(f, Vector2<float>(25.f, 0.f));
}

TEST(MathXml, EmptyNodeLogsOneErrorWithLocationAndChangesNothing)
{
    // A default-constructed node refers to no element at all, unlike the attribute-less element
    // <c/>, which loads as a colour of defaults.
    const pugi::xml_node empty;
    const struct
    {
        // Loads and compares in one call, so that the loop can run the load while its recorder and
        // capture are in place.
        std::function<bool()> loadAndCompare;
        const wchar_t* type;
    } cases[] = {
        {[&] {
             // Starts from values other than the defaults, so a load that cleared the vector
             // before checking the node would be noticed.
             Vector2<int> v(1, 2);
             v.LoadFromData(empty);
             return v == Vector2<int>(1, 2);
         },
         L"Vector2"},
        {[&] { return Vector2<float>(empty) == Vector2<float>(); }, L"Vector2"},
        {[&] {
             Vector3<float> v(1.f, 2.f, 3.f);
             v.LoadFromData(empty);
             return v == Vector3<float>(1.f, 2.f, 3.f);
         },
         L"Vector3"},
        {[&] { return Vector3<bool>(empty) == Vector3<bool>(); }, L"Vector3"},
        {[&] { return Colour(empty) == Colour(); }, L"Colour"},
    };
    for (const auto& c : cases)
    {
        // Both are made anew for each case, so the single expected line can't come from an earlier
        // one.
        krwtest::FailedCheckRecorder route;
        krwtest::LogCapture capture;
        EXPECT_TRUE(c.loadAndCompare()) << c.type;
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.type;
        EXPECT_EQ(lines[0].type, krw::LogType::Error);
        // Searching from position 0 backwards can match only at the start. The text stops before
        // the LINE entry, so moving code within Math_save.cpp doesn't break the test.
        EXPECT_EQ(lines[0].text.rfind(L"FAILED CHECK: !node.empty() \n\nFILE: Kirrow/src/foundation/Math_save.cpp \n", 0),
                  0u)
            << lines[0].text;
        // The cases that use a constructor expect this name too, so constructing from a node must
        // report through LoadFromData.
        EXPECT_NE(lines[0].text.find(L"\nFUNCTION:LoadFromData\n"), std::wstring::npos) << lines[0].text;
        // The failed check shows up as a log line only; the recorder must receive nothing.
        EXPECT_TRUE(route.Texts().empty());
    }
}

TEST(MathValues, Defaults)
{
    EXPECT_EQ(Vector2<int>(), Vector2<int>(0, 0));
    EXPECT_EQ(Vector3<bool>(), Vector3<bool>(false, false, false));
    // These are the values that stay when a colour is built from an element with missing
    // attributes.
    EXPECT_EQ(Colour(), Colour(255.f, 255.f, 255.f, 255.f));
    EXPECT_EQ(RectF(), RectF(0.f, 0.f, 0.f, 0.f));
}

TEST(Rect, ContainsPointKeepsLowEdgesAndDropsHighEdges)
{
    // Each axis covers low <= p < high after a negative size is turned round: x=10 with w=-10
    // covers 0 to 9, so 0 is inside and 10 is not. The last two rows need sums wider than int.
    // 2147483642 + 10 lies past the int limit and the point 2147483647 is still inside. The lowest
    // int plus -1 would wrap to 2147483647, and the span would then seem to contain 0.
    const struct
    {
        RectI rect;
        int px, py;
        bool inside;
    } intCases[] = {
        {{0, 0, 10, 10}, 0, 0, true},
        {{0, 0, 10, 10}, 9, 9, true},
        {{0, 0, 10, 10}, 10, 5, false},
        {{0, 0, 10, 10}, 5, 10, false},
        {{0, 0, 10, 10}, -1, 5, false},
        // Negative sizes reach back from the corner.
        {{10, 10, -10, -10}, 0, 0, true},
        {{10, 10, -10, -10}, 10, 10, false},
        {{10, 10, -10, 5}, 5, 12, true},
        // Zero width or height contains nothing.
        {{0, 0, 0, 10}, 0, 5, false},
        {{0, 0, 10, 0}, 5, 0, false},
        // Edges beyond the 32-bit range do not wrap around.
        {{2147483647 - 5, 0, 10, 10}, 2147483647, 5, true},
        {{-2147483647 - 1, 0, -1, 10}, 0, 5, false},
    };
    for (const auto& c : intCases)
    {
        EXPECT_EQ(c.rect.ContainsPoint(c.px, c.py), c.inside)
            << c.rect.x << "," << c.rect.y << "," << c.rect.w << "," << c.rect.h << " @ " << c.px << "," << c.py;
        EXPECT_EQ(c.rect.ContainsPoint(Vector2<int>(c.px, c.py)), c.inside);
    }

    // Comparisons such as < and >= are false for NaN, so ContainsPoint has to demand that they
    // hold; a test that looked for a reason to exclude the point would let NaN in.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        RectF rect;
        float px, py;
        bool inside;
    } floatCases[] = {
        {{0.f, 0.f, 1.f, 1.f}, 1.f, 0.5f, false},
        {{0.f, 0.f, 1.f, 1.f}, 0.f, 0.999f, true},
        {{0.f, 0.f, 1.f, 1.f}, nan, 0.5f, false},
        {{0.f, 0.f, 1.f, 1.f}, 0.5f, nan, false},
        {{1.f, 1.f, -1.f, -1.f}, 0.f, 0.f, true},
    };
    for (const auto& c : floatCases)
        EXPECT_EQ(c.rect.ContainsPoint(c.px, c.py), c.inside) << c.px << "," << c.py;
}

TEST(Rect, IntersectsAndOverlapSize)
{
    // On each axis the overlap is the smaller end minus the larger start. Starts 0 and 10 with
    // ends 10 and 15 give 10 - 10 = 0, a shared edge that still intersects; a start of 11 gives
    // -1, a gap. A zero overlap is therefore a value, and nullopt means the rectangles are apart.
    const struct
    {
        RectI a, b;
        bool intersects;
        std::optional<Vector2<int>> overlap;
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, true, Vector2<int>(0, 5)},
        {{0, 0, 10, 10}, {11, 0, 5, 5}, false, std::nullopt},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, Vector2<int>(5, 5)},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, Vector2<int>(4, 5)},
        {{0, 0, 10, 10}, {0, 10, 10, 10}, true, Vector2<int>(10, 0)},
        {{0, 0, 10, 10}, {10, 10, 1, 1}, true, Vector2<int>(0, 0)},
        {{0, 0, 10, 10}, {0, -6, 10, 5}, false, std::nullopt},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, true, Vector2<int>(0, 0)},
    };
    for (const auto& c : cases)
    {
        // Asked both ways round, since neither answer may depend on which rectangle is the caller.
        EXPECT_EQ(c.a.Intersects(c.b), c.intersects) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.b.Intersects(c.a), c.intersects) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a.GetOverlapSize(c.b), c.overlap) << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.b.GetOverlapSize(c.a), c.overlap) << c.b.x << "," << c.b.y;
    }

    const RectF a(0.f, 0.f, 1.f, 1.f);
    EXPECT_TRUE(a.Intersects(RectF(1.f, 1.f, 1.f, 1.f)));
    // The ends are cut at 1, so the sizes are 1 - 0.5 = 0.5 and 1 - 0.25 = 0.75.
    EXPECT_EQ(a.GetOverlapSize(RectF(0.5f, 0.25f, 1.f, 1.f)), Vector2<float>(0.5f, 0.75f));
    EXPECT_EQ(a.GetOverlapSize(RectF(1.5f, 0.f, 1.f, 1.f)), std::nullopt);
}
