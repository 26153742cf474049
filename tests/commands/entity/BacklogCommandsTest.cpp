// The backlog commands on the engine's backlog: choosing its textbox, the values that shape
// each entry, scrolling, recording, emptying and appending, and what becomes of the
// backlog when a textbox command replaces its textbox.

#include "commands/entity/TextCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "input/UIBasicRes.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "text/Backlog.h"
#include "text/FontMgr.h"

using namespace krw;
using namespace texttest;

namespace {

class BacklogCommandsTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(L"Fonts/DejaVuSansMono.ttf"), LIFETIME_DEFAULT));
        UIBasicRes buttons;
        buttons.image_untouched = L"btn_a.png";
        Main().ui_basic_res.setCurVal(buttons);
        MakeTextbox(L"tb", 1200, 300);
        MakeTextbox(L"log", 2000, 300, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
        Clipboard().clear();
    }
    void TearDown() override
    {
        CoreHelper::CoreVars().gameplaymode = true;
        TextCommandsFixture::TearDown();
    }
};

TEST_F(BacklogCommandsTest, ChoosingTheBacklogsTextbox)
{
    MakeTextbox(L"fontless", 400, 100, 20, nullptr, NType::textbox, false);
    ASSERT_TRUE(CTextureMgr::GetInstance().GetResource(NFilepath(L"Images/room.png"), LIFETIME_DEFAULT));
    ASSERT_EQ(Run(L"bg back room.png"), CMD_OK);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } refused[] = {
        {L"backlogConfig nobody", CMD_FAILED_HANDLED},
        {L"backlogConfig fontless", CMD_FAILED_HANDLED},
        {L"backlogConfig back", CMD_FAILED_HANDLED},
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(Run(c.line), c.result) << NHelper::toUtf8(c.line);
        EXPECT_EQ(Backlog().GetTextboxForFormatting(), nullptr);
    }
    EXPECT_TRUE(_log.Contains(L"name:'back' is being used by different ntype!"));

    // Without button images the view cannot be built.
    Main().ui_basic_res.setCurVal(UIBasicRes{});
    EXPECT_EQ(Run(L"backlogConfig log"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"NBacklog::Init button resources not set"));

    // The missing state images are taken from the untouched one.
    UIBasicRes buttons;
    buttons.image_untouched = L"btn_a.png";
    Main().ui_basic_res.setCurVal(buttons);
    EXPECT_EQ(Run(L"backlogConfig log"), CMD_OK);
    EXPECT_EQ(Backlog().GetTextboxForFormatting(), Textbox(L"log").get());
    EXPECT_EQ(Textbox(L"log")->GetNType(), NType::sysBacklogTextbox);
    EXPECT_EQ(Vars().curBacklogUseTextboxName.getCurVal(), L"log");
    EXPECT_EQ(Backlog()._button_res.image_clicked, L"btn_a.png");

    ASSERT_EQ(Run(L"\"Hello"), CMD_OK);
    EXPECT_EQ(BacklogText(), L"Hello");
}

TEST_F(BacklogCommandsTest, TheCurrentTextboxTakenByTheBacklog)
{
    Vars().curUseTextareaName.setCurVal(L"log");
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    EXPECT_EQ(Vars().curUseTextareaName.getCurVal(), L"");
    EXPECT_EQ(Run(L"\"Hello"), CMD_ERROR);
    EXPECT_TRUE(_log.Contains(L"no textbox exists with name: ''. cannot display line (curUseTextbox: '')"));

    ASSERT_EQ(Run(L"useTextbox tb"), CMD_OK);
    EXPECT_EQ(Run(L"\"Hello"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"Hello");
}

TEST_F(BacklogCommandsTest, EntriesAreBuiltOfPrefixSpeakerAndText)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    Vars().variables.pushCurVal().emplace(L"who", VNVar(std::wstring(L"Ann"), VNVarRange::TEMP_GLOBAL));
    const wchar_t* script[] = {
        L"backlogNewPagePrefix \"\\n-- \"",
        L"backlogCurSpeaker \"{{who}}: \"",
        L"\"Hello",
        L"-\" there",
        L"backlogCurSpeaker \"Bob: \"",
        L"\"Bye",
        L"backlogAddLineCont \" for now\"",
    };
    for (const wchar_t* line : script)
        ASSERT_EQ(Run(line), CMD_OK) << NHelper::toUtf8(line);
    EXPECT_EQ(Vars().backlog_current_speaker.getCurVal(), L"Bob: ");
    EXPECT_EQ(BacklogText(), L"Ann: Hello there\n-- Bob: Bye for now");
    // The speaker reaches the clipboard just before the line.
    EXPECT_EQ(Clipboard(), (std::vector<std::string>{"Ann: ", "Hello", " there", "Bob: ", "Bye"}));
}

