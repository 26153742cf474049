// The waits, continueRead and lua: the state each form leaves its script in, what ends
// it, and the refusals.

#include "commands/script/FlowFixture.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/MacroTable.h"
#include "gamestate/SysVars.h"
#include "lua/ExternScriptMgr.h"
#include "components/Node.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"
#include "objects/StateObj.h"
#include "resources/NFilepath.h"
#include "support/TestTextHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

// An empty state: StateObj needs a state type as its template argument, and the tests look at
// nothing in it.
struct sVoice : NState_Abstract
{
};

// A voice object as the sound commands make them, for its name and type.
class NVoice : public StateObj<sVoice>
{
public:
    // The type sound_voice is fixed here and only the name varies, because continueRead is tested
    // by how it renames objects of this type.
    explicit NVoice(const std::wstring& name) : StateObj<sVoice>(NType::sound_voice, name) {}
};

// Each test drives one main parser, either by single command lines through Line or by warping it
// to a small script and ticking. The same parser serves many cases in a row, so Reset has to bring
// it back from whatever wait the last case left it in.
class WaitCommandsTest : public krwtest::FlowFixture
{
protected:
    // The scripts are registered before the runner starts, and the Lua manager is created after
    // it. The Lua test loads set.lua and broken.lua, while upper.txt is the second parser of the
    // button test. No missing.lua is registered, since one case needs that load to fail.
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n")
            .Script("set.lua", "lua_seen = 1\n")
            .Script("broken.lua", "this is not lua\n")
            .Script("upper.txt", "wait\n\n");
        StartRunner();
        CExternScriptMgr::CreateInstance();
    }
    void TearDown() override { CExternScriptMgr::DestroyInstance(); }

    // Returns the main parser to PARSE_CONT with no other parser left, no ids or object names to
    // wait for and an empty log. It leaves the text host, wait_btn_prefix and the system variables
    // as they are, so a test that changes those must set them again itself.
    void Reset()
    {
        // The loop only marks the other parsers as finished. Taking them out of the list is left
        // to the calls after it, so this loop does not erase from the list it walks.
        for (const auto& parser : run.Parsers().GetParsers())
            if (parser != main)
                parser->setParserState(ParserState::PARSE_SCRIPT_FIN);
        run.Parsers().RemoveFinishedParsers();
        run.Parsers().RemoveTemporaries(1);
        // Main may still hold the ids of parsers that were just removed, and those can no longer
        // report that they are done.
        main->waiting_for_temp_parse_ids.clear();
        main->waiting_for_branch_script_ids.clear();
        // Straight back, whatever wait it is in (as its owner would end it).
        main->_wait_obj_names.setCurVal({});
        ForceState(ParserState::PARSE_CONT);
        // Cleared last, so that anything logged while the state was being put back does not count
        // towards the exact log counts the tests check.
        run.log.Clear();
    }

    // Reaches the state by way of PARSE_CONT, since one wait does not change directly into
    // another. For WAIT_MOVIEFIN to WAIT_MOVIEFIN_FREE the parser first goes back to PARSE_CONT,
    // if need be through FORBID_READ, and only then takes the new wait.
    void ForceState(ParserState state)
    {
        if (main->getParserState() != ParserState::PARSE_CONT)
            main->setParserState(ParserState::PARSE_CONT);
        // setParserState can refuse a change, so the state is read back rather than assumed.
        if (main->getParserState() != ParserState::PARSE_CONT)
        {
            // A wait refuses to become another wait: through PARSE_CONT is the way out.
            main->setParserState(ParserState::FORBID_READ);
            main->setParserState(ParserState::PARSE_CONT);
        }
        if (state != ParserState::PARSE_CONT)
            main->setParserState(state);
    }

    // The value of a global of the Lua state, read through Lua itself.
    bool LuaSets(const std::wstring& code) { return CExternScriptMgr::GetInstance().Load(-1, code); }

    // Stands in for the textbox. Tests set hasTextbox, revealing and alpha to choose what the
    // commands find, and read revealsCompleted to see whether a reveal was cut short.
    krwtest::TestTextHost text;
};

