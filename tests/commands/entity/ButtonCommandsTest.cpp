// The button and touch commands run as script lines: the touchable resources of the issuing
// script, the button line's tokens (images, ignoreTrans, camera keyword, trigger), labels
// on buttons, touch areas, the clickable's alpha, mode and forced state, highlight
// conditions, touch commands, button groups, and a choice screen played with the pointer.

#include "commands/entity/TextCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "input/Button.h"
#include "input/InputMgr.h"
#include "objects/ObjMgr.h"
#include "objects/ObjHelper.h"
#include "render/PickingMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/NFace.h"

#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace krw;

namespace {

// The fixture runs script lines through the command layer and then inspects what they left behind:
// objects found by name, the main parser's state, the button groups in the system variables, and
// the log. Fetched is the usual way in, since a line that names an image or font may have to wait
// for the loader before it gives its real result. Tests that need a pointer place it with PointAt
// and then call Click, which runs whole input ticks on one button. The parser, input state and log
// outlive a single line, so the table-driven tests reset what a row could inherit from the row
// before it.
class ButtonCommandsTest : public texttest::TextCommandsFixture
{
protected:
    // The line run as one segment, and again as the parser would once the loader is idle
    // for as long as it waits for a fetch.
    CommandResult Fetched(const std::wstring& line)
    {
        CommandResult result = Run(line);
        // The line is run at most 21 times. If it is still waiting after that, CMD_WAIT_FETCH
        // itself is returned, so a stuck fetch shows up as a wrong result in the caller's
        // comparison instead of hanging the test.
        for (int i = 0; i < 20 && result == CMD_WAIT_FETCH; ++i)
        {
            // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this
            // method has to return a result.
            EXPECT_TRUE(_engine.DrainWorker());
            // The parser runs the segment again once the loader is idle.
            Resume();
            result = Run(line);
        }
        return result;
    }
    static std::shared_ptr<NButton> Button(const std::wstring& name)
    {
        // The result is null both when no object has the name and when the object is of another
        // type. Tests that expect no button rely on this; the others dereference the result and
        // must have made the button first.
        return std::dynamic_pointer_cast<NButton>(CObjHelper::getObjWithName(name));
    }
    // Neither the button nor its component is checked, so call this only for a button known to
    // exist.
    static CClickable& Clickable(const std::wstring& name)
    {
        return *Button(name)->GetState().FindComponent<CClickable>();
    }
    // Writes the value directly instead of running a touchableRes line, so a test can also set an
    // empty or half-filled set.
    static void SetParserResources(const UIBasicRes& res) { Main().ui_basic_res.setCurVal(res); }
    static UIBasicRes Res(const wchar_t* untouched, const wchar_t* touched, const wchar_t* clicked)
    {
        // Only these three images are set; the highlighted and disabled images and everything else
        // in the struct keep their defaults.
        UIBasicRes res;
        res.image_untouched = untouched;
        res.image_touched = touched;
        res.image_clicked = clicked;
        return res;
    }
    // The label a btnText line put on the button; null when there is none, and a failure
    // when there are two.
    static std::shared_ptr<NTextbox> Label(const std::wstring& button)
    {
        std::shared_ptr<NTextbox> found;
        // Labels are found by parent and name: a child of the button's node called after the
        // button with "_text" added, so button b has the label b_text. Dead children are skipped,
        // as they can still be listed.
        for (const std::shared_ptr<NObj>& child : Button(button)->GetState().FindComponent<CNode>()->GetChildren())
            if (child && child->GetName() == button + L"_text" && child->IsAlive())
            {
                EXPECT_EQ(found, nullptr) << "a second label";
                found = std::dynamic_pointer_cast<NTextbox>(child);
            }
        return found;
    }
    std::set<std::wstring> GroupNames(const std::wstring& prefix)
    {
        // A group that does not exist and a group without members both give an empty set. Copying
        // into a std::set makes the comparison independent of the order in which the group stores
        // its names.
        const auto& groups = Vars().btn_wait_group_prefixes.getCurVal();
        const auto group = groups.find(prefix);
        if (group == groups.end())
            return {};
        return {group->second.names.begin(), group->second.names.end()};
    }
    static void PointAt(float x, float y)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        // The input manager is handed a window position, so the screen point is converted first.
        // Callers pass a button's world centre as the screen point.
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
    }
    // One input step of the button with the left button's state, then the picking step and
    // the end-of-tick queues.
    static void Step(NObj& obj, TriggerKeyState left)
    {
        // The key state is written before Update so that this step already sees it. It lives in
        // the input manager singleton and stays as set until the next Step.
        CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = left;
        obj.Update();
        CPickingMgr::GetInstance().Evaluate();
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
    }
    static void Click(NObj& obj)
    {
        // The first step has no key down, so the object gets a tick with the pointer over it
        // before the press. Then come press and release, and the last step puts the key back to
        // none so that a later Click starts from rest.
        for (TriggerKeyState left : {TriggerKeyState::none, TriggerKeyState::down, TriggerKeyState::up,
                                     TriggerKeyState::none})
            Step(obj, left);
    }
    size_t LinesWith(std::wstring_view text) const { return _log.Count(text); }
};

