// Which command texts of a save the game's scripts hold: the index of the script texts,
// built from text and from a game folder of each layout.

#include "gamestate/SavedCommandRule.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <string>

using namespace krw;

namespace {

// Lines as the sample game writes them, and a few that only look like commands.
constexpr std::wstring_view kHandlerScript =
    L"// open https://example.com/ is only a comment\n"
    L"event load after \"allowRender true | inputLock false\"\n"
    L"keyDown f5 \"quickSave 160 90 | text saved_notice 1140 14 60 DejaVuSans.ttf 22 \\\"Saved\\\" | delayedDestroy "
    L"saved_notice 1500\"\n"
    L"keyDown p screenshot\r\n"
    L"button title_start 490 330 20 \"datavar title_pick = \\\"start\\\"\"\n"
    L"if (slot_used || (mode == \"save\")) button saves_slot{{n}} slot_idle.png (x) (y) 31 datavar saves_pick = {{n}}\n"
    L"button {{prefix}}save (qm_x) 682 (qm_depth) script saves.txt pick \"save\"\n"
    L"{{action}} now\n"
    L"datavar a = 1 | datavar b = 2\n"
    L"commandMacro note SystemLog\n"
    L"touchableRes btn_idle.png btn_hover.png btn_down.png \"\" click.wav\n"
    L"wait 500\n"
    L"stringMacro \"NAME\" \"Mira\"\n"
    L"keyDown m \"macro colour color\"\n"
    L"datavar c = 3 | commandMacro say SystemLog\n"
    L"macro a b c\n"
    L"commandMacro p09ex {{p09cn}}\n"
    L"lua krCmd('commandMacro p09lua SystemLog') krCmd('keyDown k quickSave')\n";

TEST(ScriptTextIndex, HoldsTheCommandsTheScriptsCanMakeAndNothingElse)
{
    ScriptTextIndex index;
    index.AddScript(kHandlerScript, false);
    index.AddScript(L"-- krCmd('savedelete 2') is only a comment\n"
                    L"krCmd('text greeting 645 236 12 DejaVuSans.ttf 26 \"A stranger steps out.\"')\n"
                    L"krCmd(\"datavar it = \\\"lua\\\"\")\n"
                    L"krCmd('macro grey gray')\n",
                    true);
    const struct
    {
        const wchar_t* command;
        bool held;
    } cases[] = {
        // An event handler as the event command stores it, and as it runs.
        {L"\"allowRender true | inputLock false\"", true},
        {L"allowRender true | inputLock false", true},
        {L"  allowRender   true |  inputLock false ", true},
        // A key binding's quoted command, read with \" as ".
        {L"quickSave 160 90 | text saved_notice 1140 14 60 DejaVuSans.ttf 22 \"Saved\" | delayedDestroy saved_notice 1500", true},
        {L"screenshot", true},
        // A button's command: the rest of its line.
        {L"\"datavar title_pick = \\\"start\\\"\"", true},
        {L"datavar title_pick = \"start\"", true},
        {L"script saves.txt pick \"save\"", true},
        // An expression gives one word.
        {L"datavar saves_pick = 3", true},
        {L"datavar saves_pick = -1", true},
        {L"datavar saves_pick = {{n}}", true},
        {L"datavar saves_pick = 3 4", false},
        {L"datavar saves_pick = 3 | savedelete 2", false},
        {L"datavar saves_pick = (krSaveDelete(2))", false},
        {L"datavar saves_pick = \"3\"", false},
        // An expression in the place of the command's name names only itself.
        {L"{{action}} now", true},
        {L"savedelete now", false},
        // Segments of a line, and the rest of a line from a word on.
        {L"datavar a = 1", true},
        {L"datavar b = 2", true},
        {L"SystemLog", true},
        // Lua strings; a comment holds nothing.
        {L"text greeting 645 236 12 DejaVuSans.ttf 26 \"A stranger steps out.\"", true},
        {L"datavar it = \"lua\"", true},
        {L"savedelete 2", false},
        {L"open https://example.com/", false},
        {L"lua error('ran from the save')", false},
        // A single-quoted string of a lua line, as a Lua file's.
        {L"keyDown k quickSave", true},
        // A line break belongs to no script line.
        {L"screenshot\nsavedelete 2", false},
        {L"", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.command));
        EXPECT_EQ(index.HoldsCommand(c.command), c.held);
    }