TEST_F(WaitCommandsTest, Forms)
{
    // With a textbox that is still revealing, "wait textDisplayFin" has something to wait for. The
    // next test covers the same line with the reveal over and with no textbox.
    text.hasTextbox = true;
    text.revealing = true;
    struct Case
    {
        std::wstring line;
        CommandResult result;
        ParserState state;
        Parser::NameSet names;
    };
    // Object names run on only as long as commas join them: "a b" waits for a alone, and "a, b, c
    // d" for a, b and c. A negative time is accepted but does not wait. Both movieFin lines go
    // straight on here, so ContinueRead forces the movie states by hand.
    const Case cases[] = {
        {L"wait", CMD_OK, ParserState::PARSE_FIN, {}},
        {L"wait 500", CMD_OK, ParserState::WAIT_TIME, {}},
        {L"wait -100", CMD_OK, ParserState::PARSE_CONT, {}},
        {L"wait tween_finish a b", CMD_OK, ParserState::WAIT_TWEEN_FINISH, {L"a"}},
        {L"wait tween_finish a, b", CMD_OK, ParserState::WAIT_TWEEN_FINISH, {L"a", L"b"}},
        {L"wait tween_finish a, b, c d", CMD_OK, ParserState::WAIT_TWEEN_FINISH, {L"a", L"b", L"c"}},
        {L"wait animation_finish a", CMD_OK, ParserState::WAIT_ANIMATION_FINISH, {L"a"}},
        {L"wait obj_destroy a b", CMD_OK, ParserState::WAIT_OBJECT_DESTRUCTION, {L"a"}},
        {L"wait msgboxSelect", CMD_OK, ParserState::WAIT_MSGBOXSEL, {}},
        {L"wait textDisplayFin", CMD_OK, ParserState::WAIT_TEXTDISPLAYFIN, {}},
        {L"wait movieFin", CMD_OK, ParserState::PARSE_CONT, {}},
        {L"wait movieFin userCanEnd", CMD_OK, ParserState::PARSE_CONT, {}},
        {L"wait textInputFin", CMD_OK, ParserState::WAIT_TEXTINPUT, {}},
        {L"wait preventContinueRead", CMD_OK, ParserState::WAIT_PREVENTCONTINUEREAD, {}},
        {L"wait stateUpdate", CMD_OK, ParserState::WAIT_STATE_UPDATE, {}},
        {L"wait buttonSelect btn_", CMD_OK, ParserState::WAIT_BTNSEL, {}},
        {L"wait buttonSelect", CMD_INVALID_TOKENS, ParserState::PARSE_CONT, {}},
        {L"wait forever and ever", CMD_INVALID_TOKENS, ParserState::PARSE_CONT, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Reset();
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(ParserStateToString(main->getParserState()), ParserStateToString(c.state));
        EXPECT_EQ(main->_wait_obj_names.getCurVal(), c.names);
        // The bare wait and the refused lines must not be logged. "wait -100" is logged although
        // it ends up not waiting, so the condition follows the result and not the state.
        const bool logsWait = c.result == CMD_OK && c.line != L"wait";
        EXPECT_EQ(run.log.Count(L"wait for: " + c.line), logsWait ? 1u : 0u);
    }
    // The text-input wait switches the window's text input on.
    Reset();
    // The table above has already run a text-input wait, so the check is on the increase and not
    // on a fixed total.
    const int starts = run.app.textInputStarts;
    ASSERT_EQ(Line(L"wait textInputFin"), CMD_OK);
    EXPECT_EQ(run.app.textInputStarts, starts + 1);
    Reset();
    ASSERT_EQ(Line(L"wait 1.5"), CMD_OK);
    // The fraction is dropped: 1.5 becomes a delay of 1.0.
    EXPECT_EQ(main->GetScriptDelayTotal(), 1.0);
    Reset();
    ASSERT_EQ(Line(L"wait buttonSelect btn_"), CMD_OK);
    // The button prefix is kept apart from the object names, which is why the table expects an
    // empty name set for buttonSelect.
    EXPECT_EQ(main->wait_btn_prefix.getCurVal(), L"btn_");
}

TEST_F(WaitCommandsTest, TextDisplayAndButtons)
{
    // A textbox that has shown all its text: no wait.
    text.hasTextbox = true;
    text.revealing = false;
    Reset();
    EXPECT_EQ(Line(L"wait textDisplayFin"), CMD_OK);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    text.hasTextbox = false;
    // Without a textbox the line is refused, unlike the case above, where the text is already
    // complete and the line succeeds without waiting.
    EXPECT_EQ(Line(L"wait textDisplayFin"), CMD_INVALID_TOKENS);
    EXPECT_TRUE(run.log.Contains(L"no textbox exists"));

    // A button wait only for the base script of the screen space.
    const std::shared_ptr<Parser> upperParser =
        Parser::Create(L"upper", NFilepath(L"Scripts/upper.txt"), Parser::kScriptTypeOrdinary);
    ASSERT_TRUE(upperParser && run.Parsers().PushParser(upperParser));
    // Passing this id to Line makes the command act on the upper parser instead of main, whose id
    // 0 appears in the expected error.
    const int32_t upper = upperParser->unique_id;
    EXPECT_EQ(Line(L"wait buttonSelect btn_", upper), CMD_ERROR);
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"button clicks only affect screenspace base stack script: (id: 0)", L"Execute_wait"));

    // From a key binding.
    EXPECT_EQ(Line(L"wait 100", -1), CMD_ERROR);
    // The log has not been cleared since the Reset at the top, so a count of one also shows that
    // none of the earlier lines logged this.
    EXPECT_EQ(run.log.Count(L"target_parser_p"), 1u);
}