TEST_F(ButtonCommandsTest, TouchableResourcesAreTheIssuingScriptsOwn)
{
    EXPECT_EQ(Fetched(L"touchableRes btn_a.png btn_b.png btn_c.png"), CMD_OK);
    EXPECT_EQ(Main().ui_basic_res.getCurVal(), Res(L"btn_a.png", L"btn_b.png", L"btn_c.png"))
        << "no fallback in the stored set";
    // Fetched may have run the line several times while the loader worked, so a count of one also
    // shows that a run ending in CMD_WAIT_FETCH does not report an update.
    EXPECT_EQ(LinesWith(L"[Execute_touchableRes] updated"), 1u);

    EXPECT_EQ(Fetched(L"touchableRes btn_a.png btn_b.png btn_c.png se1.ogg se2.ogg btn_c.png btn_a.png extra"), CMD_ERROR)
        << "the sounds are fetched too, and they are missing";
    EXPECT_EQ(Main().ui_basic_res.getCurVal(), Res(L"btn_a.png", L"btn_b.png", L"btn_c.png")) << "unchanged";
    // One missing image is enough to fail the line: btn_a.png and btn_c.png loaded in the first
    // call of this test.
    EXPECT_EQ(Fetched(L"touchableRes btn_a.png missing.png btn_c.png"), CMD_ERROR);
}

