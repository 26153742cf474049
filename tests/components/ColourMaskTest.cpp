/*
 * Tests how an object's colour combines with the colours of its parents, and how colours and masks
 * are written to XML and read back. The colour test builds a fresh parent chain for each case and
 * compares the stored colour with the world colour. The save tests write a component to text, load
 * that text into a new one, then load an empty element to pin down the defaults.
 */
#include "components/ColourComponent.h"
#include "components/ComponentFixture.h"
#include "components/Mask.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;
using krwtest::Add;
using krwtest::MakeObj;
using krwtest::Node;
using CoreMath::Colour;

namespace {

class ColourMaskTest : public ::testing::Test
{
protected:
    krwtest::GameContext context;
};

TEST_F(ColourMaskTest, OnlyAlphaIsInheritedDownTheParentsWithAColour)
{
    struct Case
    {
        const char* what;
        // Alpha of each generation from the top; a negative alpha: no CColour there.
        std::vector<float> alphas;
        Colour own;
        Colour world;
    };
    // World alpha is own alpha times the parent's world alpha over 255: 128 * 128 / 255 = 64.25,
    // and 255 * 51 / 255 = 51 over three generations. In the third case the top alpha of 0 would
    // give 0 if the search went on past the colourless parent.
    const Case cases[] = {
        {"under a parent at 128", {128.f}, {255.f, 0.f, 0.f, 128.f}, {255.f, 0.f, 0.f, 64.250984f}},
        {"under a parent without a colour", {-1.f}, {10.f, 20.f, 30.f, 40.f}, {10.f, 20.f, 30.f, 40.f}},
        {"a colourless parent ends the chain", {0.f, -1.f}, {1.f, 2.f, 3.f, 200.f}, {1.f, 2.f, 3.f, 200.f}},
        {"three generations", {255.f, 51.f}, {0.f, 0.f, 255.f, 255.f}, {0.f, 0.f, 255.f, 51.f}},
        {"no parent", {}, {5.f, 6.f, 7.f, 8.f}, {5.f, 6.f, 7.f, 8.f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::shared_ptr<krwtest::TestObj>> chain;
        for (size_t i = 0; i < c.alphas.size(); ++i)
        {
            chain.push_back(MakeObj(L"g" + std::to_wstring(i)));
            // Parents are grey 90, so a red, green or blue value inherited by mistake would show
            // in the result.
            if (c.alphas[i] >= 0.f)
                Add<CColour>(*chain.back()).SetColour({90.f, 90.f, 90.f, c.alphas[i]});
            if (i > 0)
                Node(*chain[i - 1]).AddChild(chain[i]);
        }
        auto obj = MakeObj(L"obj");
        // The object hangs under the last generation; the case with no alphas leaves it without a
        // parent.
        if (!chain.empty())
            Node(*chain.back()).AddChild(obj);
        CColour& colour = Add<CColour>(*obj);
        colour.SetColour(c.own);
        EXPECT_EQ(colour.GetColour(), c.own);
        EXPECT_EQ(colour.GetColourWorld(), c.world);
    }

    // A free colour has no chain.
    CColour free;
    EXPECT_EQ(free.GetColourWorld(), Colour(255.f, 255.f, 255.f, 255.f));
}

TEST_F(ColourMaskTest, AColourSavesItsValueAsAChild)
{
    CColour colour;
    colour.SetColour({1.5f, 2.f, 3.f, 128.f});
    const std::string saved = krwtest::SavedText(colour);
    EXPECT_EQ(saved, "<CColour><_val r=\"1.5\" g=\"2\" b=\"3\" a=\"128\"/></CColour>");
    krwtest::XmlDoc doc(saved);
    std::unique_ptr<CColour> restored = CColour::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetColour(), colour.GetColour());

    // A missing child is an error line with the check, and opaque white.
    krwtest::LogCapture log;
    // The log starts after the successful load, so the counts below cover just the loads of the
    // empty element.
    krwtest::XmlDoc missing("<CColour/>");
    restored = CColour::CreateFromData(missing.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetColour(), Colour());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, LogType::Error);
    EXPECT_NE(log.Lines()[0].text.find(L"FAILED CHECK: !node.empty()"), std::wstring::npos);
    // A load reports its check at every call.
    CColour::CreateFromData(missing.Root());
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(ColourMaskTest, AMaskKeepsItsObjectSharedAndOnlyItsNameSaved)
{
    auto maskObj = MakeObj(L"m1", NType::mask);
    CMask mask;
    // The defaults are an empty name and apply type 0, the same values an element without
    // attributes gives below.
    EXPECT_EQ(krwtest::SavedText(mask), "<CMask mask_name=\"\" apply_type=\"0\"/>");

    EXPECT_TRUE(mask.SetMask(maskObj, CMask::kApplyInverted));
    EXPECT_EQ(mask.mask_obj, maskObj);
    EXPECT_EQ(mask.mask_name, L"m1");
    EXPECT_EQ(mask.apply_type, 1);

    std::unique_ptr<CComponent> clone = mask.Clone();
    // The clone points at the same mask object; the object itself is not cloned.
    EXPECT_EQ(static_cast<CMask&>(*clone).mask_obj, maskObj);
    EXPECT_EQ(static_cast<CMask&>(*clone).mask_name, L"m1");

    const std::string saved = krwtest::SavedText(mask);
    EXPECT_EQ(saved, "<CMask mask_name=\"m1\" apply_type=\"1\"/>");
    krwtest::XmlDoc doc(saved);
    std::unique_ptr<CMask> restored = CMask::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->mask_name, L"m1");
    EXPECT_EQ(restored->apply_type, 1);
    // The XML holds the name and the apply type but no object, so a loaded mask has a null
    // mask_obj.
    EXPECT_EQ(restored->mask_obj, nullptr);

    krwtest::XmlDoc empty("<CMask/>");
    restored = CMask::CreateFromData(empty.Root());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->mask_name.empty());
    EXPECT_EQ(restored->apply_type, 0);
}

} // namespace
