// The script-driven message box: the dialog script started as a called script, the answer
// given through FinishImmediate, and what a missing or stuck dialog script does.

#include "script/Dialog.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerScript.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "input/UiScene.h"
#include "resources/LogMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>

using namespace krw;
using namespace uitest;

namespace {

// The fixture puts two small scripts into the game data and takes the base parser as the opener of
// the dialogs. ask.txt stops at once on the message box wait that an answer releases, while
// stray.txt stops on a timed wait and so can end with no answer given. A test picks its script
// with UseScript before it calls Create.
class DialogTest : public UiScene
{
protected:
    void SetUp() override
    {
        UiScene::SetUp();
        _engine.Game().Data("Scripts/ask.txt", "wait msgboxSelect\n\n");
        _engine.Game().Data("Scripts/stray.txt", "wait 100\n\n");
        main = CParserMgr::GetInstance().BaseParser();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // main->unique_id without a null check.
        ASSERT_NE(main, nullptr);
        UseScript(L"/scripts/ask.txt");
    }
    void UseScript(const wchar_t* path) { Vars().sysMsgboxScript.setCurVal(NFilepath(path)); }
    static NDialog& Dialog() { return NDialog::GetInstance(); }
    // The parser is looked up anew on each call, so the result turns null once the manager has
    // dropped it. A test that needs the parser after an answer must keep its own pointer, because
    // the dialog's id is -1 by then.
    std::shared_ptr<Parser> DialogParser() { return CParserMgr::GetInstance().GetParserByUniqueId(Dialog().GetParserUniqueId()); }
    // at() throws while the variable does not exist, so this is for use after a dialog has set its
    // message.
    std::wstring Message() { return Vars().variables.getCurVal().at(L"vn_msg_str").GetString(); }