TEST_F(ButtonCommandsTest, ButtonLineTokens)
{
    const int32_t view2D = static_cast<int32_t>(CameraRelationship::view2D);
    // Rows that expect a failure stop at the result, since the remaining fields are not read for
    // them. The image rows show the order of merging: with btn_a.png as the script's only image
    // and btn_c.png on the line, the token first replaces the untouched image, and then the empty
    // touched and clicked images fall back to it, giving btn_c.png three times and no btn_a.png.
    // The camera keyword is taken off before the command is stored, so "2DView print hi" leaves
    // "print hi".
    const struct
    {
        const char* what = {};
        UIBasicRes parser = {};
        const wchar_t* line = {};
        CommandResult result = {};
        UIBasicRes images = {}; // untouched, touched, clicked of the made button
        bool ignoreTrans = {};
        int32_t camera = {};
        uint8_t trigger = {};
        const wchar_t* command = {};
        float alpha = {};
    } cases[] = {
        {"no image tokens and no touchable resources", {}, L"button b 10 20 0", CMD_ERROR},
        {"no image tokens: the script's images", Res(L"btn_a.png", L"btn_b.png", L"btn_c.png"), L"button b 10 20 0",
         CMD_OK, Res(L"btn_a.png", L"btn_b.png", L"btn_c.png"), false, 0, NButton::kTriggerNone, L"", 255.f},
        {"one image token keeps the script's others", Res(L"btn_a.png", L"btn_b.png", L"btn_c.png"),
         L"button b btn_c.png 10 20 0", CMD_OK, Res(L"btn_c.png", L"btn_b.png", L"btn_c.png"), false, 0,
         NButton::kTriggerNone, L"", 255.f},
        {"one image token, the others fall back to it", Res(L"btn_a.png", L"", L""), L"button b btn_c.png 10 20 0",
         CMD_OK, Res(L"btn_c.png", L"btn_c.png", L"btn_c.png"), false, 0, NButton::kTriggerNone, L"", 255.f},
        {"three image tokens", {}, L"button b btn_a.png btn_b.png btn_c.png 10 20 0", CMD_OK,
         Res(L"btn_a.png", L"btn_b.png", L"btn_c.png"), false, 0, NButton::kTriggerNone, L"", 255.f},
        {"four image tokens", {}, L"button b btn_a.png btn_b.png btn_c.png btn_a.png 10 20 0", CMD_ERROR},
        {"no number after the name", {}, L"button b btn_a.png btn_b.png btn_c.png", CMD_INVALID_TOKENS},
        {"y is no number", {}, L"button b btn_a.png 10 y 0", CMD_INVALID_TOKENS},
        {"ignoreTrans, 2DView, a two-token command", {}, L"button b btn_a.png 10 20 0 ignoreTrans 2DView print hi",
         CMD_OK, Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), true, view2D, NButton::kTriggerCommand, L"print hi",
         255.f},
        {"2DView without ignoreTrans is the camera keyword", {}, L"button b btn_a.png 10 20 0 2DView print hi", CMD_OK,
         Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), false, view2D, NButton::kTriggerCommand, L"print hi", 255.f},
        {"a command straight after r", {}, L"button b btn_a.png 10 20 0 jump next", CMD_OK,
         Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), false, 0, NButton::kTriggerCommand, L"jump next", 255.f},
        {"none", {}, L"button b btn_a.png 10 20 0 none", CMD_OK, Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), false,
         0, NButton::kTriggerNone, L"", 255.f},
        {"backlogVoiceReplay with its line", {}, L"button b btn_a.png 10 20 0 backlogVoiceReplay 3", CMD_OK,
         Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), false, 0, NButton::kTriggerBacklogVoice, L"", 255.f},
        {"backlogVoiceReplay without a number", {}, L"button b btn_a.png 10 20 0 backlogVoiceReplay", CMD_ERROR},
        {"button0 starts transparent", {}, L"button0 b btn_a.png 10 20 0", CMD_OK,
         Res(L"btn_a.png", L"btn_a.png", L"btn_a.png"), false, 0, NButton::kTriggerNone, L"", 0.f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        // Set for each row, because the parser keeps its resources and a row with an empty set
        // would otherwise use the images of the row before.
        SetParserResources(c.parser);
        ASSERT_EQ(Fetched(c.line), c.result);
        const std::shared_ptr<NButton> button = Button(L"b");
        if (c.result != CMD_OK)
        {
            // A failed line must leave no half-made button. The check holds only because each
            // successful row removes its own button at the end.
            EXPECT_EQ(button, nullptr);
            continue;
        }
        ASSERT_NE(button, nullptr);
        const sButton& state = button->GetState();
        // The button's images are rebuilt through Res so that only the three compared images
        // count; the highlighted and disabled ones have been filled in by now and are checked
        // separately below.
        EXPECT_EQ(Res(state.resources.image_untouched.c_str(), state.resources.image_touched.c_str(),
                      state.resources.image_clicked.c_str()),
                  c.images);
        // In the row where btn_c.png overrides the script's btn_a.png, the disabled image must be
        // btn_c.png. Had the fallback been worked out from the script's set before the override,
        // it would be btn_a.png.
        EXPECT_EQ(state.resources.image_highlighted, c.images.image_clicked) << "the fallback after the overrides";
        EXPECT_EQ(state.resources.image_disabled, c.images.image_untouched);
        EXPECT_EQ(button->_ignore_trans, c.ignoreTrans);
        EXPECT_EQ(state.FindComponent<CRenderable>()->_camera_relationship, c.camera);
        EXPECT_EQ(button->triggerType, c.trigger);
        EXPECT_EQ(state.FindComponent<CClickable>()->on_clicked_up_krw_command, c.command);
        // The one successful backlogVoiceReplay row passes 3 as its line; a button with another
        // trigger reports -1.
        EXPECT_EQ(button->GetBacklogVoiceLine(), c.trigger == NButton::kTriggerBacklogVoice ? 3 : -1);
        EXPECT_FLOAT_EQ(state.FindComponent<CColour>()->GetColour().a, c.alpha);
        const CTransform::Vector3 at = state.FindComponent<CTransform>()->GetPositionAtCreateOrigin();
        EXPECT_FLOAT_EQ(at.x, 10.f);
        EXPECT_FLOAT_EQ(at.y, 20.f);
        EXPECT_EQ(button->GetBtnState(), BtnState::UNTOUCHED);
        // Destroy only marks the end of the button's life; RemoveDead then clears it out, so that
        // the next row's lookup by name cannot find this one.
        button->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
}

TEST_F(ButtonCommandsTest, TheXIndexOfFourImageTokensIsReported)
{
    // Tokens are counted from 0 with the command itself included: button is 0, b is 1, the four
    // images are 2 to 5, and so the x value 10 sits at 6. With three images x is at 5, which is
    // accepted.
    ASSERT_EQ(Fetched(L"button b btn_a.png btn_b.png btn_c.png btn_a.png 10 20 0"), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"(ExecuteButton) xPosIdx:6 invalid", L"ExecuteButton"));
}

TEST_F(ButtonCommandsTest, ASecondButtonOfTheNameReplacesTheFirst)
{
    ASSERT_EQ(Fetched(L"button b btn_a.png 10 20 0"), CMD_OK);
    // The shared pointer keeps the first button's memory alive after it is replaced, so that
    // IsAlive can still be asked.
    const std::shared_ptr<NButton> first = Button(L"b");
    ASSERT_EQ(Fetched(L"button b btn_b.png 30 40 0"), CMD_OK);
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(Button(L"b")->GetState().resources.image_untouched, L"btn_b.png");
    // The number after backlogVoiceReplay is missing, so the line fails. This must happen before
    // the old button is destroyed, or a faulty line would cost the script a button it already had.
    EXPECT_EQ(Fetched(L"button b btn_b.png 30 40 0 backlogVoiceReplay"), CMD_ERROR);
    EXPECT_TRUE(Button(L"b")->IsAlive()) << "a failed line leaves the old button";
    MakeTextbox(L"tb", 100, 50);
    EXPECT_EQ(Fetched(L"button tb btn_a.png 10 20 0"), CMD_ERROR) << "a name held by another type";
}

