// The commands that make textboxes and text labels, choose the current textbox and empty
// or shorten what textboxes show: their token layouts, the "0" variants, the font fetch,
// replacing by name, and the checks that leave the old object in place.

#include "commands/entity/TextCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "text/Backlog.h"
#include "text/FontMgr.h"

#include <cmath>
#include <filesystem>
#include <optional>

using namespace krw;
using namespace texttest;

namespace {

// Runs textbox and label commands as script lines, then looks at the object that was made, its
// text, its components and the log. Objects are found by name, so a test that runs several lines
// under one name removes the object between them or expects the new one to replace it. SetUp loads
// two fonts in advance, so a line using them finishes in a single run, while a font not yet loaded
// first answers CMD_WAIT_FETCH.
class TextboxCommandsTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        // Both fonts cached, as a command finds them once their fetch is done.
        for (const wchar_t* font : {L"Fonts/DejaVuSans.ttf", L"Fonts/DejaVuSansMono.ttf"})
            ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(font), LIFETIME_DEFAULT));
    }

    static CTransform& TransformOf(NTextbox& textbox) { return *textbox.GetState().GetComponent<CTransform>(); }
    static float Alpha(NTextbox& textbox) { return textbox.GetState().GetComponent<CColour>()->GetColour().a; }
    static int32_t Camera(NTextbox& textbox)
    {
        return textbox.GetState().GetComponent<CRenderable>()->_camera_relationship;
    }
};

TEST_F(TextboxCommandsTest, TextboxTokens)
{
    // Each row is one line and what it leaves behind. Without options the box has camera
    // relationship 0, no text and full alpha; on_camera gives 1 and 2DView gives 2. An unknown
    // word such as unread is skipped, but a size or position that is no number is refused, and so
    // is a height of 0.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        bool ignoreOverflow = false;
        int32_t camera = 0;
        const wchar_t* text = L"";
        float alpha = 255.f;
    } cases[] = {
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf 20", CMD_OK, false, 0, L"", 255.f},
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf 20 ignoreOverflow on_camera \"Hi\\nthere\"", CMD_OK, true, 1,
         L"Hi\nthere", 255.f},
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf 20 2DView \"Hi\\c\"", CMD_OK, false, 2, L"Hi", 255.f},
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf 20 unread", CMD_OK, false, 0, L"", 255.f},
        {L"textbox0 tb 100 50 2 400 100 DejaVuSans.ttf 20 \"faded\"", CMD_OK, false, 0, L"faded", 0.f},
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf big", CMD_INVALID_TOKENS},
        {L"textbox tb 100 fifty 2 400 100 DejaVuSans.ttf 20", CMD_INVALID_TOKENS},
        {L"textbox tb 100 50 2 400 0 DejaVuSans.ttf 20", CMD_INVALID_TOKENS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NTextbox> textbox = Textbox(L"tb");
        // A refused line must make nothing; the object of the row before is already gone, so one
        // found here could come just from this line.
        if (c.result != CMD_OK)
        {
            EXPECT_FALSE(textbox);
            continue;
        }
        ASSERT_TRUE(textbox);
        sTextbox& state = textbox->GetState();
        EXPECT_EQ(textbox->GetNType(), NType::textbox);
        EXPECT_EQ(state.ignoreOverflow, c.ignoreOverflow);
        EXPECT_EQ(Camera(*textbox), c.camera);
        EXPECT_EQ(state.text, c.text);
        EXPECT_FALSE(textbox->IsRevealingText());
        EXPECT_EQ(Alpha(*textbox), c.alpha);
        EXPECT_EQ(state.face_settings.getCharacterSize(), 20);
        // These values are the same for every accepted row: the shadow and outline are the ones a
        // box gets when its line names neither.
        EXPECT_EQ(state.textShadow, 1);
        EXPECT_EQ(state.face_settings.getOutlineThickness(), 2.f);
        EXPECT_EQ(TransformOf(*textbox).GetBounds().x, 400.f);
        EXPECT_EQ(TransformOf(*textbox).GetBounds().y, 100.f);
        EXPECT_EQ(TransformOf(*textbox).GetPositionXYR().z, 2.f);
        // Destroy ends the object and RemoveDead takes dead ones out of the manager, so the next
        // row starts with no tb.
        textbox->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"textbox width and height need to be > 0. width: 400, height: 0",
                                    L"Execute_textbox"));
}

