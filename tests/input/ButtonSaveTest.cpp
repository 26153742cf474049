// A button's share of the save document and its loader: the "properties" element, the
// checks that refuse a broken element, and a loaded button's first state.

#include "input/Button.h"

#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SavedCommandRule.h"
#include "input/UiScene.h"
#include "objects/ObjMgr.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace krw;
using namespace uitest;

namespace {

// The tests get an object element either from a real button through SaveElement or from XML put
// together by hand, pass it to the button's loader, and judge the result by the button's fields
// and by the lines in the log.
class ButtonSaveTest : public UiScene
{
protected:
    // The object element as the object manager writes it: name, type, the components'
    // elements, then what the object writes itself.
    static pugi::xml_node SaveElement(NObj& obj, pugi::xml_node parent)
    {
        pugi::xml_node element = parent.append_child("obj");
        element.append_attribute("name").set_value(NHelper::toUtf8(obj.GetName()).c_str());
        element.append_attribute("nType").set_value(static_cast<int>(obj.GetNType()));
        obj.GetAbstractState().SaveToData(element.append_child("components"));
        obj.SaveToData(element);
        // The node is only a handle into the parent's document, so that document has to outlive
        // each use of it.
        return element;
    }
    // Counts the lines instead of just finding one, so a check reported twice fails a test that
    // expects 1. The text may be any part of the line.
    size_t ErrorLinesWith(std::wstring_view text)
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error && line.text.find(text) != std::wstring::npos)
                ++count;
        return count;
    }
};

TEST_F(ButtonSaveTest, ThePropertiesElement)
{
    const char* res = R"(<UIBasicRes image_untouched="untouched.png" image_touched="touched.png" )"
                      R"(image_clicked="clicked.png" sound_touched="" sound_clicked="c.wav" )"
                      R"(image_highlighted="highlight.png" image_disabled="untouched.png"/>)";
    const struct
    {
        const char* what;
        // Without an area no touchAreaScreen attribute is written, and the loaded button again has
        // no area, which is not the same as an area of zeros.
        std::optional<CoreMath::RectF> screenArea;
    } cases[] = {
        {"without a screen area", std::nullopt},
        {"with a screen area", CoreMath::RectF{10.5f, 20, 300, 0.25f}},
    };
    // Both texts are the numbers set on the button below. The fractions 10.5 and 0.25 are exact in
    // binary, so they can be compared exactly, as text here and as floats after loading.
    const char* area = R"( touchArea:left="4" touchArea:top="2" touchArea:width="30" touchArea:height="16")";
    const char* screen = R"( touchAreaScreen:left="10.5" touchAreaScreen:top="20" touchAreaScreen:width="300")"
                         R"( touchAreaScreen:height="0.25")";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIBasicRes withSound = Res();
        withSound.sound_clicked = L"c.wav";
        std::shared_ptr<NButton> button = MakeButton(L"b", withSound, 100, 100);
        ASSERT_NE(button, nullptr);
        button->triggerType = NButton::kTriggerCommand;
        button->_ignore_trans = true;
        button->GetState().touchArea = {4, 2, 30, 16};
        button->GetState().touchAreaScreen = c.screenArea;
        button->GetState().highlightCondition = L"a == \"x\"";
        pugi::xml_document doc;
        const pugi::xml_node element = SaveElement(*button, doc);
        // Attributes first, then the child, as the XML text orders them.
        std::string expected = R"(<properties triggerType="2" _ignore_trans="true")";
        expected += area;
        if (c.screenArea)
            expected += screen;
        // The quotes inside the condition are escaped in the attribute, and the loader gets them
        // back as plain quotes: a == "x" is the same before and after.
        expected += R"( highlightCondition="a == &quot;x&quot;">)";
        expected += res;
        expected += "</properties>";
        EXPECT_EQ(krwtest::XmlText(element.child("properties")), expected);
        // The base part comes first.
        EXPECT_STREQ(element.child("properties").previous_sibling().name(), "obj_properties");

        const std::shared_ptr<NButton> loaded = NButton::CreateFromData(element);
        ASSERT_NE(loaded, nullptr);
        const sButton& state = loaded->GetState();
        EXPECT_EQ(loaded->GetName(), L"b");
        EXPECT_EQ(loaded->triggerType, NButton::kTriggerCommand);
        EXPECT_TRUE(loaded->_ignore_trans);
        // Compared after WithDefaults, so the names it fills in have to match as well as those set
        // here.
        EXPECT_EQ(state.resources, UIBasicRes::WithDefaults(withSound));
        EXPECT_EQ(state.touchArea, (CoreMath::RectF{4, 2, 30, 16}));
        EXPECT_EQ(state.touchAreaScreen, c.screenArea);
        EXPECT_EQ(state.highlightCondition, L"a == \"x\"");
        EXPECT_EQ(loaded->GetBacklogVoiceLine(), -1);
        // Each pass makes a button with the same name at the same place, so this one goes before
        // the next is made.
        button->Destroy();
    }
}