TEST_F(ButtonCommandsTest, ButtonLabels)
{
    // The offsets are optional and are read between the size and the quoted text: 5 -3 moves the
    // label by both, while a single 8 is taken as x and leaves y at 0. The text must be in quotes;
    // the unquoted OK is refused.
    const struct
    {
        const char* what = {};
        const wchar_t* line = {};
        CommandResult result = {};
        const wchar_t* text = {};
        float dx = 0, dy = 0;
    } cases[] = {
        {"quoted text, centred", L"btnText b DejaVuSans.ttf 24 \"OK\"", CMD_OK, L"OK", 0, 0},
        {"with offsets", L"btnText b DejaVuSans.ttf 24 5 -3 \"Go on\"", CMD_OK, L"Go on", 5, -3},
        {"an x offset alone", L"btnText b DejaVuSans.ttf 24 8 \"Go\"", CMD_OK, L"Go", 8, 0},
        {"unquoted text", L"btnText b DejaVuSans.ttf 24 OK", CMD_INVALID_TOKENS},
        {"a word, then the number 7: the text is the 7", L"btnText b DejaVuSans.ttf 24 left 7 \"OK\"",
         CMD_INVALID_TOKENS},
        {"size not a number", L"btnText b DejaVuSans.ttf big \"OK\"", CMD_INVALID_TOKENS},
        {"no text after the offsets", L"btnText b DejaVuSans.ttf 24 5 -3", CMD_INVALID_TOKENS},
        {"no such button", L"btnText nobody DejaVuSans.ttf 24 \"OK\"", CMD_FAILED_HANDLED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Making b again replaces the button of the previous row together with its label, so Label
        // finds only what this row's line added.
        ASSERT_EQ(Fetched(L"button b btn_a.png 200 100 0"), CMD_OK);
        ASSERT_EQ(Fetched(c.line), c.result);
        const std::shared_ptr<NTextbox> label = Label(L"b");
        if (c.result != CMD_OK)
        {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetNType(), NType::text);
        EXPECT_EQ(label->GetState().text, c.text);
        EXPECT_EQ(label->GetState().face_settings.getCharacterSize(), 24);
        EXPECT_EQ(label->GetState().textLineSize, 24);
        EXPECT_FALSE(label->IsRevealingText()) << "a label shows at once";
        Frame();
        // The offsets are measured from centre to centre, so with no offsets the two centres
        // coincide, and with 5 -3 the label's centre lies at +5 in x and -3 in y from the
        // button's, whatever the size of the text.
        const CTransform::Vector3 buttonCentre = Button(L"b")->GetState().FindComponent<CTransform>()->GetWorldCenter();
        const CTransform::Vector3 labelCentre = label->GetState().FindComponent<CTransform>()->GetWorldCenter();
        EXPECT_NEAR(labelCentre.x - buttonCentre.x, c.dx, 0.01);
        EXPECT_NEAR(labelCentre.y - buttonCentre.y, c.dy, 0.01);
    }
}

TEST_F(ButtonCommandsTest, ALabelWhoseFontDoesNotLoadIsAddedAllTheSame)
{
    _engine.Game().Data("Fonts/broken.ttf", "these bytes are no font");
    ASSERT_EQ(Fetched(L"button b btn_a.png 200 100 0"), CMD_OK);
    // Cleared here so that the count below covers the btnText line alone. A count of one also
    // means that running the line again after a fetch does not repeat the message.
    _log.Clear();
    EXPECT_EQ(Fetched(L"btnText b broken.ttf 24 \"OK\""), CMD_OK);
    EXPECT_EQ(_log.Count(L"failed to load font: 'broken.ttf'"), 1u);
    const std::shared_ptr<NTextbox> label = Label(L"b");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetState().face_settings.getCharacterSize(), 24);
    // Drawing a frame with a label that has no usable font must get through without harming the
    // button that owns it.
    Frame();
    EXPECT_TRUE(Button(L"b")->IsAlive());
}