// A character size below 1 is handed to the font settings as given: they refuse 0 with a
// line of their own, and the font draws no glyph at a size it cannot take.
TEST_F(TextboxCommandsTest, ACharacterSizeBelowOneMakesTheObjectAnyway)
{
    const struct
    {
        const wchar_t* line;
        const wchar_t* name;
        int32_t size;
    } cases[] = {
        {L"textbox tb 100 50 2 400 100 DejaVuSans.ttf 0 \"Hi\"", L"tb", 0},
        {L"textbox tb2 100 50 2 400 100 DejaVuSans.ttf -4 \"Hi\"", L"tb2", -4},
        {L"text lbl 100 200 1 DejaVuSans.ttf -4 30 \"Hi\"", L"lbl", -4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Without this the message from the size 0 row would still be counted in the rows after
        // it, which must have none.
        _log.Clear();
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NTextbox> textbox = Textbox(c.name);
        ASSERT_TRUE(textbox);
        EXPECT_EQ(textbox->GetState().face_settings.getCharacterSize(), c.size);
        EXPECT_EQ(textbox->GetState().text, L"Hi");
        // Checks both ways: the message has to appear for 0 and must be absent for -4, which the
        // settings take without that line.
        EXPECT_EQ(_log.Count(L"invalid char size: 0") > 0, c.size == 0);
        // The text is laid out and drawn at a size the font refuses.
        ASSERT_TRUE(textbox->ShowText(L" there", false, false, false));
        // Nothing is checked after the frame; the test is that laying out and drawing such text
        // runs through.
        Frame();
    }
}

TEST_F(TextboxCommandsTest, AFontStillFetchedRunsTheCommandAgain)
{
    // New names for an installed font, so that it is not yet loaded under them. Each accepted
    // command has its own, as the first fetch would leave the font cached for the second.
    for (const char* font : {"Late1.ttf", "Late2.ttf"})
        std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                        _engine.Game().ReadPath() / "Data" / "Fonts" / font);
    const struct
    {
        const wchar_t* line;
        CommandResult afterFetch;
        const wchar_t* made; // null: nothing
    } cases[] = {
        {L"textbox tb 0 0 0 400 100 Late1.ttf 20", CMD_OK, L"tb"},
        {L"text lbl 0 0 0 Late2.ttf 20 \"x\"", CMD_OK, L"lbl"},
        {L"textbox tb2 0 0 0 400 100 Missing.ttf 20", CMD_ERROR, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        // A missing font looks the same at first: the command can only wait, and the error comes
        // on the run after the fetch has failed.
        EXPECT_EQ(Run(c.line), CMD_WAIT_FETCH);
        // The command itself logs nothing; a missing file's failure comes from the loader's
        // thread, which may already have reported it.
        if (c.made)
        {
            EXPECT_EQ(ErrorLines(), 0u);
        }
        ASSERT_TRUE(_engine.DrainWorker());
        // The parser runs the segment again once the loader is idle.
        Resume();
        EXPECT_EQ(Run(c.line), c.afterFetch);
        if (c.made)
        {
            EXPECT_TRUE(Textbox(c.made));
        }
    }
}

TEST_F(TextboxCommandsTest, ReplacingAndNameConflicts)
{
    ASSERT_EQ(Run(L"textbox tb 0 0 0 400 100 DejaVuSans.ttf 20 \"first\""), CMD_OK);
    // Holding the first textbox here keeps it in memory, so its state can still be asked after the
    // second has taken its name.
    const std::shared_ptr<NTextbox> first = Textbox(L"tb");
    ASSERT_EQ(Run(L"textbox tb 0 0 0 300 80 DejaVuSans.ttf 20 \"second\""), CMD_OK);
    const std::shared_ptr<NTextbox> second = Textbox(L"tb");
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(second->GetState().text, L"second");

    // Loaded in advance, like the fonts, so that bg finishes in one run.
    ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/room.png"), LIFETIME_DEFAULT));
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    _log.Clear();
    // A name belongs to one type of object: a textbox or label replaces its own kind, while
    // another kind makes the command fail and stays as it was.
    EXPECT_EQ(Run(L"textbox back 0 0 0 400 100 DejaVuSans.ttf 20"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"name:'back' is being used by different ntype!"));
    EXPECT_EQ(Run(L"text back 0 0 0 DejaVuSans.ttf 20 \"x\""), CMD_ERROR);
    EXPECT_EQ(CObjHelper::getObjWithName(L"back")->GetNType(), NType::bg);

    // A text label of the same name as a textbox is a conflict too; a second label replaces.
    EXPECT_EQ(Run(L"text tb 0 0 0 DejaVuSans.ttf 20 \"x\""), CMD_ERROR);
    ASSERT_EQ(Run(L"text lbl 0 0 0 DejaVuSans.ttf 20 \"one\""), CMD_OK);
    const std::shared_ptr<NTextbox> one = Textbox(L"lbl");
    ASSERT_EQ(Run(L"text lbl 0 0 0 DejaVuSans.ttf 20 \"two\""), CMD_OK);
    EXPECT_FALSE(one->IsAlive());
    EXPECT_EQ(ShownText(L"lbl"), L"two");
}

TEST_F(TextboxCommandsTest, TextTokens)
{
    // After the character size the line may give a line size and then a limit on characters: 24 30
    // 5 gives a line size of 30 and cuts "Hello world" to "Hello". With -1 the text stays whole. A
    // bare word where the text belongs makes an empty label, but a line that ends after the line
    // size or the alignment is refused.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* text = L"";
        int32_t lineSize = 0;
        // Where the label's bounds lie relative to (x, y): 0 from it, 0.5 centred on it,
        // 1 ending at it, per axis.
        float alignX = 0.f, alignY = 0.f;
        bool vertical = false;
        int32_t camera = 0;
        float alpha = 255.f;
    } cases[] = {
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 \"Hello\"", CMD_OK, L"Hello", 24, 0, 0, false, 0, 255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 30 middle \"Hello\"", CMD_OK, L"Hello", 30, 0.5f, 0.5f, false, 0,
         255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 right \"Hello\"", CMD_OK, L"Hello", 24, 1, 0, false, 0, 255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 30 5 \"Hello world\"", CMD_OK, L"Hello", 30, 0, 0, false, 0, 255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 horizontal left -1 \"Hello world\"", CMD_OK, L"Hello world", 24, 0,
         0, false, 0, 255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 lock_y \"Hi\\c\"", CMD_OK, L"Hi", 24, 0, 0, false, 4, 255.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 unquoted", CMD_OK, L"", 24, 0, 0, false, 0, 255.f},
        {L"text0 lbl 100 200 1 DejaVuSans.ttf 24 \"faded\"", CMD_OK, L"faded", 24, 0, 0, false, 0, 0.f},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 30", CMD_INVALID_TOKENS},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 middle", CMD_INVALID_TOKENS},
        // Without a line size of its own the label's line size is its character size.
        {L"text lbl 100 200 1 DejaVuSans.ttf 0 \"Hello\"", CMD_ERROR},
        {L"text lbl 100 200 1 DejaVuSans.ttf -4 \"Hello\"", CMD_ERROR},
        {L"text lbl 100 x 1 DejaVuSans.ttf 24 \"Hello\"", CMD_INVALID_TOKENS},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 0 \"Hello\"", CMD_ERROR},
        {L"text lbl 100 200 1 DejaVuSans.ttf 24 vertical \"Hello\"", CMD_FAILED_HANDLED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NTextbox> label = Textbox(L"lbl");
        if (c.result != CMD_OK)
        {
            EXPECT_FALSE(label);
            continue;
        }
        ASSERT_TRUE(label);
        sTextbox& state = label->GetState();
        EXPECT_EQ(label->GetNType(), NType::text);
        EXPECT_EQ(state.text, c.text);
        EXPECT_FALSE(label->IsRevealingText());
        // A label has no reveal: its speed is 0 and the whole text stands at once.
        EXPECT_EQ(state.GetTextSpeed(), 0);
        EXPECT_EQ(state.getTextLineSize(), c.lineSize);
        EXPECT_EQ(state.textVertical, c.vertical);
        EXPECT_EQ(Camera(*label), c.camera);
        EXPECT_EQ(Alpha(*label), c.alpha);
        const CTransform& transform = TransformOf(*label);
        const float w = transform.GetBounds().x;
        const float h = transform.GetBounds().y;
        // Compares two truth values: the width is above zero exactly when there is text. For the
        // empty label the alignment checks below then reduce to the plain position.
        EXPECT_EQ(w > 0.f, *c.text != L'\0');
        // A label 60 wide with middle sits at x 70, and 70 + 60 * 0.5 is the 100 from the line;
        // with right it sits at 40, and 40 + 60 is 100 again.
        EXPECT_NEAR(transform.GetPositionXYR().x + w * c.alignX, 100.f, 0.01f);
        EXPECT_NEAR(transform.GetPositionXYR().y + h * c.alignY, 200.f, 0.01f);
        EXPECT_EQ(transform.GetPositionXYR().z, 1.f);
        label->Destroy();
        CObjMgr::GetInstance().RemoveDead();
    }
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"doesn't support vertical layouts", L"Execute_text"));
    // The path is logged in lower case, though the command wrote DejaVuSans.ttf.
    EXPECT_TRUE(_log.Contains(L"current font:'/fonts/dejavusans.ttf' doesn't support vertical layouts"));
}