// A click that a button group took before the script reached its wait (the script's reading
// went on in a later tick) leaves nothing to wait for.
TEST_F(WaitCommandsTest, AButtonWaitAfterItsGroupWasClickedDoesNotWait)
{
    struct Case
    {
        const char* what;
        const wchar_t* group;
        bool clicked;
        ParserState state;
        // The prefix expected after the command; it stays empty when no wait begins.
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {"the group was clicked", L"btn_", true, ParserState::PARSE_CONT, L""},
        {"the group waits for its click", L"btn_", false, ParserState::WAIT_BTNSEL, L"btn_"},
        {"another group was clicked", L"other_", true, ParserState::WAIT_BTNSEL, L"btn_"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        // Reset does not touch the prefix, so one left by an earlier case could pass for one set
        // by this case.
        main->wait_btn_prefix.setCurVal(L"");
        auto& groups = CoreHelper::SysVars().btn_wait_group_prefixes.pushCurVal();
        groups.clear();
        // A group is stored under its prefix with its clicked flag and button names, for example
        // "btn_" with the button "btn_yes". Only a clicked group whose prefix equals the awaited
        // one cancels the wait, so a click on "other_" changes nothing for "btn_".
        groups[c.group] = {c.group, c.clicked, {std::wstring(c.group) + L"yes"}};
        EXPECT_EQ(Line(L"wait buttonSelect btn_"), CMD_OK);
        EXPECT_EQ(ParserStateToString(main->getParserState()), ParserStateToString(c.state));
        EXPECT_EQ(main->wait_btn_prefix.getCurVal(), c.prefix);
    }
}

TEST_F(WaitCommandsTest, TimeWaitEnds)
{
    run.Script("timed.txt", "t_rec before\nwait 1000\nt_rec after\nwait\n\n");
    main->warp_to_script(NFilepath(L"Scripts/timed.txt"), L"");
    Reset();
    // This tick starts the wait, and its own 16 ms do not count towards it. After the next tick
    // 990 of 1000 ms have passed and the script still waits; the last tick brings it to 1006 and
    // the script reads on. Had the first 16 ms counted, the wait would already have ended at 990 +
    // 16.
    run.Tick(16);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec before"}));
    EXPECT_TRUE(run.log.Contains(L"wait for: wait 1000"));
    run.Tick(990);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec before"}));
    run.Tick(16);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec before", L"t_rec after"}));
}

TEST_F(WaitCommandsTest, ContinueRead)
{
    // A text still revealing is only completed.
    text.hasTextbox = true;
    // The reveal makes the two continueRead calls below differ: the first completes the text and
    // leaves the click wait in place, and only the second ends the wait.
    text.revealing = true;
    Reset();
    ASSERT_EQ(Line(L"wait"), CMD_OK);
    EXPECT_EQ(Line(L"continueRead", -1), CMD_OK);
    EXPECT_EQ(text.revealsCompleted, 1);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    // Then the click wait ends, and the command after it runs.
    EXPECT_EQ(Line(L"continueRead t_rec then", -1), CMD_OK);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(run.log.Contains(L"Execute_continueRead::TRIGGER READSCRIPT (parser idx: 0)"));
    // The text after continueRead is queued as a command behind the voice fade-out. The fade-out
    // is queued even though this test makes no voice object.
    EXPECT_EQ(Queued(), (Texts{L"fadeout .*_auto_destroyed_voice 0", L"t_rec then"}));

    // Not waiting for a click: nothing is released, the command does not run.
    Reset();
    // Having nothing to release is no error: the result is still CMD_OK, so the empty queue is
    // what shows that the command was dropped.
    EXPECT_EQ(Line(L"continueRead t_rec then", -1), CMD_OK);
    EXPECT_TRUE(Queued().empty());
    // A movie wait without userCanEnd stays.
    ForceState(ParserState::WAIT_MOVIEFIN);
    // The two movie states differ only in whether the user may end them. Both calls return CMD_OK,
    // so the parser state has to be checked to tell them apart.
    EXPECT_EQ(Line(L"continueRead", -1), CMD_OK);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_MOVIEFIN);
    ForceState(ParserState::WAIT_MOVIEFIN_FREE);
    EXPECT_EQ(Line(L"continueRead", -1), CMD_OK);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_TRUE(run.log.Contains(L"UpdateKeyboard::END MOVIE"));

    // A transparent textbox holds the script.
    Reset();
    text.alpha = 0.f;
    run.Sys().curUseTextareaName.setCurVal(L"msg");
    ASSERT_EQ(Line(L"wait"), CMD_OK);
    // The refusal comes before the wait is touched, so main stays in PARSE_FIN and can still be
    // continued once the textbox is visible.
    EXPECT_EQ(Line(L"continueRead", -1), CMD_FAILED_HANDLED);
    EXPECT_TRUE(run.log.Contains(L"(Execute_ContinueGame) main-textbox:'msg' currently transparent. preventing continue"));
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    text.alpha = 1.f;

    // Outside gameplay mode.
    run.coreVars->gameplaymode = false;
    // Only continueRead depends on gameplay mode; a timed wait is accepted outside it.
    EXPECT_EQ(Line(L"continueRead", -1), CMD_PLAY_MODE_ONLY);
    EXPECT_EQ(Line(L"wait 100"), CMD_OK);
    run.coreVars->gameplaymode = true;
}