// A label's box is its text's own ink, not the font's line box: texts that reach above or
// below their neighbours get a taller box, and whatever the letters, the drawn ink sits
// centred on the button. The buttons show a clear picture, so every lit pixel is the
// label's white fill (its black outline is lost on the black scene).
TEST_F(ButtonCommandsTest, ALabelHasItsTextsOwnSize)
{
    // Four zero bytes per pixel, alpha included, make a fully transparent 16 by 16 picture.
    std::vector<uint8_t> clear(16 * 16 * 4, 0);
    _engine.Game().Data("Images/clear.png", spritetest::EncodePng(16, 16, 4, clear.data()));
    // The x value also names the button, so 200 gives b200. The buttons are at least 200 apart,
    // which matches the 200 columns scanned around each centre below; moving them closer would let
    // one label's ink count for its neighbour.
    const struct
    {
        const wchar_t* text;
        float x;
    } cases[] = {{L"auto", 200.f}, {L"Save", 500.f}, {L"g", 800.f}, {L"Tg", 1000.f}};
    std::map<std::wstring, float> heights;
    for (const auto& c : cases)
    {
        const std::wstring name = fmt::format(L"b{}", int(c.x));
        ASSERT_EQ(Fetched(fmt::format(L"button {} clear.png {} 300 0", name, c.x)), CMD_OK);
        ASSERT_EQ(Fetched(fmt::format(L"btnText {} DejaVuSans.ttf 48 \"{}\"", name, c.text)), CMD_OK);
    }
    Frame();
    const GL::Image2D image = Render().GetFrameBuffer()->read({0, 0, kWidth, kHeight});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        const std::wstring name = fmt::format(L"b{}", int(c.x));
        const std::shared_ptr<NTextbox> label = Label(name);
        ASSERT_NE(label, nullptr);
        const CoreMath::RectF text = label->GetState().text_bounds;
        const CTransform& transform = *label->GetState().FindComponent<CTransform>();
        EXPECT_NEAR(transform.GetBounds().x, text.w, 0.01) << "the box is as wide as the text";
        EXPECT_NEAR(transform.GetBounds().y, text.h, 0.01) << "the box is as tall as the text";
        // Kept by text for the comparisons after the loop, which need the heights of all four
        // labels.
        heights[c.text] = transform.GetBounds().y;

        // The lit rows and columns around the button's centre (row 0 at the top).
        const CTransform::Vector3 centre = Button(name)->GetState().FindComponent<CTransform>()->GetWorldCenter();
        // The limits start out reversed, so the first lit pixel sets all four. If nothing is lit,
        // bottom stays at -1 and top at kHeight, and the ASSERT_GE after the scan stops the test
        // before the centre is computed from them.
        int top = kHeight, bottom = -1, left = kWidth, right = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = int(centre.x) - 100; x < int(centre.x) + 100; ++x)
            {
                // The framebuffer is read with its bottom row first, so y is flipped: y = 0, the
                // top of the screen, is row kHeight - 1 of the image.
                const uint8_t* p = image.PixelAt(x, kHeight - 1 - y);
                // Lit means that the three channels average above 128, so faint antialiased edge
                // pixels are left out. This is one reason the centre checks below allow a pixel
                // and a half.
                if (p[0] + p[1] + p[2] > 3 * 128)
                {
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    left = std::min(left, x), right = std::max(right, x);
                }
            }
        ASSERT_GE(bottom, top) << "the label is drawn";
        // The + 1 accounts for the last row's own height: lit rows 10 to 19 cover the span from 10
        // to 20, so the centre is (10 + 19 + 1) / 2 = 15.
        EXPECT_NEAR((top + bottom + 1) / 2.f, centre.y, 1.5f) << "the ink is centred on the button, rows " << top
                                                              << " to " << bottom;
        EXPECT_NEAR((left + right + 1) / 2.f, centre.x, 1.5f) << "columns " << left << " to " << right;
        EXPECT_LE(float(bottom - top + 1), text.h + 1.f) << "the ink fits the box";
    }
    // Letters without ascenders or descenders make the shortest box; an ascender and a
    // descender together the tallest.
    EXPECT_LT(heights[L"auto"], heights[L"Save"]);
    EXPECT_LT(heights[L"auto"], heights[L"g"]);
    EXPECT_LT(heights[L"Save"], heights[L"Tg"]);
    EXPECT_LT(heights[L"g"], heights[L"Tg"]);
}

// A second label is added beside the first, which stays; a label's size is taken as given
// (the font settings refuse 0 with their own line and keep their size).
TEST_F(ButtonCommandsTest, ASecondLabelIsAddedBesideTheFirst)
{
    ASSERT_EQ(Fetched(L"button b btn_a.png 200 100 0"), CMD_OK);
    ASSERT_EQ(Fetched(L"btnText b DejaVuSans.ttf 24 \"First\""), CMD_OK);
    ASSERT_EQ(Fetched(L"btnText b DejaVuSans.ttf -4 \"Second\""), CMD_OK);
    _log.Clear();
    ASSERT_EQ(Fetched(L"btnText b DejaVuSans.ttf 0 \"Third\""), CMD_OK);
    EXPECT_GE(_log.Count(L"invalid char size: 0"), 1u);
    std::vector<std::shared_ptr<NTextbox>> labels;
    // The children are gathered here because Label reports a failure as soon as it meets a second
    // label. The index loop below also relies on the children being listed in the order they were
    // added.
    for (const std::shared_ptr<NObj>& child : Button(L"b")->GetState().FindComponent<CNode>()->GetChildren())
        if (child && child->GetName() == L"b_text" && child->IsAlive())
            labels.push_back(std::dynamic_pointer_cast<NTextbox>(child));
    ASSERT_EQ(labels.size(), 3u);
    const struct
    {
        const wchar_t* text;
        int32_t size;
    } expected[] = {{L"First", 24}, {L"Second", -4}, {L"Third", 0}};
    for (size_t i = 0; i < labels.size(); ++i)
    {
        EXPECT_EQ(labels[i]->GetState().text, expected[i].text);
        EXPECT_EQ(labels[i]->GetState().face_settings.getCharacterSize(), expected[i].size);
    }
    // Labels with a negative and a zero size must also survive being drawn.
    Frame();
}