TEST_F(ButtonSaveTest, MissingAttributesTakeTheirDefaults)
{
    const struct
    {
        const char* what;
        const char* attributes;
        // The number is kept in one byte, so 258 comes back as 258 - 256 = 2. A value that fits is
        // taken as it is, even 9, which is not refused.
        uint8_t trigger;
        // One touchAreaScreen attribute is enough to give the button an area, with 0 for the sides
        // left out: a left of 7 alone gives {7, 0, 0, 0}.
        std::optional<CoreMath::RectF> screenArea;
    } cases[] = {
        {"nothing but the resources", "", 0, std::nullopt},
        {"a screen area with its left only", R"(touchAreaScreen:left="7")", 0, CoreMath::RectF{7, 0, 0, 0}},
        {"a trigger type no button knows", R"(triggerType="9")", 9, std::nullopt},
        {"a trigger type kept as a byte", R"(triggerType="258")", 2, std::nullopt},
        {"a trigger type in range", R"(triggerType="1")", 1, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both are reset for each case, so that a check reported in an earlier case can be
        // reported again and the count covers this load alone.
        ForgetReportedDataChecks();
        _log.Clear();
        // The case's attributes go inside the properties tag. The resources are always present,
        // because an element without them gives no button at all.
        const std::string text = std::string(R"(<obj name="b" nType="11"><properties )") + c.attributes +
                                 R"(><UIBasicRes image_untouched="untouched.png" image_touched="touched.png" )"
                                 R"(image_clicked="clicked.png"/></properties></obj>)";
        pugi::xml_document doc;
        // Malformed XML stops the test here, where it cannot be mistaken for a button that the
        // loader refused.
        ASSERT_TRUE(doc.load_string(text.c_str()));
        const std::shared_ptr<NButton> loaded = NButton::CreateFromData(doc.first_child());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->triggerType, c.trigger);
        EXPECT_FALSE(loaded->_ignore_trans);
        // Unlike the screen area, the touch area is never absent: with no attributes it is a
        // rectangle of zeros.
        EXPECT_EQ(loaded->GetState().touchArea, (CoreMath::RectF{0, 0, 0, 0}));
        EXPECT_EQ(loaded->GetState().touchAreaScreen, c.screenArea);
        EXPECT_EQ(loaded->GetState().highlightCondition, L"");
        EXPECT_EQ(ErrorLinesWith(L"FAILED CHECK"), 0u);
    }
}

TEST_F(ButtonSaveTest, ABrokenElementIsAnErrorLineAndNoButton)
{
    const struct
    {
        const char* what;
        const char* text;
        // The start of the expected message. The space after obj matters, since without it the
        // text would also match the obj_node check at the end of this test. In the last case only
        // the untouched image is bad, and that alone is enough to refuse the button.
        const wchar_t* check;
    } cases[] = {
        {"no resources", R"(<obj name="b" nType="11"><properties triggerType="2"/></obj>)",
         L"FAILED CHECK: resources"},
        {"images that no longer load",
         R"(<obj name="b" nType="11"><properties><UIBasicRes image_untouched="gone.png" image_touched="gone.png" )"
         R"(image_clicked="gone.png"/></properties></obj>)",
         L"FAILED CHECK: obj "},
        {"an image outside the resource folders",
         R"(<obj name="b" nType="11"><properties><UIBasicRes image_untouched="../../etc/passwd" )"
         R"(image_touched="touched.png" image_clicked="clicked.png"/></properties></obj>)",
         L"FAILED CHECK: obj "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ForgetReportedDataChecks();
        _log.Clear();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.text));
        EXPECT_EQ(NButton::CreateFromData(doc.first_child()), nullptr);
        EXPECT_EQ(ErrorLinesWith(c.check), 1u);
    }
    ForgetReportedDataChecks();
    _log.Clear();
    // A default node is empty, so the loader has to stop at its check of the node itself.
    EXPECT_EQ(NButton::CreateFromData(pugi::xml_node()), nullptr);
    EXPECT_EQ(ErrorLinesWith(L"FAILED CHECK: obj_node"), 1u);
    // Looked at once, after all the loads: a broken element costs an error line and its button,
    // but no fatal box.
    EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
}