TEST_F(BacklogCommandsTest, SettingsAndTheirTokens)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } cases[] = {
        {L"backlogVoiceOffset 3 -4.5", CMD_OK},
        {L"backlogVoiceOffset x 1", CMD_INVALID_TOKENS},
        {L"backlogVoiceOverwrite false", CMD_OK},
        {L"backlogVoiceOverwrite yes", CMD_INVALID_TOKENS},
        {L"backlogAddLines maybe", CMD_INVALID_TOKENS},
        {L"backlogAddLineCont unquoted", CMD_INVALID_TOKENS},
        {L"backlog_scroll x", CMD_FAILED_HANDLED},
        {L"backlog_scroll -1", CMD_FAILED_HANDLED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.line), c.result) << NHelper::toUtf8(c.line);
    EXPECT_EQ(Vars().backlog_voice_button_offset.getCurVal(), (CoreMath::Vector2<int>{3, -4}));
    EXPECT_FALSE(Vars().backlog_overwrite_playing_voices.getCurVal());
    EXPECT_TRUE(Backlog()._add_lines);
}

TEST_F(BacklogCommandsTest, ScrollingTheShownBacklog)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    for (const wchar_t* line : {L"\"one", L"\"two", L"\"three"})
        ASSERT_EQ(Run(line), CMD_OK);
    Backlog().scrollBacklog(-1, true);
    ASSERT_TRUE(Vars().backlog_showing.getCurVal());
    EXPECT_EQ(Run(L"backlog_scroll x"), CMD_INVALID_TOKENS);
    EXPECT_EQ(Run(L"backlog_scroll -1"), CMD_OK);
    EXPECT_TRUE(Vars().backlog_showing.getCurVal());
    // Past the newest line the backlog closes.
    EXPECT_EQ(Run(L"backlog_scroll 5"), CMD_OK);
    EXPECT_FALSE(Vars().backlog_showing.getCurVal());
}

// Fading the backlog out only closes it: its textbox stays as it is until the backlog's next
// update hides it, and the script is not told to go on.
TEST_F(BacklogCommandsTest, FadingTheBacklogOutHidesItsTextboxAtItsNextUpdate)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    ASSERT_EQ(Run(L"\"one"), CMD_OK);
    Resume();
    Backlog().scrollBacklog(-1, true);
    ASSERT_TRUE(Vars().backlog_showing.getCurVal());
    NTextbox* textbox = Backlog().GetTextboxForFormatting();
    ASSERT_TRUE(textbox);
    ASSERT_TRUE(textbox->GetState().visible);
    Main().setParserState(ParserState::WAIT_CMDFIN);

    EXPECT_EQ(Run(L"fadeout " + GetTypeString(NType::sysBacklog)), CMD_OK);
    EXPECT_FALSE(Vars().backlog_showing.getCurVal());
    EXPECT_TRUE(textbox->GetState().visible);
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN);
    Backlog().Update();
    EXPECT_FALSE(textbox->GetState().visible);
}

TEST_F(BacklogCommandsTest, RecordingEmptyingAndAppending)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    Vars().backlog_new_page_prefix.setCurVal(L"\\n");
    ASSERT_EQ(Run(L"\"one"), CMD_OK);
    ASSERT_EQ(Run(L"backlogAddLines false"), CMD_OK);
    EXPECT_EQ(Run(L"\"two"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"two");
    EXPECT_EQ(Run(L"backlogAddLineCont \" more\""), CMD_OK);
    EXPECT_EQ(BacklogText(), L"one");
    ASSERT_EQ(Run(L"backlogAddLines true"), CMD_OK);
    ASSERT_EQ(Run(L"\"three"), CMD_OK);
    EXPECT_EQ(BacklogText(), L"one\nthree");

    // While the backlog is shown it takes nothing, and the command still succeeds.
    Vars().backlog_showing.setCurVal(true);
    EXPECT_EQ(Run(L"backlogAddLineCont \" more\""), CMD_OK);
    Vars().backlog_showing.setCurVal(false);
    EXPECT_EQ(BacklogText(), L"one\nthree");

    // Outside gameplay nothing changes.
    CoreHelper::CoreVars().gameplaymode = false;
    for (const wchar_t* line : {L"backlogReset", L"backlogAddLines false", L"backlogAddLineCont \"x\""})
        EXPECT_EQ(Run(line), CMD_PLAY_MODE_ONLY) << NHelper::toUtf8(line);
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_TRUE(Backlog()._add_lines);
    EXPECT_EQ(BacklogText(), L"one\nthree");

    EXPECT_EQ(Run(L"backlogReset"), CMD_OK);
    EXPECT_TRUE(Backlog()._lines.empty());
}