// The shown backlog does not stop continueRead: it completes a reveal and ends the click
// wait as ever, and a faded-out textbox under it holds nothing.
TEST_F(WaitCommandsTest, ContinueReadWhileTheBacklogIsShown)
{
    // In each case the script sits in a click wait when continueRead comes; "after" is the parser
    // state and "reveals" the number of completed reveals expected then.
    struct Case
    {
        const char* what;
        bool revealing;
        float alpha;
        ParserState after;
        int reveals;
    };
    const Case cases[] = {
        {"a text still revealing is completed", true, 1.f, ParserState::PARSE_FIN, 1},
        {"the click wait ends", false, 1.f, ParserState::PARSE_CONT, 0},
        {"a transparent textbox does not hold the script", false, 0.f, ParserState::PARSE_CONT, 0},
    };
    text.hasTextbox = true;
    run.Sys().curUseTextareaName.setCurVal(L"msg");
    run.Sys().backlog_showing.setCurVal(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        text.revealing = c.revealing;
        text.alpha = c.alpha;
        // Reset leaves the text host alone, so the counter is zeroed to make each case's count its
        // own.
        text.revealsCompleted = 0;
        ASSERT_EQ(Line(L"wait"), CMD_OK);
        EXPECT_EQ(Line(L"continueRead", -1), CMD_OK);
        EXPECT_EQ(main->getParserState(), c.after);
        EXPECT_EQ(text.revealsCompleted, c.reveals);
        // The transparent case would log this message and fail with CMD_FAILED_HANDLED if the
        // backlog were not showing, as ContinueRead checks.
        EXPECT_FALSE(run.log.Contains(L"preventing continue"));
    }
    run.Sys().backlog_showing.setCurVal(false);
    text.alpha = 1.f;
}