    // A macro: a segment that ends in the command of its table and its two words.
    const struct
    {
        const wchar_t* command;
        const wchar_t* key;
        const wchar_t* result;
        bool held;
    } macros[] = {
        {L"commandMacro", L"note", L"SystemLog", true},
        {L"commandMacro", L"say", L"SystemLog", true},
        {L"stringMacro", L"NAME", L"Mira", true},
        // In a quoted command, and in a Lua string.
        {L"macro", L"colour", L"color", true},
        {L"macro", L"grey", L"gray", true},
        // Another table's command makes none of these.
        {L"macro", L"note", L"SystemLog", false},
        {L"stringMacro", L"colour", L"color", false},
        {L"commandMacro", L"note", L"savedelete", false},
        {L"commandMacro", L"SystemLog", L"note", false},
        {L"macro", L"x", L"open https://example.com/", false},
        // Neighbouring words of other commands: a button's empty text and its sound, a wait's
        // command and time.
        {L"macro", L"", L"click.wav", false},
        {L"macro", L"btn_down.png", L"", false},
        {L"commandMacro", L"wait", L"500", false},
        {L"macro", L"wait", L"500", false},
        // The command takes exactly two words.
        {L"macro", L"a", L"b", false},
        {L"macro", L"b", L"c", false},
        // A result made by an expression may be anything; the key must be the line's.
        {L"commandMacro", L"p09ex", L"SystemLog", true},
        {L"commandMacro", L"p09ex", L"savedelete 2", true},
        {L"commandMacro", L"p09other", L"SystemLog", false},
        {L"macro", L"p09ex", L"SystemLog", false},
        // Made in a single-quoted string of a lua line.
        {L"commandMacro", L"p09lua", L"SystemLog", true},
        {L"commandMacro", L"p09lua", L"savedelete", false},
    };
    for (const auto& m : macros)
    {
        SCOPED_TRACE(NHelper::toUtf8(std::wstring(m.command) + L" " + m.key + L" -> " + m.result));
        EXPECT_EQ(index.HoldsMacro(m.command, m.key, m.result), m.held);
    }
}

// The scripts of the running game: every .txt and .lua file under Data/Scripts/, sub-folders
// and the patch overlay included, and in a ciphered game the files its path map names.
TEST(ScriptTextIndex, OfGameReadsEveryScriptFileOfTheLayout)
{
    krwtest::ScopedCoreVars vars;
    {
        krwtest::GameFolder game;
        game.Settings()
            .Data("Scripts/main.txt", "keyDown a \"script a.txt\"\n")
            .Data("Scripts/Menus/Title.TXT", "keyDown b \"script b.txt\"\n")
            .Data("Scripts/talk.lua", "krCmd('script c.txt')\n")
            .Data("Scripts/notes.csv", "script d.txt\n")
            .Data("Images/x.txt", "script e.txt\n")
            .Patch("Scripts/fix.txt", "keyDown f \"script f.txt\"\n");
        krwtest::LoaderSession loader(game);
        ASSERT_TRUE(loader.Started());
        const ScriptTextIndex index = ScriptTextIndex::OfGame();
        for (const wchar_t* held : {L"script a.txt", L"script b.txt", L"script c.txt", L"script f.txt"})
            EXPECT_TRUE(index.HoldsCommand(held)) << NHelper::toUtf8(held);
        for (const wchar_t* notHeld : {L"script d.txt", L"script e.txt"})
            EXPECT_FALSE(index.HoldsCommand(notHeld)) << NHelper::toUtf8(notHeld);
    }
    {
        krwtest::GameFolder game;
        game.Settings()
            .CipheredMap({{"scripts/main.txt", "Data/_/1.mcdat"}})
            .StoredFile("Data/_/1.mcdat", "keyDown a \"script ciphered.txt\"\n");
        krwtest::LoaderSession loader(game);
        ASSERT_TRUE(loader.Started());
        EXPECT_TRUE(ScriptTextIndex::OfGame().HoldsCommand(L"script ciphered.txt"));
    }
}