TEST_F(TextboxCommandsTest, ALabelCanGoToTheBacklog)
{
    AttachBacklog();
    ASSERT_EQ(Run(L"text lbl 0 0 0 DejaVuSans.ttf 20 \"Logged\" inBacklog"), CMD_OK);
    ASSERT_EQ(Run(L"text lbl2 0 0 0 DejaVuSans.ttf 20 \"Not logged\""), CMD_OK);
    EXPECT_EQ(BacklogText(), L"Logged");

    // While the backlog is shown it refuses lines, and the label is not made.
    Vars().backlog_showing.setCurVal(true);
    EXPECT_EQ(Run(L"text lbl3 0 0 0 DejaVuSans.ttf 20 \"Late\" inBacklog"), CMD_ERROR);
    EXPECT_FALSE(Textbox(L"lbl3"));
    EXPECT_EQ(BacklogText(), L"Logged");
}

TEST_F(TextboxCommandsTest, CurrentTextbox)
{
    // Made with false, so it is not current yet and the first useTextbox has something to change.
    MakeTextbox(L"box", 400, 100, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* current;
    } cases[] = {
        {L"useTextbox box", CMD_OK, L"box"},
        {L"useTextbox nobody", CMD_ERROR, L"box"},
        {L"useTextbox \"\"", CMD_ERROR, L"box"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Run(c.line), c.result) << NHelper::toUtf8(c.line);
        // Refused names leave the earlier choice, so box stays current through all three lines.
        EXPECT_EQ(Vars().curUseTextareaName.getCurVal(), c.current) << NHelper::toUtf8(c.line);
    }
    EXPECT_TRUE(_log.Contains(L"[ExecuteUseTextbox] assigning textbox:'box'"));
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"[useTextbox] textbox: 'nobody' does not exist. \n", L"Execute_useTextbox"));
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"[Execute_useTextbox] attempting to set empty name. invalid.",
                                    L"Execute_useTextbox"));
}