TEST_F(WaitCommandsTest, ContinueReadFadesVoicesOut)
{
    // With no textbox there is neither a reveal to complete nor a transparent box to hold the
    // script, so a single continueRead gets as far as the voices.
    text.hasTextbox = false;
    CObjMgr::CreateInstance();
    auto first = std::make_shared<NVoice>(L"v1");
    auto second = std::make_shared<NVoice>(L"v2");
    CNode& root = *CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    ASSERT_TRUE(root.AddChild(first));
    ASSERT_TRUE(root.AddChild(second));
    Reset();
    ASSERT_EQ(Line(L"wait"), CMD_OK);
    run.Sys().sysVoicePlayConfig.pushCurVal().fadeout_ms = 300;
    EXPECT_EQ(Line(L"continueRead", -1), CMD_OK);
    // The suffix added to each name is what the queued pattern matches, so one fadeout command
    // covers both voices. Its last number is the configured fadeout_ms, 300 here.
    EXPECT_EQ(first->GetName(), L"v1_auto_destroyed_voice");
    EXPECT_EQ(second->GetName(), L"v2_auto_destroyed_voice");
    EXPECT_EQ(Queued(), (Texts{L"fadeout .*_auto_destroyed_voice 300"}));
    root.RemoveChildrenIf([](const std::shared_ptr<NObj>&) { return true; });
    CObjMgr::DestroyInstance();
}

TEST_F(WaitCommandsTest, BlockCommentOnOneLine)
{
    run.Script("comment.txt", "/* opens */\nt_rec inside\nt_rec still */\nt_rec after\nwait\n\n");
    main->warp_to_script(NFilepath(L"Scripts/comment.txt"), L"");
    Reset();
    Play(2);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec after"}));
    EXPECT_EQ(Line(L"bookmark here a b"), CMD_OK);
}