// A text shown while the backlog is shown is refused with its error, and not logged; the
// dialogue line and the label report the error, backlogAddLineCont still succeeds. Once
// the backlog is closed lines are stored again.
TEST_F(BacklogCommandsTest, ALineShownWhileTheBacklogIsShownIsRefused)
{
    const std::wstring error = L"attempting to log to backlog when backlog showing. likely you faded it out.";
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    ASSERT_EQ(Run(L"\"one"), CMD_OK);
    Resume();
    Backlog().scrollBacklog(-1, true);
    ASSERT_TRUE(Vars().backlog_showing.getCurVal());
    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } cases[] = {
        {L"\"late", CMD_ERROR},
        {L"text lbl 0 0 0 DejaVuSansMono.ttf 20 \"late\" inBacklog", CMD_ERROR},
        {L"backlogAddLineCont \" late\"", CMD_OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        Resume();
        EXPECT_EQ(BacklogText(), L"one");
        // Once, as an error; the origin of the running line may follow it.
        size_t errors = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            errors += line.type == LogType::Error && line.text.starts_with(error);
        EXPECT_EQ(errors, 1u);
        EXPECT_EQ(_log.Count(L"backlog showing"), 1u);
    }

    Backlog().scrollBacklog(1, true);
    ASSERT_FALSE(Vars().backlog_showing.getCurVal());
    ASSERT_EQ(Run(L"\"two"), CMD_OK);
    EXPECT_EQ(BacklogText(), L"onetwo");
}

// A textbox command may replace the backlog's own textbox: the backlog lets go of it and
// records nothing until it is given a textbox again.
TEST_F(BacklogCommandsTest, ReplacingTheBacklogsTextboxDetachesTheBacklog)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    ASSERT_EQ(Run(L"\"one"), CMD_OK);
    ASSERT_EQ(BacklogText(), L"one");

    ASSERT_EQ(Run(L"textbox log 0 0 0 2000 300 DejaVuSansMono.ttf 20"), CMD_OK);
    EXPECT_EQ(Textbox(L"log")->GetNType(), NType::textbox);
    EXPECT_EQ(Run(L"\"two"), CMD_OK);
    EXPECT_EQ(ShownText(L"tb"), L"two");
    EXPECT_EQ(Backlog().GetTextboxForFormatting(), nullptr);
    EXPECT_EQ(Vars().curBacklogUseTextboxName.getCurVal(), L"");
    EXPECT_TRUE(Backlog()._lines.empty());
    Backlog().Update();
    EXPECT_EQ(Backlog().GetTextboxForFormatting(), nullptr);

    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    ASSERT_EQ(Run(L"\"three"), CMD_OK);
    EXPECT_EQ(BacklogText(), L"three");
}

// The backlog saves its setup, not its lines: after a load it holds the text the current
// textbox showed at saving, as its newest line, and goes on from there.
TEST_F(BacklogCommandsTest, TheTextShownAtSavingIsTheOnlyLineAfterALoad)
{
    ASSERT_EQ(Run(L"backlogConfig log"), CMD_OK);
    ASSERT_EQ(Run(L"\"one"), CMD_OK);
    Resume();
    ASSERT_EQ(Run(L"\"two"), CMD_OK);
    Resume();
    CGameStateMgr::SaveOptions save;
    save.take_screenshot = false;
    ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), save));
    ASSERT_EQ(Run(L"\"three"), CMD_OK);
    Resume();
    ASSERT_EQ(ShownText(L"tb"), L"three");

    CGameStateMgr::LoadOptions load;
    load.immediate = true;
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(NFilepath(L"SaveData/saveslot1"), load));
    EXPECT_EQ(ShownText(L"tb"), L"two");
    // Neither the lines read before the save nor those read after it: the text on screen.
    EXPECT_EQ(BacklogText(), L"two");
    ASSERT_EQ(Run(L"\"four"), CMD_OK);
    EXPECT_EQ(BacklogText(), L"twofour");
}

} // namespace
