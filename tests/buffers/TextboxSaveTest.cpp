// A textbox's save element and its loader: the "properties" element against a golden
// file, a textbox rebuilt from its save, the backlog's textbox, and saves that lack values
// or hold values the engine cannot use.

#include "buffers/TextboxScene.h"

#include "components/Transform.h"
#include "objects/ObjMgr.h"
#include "sprites/NSprite.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"
#include "text/NFace.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace spritetest {
namespace {

using namespace krw;

// Supplies one textbox that uses most of the saved features at once, and the step that turns it
// into XML. Tests damage or extend that XML before loading it again.
class TextboxSaveTest : public TextboxScene
{
protected:
    // The styled, ruby-carrying textbox with a wait icon and a table source.
    std::shared_ptr<NTextbox> Sample(NType type = NType::textbox)
    {
        // The type is a parameter because the backlog's textbox is saved differently from an
        // ordinary one with the same content.
        auto textbox = std::make_shared<NTextbox>(type, L"msg", 600, 200);
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        // The font and its size come before ShowText, since the letters are made and laid out with
        // them.
        EXPECT_TRUE(state.loadFontFromFile(L"DejaVuSansMono.ttf"));
        state.face_settings.setCharacterSize(32);
        state.textSpeed = 25;
        state.has_text_speed = true;
        state.SetTextShadow(1, 2, {1, 2}, {10.f, 20.f, 30.f, 255.f});
        state.auto_indent_chars = {L'(', L'['};
        state.disallow_end_chars = {L'('};
        state.table_text_infos.push_back({L"/csv/lines.csv", 7});
        EXPECT_TRUE(state.SetWaitIcon(0, 0, L"icon.png", {3.f, 4.f}));
        // The markup disappears from the stored text, which becomes "abcd". The coloured word "bc"
        // takes the indices 1 and 2, and the ruby "xy" is kept under its start index 1.
        EXPECT_TRUE(textbox->ShowText(L"a<textColour #FF0000 | ruby xy>bc</>d", true, true, false));
        return textbox;
    }

    // The returned node is a handle into doc and owns nothing, so the caller's document must
    // outlive each use of it. If nothing was saved, the handle is empty.
    static pugi::xml_node Save(NTextbox& textbox, pugi::xml_document& doc)
    {
        EXPECT_TRUE(CObjMgr::SaveObjToData(textbox, doc));
        return doc.child("obj");
    }
};

// Compares the whole element as text, so a renamed, reordered or added attribute shows up here. An
// intended change of the save format needs the golden file changed with it.
TEST_F(TextboxSaveTest, ThePropertiesElement)
{
    auto textbox = Sample();
    pugi::xml_document doc;
    const pugi::xml_node obj = Save(*textbox, doc);
    // A golden file that cannot be read turns into this text, so the comparison fails with its
    // reason instead of stopping the test.
    const std::string expected =
        krwtest::ReadSourceFile("tests/buffers/golden/textbox_properties.xml").value_or("golden file missing");
    EXPECT_EQ(krwtest::XmlText(obj.child("properties"), "  "), expected);
    EXPECT_TRUE(obj.child("obj_properties")) << "the base object's element comes first";
    EXPECT_EQ(std::string(obj.child("obj_properties").next_sibling().name()), "properties");
}

// Saves in the middle of a reveal and compares the loaded textbox with the living one, from plain
// fields to the positions of letters, ruby and icon.
TEST_F(TextboxSaveTest, AReloadedTextboxShowsItsWholeText)
{
    auto textbox = Sample();
    Frame();
    AdvanceMs(30);
    Frame();
    ASSERT_TRUE(textbox->IsRevealingText());
    pugi::xml_document doc;
    // The document is a variable of its own because the node passed to CreateFromData points into
    // it.
    std::shared_ptr<NTextbox> loaded = NTextbox::CreateFromData(Save(*textbox, doc));
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->IsRevealingText()) << "a running reveal is not resumed";
    EXPECT_EQ(loaded->GetNType(), NType::textbox);
    EXPECT_EQ(loaded->GetName(), L"msg");