TEST_F(WaitCommandsTest, Lua)
{
    struct Case
    {
        std::wstring line;
        CommandResult result;
        // Text the log must contain; an empty string means that the log is not checked.
        std::wstring logged;
    };
    // An argument that names a .lua file is loaded from the scripts folder, another file name such
    // as notes.txt is refused, and the rest is run as inline code. File and inline failures both
    // give CMD_ERROR, so the log text tells them apart.
    const Case cases[] = {
        {L"lua notes.txt", CMD_INVALID_TOKENS, L""},
        {L"lua set.lua", CMD_OK, L"Execute_lua: set.lua"},
        {L"lua missing.lua", CMD_ERROR, L"[CExternScriptMgr::LoadFile] FAILED! script: /scripts/missing.lua"},
        {L"lua broken.lua", CMD_ERROR, L"[WARNING: will restart lua VM]"},
        {L"lua inline_seen = 2", CMD_OK, L"Execute_lua: inline_seen = 2"},
        {L"lua this is not lua", CMD_ERROR, L"is not valid."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Reset();
        EXPECT_EQ(Line(c.line), c.result);
        EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT) << "no parser waited";
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    // A Lua line is neither macro-expanded nor substituted before it reaches Lua.
    run.Sys().macros.pushCurVal().Set(L"^lua", MacroRes{L"t_rec", L""});
    // The macro set just above would turn this line into a t_rec command, so an empty record shows
    // that it was not applied. Substitution would leave the number 2 in braces; untouched, the
    // text is a Lua table inside a table, with 2 at braces[1][1].
    EXPECT_EQ(Line(L"lua braces = {{1 + 1}}"), CMD_OK);
    EXPECT_TRUE(run.Recorded().empty());
    EXPECT_TRUE(LuaSets(L"assert(type(braces) == 'table' and braces[1][1] == 2)"));
    // A quoted piece is unquoted as a script token is: an escaped quote reaches Lua as a
    // quote, and so does one a substituted value brings in.
    EXPECT_EQ(Line(L"lua joined = \"a\\\"..\\\"b\""), CMD_OK);
    // The script line holds one quoted piece with two escaped quotes in it. Unescaped, it becomes
    // two Lua strings joined by "..", which gives ab.
    EXPECT_TRUE(run.log.Contains(L"Execute_lua: joined = \"a\"..\"b\""));
    EXPECT_TRUE(LuaSets(L"assert(joined == 'ab')"));
    // Inside quotes {{q}} is substituted, unlike the bare braces above. The value carries its own
    // quotes, so Lua receives "c" .. "d" and joins them to cd.
    main->variables.pushCurVal()[L"q"] = VNVar(L"c\" .. \"d", VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(Line(L"lua quoted = \"{{q}}\""), CMD_OK);
    EXPECT_TRUE(run.log.Contains(L"Lua memory used:"));
    EXPECT_TRUE(LuaSets(L"assert(quoted == 'cd')"));
    // Any other backslash stays: Lua's own escapes reach it as written.
    EXPECT_EQ(Line(L"lua written = \"a\\tb\" .. \"{{q}}\""), CMD_OK);
    // The length proves that Lua turned \t into a tab: a, tab and b make 3 characters, and cd
    // brings it to 5.
    EXPECT_TRUE(LuaSets(L"assert(written == 'a\\tb' .. 'cd' and #written == 5)"));
    // The sandbox: no files, no processes.
    EXPECT_FALSE(LuaSets(L"io.open('x')"));
    EXPECT_FALSE(LuaSets(L"os.execute('true')"));
    EXPECT_FALSE(LuaSets(L"dofile('x')"));
    // The os table is still there with os.time, though os.execute fails, and the string library
    // works as usual.
    EXPECT_TRUE(LuaSets(L"assert(os.time() > 0 and string.len('ab') == 2)"));
}

TEST_F(WaitCommandsTest, LuaReleasesTheScriptThatWaitsForIt)
{
    // "." makes a line wait for the end of its command.
    run.Script("luawait.txt", ".lua waited = 1\nt_rec after inline\n.lua set.lua\nt_rec after file\nwait\n\n");
    main->warp_to_script(NFilepath(L"Scripts/luawait.txt"), L"");
    Reset();
    // One tick runs the inline code but leaves main waiting, because the release is queued rather
    // than done on the spot.
    run.Tick(16);
    EXPECT_TRUE(run.Recorded().empty()) << "the inline code's release comes at the end of the tick";
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_EXTERNAL_SCRIPT_FINISH);
    // Carries out the queued release. Until this call main is in WAIT_EXTERNAL_SCRIPT_FINISH and
    // cannot reach the t_rec line.
    CoreMgr::GetInstance().ProcessEventFunctionQueues();
    Play(3);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec after inline", L"t_rec after file"}));
}

} // namespace
