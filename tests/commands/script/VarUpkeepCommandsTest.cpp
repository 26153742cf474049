// eraseVars, clearVars, varChange, forRun, saveGlobalVars and saveSystemVars: the variables
// and files each leaves, the lines it queues, and every refusal with its text.

#include "commands/script/CmdHandlerVar_upkeep.h"
#include "commands/script/FlowFixture.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "script/ParseHandler.h"
#include "support/EngineHarness.h"
#include "tweens/TweenInfo.h"
#include "tweens/TweenMgr.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace krw;
namespace fs = std::filesystem;

// Checks the commands that remove, animate, generate and save variables by sending script lines
// and comparing what is left in the variable tables, on disk, among the tweens and in the log. The
// table-driven tests reseed variables, files or log for each case, because a case may delete or
// change what the next one needs. Templates of forRun are also formatted directly, without a
// script. The save commands run on a whole engine in a second fixture, since they only show in the
// files that a later global save writes.
class VarUpkeepCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n");
        StartRunner();
        AddTry();
    }

    void SetUserVars(const std::vector<std::pair<std::wstring, VNVarRange>>& vars)
    {
        SysVars::UserVars table;
        for (const auto& [name, range] : vars)
            table.insert_or_assign(name, VNVar(1.0, range));
        // The whole table is replaced, so nothing that an earlier case erased, changed or added
        // carries over. Each variable holds 1.0; only its range differs.
        run.Sys().variables.setCurVal(table);
    }

    // Which of the names are variables of the table.
    template <typename Table>
    static Texts Present(const Table& table, const Texts& names)
    {
        // The result follows the order of the names asked for, not that of the table, so expected
        // lists must be written in the order of that list.
        Texts present;
        for (const std::wstring& name : names)
            if (table.count(name) != 0)
                present.push_back(name);
        return present;
    }

    size_t ErrorLines()
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : run.log.Lines())
            count += line.type == LogType::Error ? 1 : 0;
        return count;
    }
};

TEST_F(VarUpkeepCommandsTest, EraseVars)
{
    const Texts users = {L"a", L"b", L"c", L"vn_a", L"vn_b", L"vn_c", L"fixed"};
    const Texts locals = {L"l1", L"l2", L"vn_l"};
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        Texts usersLeft;
        Texts localsLeft;
        std::wstring logged;
    };
    // In the SYSTEM case vn_a is erased, vn_b raises the error, and vn_c and the local vn_l stay
    // although they match: what went before the stop is not restored. In the case over locals,
    // "l.*" leaves vn_l alone, so a pattern has to match the whole name and not just a part of it.
    const Case cases[] = {
        {"a list with commas", L"eraseVars a, b, c", CMD_OK, {L"vn_a", L"vn_b", L"vn_c", L"fixed"}, locals, L""},
        {"a game variable lets the list go on", L"eraseVars a b", CMD_OK, {L"c", L"vn_a", L"vn_b", L"vn_c", L"fixed"},
         locals, L""},
        {"a local ends a list without a comma", L"eraseVars l1 b", CMD_OK, users, {L"l2", L"vn_l"}, L""},
        {"a local with a comma", L"eraseVars l1, b", CMD_OK, {L"a", L"c", L"vn_a", L"vn_b", L"vn_c", L"fixed"},
         {L"l2", L"vn_l"}, L""},
        {"a name that is nowhere", L"eraseVars nothing", CMD_OK, users, locals, L""},
        {"a pattern stops at a SYSTEM variable", L"eraseVars2 \"vn_.*\"", CMD_ERROR,
         {L"a", L"b", L"c", L"vn_b", L"vn_c", L"fixed"}, locals, L"cannot delete var: 'vn_b' with range: 'SYSTEM'\n("},
        {"a pattern over locals", L"eraseVars2 \"l.*\"", CMD_OK, users, {L"vn_l"}, L""},
        {"patterns in a list", L"eraseVars2 \"vn_[ac]\", l1", CMD_OK, {L"a", L"b", L"c", L"vn_b", L"fixed"},
         {L"l2", L"vn_l"}, L""},
        {"a fixed system variable", L"eraseVars fixed", CMD_ERROR, users, locals,
         L"cannot delete var: 'fixed' with range: 'SYSTEM_NON_MODIFIABLE'"},
        // Last: the check before it names the pattern too (below).
        {"a pattern that does not compile", L"eraseVars2 \"(\"", CMD_INVALID_TOKENS, users, locals,
         L"[getObjsWithNameRegex] regex error: (\n("},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUserVars({{L"a", VNVarRange::DATA},
                     {L"b", VNVarRange::TEMP_GLOBAL},
                     {L"c", VNVarRange::GLOBAL},
                     {L"vn_a", VNVarRange::DATA},
                     {L"vn_b", VNVarRange::SYSTEM},
                     {L"vn_c", VNVarRange::DATA},
                     {L"fixed", VNVarRange::SYSTEM_NON_MODIFIABLE}});
        run.log.Clear();
        // The three locals are made anew by script lines in each case, since an earlier case may
        // have erased them. Their results are compared too, so a failed setup is not mistaken for
        // an erased variable.
        EXPECT_EQ(InTurn({L"var l1 = 1", L"var l2 = 2", L"var vn_l = 3", c.line}),
                  (std::vector<CommandResult>{CMD_OK, CMD_OK, CMD_OK, c.result}));
        EXPECT_EQ(Present(run.Sys().variables.getCurVal(), users), c.usersLeft);
        EXPECT_EQ(Present(main->variables.getCurVal(), locals), c.localsLeft);
        if (c.logged.empty())
        {
            // A case without a text demands that no error at all was logged, so erasing a name
            // that is nowhere has to stay silent.
            EXPECT_EQ(ErrorLines(), 0u);
        }
        else
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
            EXPECT_TRUE(run.log.ErrorsLoggedIn(c.logged, L"Execute_eraseVars"));
        }
    }
    // The pattern of the last case was refused by the check before it, which names it too.
    EXPECT_TRUE(run.log.Contains(L"invalid regex: '('"));
}