    std::shared_ptr<Parser> main;
};

TEST_F(DialogTest, TheAnswer)
{
    const struct
    {
        const char* what;
        uint8_t answer;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"yes runs the command on the opener", 1, {L"dialogResult quit"}},
        {"no runs nothing", 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        ASSERT_TRUE(Dialog().Create(L"Quit?", L"dialogResult quit", main->unique_id));
        EXPECT_TRUE(Dialog().IsActive());
        // The pointer is taken before the answer, since FinishImmediate resets the id that
        // DialogParser looks up.
        const std::shared_ptr<Parser> asking = DialogParser();
        ASSERT_NE(asking, nullptr);
        EXPECT_NE(asking, main);
        EXPECT_EQ(asking->getParserState(), ParserState::WAIT_MSGBOXSEL);
        EXPECT_EQ(Message(), L"Quit?");
        EXPECT_EQ(Vars().variables.getCurVal().at(L"vn_msg_str").range, VNVarRange::TEMP_LOCAL);

        Dialog().FinishImmediate(c.answer);
        // Both records are emptied just before Lines() collects the queued commands, so that they
        // hold the source and origin of this answer's command alone.
        _sources.clear();
        _origins.clear();
        EXPECT_EQ(Lines(), c.lines);
        if (!c.lines.empty())
        {
            EXPECT_EQ(_sources, std::vector<int32_t>{main->unique_id});
            EXPECT_EQ(_origins, std::vector<std::wstring>{L"obj: 'NDialog'"});
        }
        // The answer only releases the wait. The dialog script is still alive here and runs on
        // when the manager continues it, which the loop further down does.
        EXPECT_EQ(asking->getParserState(), ParserState::PARSE_CONT);
        EXPECT_FALSE(Dialog().IsActive());
        EXPECT_EQ(Dialog().GetParserUniqueId(), -1);
        EXPECT_EQ(_log.Count(L"\nNDialog::FinishImmediate"), 1u);
        EXPECT_EQ(_log.Count(L"WAIT_MSGBOXSEL COMPLETE: RELEASING WAIT_MSGBOXSEL \n"), 1u);

        // The command stays until the next dialog replaces it: a later yes runs it, also
        // after a no.
        Dialog().FinishImmediate(1);
        EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult quit"});
        // Ten steps bound the loop, so a script that never ends fails the next check instead of
        // hanging the test.
        for (int i = 0; i < 10 && CParserMgr::GetInstance().GetParserByUniqueId(asking->unique_id); ++i)
            CParserMgr::GetInstance().Continue(16);
        EXPECT_EQ(CParserMgr::GetInstance().GetParserByUniqueId(asking->unique_id), nullptr) << "it ran to its end";
        EXPECT_EQ(Message(), L"Quit?") << "the message stays after the dialog closed";
    }
}

TEST_F(DialogTest, ASecondDialogWhileOneIsOpenDoesNothing)
{
    ASSERT_TRUE(Dialog().Create(L"First?", L"dialogResult first", main->unique_id));
    const int32_t first = Dialog().GetParserUniqueId();
    const size_t parsers = CParserMgr::GetInstance().GetParsers().size();
    // Create answers true here although it starts nothing: the parser id, the parser count, the
    // message and the kept command all stay those of the first dialog.
    EXPECT_TRUE(Dialog().Create(L"Second?", L"dialogResult second", main->unique_id));
    EXPECT_EQ(Dialog().GetParserUniqueId(), first);
    EXPECT_EQ(CParserMgr::GetInstance().GetParsers().size(), parsers);
    EXPECT_EQ(Message(), L"First?");
    Dialog().FinishImmediate(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult first"});
}

TEST_F(DialogTest, WithoutADialogScriptTheCommandRunsAtOnce)
{
    UseScript(L"/scripts/none.txt");
    ASSERT_TRUE(Dialog().Create(L"Quit?", L"dialogResult quit", main->unique_id));
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult quit"});
    EXPECT_FALSE(Dialog().IsActive());
    Log(LogType::Info, L"after the dialog");
    // The log is closed before debug.txt is read back, so the file is complete when it is
    // searched.
    CLogMgr::GetInstance().Close();
    const std::string debug = _engine.Game().ReadWritten("debug.txt");
    EXPECT_NE(debug.find("<<extern>>\n[NDialog] dialog script does not exist. continue. \n"), std::string::npos)
        << debug;
}

TEST_F(DialogTest, ADialogScriptThatCannotStart)
{
    // The same script already runs, so the call is refused.
    ASSERT_TRUE(CoreHelper::DialogScriptExists());
    ParseInfo call(L"script \"/scripts/ask.txt\"");
    call.source_parser_unique_id = main->unique_id;
    ASSERT_EQ(Handle_script(call, Parser::kScriptTypeOrdinary).first, CMD_OK);
    _log.Clear();
    EXPECT_FALSE(Dialog().Create(L"Quit?", L"dialogResult quit", main->unique_id));
    EXPECT_FALSE(Dialog().IsActive());
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"dialog script: /scripts/ask.txt could not be run.", L"CreateActual"));
    // A script that exists but cannot start drops the command, whereas a missing one lets it run.
    EXPECT_EQ(Lines(), std::vector<std::wstring>{});
}

TEST_F(DialogTest, ADialogScriptThatEndsWithoutAnAnswerLetsTheNextOneOpen)
{
    UseScript(L"/scripts/stray.txt");
    ASSERT_TRUE(Dialog().Create(L"First?", L"dialogResult first", main->unique_id));
    ASSERT_TRUE(Dialog().IsActive());
    // The loop stops as soon as the parser is gone and gives up after 20 steps, so a script that
    // hangs shows up in the check that follows.
    for (int i = 0; i < 20 && DialogParser(); ++i)
        CParserMgr::GetInstance().Continue(20);
    EXPECT_EQ(DialogParser(), nullptr) << "the dialog script ended";
    // No answer came, so it is Update that must leave the dialog inactive once its parser is gone.
    // Otherwise the second Create would be swallowed as one made while a dialog is open.
    Dialog().Update();
    EXPECT_FALSE(Dialog().IsActive());

    UseScript(L"/scripts/ask.txt");
    ASSERT_TRUE(Dialog().Create(L"Second?", L"dialogResult second", main->unique_id));
    EXPECT_TRUE(Dialog().IsActive());
    EXPECT_EQ(Message(), L"Second?");
    Dialog().FinishImmediate(1);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"dialogResult second"});
}

} // namespace