TEST_F(TextboxCommandsTest, ClearingAndPopping)
{
    // None of the three becomes current, which the first two commands below depend on.
    for (const wchar_t* name : {L"box1", L"box2", L"box3"})
    {
        MakeTextbox(name, 400, 100, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
        ASSERT_TRUE(Textbox(name)->ShowText(L"text of " + std::wstring(name), true, false, false));
    }
    // No current textbox: nothing changes.
    EXPECT_EQ(Run(L"textClear"), CMD_OK);
    EXPECT_EQ(Run(L"textPop 2"), CMD_OK);
    EXPECT_EQ(ShownText(L"box1"), L"text of box1");

    // Set by hand, as if row 2 of a table had been shown, to see that clearing the text does not
    // empty this list.
    Textbox(L"box2")->GetState().table_text_infos = {{L"/Scripts/story.csv", 2}};
    // The name is taken as a pattern: box[12] matches box1 and box2 but not box3.
    EXPECT_EQ(Run(L"textClear \"box[12]\""), CMD_OK);
    EXPECT_EQ(ShownText(L"box1"), L"");
    EXPECT_EQ(ShownText(L"box2"), L"");
    EXPECT_EQ(Textbox(L"box2")->GetState().table_text_infos.size(), 1u) << "where the text came from stays";
    EXPECT_EQ(ShownText(L"box3"), L"text of box3");

    Vars().curUseTextareaName.setCurVal(L"box3");
    // The rows build on one another. "text of box3" has 12 characters; 3 off leaves "text of b",
    // and 2 more off takes the b and the space before it. A count of 0 or below is accepted and
    // removes nothing, while a word in place of the count is refused.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* shown;
    } pops[] = {
        {L"textPop 3", CMD_OK, L"text of b"},
        {L"textPop 0", CMD_OK, L"text of b"},
        {L"textPop -2", CMD_OK, L"text of b"},
        {L"textPop many", CMD_INVALID_TOKENS, L"text of b"},
        {L"textPop box3 2", CMD_OK, L"text of"},
        {L"textPop box1 x", CMD_INVALID_TOKENS, L"text of"},
    };
    for (const auto& c : pops)
    {
        EXPECT_EQ(Run(c.line), c.result) << NHelper::toUtf8(c.line);
        EXPECT_EQ(ShownText(L"box3"), c.shown) << NHelper::toUtf8(c.line);
    }

    // A character outside the Basic Multilingual Plane is one character.
    ASSERT_TRUE(Textbox(L"box3")->ShowText(L"smile\U0001F600", true, false, false));
    // In UTF-16 this character is a pair of two units, so removing a single unit would leave half
    // of it behind.
    EXPECT_EQ(Run(L"textPop 1"), CMD_OK);
    EXPECT_EQ(ShownText(L"box3"), L"smile");
}

} // namespace