TEST_F(VarUpkeepCommandsTest, ClearVars)
{
    const fs::path write = run.game.WritePath();
    const fs::path outside = run.game.Temp().Path() / "outside.txt";
    const Texts names = {L"tg", L"d", L"g", L"s", L"sn"};
    // The save folder: a file, one in a subfolder, a link to a file outside the write
    // directory; and a file of the write directory outside it.
    const auto makeFiles = [&] {
        // The files are written again before each case because modes 1 and 2 delete them.
        // Directories that are already there are no error to this call.
        fs::create_directories(write / "SaveData" / "sub");
        std::ofstream(write / "SaveData" / "saveslot1.xml") << "slot";
        std::ofstream(write / "SaveData" / "sub" / "saveslot2.png") << "png";
        std::ofstream(outside) << "outside";
        std::ofstream(write / "keep.txt") << "keep";
        // create_symlink fails if the path exists, so the link of the case before is removed
        // first. fs::remove takes away the link itself and not the file it points to.
        fs::remove(write / "SaveData" / "link");
        fs::create_symlink(outside, write / "SaveData" / "link");
    };
    struct Case
    {
        const char* what;
        std::wstring line;
        bool gameplay;
        CommandResult result;
        Texts kept;
        bool filesRemoved;
    };
    // Modes 0 and 1 keep GLOBAL and SYSTEM variables, mode 2 keeps SYSTEM only, and 5 and -1 keep
    // none. Files go with modes 1 and 2 alone, so a higher mode does not include all that a lower
    // one does. SYSTEM_NON_MODIFIABLE is kept by none of the modes that run, unlike with
    // eraseVars, which refuses it.
    const Case cases[] = {
        {"no mode", L"clearVars", true, CMD_OK, {L"g", L"s"}, false},
        {"mode 0", L"clearVars 0", true, CMD_OK, {L"g", L"s"}, false},
        {"mode 1", L"clearVars 1", true, CMD_OK, {L"g", L"s"}, true},
        {"mode 2", L"clearVars 2", true, CMD_OK, {L"s"}, true},
        {"mode 5", L"clearVars 5", true, CMD_OK, {}, false},
        {"a negative mode", L"clearVars -1", true, CMD_OK, {}, false},
        {"a word is mode 0", L"clearVars all", true, CMD_OK, {L"g", L"s"}, false},
        {"mode 1 outside gameplay", L"clearVars 1", false, CMD_APP_MODE_ONLY, names, false},
        {"mode 0 outside gameplay", L"clearVars", false, CMD_OK, {L"g", L"s"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        makeFiles();
        SetUserVars({{L"tg", VNVarRange::TEMP_GLOBAL},
                     {L"d", VNVarRange::DATA},
                     {L"g", VNVarRange::GLOBAL},
                     {L"s", VNVarRange::SYSTEM},
                     {L"sn", VNVarRange::SYSTEM_NON_MODIFIABLE}});
        main->variables.pushCurVal()[L"local"] = VNVar(1.0, VNVarRange::TEMP_LOCAL);
        // The flag is shared core state, so it is lowered for this one line and raised again
        // before the checks. Outside gameplay mode 1 is refused as a whole, while mode 0 still
        // runs.
        CoreHelper::CoreVars().gameplaymode = c.gameplay;
        EXPECT_EQ(Line(c.line), c.result);
        CoreHelper::CoreVars().gameplaymode = true;
        EXPECT_EQ(Present(run.Sys().variables.getCurVal(), names), c.kept);
        // Script locals are cleared in every mode that succeeds; a refused line leaves them in
        // place.
        EXPECT_EQ(main->variables.getCurVal().count(L"local"), c.result == CMD_OK ? 0u : 1u);
        // The two values must differ: the file exists exactly when the case does not expect its
        // removal.
        EXPECT_NE(fs::exists(write / "SaveData" / "saveslot1.xml"), c.filesRemoved);
        EXPECT_NE(fs::exists(write / "SaveData" / "sub" / "saveslot2.png"), c.filesRemoved);
        // Never touched: the folders, the link, what it points to, the rest of the write
        // directory.
        EXPECT_TRUE(fs::is_directory(write / "SaveData" / "sub"));
        // is_symlink looks at the link without following it. Together with the check of the
        // outside file it shows that the removal neither deletes links nor reaches through them.
        EXPECT_TRUE(fs::is_symlink(write / "SaveData" / "link"));
        EXPECT_TRUE(fs::exists(outside));
        EXPECT_TRUE(fs::exists(write / "keep.txt"));
    }
}

TEST_F(VarUpkeepCommandsTest, ClearVarsStopsAtAFileItCannotRemove)
{
    // A name the file layer cannot address: the backslash is a separator to it.
    const fs::path save = run.game.WritePath() / "SaveData";
    fs::create_directories(save);
    // Where the backslash is an ordinary character in file names, as on POSIX systems, this makes
    // one file directly in SaveData that a directory listing returns but the file layer cannot
    // remove.
    std::ofstream(save / "a\\b.xml") << "x";
    run.Sys().variables.pushCurVal()[L"d"] = VNVar(1.0, VNVarRange::DATA);
    // An error from this command does not mean that nothing happened: the variables are gone
    // already when the removal of files fails.
    EXPECT_EQ(Line(L"clearVars 1"), CMD_ERROR);
    EXPECT_TRUE(run.log.Contains(L"could not remove: 'SaveData/a\\b.xml'\n("));
    EXPECT_EQ(run.Sys().variables.getCurVal().count(L"d"), 0u) << "the variables are cleared first";
}

TEST_F(VarUpkeepCommandsTest, VarChange)
{
    // The tween manager is a singleton made for this test and destroyed at its end; the reference
    // must not be used after that.
    CTweenMgr& tweens = CTweenMgr::CreateInstance();
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        // The variable and its value 250 ms on (none: no tween).
        std::wstring name;
        std::optional<double> at250;
        std::wstring logged;
    };
    // Halfway through 500 ms x has gone from 20 towards 100 and stands at 60. With varChange2 the
    // 100 is added, so the goal is 120 and the middle 70. The local n goes from 10 to 30 and gives
    // 20; the DATA variable n, starting at 500, would give 265.
    const Case cases[] = {
        {"to a value", L"varChange x 100 500", CMD_OK, L"x", 60.0, L""},
        {"by a value", L"varChange2 x 100 500", CMD_OK, L"x", 70.0, L""},
        {"a local first", L"varChange n 30 500", CMD_OK, L"n", 20.0, L""},
        {"a quoted name", L"varChange \"x\" 0 500", CMD_OK, L"x", 10.0, L""},
        {"a text", L"varChange s 100 500", CMD_ERROR, L"", std::nullopt, L"var: 's' type is not a number\n("},
        {"no variable", L"varChange nope 100 500", CMD_ERROR, L"", std::nullopt, L"var: 'nope' does not exist\n("},
        {"a value that is no number", L"varChange x ten 500", CMD_INVALID_TOKENS, L"", std::nullopt, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A finished tween leaves its variable at the goal, so the start values are set again for
        // each case.
        run.Sys().variables.pushCurVal()[L"x"] = VNVar(20.0, VNVarRange::DATA);
        run.Sys().variables.pushCurVal()[L"n"] = VNVar(500.0, VNVarRange::DATA);
        run.Sys().variables.pushCurVal()[L"s"] = VNVar(L"text", VNVarRange::DATA);
        main->variables.pushCurVal()[L"n"] = VNVar(10.0, VNVarRange::TEMP_LOCAL);
        run.log.Clear();
        EXPECT_EQ(Line(c.line), c.result);
        // A refused line must add no tween. The count of one also relies on the case before having
        // run its tween to the end.
        EXPECT_EQ(tweens.GetTweens().size(), c.at250 ? 1u : 0u);
        if (c.at250)
        {
            tweens.UpdateTweens(false, 16); // a fresh tween's first frame counts 1 ms
            // 1 ms from the first frame and 249 ms here make 250, half of the duration.
            tweens.UpdateTweens(false, 249);
            EXPECT_EQ(Value(c.name), L"NUMBER (INTEGER) " + std::to_wstring(static_cast<int>(*c.at250)));
            tweens.UpdateTweens(false, 1000);
            EXPECT_TRUE(tweens.GetTweens().empty());
        }
        if (!c.logged.empty())
        {
            EXPECT_TRUE(run.log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
        }
    }
    // The easing method of the last word.
    ASSERT_EQ(Line(L"varChange x 100 500 a3"), CMD_OK);
    // An assertion that stops the test, because front() of an empty container is undefined.
    ASSERT_EQ(tweens.GetTweens().size(), 1u);
    EXPECT_EQ(tweens.GetTweens().front().method, static_cast<TweenMethod>(3));
    EXPECT_EQ(tweens.GetTweens().front().tweenType, TweenType::var_change);
    CTweenMgr::DestroyInstance();
}

TEST_F(VarUpkeepCommandsTest, ForRun)
{
    struct Case
    {
        const char* what;
        std::wstring line;
        CommandResult result;
        Texts recorded;
        std::wstring logged;
        size_t loggedTimes;
    };
    // Both bounds are included, so the number of lines is last - first + 1: 1 to 200000 gives
    // 200000, and 0 to 100000 gives 100001, one above the limit. The last bound must be greater
    // than the first, so even 3 to 3 is refused. A template that does not format is no refusal:
    // the line answers CMD_OK and the raw template is run once for each value.
    const Case cases[] = {
        {"one line per value, in order", L"forRun 1 3 \"t_rec x{}\"", CMD_OK, {L"t_rec x1", L"t_rec x2", L"t_rec x3"},
         L"", 0},
        {"the words joined", L"forRun -1 0 t_rec n {0} {0}", CMD_OK, {L"t_rec n -1 -1", L"t_rec n 0 0"}, L"", 0},
        {"a format of the counter", L"forRun 9 10 \"t_rec {:03}\"", CMD_OK, {L"t_rec 009", L"t_rec 010"}, L"", 0},
        {"no range", L"forRun 3 3 t_rec x{}", CMD_INVALID_TOKENS, {}, L"", 0},
        {"a falling range", L"forRun 3 1 t_rec x{}", CMD_INVALID_TOKENS, {}, L"", 0},
        {"a bound that is no number", L"forRun 1 many t_rec x{}", CMD_INVALID_TOKENS, {}, L"", 0},
        {"too many lines", L"forRun 1 200000 t_rec x{}", CMD_INVALID_TOKENS, {}, L"forRun range too large: 200000\n(",
         1},
        {"one line past the bound", L"forRun 0 100000 t_rec x{}", CMD_INVALID_TOKENS, {},
         L"forRun range too large: 100001", 1},
        {"a template that does not format", L"forRun 1 2 \"t_rec {} {}\"", CMD_OK, {L"t_rec {} {}", L"t_rec {} {}"},
         L"could not format: 't_rec {} {}'", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        run.ClearRecorded();
        run.log.Clear();
        EXPECT_EQ(InTurn({c.line}), (std::vector<CommandResult>{c.result}));
        // The command only queues its lines; they are recorded once the script plays on, and the
        // queue must be empty afterwards.
        Play(5);
        EXPECT_EQ(run.Recorded(), c.recorded);
        EXPECT_TRUE(Queued().empty());
        if (!c.logged.empty())
        {
            // The count is exact, so the formatting error has to appear once per counter value,
            // twice for the range 1 to 2.
            EXPECT_EQ(run.log.Count(c.logged), c.loggedTimes);
        }
    }
    // Without a script reading.
    EXPECT_EQ(Line(L"forRun 1 3 t_rec x{}", -1), CMD_SCRIPT_ONLY);
    EXPECT_TRUE(Queued().empty());
}

// Covers the formatting of one forRun line for a given counter: doubled braces become single ones,
// a placeholder may repeat the counter, and whatever cannot be formatted comes back as the
// unchanged template with one logged error.
TEST(VarUpkeepFormatTest, ForRunLines)
{
    krwtest::LogCapture log;
    // Numbers are aligned to the right, so a width of 65536 gives 65535 spaces and the digit. This
    // is the widest field accepted; 65537 is refused in the cases below.
    const std::wstring widest = std::wstring(65535, L' ') + L"1";
    const struct
    {
        std::wstring pattern;
        int64_t counter;
        // Empty: the template does not format.
        std::wstring line;
    } cases[] = {
        {L"var x{} = 0", 7, L"var x7 = 0"},
        {L"{0}{0}", -2, L"-2-2"},
        {L"{{}}{}", 1, L"{}1"},
        {L"{:x}", 255, L"ff"},
        {L"{:65536}", 1, widest},
        {L"{} {}", 1, L""},
        {L"{:s}", 1, L""},
        {L"{:65537}", 1, L""},
        {L"{:99999999999}", 1, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.pattern));
        log.Clear();
        // An empty expected line stands for failure, in which case the pattern itself must be
        // returned. A template that really formats to an empty text could not be told apart here.
        EXPECT_EQ(formatForRunLine(c.pattern, c.counter), c.line.empty() ? c.pattern : c.line);
        EXPECT_EQ(log.Count(L"could not format: '" + c.pattern + L"'"), c.line.empty() ? 1u : 0u);
    }
}

// The commands that hand variables to the global save, on the whole engine.
class VarSaveCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The long wait keeps the main script from reaching its end, as Run takes the parser id
        // from MainParser and needs it to be there.
        engine.game.Data("Scripts/main.txt", "wait 10000000\n\n");
        ASSERT_TRUE(engine.Init());
        engine.clock.AdvanceMs(20);
        engine.Core().Update();
    }

    CommandResult Run(const std::wstring& line)
    {
        // The line is handled at once under the main parser's id, and its result is returned
        // directly. The clock does not move, so what a command leaves for later has to be
        // triggered by the test.
        ParseHandler::ParseInfo info(line, 0);
        return ParseHandler::ParseLine(CParserMgr::GetInstance().MainParser()->unique_id, info, CMD_OK);
    }

    krwtest::EngineHarness engine;
    krwtest::LogCapture log;
};

TEST_F(VarSaveCommandsTest, SaveGlobalVarsWritesTheGlobalVariablesWithTheNextGlobalSave)
{
    ASSERT_EQ(Run(L"globalvar progress = 7"), CMD_OK);
    CoreHelper::CoreVars().gameplaymode = false;
    // The refusal is tried first, so the save below can only come from the second, accepted line.
    EXPECT_EQ(Run(L"saveGlobalVars"), CMD_PLAY_MODE_ONLY);
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_EQ(Run(L"saveGlobalVars"), CMD_OK);
    // The command itself is not what the test reads back; the file is written by this call, which
    // has to come after the command.
    ASSERT_TRUE(CGameStateMgr::GetInstance().SaveGlobal(true));

    // The global save is stored ciphered, so the written bytes are turned back into text before
    // they are parsed as XML.
    const std::string plain = engine.game.Ciphered(engine.game.ReadWritten("SaveData/global0.mcdat"), -1);
    pugi::xml_document global;
    ASSERT_TRUE(global.load_string(plain.c_str())) << plain;
    const pugi::xml_node progress = global.child("GlobalVars").find_child_by_attribute("vnvar", "name", "progress");
    EXPECT_EQ(VNVar::CreateFromData(progress), VNVar(7, VNVarRange::GLOBAL));
}

TEST_F(VarSaveCommandsTest, SaveSystemVarsWritesTheSystemVariablesWithTheNextGlobalSave)
{
    ASSERT_EQ(Run(L"systemvar vn_sysTextSpeed = 55"), CMD_OK);
    // The settings file is read from disk at each call, so the same check can be made before and
    // after the command.
    const auto storedSpeed = [this] {
        pugi::xml_document settings;
        settings.load_string(engine.game.ReadWritten("settings.xml").c_str());
        return VNVar::CreateFromData(settings.child("Wendmark").child("GameSettings").find_child_by_attribute(
            "vnvar", "name", "vn_sysTextSpeed"));
    };
    // Assigning a system variable does not mark the system variables as changed. Without this
    // precondition the first save might store 55 by itself, and the test would prove nothing about
    // the command.
    ASSERT_FALSE(CGameStateMgr::GetInstance().IsSystemVarsDirty());
    CGameStateMgr::GetInstance().SaveGlobal(false);
    EXPECT_NE(storedSpeed(), VNVar(55, VNVarRange::SYSTEM)) << "not marked yet";
    // This line makes the difference: the same SaveGlobal(false) call left the old value in the
    // file before it and writes 55 after it.
    EXPECT_EQ(Run(L"saveSystemVars"), CMD_OK);
    CGameStateMgr::GetInstance().SaveGlobal(false);
    EXPECT_EQ(storedSpeed(), VNVar(55, VNVarRange::SYSTEM));
}

} // namespace