    const sTextbox& before = textbox->GetState();
    const sTextbox& after = loaded->GetState();
    EXPECT_EQ(after.text, L"abcd");
    EXPECT_EQ(loaded->GetDisplayedText(), L"abcd");
    EXPECT_EQ(after.width, 600);
    EXPECT_EQ(after.textSpeed, 25);
    EXPECT_EQ(after.textShadow, 1);
    EXPECT_EQ(after.face_settings.getOutlineOffset(), (CoreMath::Vector2<int>{1, 2}));
    EXPECT_EQ(after.auto_indent_chars, before.auto_indent_chars);
    ASSERT_EQ(after.table_text_infos.size(), 1u);
    EXPECT_EQ(after.table_text_infos[0].row_number, 7);
    const auto glyphsBefore = before.lines.front();
    const auto glyphsAfter = after.lines.front();
    // Must hold before the loop, which indexes both lists with the same i.
    ASSERT_EQ(glyphsAfter.size(), glyphsBefore.size());
    for (size_t i = 0; i < glyphsAfter.size(); ++i)
    {
        EXPECT_EQ(glyphsAfter[i]->GetFaceBuffer().getBasePos(), glyphsBefore[i]->GetFaceBuffer().getBasePos()) << i;
        EXPECT_EQ(glyphsAfter[i]->GetTransform().GetPositionXY(), glyphsBefore[i]->GetTransform().GetPositionXY())
            << i;
        EXPECT_EQ(glyphsAfter[i]->GetFaceBuffer().getFillColor(), glyphsBefore[i]->GetFaceBuffer().getFillColor())
            << i;
    }
    ASSERT_EQ(after.rubies.size(), 1u);
    // The key is the index of the word's first letter, and end_idx is the index of its last one,
    // not one past it: "bc" runs from 1 to 2.
    const RubyText& ruby = after.rubies.at(1);
    EXPECT_EQ(ruby.word, L"bc");
    EXPECT_EQ(ruby.ruby, L"xy");
    EXPECT_EQ(ruby.end_idx, 2);
    ASSERT_NE(ruby.ruby_textbox, nullptr);
    EXPECT_EQ(ruby.ruby_textbox->GetState().text, L"xy");
    EXPECT_EQ(ruby.ruby_textbox->GetState().FindComponent<CTransform>()->GetPositionXY(),
              before.rubies.at(1).ruby_textbox->GetState().FindComponent<CTransform>()->GetPositionXY());
    ASSERT_EQ(after.waitIcons.size(), 1u);
    ASSERT_NE(after.waitIcons[0].icon_sprite, nullptr);
    // The offset is kept beside the resulting position, as a later alignment needs it to place the
    // icon again.
    EXPECT_EQ(after.waitIcons[0].offset, (CoreMath::Vector2<float>{3.f, 4.f}));
    EXPECT_EQ(after.waitIcons[0].icon_sprite->GetState().FindComponent<CTransform>()->GetPositionXY(),
              before.waitIcons[0].icon_sprite->GetState().FindComponent<CTransform>()->GetPositionXY());
}