namespace {

// The three commands as a script gives them, each segment issued by the main parser.
class DialogCommandTest : public DialogTest
{
protected:
    // The value -2 selects the main parser, because a default argument cannot name the member
    // main. Other values go through unchanged, such as the dialog's own parser id or the 999 that
    // no parser has.
    CommandResult Run(const std::wstring& line, int32_t source = -2)
    {
        ParseInfo info(line);
        info.source_parser_unique_id = source == -2 ? main->unique_id : source;
        return ExecuteLine(info);
    }
};

TEST_F(DialogCommandTest, AQuestionAndItsAnswer)
{
    EXPECT_EQ(Run(L"setDialogScript ask.txt"), CMD_OK);
    EXPECT_EQ(Vars().sysMsgboxScript.getCurVal(), NFilepath(L"/scripts/ask.txt"));
    EXPECT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_OK);
    EXPECT_EQ(Message(), L"Quit?");
    ASSERT_TRUE(Dialog().IsActive());
    // The comparison is case-sensitive: Yes closes the dialog like a no, and the command stays
    // kept for the later yes.
    EXPECT_EQ(Run(L"dialogResult Yes"), CMD_OK);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{}) << "Yes is not yes";
    EXPECT_FALSE(Dialog().IsActive());
    EXPECT_EQ(Run(L"dialogResult yes"), CMD_OK);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"jump end"}) << "no dialog open: the kept command runs";
}

// The command stays until the next dialog replaces it: every yes queues it again.
TEST_F(DialogCommandTest, YesQueuesTheKeptCommandAtEveryAnswer)
{
    ASSERT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_OK);
    EXPECT_EQ(Run(L"dialogResult yes"), CMD_OK);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"jump end"});
    EXPECT_EQ(_sources.back(), main->unique_id);
    EXPECT_EQ(Run(L"dialogResult yes"), CMD_OK);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"jump end"});
}

TEST_F(DialogCommandTest, ADialogFromInsideTheDialogScript)
{
    ASSERT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_OK);
    _log.Clear();
    // The source is the dialog script's own parser, so the request is refused as already handled,
    // and the open question keeps its message.
    EXPECT_EQ(Run(L"dialog \"Again?\" jump end", Dialog().GetParserUniqueId()), CMD_FAILED_HANDLED);
    EXPECT_EQ(_log.Count(L"[CCommandMgr::ExecuteMessageBox] messagebox script already running. return."), 1u);
    EXPECT_EQ(Message(), L"Quit?");
}

// The dialog script is not started a second time while the dialog is open; the error line
// is the message alone.
TEST_F(DialogCommandTest, TheDialogScriptIsNotCalledWhileTheDialogIsOpen)
{
    ASSERT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_OK);
    const size_t parsers = CParserMgr::GetInstance().GetParserCount();
    _log.Clear();
    EXPECT_EQ(Run(L"script ask.txt"), CMD_ERROR);
    EXPECT_EQ(CParserMgr::GetInstance().GetParserCount(), parsers);
    EXPECT_EQ(_log.Texts(), std::vector<std::wstring>{L"dialog script attempting to be created when already active"});
}

TEST_F(DialogCommandTest, WithoutADialogScriptTheCommandRunsAtOnce)
{
    // An empty path takes the same way out as a missing file: the command is queued without a
    // question, though the line logged is a different one.
    Vars().sysMsgboxScript.setCurVal(NFilepath());
    _log.Clear();
    EXPECT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_OK);
    EXPECT_EQ(Lines(), std::vector<std::wstring>{L"jump end"});
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue",
                                    L"Execute_dialog"));
}

TEST_F(DialogCommandTest, RefusedDialogs)
{
    EXPECT_EQ(Run(L"dialog \"Quit?\" jump end", 999), CMD_ERROR);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"source parser no longer exists. source parser unique_id: '999'", L"Execute_dialog"));
    // The flag is put back before the last check. The checks in between are EXPECT, not ASSERT, so
    // a failure among them cannot skip that line.
    CoreHelper::CoreVars().gameplaymode = false;
    EXPECT_EQ(Run(L"dialog \"Quit?\" jump end"), CMD_PLAY_MODE_ONLY);
    EXPECT_EQ(Run(L"dialogResult yes"), CMD_PLAY_MODE_ONLY);
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_FALSE(Dialog().IsActive());
}

} // namespace