// A save file's sound names go into the soundEffect line a touch or a click queues, and its
// highlight condition is evaluated every frame: a name that cannot stay one word of that
// line, and a condition that changes state which no script holds, are not restored.
TEST_F(ButtonSaveTest, ASaveFilesSoundsAndHighlightConditionStayData)
{
    const struct
    {
        const char* what;
        const char* touched;
        const char* clicked;
        const char* highlight;
        // What the button holds after loading. A refused value becomes empty on its own and the
        // rest is kept: in the first case the click sound is dropped while the touch sound is
        // still t.wav.
        const wchar_t* touchedAfter;
        const wchar_t* clickedAfter;
        const wchar_t* highlightAfter;
        // The message after the load prefix, in full or just its beginning; null where nothing is
        // refused.
        const wchar_t* warning;
    } cases[] = {
        {"a click sound that ends its word", "t.wav", "c.wav\" | savedelete 5 | \"", "", L"t.wav", L"", L"",
         L"the name of UIBasicRes sound_clicked is not restored, it cannot stand as one word of a line: "
         L"'c.wav\" | savedelete 5 | \"'"},
        {"a touch sound of an expression", "{{krClear(picks)}}", "c.wav", "", L"", L"c.wav", L"",
         L"the name of UIBasicRes sound_touched is not restored"},
        {"a highlight that writes a save", "", "", "krSaveSetDataVar(5, \"x\", 1)", L"", L"", L"",
         L"the expression of button highlightCondition is not restored, it changes the game's state and no "
         L"script of the game holds it: 'krSaveSetDataVar(5, \"x\", 1)'"},
        {"plain names and a reading highlight", "t.wav", "c.wav", "krSaveExists(5) == false", L"t.wav", L"c.wav",
         L"krSaveExists(5) == false", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        pugi::xml_document doc;
        // This variable is the obj element at first and is then moved on to its properties child,
        // which takes the condition and the resources.
        pugi::xml_node properties = doc.append_child("obj");
        properties.append_attribute("name") = "b";
        properties.append_attribute("nType") = 11;
        properties = properties.append_child("properties");
        // Setting the attributes through pugixml lets the quotes and braces of the cases go in as
        // they are, with no escaping by hand.
        properties.append_attribute("highlightCondition") = c.highlight;
        pugi::xml_node res = properties.append_child("UIBasicRes");
        res.append_attribute("image_untouched") = "untouched.png";
        res.append_attribute("image_touched") = "touched.png";
        res.append_attribute("image_clicked") = "clicked.png";
        res.append_attribute("sound_touched") = c.touched;
        res.append_attribute("sound_clicked") = c.clicked;
        std::shared_ptr<NButton> loaded;
        {
            // The scope covers the load alone, and its path is the one that the warnings name. The
            // pointer is declared outside so that the button outlives it.
            SavedCommandScope scope(L"/savedata/saveslot1.xml");
            loaded = NButton::CreateFromData(doc.first_child());
        }
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetState().resources.sound_touched, c.touchedAfter);
        EXPECT_EQ(loaded->GetState().resources.sound_clicked, c.clickedAfter);
        EXPECT_EQ(loaded->GetState().highlightCondition, c.highlightAfter);
        // Exactly one warning per refused value, so the fields that were kept must not have caused
        // any.
        EXPECT_EQ(_log.Count(L"is not restored"), c.warning ? 1u : 0u);
        // The guard is needed because a null pointer must not be appended to a wstring.
        if (c.warning)
        {
            EXPECT_TRUE(_log.Contains(std::wstring(L"load: /savedata/saveslot1.xml: ") + c.warning));
        }
    }
}

TEST_F(ButtonSaveTest, ALoadedButtonTakesItsStateFromThePointerSilently)
{
    UIBasicRes res = Res();
    // With a touch sound set, a load that counted as a touch would show up as a queued line.
    res.sound_touched = L"t.wav";
    std::shared_ptr<NButton> button = MakeButton(L"b", res, 100, 100);
    ASSERT_NE(button, nullptr);
    pugi::xml_document doc;
    const pugi::xml_node element = SaveElement(*button, doc);
    // The element belongs to doc, so it can still be loaded twice after this. The original stands
    // where the loaded buttons will, and has to be gone before their pixels are read.
    button->Destroy();
    const struct
    {
        const char* what;
        float x, y;
        BtnState state;
        Rgba colour;
    } cases[] = {
        {"pointer on it", 110, 105, BtnState::TOUCHED, kGreen},
        {"pointer away", 600, 600, BtnState::UNTOUCHED, kRed},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The pointer is placed before the load, because the state is checked right after the
        // button joins the root, with no frame in between.
        PointAt(c.x, c.y);
        const std::shared_ptr<NButton> loaded = NButton::CreateFromData(element);
        ASSERT_NE(loaded, nullptr);
        AddToRoot(loaded);
        EXPECT_EQ(loaded->GetBtnState(), c.state);
        EndOfTick();
        // Even with the pointer on the button, the end of the tick finds no line: the touched
        // state is taken over without its sound.
        EXPECT_EQ(Lines(), std::vector<std::wstring>{});
        Frame();
        // The pixel lies within the button's image, whose corner is at 100, 100, so its colour
        // tells which image is drawn.
        EXPECT_EQ(At(120, 110), c.colour);
        loaded->Destroy();
    }
}

TEST_F(ButtonSaveTest, TheObjectManagerRestoresButtonsThroughTheirLoader)
{
    std::shared_ptr<NButton> button = MakeButton(L"b", Res(), 100, 100);
    ASSERT_NE(button, nullptr);
    pugi::xml_document doc;
    const pugi::xml_node element = SaveElement(*button, doc);
    const CObjMgr::ObjLoader* loader = CObjMgr::FindObjLoader(NType::button);
    // Two things are checked before the call: that a loader is registered for the type, and that
    // it holds a function.
    ASSERT_TRUE(loader && *loader);
    const std::shared_ptr<NObj> loaded = (*loader)(element);
    ASSERT_NE(loaded, nullptr);
    // The loader returns the base type, so the object's own type has to show that a button was
    // made.
    EXPECT_EQ(loaded->GetNType(), NType::button);
}

} // namespace