// For this type the letters and rubies are left out of the save. The text is still written as an
// attribute, but loading does not bring it back.
TEST_F(TextboxSaveTest, TheBacklogsTextboxSavesNoGlyphs)
{
    auto textbox = Sample(NType::sysBacklogTextbox);
    pugi::xml_document doc;
    const pugi::xml_node properties = Save(*textbox, doc).child("properties");
    // "text" is both the name of a child element with the letters and the name of an attribute
    // with the plain string. Here the first is gone and the second stays.
    EXPECT_FALSE(properties.child("text"));
    EXPECT_FALSE(properties.child("ruby"));
    EXPECT_STREQ(properties.attribute("text").as_string(), "abcd");
    std::shared_ptr<NTextbox> loaded = NTextbox::CreateFromData(doc.child("obj"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetNType(), NType::sysBacklogTextbox);
    EXPECT_TRUE(loaded->GetState().text.empty());
}

// Loads a save with one attribute removed or replaced. A missing value takes its default silently,
// while an unusable one takes its default and is logged under the loader's name.
TEST_F(TextboxSaveTest, MissingAndUnusableValuesTakeTheDefaults)
{
    using Read = int32_t (*)(sTextbox&);
    // Lambdas without captures turn into plain function pointers, so each row of the table can
    // carry the way to read its own field.
    const Read flow = [](sTextbox& s) { return s.textFlowStrength; };
    const Read readAlpha = [](sTextbox& s) { return s.read_transition_dest_alpha; };
    const Read readMs = [](sTextbox& s) { return s.read_transition_ms; };
    const Read lineSize = [](sTextbox& s) { return s.getTextLineSize(); };
    const Read shadow = [](sTextbox& s) { return s.textShadow; };
    const Read alignment = [](sTextbox& s) { return s.textAlignment; };
    const Read width = [](sTextbox& s) { return s.width; };
    const Read height = [](sTextbox& s) { return s.height; };
    struct Case
    {
        const char* attribute;
        const char* value; // null: the attribute is removed
        Read read;
        int32_t expected;
        bool logged;
    };
    // The rows mark the limits: an alpha must lie in 0 to 255, and a height of 65535 is kept while
    // 65536 becomes 0. A line size has no such check, so -5 is loaded as it stands and nothing is
    // logged.
    const Case cases[] = {
        {"textFlowStrength", nullptr, flow, 8, false},
        {"read_transition_dest_alpha", nullptr, readAlpha, 255, false},
        // A missing line size loads as 0 and stays fixed, as a stored 0 does.
        {"textLineSize", nullptr, lineSize, 0, false},
        {"textShadow", nullptr, shadow, 1, false},
        {"textLineSize", "0", lineSize, 0, false},
        {"textLineSize", "-5", lineSize, -5, false},
        {"textAlignment", "3", alignment, 0, true},
        {"textFlowStrength", "-1", flow, 8, true},
        {"read_transition_dest_alpha", "300", readAlpha, 255, true},
        {"read_transition_dest_alpha", "-1", readAlpha, 255, true},
        {"read_transition_ms", "-5", readMs, 0, true},
        {"width", "70000", width, 0, true},
        {"height", "65536", height, 0, true},
        {"height", "65535", height, 65535, false},
    };
    auto textbox = Sample();
    for (const Case& c : cases)
    {
        // The log gathers over the cases, so without this a message from an earlier row would
        // count for the next one.
        _log.Clear();
        pugi::xml_document doc;
        pugi::xml_node properties = Save(*textbox, doc).child("properties");
        // In pugixml, setting a value on an attribute that does not exist does nothing. A row
        // therefore needs an attribute that the save really writes, or it would test an unchanged
        // document.
        if (c.value)
            properties.attribute(c.attribute).set_value(c.value);
        else
            properties.remove_attribute(c.attribute);
        const std::string name = std::string(c.attribute) + "=" + (c.value ? c.value : "(missing)");
        std::shared_ptr<NTextbox> loaded = NTextbox::CreateFromData(doc.child("obj"));
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(c.read(loaded->GetState()), c.expected) << name;
        EXPECT_EQ(_log.Contains(L"NTextbox::CreateFromData"), c.logged) << name;
    }
}

// An icon's slot is its place in the list, so an empty entry has to keep its place, or the icons
// after it would move down. Rubies go by their start index, where the first of two entries wins.
TEST_F(TextboxSaveTest, IconSlotsAndRubiesOfTheSave)
{
    auto textbox = Sample();
    pugi::xml_document doc;
    pugi::xml_node properties = Save(*textbox, doc).child("properties");
    // Three icons, the second one empty.
    pugi::xml_node icons = properties.child("waitIcons");
    // The copy is appended, so the order is icon, empty, icon for the slots 0, 1 and 2.
    pugi::xml_node empty = icons.append_copy(icons.first_child());
    empty.attribute("filename").set_value("");
    icons.append_copy(icons.first_child());
    // A second ruby under the first one's start index.
    pugi::xml_node rubies = properties.child("ruby");
    // The copy keeps the start index 1 and differs only in its reading, which shows which of the
    // two was kept.
    pugi::xml_node second = rubies.append_copy(rubies.first_child());
    second.attribute("ruby").set_value("zz");

    std::shared_ptr<NTextbox> loaded = NTextbox::CreateFromData(doc.child("obj"));
    ASSERT_NE(loaded, nullptr);
    const sTextbox& state = loaded->GetState();
    ASSERT_EQ(state.waitIcons.size(), 3u);
    EXPECT_NE(state.waitIcons[0].icon_sprite, nullptr);
    EXPECT_EQ(state.waitIcons[1].icon_sprite, nullptr);
    EXPECT_NE(state.waitIcons[2].icon_sprite, nullptr);
    ASSERT_EQ(state.rubies.size(), 1u);
    EXPECT_EQ(state.rubies.begin()->second.ruby, L"xy") << "the first stays";

    // Slot numbers have no upper bound: the 301st icon of a save lands in slot 300.
    for (int i = 3; i < 300; ++i)
        icons.append_copy(empty);
    // The document still holds the three icons from above. The loop adds 297 empty ones to make
    // 300, so this icon is the 301st and its slot number is 300.
    icons.append_copy(icons.first_child());
    loaded = NTextbox::CreateFromData(doc.child("obj"));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetState().waitIcons.size(), 301u);
    EXPECT_EQ(loaded->GetState().waitIcons[299].icon_sprite, nullptr);
    EXPECT_NE(loaded->GetState().waitIcons[300].icon_sprite, nullptr);
}