// Outside a load of a save file every text is kept; inside, a text the scripts do not hold
// is one warning line naming the save, the object and the owner, and the start of the text.
TEST(SavedCommandScope, DropsWhatTheScriptsDoNotHoldWithOneWarningEach)
{
    krwtest::ScopedCoreVars vars;
    krwtest::GameFolder game;
    game.Settings()
        .Data("Scripts/main.txt", "keyDown p screenshot\ncollision walls floor \"krListPopBack(queue)\" SystemLog hit\n")
        .Data("Scripts/loop.txt", "bookmark idle\n");
    krwtest::LoaderSession loader(game);
    ASSERT_TRUE(loader.Started());
    krwtest::LogCapture log;

    EXPECT_TRUE(KeepSavedCommand(L"savedelete 2", L"timer"));
    {
        SavedCommandScope scope(L"/savedata/saveslot4.xml");
        EXPECT_TRUE(KeepSavedCommand(L"screenshot", L"key trigger 'p'"));
        EXPECT_TRUE(KeepSavedCommand(L"   ", L"timer"));
        {
            const SavedCommandOwner owner(L"quit_button");
            EXPECT_FALSE(KeepSavedCommand(L"savedelete 2 | open https://example.com/a/very/long/address/that/goes/on", L"CClickable on_clicked_up_krw_command"));
        }
        EXPECT_FALSE(KeepSavedMacro(L"commandMacro", L"note", L"savedelete", L"macro 'note' of CommandMacros"));
        // A script name: a file of the game's scripts; a name put into a line: one word.
        EXPECT_TRUE(KeepSavedScriptName(L"loop.txt", L"state loop loop_cmd_filepath"));
        EXPECT_FALSE(KeepSavedScriptName(L"loop.txt\\\" | SystemLog PWNED | savedelete 5 | \"", L"state loop loop_cmd_filepath"));
        EXPECT_TRUE(KeepSavedLineWord(L"walk_left", L"state loop state"));
        EXPECT_FALSE(KeepSavedLineWord(L"a\" | savedelete 5 | \"", L"state loop state"));
        EXPECT_FALSE(KeepSavedLineWord(L"{{krClear(queue)}}", L"state loop state"));
        // An expression that changes state is kept only as the scripts write it.
        EXPECT_TRUE(KeepSavedExpression(L"krListPopBack(queue)", L"collision check"));
        EXPECT_FALSE(KeepSavedExpression(L"krSaveSetDataVar(\"5\", \"x\", 1)", L"collision check"));
        EXPECT_EQ(scope.Dropped(), 6u);
    }
    EXPECT_TRUE(KeepSavedCommand(L"savedelete 2", L"timer"));
    EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot4.xml: the command of object 'quit_button' CClickable "
                             L"on_clicked_up_krw_command is not restored, no script of the game holds it: 'savedelete 2 "
                             L"| open https://example.com/a/very/long/address/...'"));
    EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot4.xml: the command of macro 'note' of CommandMacros is not restored, "
                             L"no script of the game holds it: 'note -> savedelete'"));
    EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot4.xml: the script of state loop loop_cmd_filepath is not "
                             L"restored, no script file of the game has that name: 'loop.txt\\\" | SystemLog PWNED"));
    EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot4.xml: the name of state loop state is not restored, it cannot "
                             L"stand as one word of a line: 'a\" | savedelete 5 | \"'"));
    EXPECT_TRUE(log.Contains(L"load: /savedata/saveslot4.xml: the expression of collision check is not restored, it "
                             L"changes the game's state and no script of the game holds it: 'krSaveSetDataVar(\"5\", "
                             L"\"x\", 1)'"));
    EXPECT_EQ(log.Count(L"is not restored"), 6u);
}

} // namespace