TEST_F(ButtonCommandsTest, TouchAreas)
{
    for (const wchar_t* line : {L"button x1 btn_a.png 10 20 0", L"button x2 btn_a.png 50 20 0",
                                L"button y1 btn_a.png 90 20 0"})
        ASSERT_EQ(Fetched(line), CMD_OK);
    const CoreMath::RectF whole(0.f, 0.f, 16.f, 16.f);
    const CoreMath::RectF area(1.f, 2.f, 30.f, 40.5f);
    // The first word is a pattern matched against button names, so x.* takes x1 and x2 but not y1.
    // A pattern that matches nothing is still CMD_OK. The height 40.5 shows that fractions are
    // kept.
    const struct
    {
        const char* what = {};
        const wchar_t* line = {};
        CommandResult result = {};
        std::set<std::wstring> changed = {};
        bool screen = {};
    } cases[] = {
        {"screen area over several buttons", L"touchAreaScreen x.* 1 2 30 40.5", CMD_OK, {L"x1", L"x2"}, true},
        {"screen area over none", L"touchAreaScreen zz.* 1 2 30 40.5", CMD_OK, {}, true},
        {"own area of one", L"touchArea y1 1 2 30 40.5", CMD_OK, {L"y1"}, false},
        {"a word for the width", L"touchArea y1 1 2 wide 40", CMD_INVALID_TOKENS, {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const wchar_t* name : {L"x1", L"x2", L"y1"})
        {
            // Both areas are put back before each row, as a button keeps what an earlier line set.
            Button(name)->GetState().touchArea = whole;
            Button(name)->GetState().touchAreaScreen.reset();
        }
        ASSERT_EQ(Fetched(c.line), c.result);
        for (const wchar_t* name : {L"x1", L"x2", L"y1"})
        {
            const sButton& state = Button(name)->GetState();
            const bool changed = c.changed.count(name) != 0;
            // Each command may change only its own field: touchAreaScreen leaves touchArea at the
            // whole image, and touchArea leaves the screen area unset. In the failing row the set
            // of changed names is empty, so all three buttons must be untouched.
            EXPECT_EQ(state.touchArea, changed && !c.screen ? area : whole) << NHelper::toUtf8(name);
            EXPECT_EQ(state.touchAreaScreen, changed && c.screen ? std::optional(area) : std::nullopt)
                << NHelper::toUtf8(name);
        }
    }
}

TEST_F(ButtonCommandsTest, ClickableSettings)
{
    ASSERT_EQ(Fetched(L"button b btn_a.png 10 20 0"), CMD_OK);
    using State = CClickable::State;
    using Mode = CClickable::TouchMode;
    // 255, hover and idle are the values the loop sets before each line, so a differing value in a
    // row is what that line changed. touchStateForce takes a state number, 2 for pressed and 4 for
    // released, or false to lift the force; 5 and true are refused. defaultTouchMode succeeds
    // without changing a button that already exists.
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        float minAlpha = {};
        Mode mode = {};
        std::optional<State> forced = {};
    } cases[] = {
        {L"touchAlpha b 128", CMD_OK, 128.f, Mode::hover, State::idle},
        {L"touchAlpha b half", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchAlpha nobody 10", CMD_OK, 255.f, Mode::hover, State::idle},
        {L"touchMode b 1", CMD_OK, 255.f, Mode::touch, State::idle},
        {L"touchMode b 2", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchMode b -1", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchMode b fast", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchStateForce b 2", CMD_OK, 255.f, Mode::hover, State::pressed},
        {L"touchStateForce b 4", CMD_OK, 255.f, Mode::hover, State::released},
        {L"touchStateForce b 5", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchStateForce b true", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
        {L"touchStateForce b false", CMD_OK, 255.f, Mode::hover, std::nullopt},
        {L"defaultTouchMode 1", CMD_OK, 255.f, Mode::hover, State::idle},
        {L"defaultTouchMode touch", CMD_INVALID_TOKENS, 255.f, Mode::hover, State::idle},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        CClickable& clickable = Clickable(L"b");
        clickable.touch_min_alpha = 255.f;
        clickable._touch_mode = Mode::hover;
        // Starts as a forced idle rather than empty, since otherwise the row with false could not
        // show that the force was removed.
        clickable.state_forced = State::idle;
        ASSERT_EQ(Fetched(c.line), c.result);
        EXPECT_FLOAT_EQ(clickable.touch_min_alpha, c.minAlpha);
        EXPECT_EQ(clickable._touch_mode, c.mode);
        EXPECT_EQ(clickable.state_forced, c.forced);
    }
}

TEST_F(ButtonCommandsTest, HighlightConditionShowsAtOnce)
{
    ASSERT_EQ(Fetched(L"button b btn_a.png btn_b.png btn_c.png 10 20 0"), CMD_OK);
    EXPECT_EQ(Fetched(L"highlight_if b 1==1"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Fetched(L"highlight_if nobody \"true\""), CMD_FAILED_HANDLED);
    // Neither of the two refused lines may leave a condition on the button.
    EXPECT_EQ(Button(L"b")->GetState().highlightCondition, L"");
    ASSERT_EQ(Fetched(L"highlight_if b \"1 == 1\""), CMD_OK);
    EXPECT_EQ(Button(L"b")->GetState().highlightCondition, L"1 == 1");
    // Checked straight after the line with no frame in between: the command itself evaluates the
    // condition and switches the picture.
    EXPECT_EQ(Button(L"b")->GetBtnState(), BtnState::HIGHLIGHTED);
    EXPECT_EQ(Button(L"b")->GetState().FindComponent<CSpriteAnimationCtrl>()->GetAnimName(), L"btn_c.png")
        << "the highlighted image falls back to the clicked one";
}

TEST_F(ButtonCommandsTest, TouchCommands)
{
    ASSERT_EQ(Fetched(L"button b btn_a.png 10 20 0"), CMD_OK);
    MakeTextbox(L"tb", 100, 50);
    // The commands are not reset between rows, so the two failing rows expect the values left by
    // the first two. The command text is stored as written: the quotes stay, and {{x}} is not
    // replaced when the line runs.
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        const wchar_t* start = {};
        const wchar_t* exit = {};
    } cases[] = {
        {L"onTouchStart b soundEffect se \"hover.ogg\"", CMD_OK, L"soundEffect se \"hover.ogg\"", L""},
        {L"onTouchExit b print {{x}}", CMD_OK, L"soundEffect se \"hover.ogg\"", L"print {{x}}"},
        {L"onTouchStart nobody print a", CMD_FAILED_HANDLED, L"soundEffect se \"hover.ogg\"", L"print {{x}}"},
        {L"onTouchExit tb print a", CMD_FAILED_HANDLED, L"soundEffect se \"hover.ogg\"", L"print {{x}}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Fetched(c.line), c.result);
        EXPECT_EQ(Clickable(L"b").on_touch_start_krw_command, c.start);
        EXPECT_EQ(Clickable(L"b").on_touch_exit_krw_command, c.exit);
    }
    EXPECT_EQ(_log.Count(L"is being used by different ntype"), 1u) << "the textbox's name is reported";
}

TEST_F(ButtonCommandsTest, ButtonGroupsTakeTheirPrefixAsAPattern)
{
    // The names hold characters that are special in a pattern, to show that the prefix is read as
    // a pattern and the button's name is not.
    for (const wchar_t* name : {L"a(1", L"a(2", L"ab", L"a+x", L"b(1"})
        ASSERT_EQ(Fetched(fmt::format(L"button \"{}\" btn_a.png 10 20 0", name)), CMD_OK) << NHelper::toUtf8(name);
    Frame();
    // The members are the buttons whose names match the prefix followed by ".*".
    const struct
    {
        const wchar_t* prefix = {};
        std::set<std::wstring> names = {};
    } cases[] = {
        {L"a", {L"a(1", L"a(2", L"ab", L"a+x"}},
        {L"a[(]", {L"a(1", L"a(2"}},
        {L"a+", {L"a(1", L"a(2", L"ab", L"a+x"}},
        {L".", {L"a(1", L"a(2", L"ab", L"a+x", L"b(1"}},
        {L"a(", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.prefix));
        ASSERT_EQ(Fetched(fmt::format(L"setButtonGroup \"{}\"", c.prefix)), CMD_OK);
        EXPECT_EQ(GroupNames(c.prefix), c.names);
        Vars().btn_wait_group_prefixes.pushCurVal().erase(c.prefix);
    }
    // Once one member is clicked, the buttons whose names begin with the prefix stop.
    ASSERT_EQ(Fetched(L"setButtonGroup a"), CMD_OK);
    // Set by hand in place of a real click, so that the effect on the pointer test is seen alone.
    Vars().btn_wait_group_prefixes.pushCurVal()[L"a"].one_clicked = true;
    for (const wchar_t* name : {L"a(1", L"a(2", L"ab", L"a+x", L"b(1"})
    {
        const CTransform::Vector3 at = Button(name)->GetState().FindComponent<CTransform>()->GetWorldCenter();
        PointAt(at.x, at.y);
        // All five buttons lie at the same spot, so the pointer is over each of them and the
        // answers can differ only through the group.
        EXPECT_EQ(Button(name)->IsPointerOver(), name[0] != L'a') << NHelper::toUtf8(name);
    }
    // The clicked group is removed so that only the b group made next is in play. The second
    // setButtonGroup b is then refused because the prefix is taken, which is also why the loop
    // above erases each group after its check.
    Vars().btn_wait_group_prefixes.pushCurVal().erase(L"a");
    ASSERT_EQ(Fetched(L"setButtonGroup b"), CMD_OK);
    EXPECT_EQ(Fetched(L"setButtonGroup b"), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"already exists button group with prefix: b", L"Execute_setButtonGroup"));
    EXPECT_EQ(Fetched(L"setButtonGroup \"\""), CMD_INVALID_TOKENS);
}

// A choice screen as a game writes it: two buttons that jump, grouped and awaited.
TEST_F(ButtonCommandsTest, AChoiceScreenTakesOneClick)
{
    // Each branch logs its own line and then waits, so that left cannot run on into right. "fell
    // through" would be logged if the script got past the wait without a jump.
    _engine.Game().Data("Scripts/choice.txt", "touchableRes btn_a.png btn_b.png btn_c.png\n"
                                              "button choice_left 100 100 0 jump left\n"
                                              "button choice_right 300 100 0 jump right\n"
                                              "button other 500 100 0 none\n"
                                              "setButtonGroup choice_\n"
                                              "wait buttonSelect choice_\n"
                                              "SystemLog \"fell through\"\n"
                                              "bookmark left\n"
                                              "SystemLog \"took left\"\n"
                                              "wait 100000\n"
                                              "bookmark right\n"
                                              "SystemLog \"took right\"\n"
                                              "wait 100000\n\n");
    ParseInfo jump(L"jump choice.txt");
    // The jump is run from outside the script, so it has to name the main parser as its source for
    // that parser to be the one that moves to choice.txt.
    jump.source_parser_unique_id = Main().unique_id;
    CommandResult result = ExecuteLine(jump);
    for (int i = 0; i < 10 && result == CMD_WAIT_FETCH; ++i)
    {
        ASSERT_TRUE(_engine.DrainWorker());
        result = ExecuteLine(jump);
    }
    ASSERT_EQ(result, CMD_OK);
    // The loader is drained after each parser step, as the script's own lines fetch images and
    // would otherwise keep waiting. The limit of 50 steps turns a script that never reaches the
    // wait into a failure at the ASSERT below.
    for (int i = 0; i < 50 && Main().getParserState() != ParserState::WAIT_BTNSEL; ++i)
    {
        CParserMgr::GetInstance().Continue(16);
        _engine.DrainWorker();
    }
    ASSERT_EQ(Main().getParserState(), ParserState::WAIT_BTNSEL);
    EXPECT_EQ(GroupNames(L"choice_"), (std::set<std::wstring>{L"choice_left", L"choice_right"}));

    Frame();
    // A click beside the group's buttons releases nothing.
    const CTransform::Vector3 other = Button(L"other")->GetState().FindComponent<CTransform>()->GetWorldCenter();
    PointAt(other.x, other.y);
    Click(*Button(L"other"));
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_BTNSEL);

    const CTransform::Vector3 right = Button(L"choice_right")->GetState().FindComponent<CTransform>()->GetWorldCenter();
    PointAt(right.x, right.y);
    Click(*Button(L"choice_right"));
    // The click alone ends the wait and clears the awaited prefix, before the parser has been
    // given another step.
    EXPECT_EQ(Main().getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(Main().GetWaitBtnPrefix(), L"");
    // The jump's target lines run only when the parser is continued, so the log is read after a
    // few steps.
    for (int i = 0; i < 5; ++i)
        CParserMgr::GetInstance().Continue(16);
    EXPECT_EQ(_log.Count(L"took right"), 1u);
    EXPECT_EQ(_log.Count(L"took left"), 0u);
    EXPECT_EQ(_log.Count(L"fell through"), 0u);
    // The group stays in the map after it is answered, and its flag is what shuts out the other
    // button; at() would throw if the entry were gone.
    EXPECT_TRUE(Vars().btn_wait_group_prefixes.getCurVal().at(L"choice_").one_clicked);

    // The group answered: its other button takes no click.
    const CTransform::Vector3 left = Button(L"choice_left")->GetState().FindComponent<CTransform>()->GetWorldCenter();
    PointAt(left.x, left.y);
    Click(*Button(L"choice_left"));
    EXPECT_EQ(Clickable(L"choice_left").GetState(), CClickable::State::idle);
    // The parser gets the same number of steps as after the first click, so a jump to left would
    // have had time to show in the log.
    for (int i = 0; i < 5; ++i)
        CParserMgr::GetInstance().Continue(16);
    EXPECT_EQ(_log.Count(L"took left"), 0u);
}

} // namespace