// Each row spoils one part of a good save that the loader cannot do without. The result must be
// null, not a half-built textbox, and the log must name the check that stopped it.
TEST_F(TextboxSaveTest, HostileSavesAreRefusedWithTheirCheck)
{
    struct Case
    {
        const char* name;
        // The node is passed by value, but it is a handle, so the changes reach the caller's
        // document. A path that does not exist gives an empty node that ignores changes; the load
        // would then succeed and the row would fail.
        void (*damage)(pugi::xml_node obj);
        const wchar_t* logged;
    };
    const Case cases[] = {
        {"a font outside the data folder",
         [](pugi::xml_node obj) { obj.child("properties").attribute("fontName").set_value("../../etc/passwd"); },
         L"state.loadFontFromFile(fontName)"},
        {"a wait icon element of another name",
         [](pugi::xml_node obj) { obj.child("properties").child("waitIcons").first_child().set_name("icon"); },
         L"name == L\"iconInfo\""},
        {"a glyph that cannot be made",
         [](pugi::xml_node obj) {
             obj.child("properties").child("text").first_child().first_child().child("properties").attribute(
                 "font_filepath").set_value("/fonts/none.ttf");
         },
         L"FAILED CHECK: face \n"},
        {"a ruby without its textbox",
         [](pugi::xml_node obj) {
             pugi::xml_node ruby = obj.child("properties").child("ruby").first_child();
             ruby.remove_child("obj");
         },
         L"!rubyTextboxNode.empty()"},
    };
    auto textbox = Sample();
    for (const Case& c : cases)
    {
        _log.Clear();
        pugi::xml_document doc;
        // Saved afresh for each row, so the damage of one does not carry over to the next.
        c.damage(Save(*textbox, doc));
        EXPECT_EQ(NTextbox::CreateFromData(doc.child("obj")), nullptr) << c.name;
        EXPECT_TRUE(_log.Contains(c.logged)) << c.name;
    }
    // An empty node, as from a save without an "obj" element, is refused as well.
    EXPECT_EQ(NTextbox::CreateFromData(pugi::xml_node()), nullptr);
}

} // namespace
} // namespace spritetest
