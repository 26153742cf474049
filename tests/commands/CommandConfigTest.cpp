#include "commands/CommandMgr.h"

#include "commands/Command.h"
#include "commands/CommandHelper.h"
#include "commands/CommandTable.h"
#include "commands/CommandsFixture.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "support/CommandFiles.h"
#include "support/FailedCheckRecorder.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

std::string File(std::string_view types, std::string_view options, std::string_view commands)
{
    std::string file = "<ScriptStrings><Keywords><Types>";
    file.append(types).append("</Types><CmdOptions>").append(options).append("</CmdOptions></Keywords><Commands>");
    file.append(commands).append("</Commands></ScriptStrings>");
    return file;
}

constexpr std::string_view kFixedTypes = R"(<T name="all" /><T name="backlog" /><T name="camera" />)";

std::string WithCommands(std::string_view commands) { return File(kFixedTypes, "", commands); }

// The three fixed type words followed by further entries.
std::string FixedTypesAnd(std::string_view entries)
{
    std::string types(kFixedTypes);
    types.append(entries);
    return types;
}

constexpr std::string_view kGerman = R"(CommandFile="commands.xml" lang="deu")";

bool FailedCheckSeen(const cmdtest::ConfiguredGame& game, std::wstring_view expression)
{
    for (const std::wstring& text : game.failedChecks.Texts())
        if (text.find(expression) != std::wstring::npos)
            return true;
    return false;
}

TEST(CommandConfigTest, TheLanguageDefaultsToJapAndIsSaved)
{
    {
        cmdtest::ConfiguredGame game(R"(CommandFile="commands.xml")", WithCommands(""));
        EXPECT_TRUE(game.initialised);
        ASSERT_TRUE(game.game.WrittenExists("settings.xml"));
        EXPECT_NE(game.game.ReadWritten("settings.xml").find(R"(lang="jap")"), std::string::npos);
    }
    {
        cmdtest::ConfiguredGame game(R"(CommandFile="commands.xml" lang="")",
                                     WithCommands(R"(<C cmd="bg"><a lang="jap" name="haikei" /></C>)"));
        EXPECT_TRUE(game.initialised);
        EXPECT_NE(game.game.ReadWritten("settings.xml").find(R"(lang="jap")"), std::string::npos);
        EXPECT_EQ(game.Table().bg->GetTokenName(), L"haikei");
    }
    {
        cmdtest::ConfiguredGame game(kGerman, WithCommands(""));
        EXPECT_TRUE(game.initialised);
        EXPECT_FALSE(game.game.WrittenExists("settings.xml"));
    }
}

TEST(CommandConfigTest, AliasesOfEveryLanguageFindTheCommand)
{
    cmdtest::ConfiguredGame game(kGerman, WithCommands(R"(
        <C cmd="bg"><a lang="deu" name="hg" /><a lang="eng" name="background" /></C>
        <C cmd=" move "><a lang="deu" name="schiebe" /><a lang="deu" name="bewege" /></C>
        <C cmd="wait"><a lang="eng" name="hold for a while" /><a lang="fra" name="" /></C>)"));
    ASSERT_TRUE(game.initialised);
    CommandTable& table = game.Table();

    EXPECT_EQ(table.bg->GetTokenName(), L"hg");
    for (const wchar_t* name : {L"bg", L"bg0", L"hg", L"hg0", L"background", L"background0"})
        EXPECT_EQ(game.Named(name), table.bg) << NHelper::toUtf8(name);
    EXPECT_EQ(table.bg->GetStringConfiguration().lang_names.at(L"_origin_"), L"bg");
    EXPECT_EQ(table.bg->GetStringConfiguration().lang_names.at(L"eng"), L"background");

    // Two aliases of the selected language: the later is current, both are accepted. The
    // registered name is trimmed.
    EXPECT_EQ(table.move->GetTokenName(), L"bewege");
    for (const wchar_t* name : {L"move2", L"schiebe", L"schiebe2", L"bewege2"})
        EXPECT_EQ(game.Named(name), table.move) << NHelper::toUtf8(name);
    EXPECT_EQ(game.Named(L"bewege0"), nullptr);

    // Only the first word of a name counts; an empty alias of another language is skipped.
    EXPECT_EQ(game.Named(L"hold"), table.wait);
    EXPECT_EQ(game.Named(L"hold for a while"), nullptr);
    EXPECT_EQ(table.wait->GetNames(), (std::vector<std::wstring>{L"wait", L"hold"}));
    EXPECT_EQ(table.wait->GetTokenName(), L"wait");

    // Aliases are added in document order.
    EXPECT_EQ(table.bg->GetNames(), (std::vector<std::wstring>{L"bg", L"bg0", L"hg", L"hg0", L"background",
                                                               L"background0"}));
}

TEST(CommandConfigTest, AliasesThatOtherNamesAlreadyHold)
{
    cmdtest::ConfiguredGame game(kGerman, WithCommands(R"(
        <C cmd="bg"><a lang="deu" name="cg" /></C>
        <C cmd="&quot;"><a lang="deu" name="&#x300c;" /></C>)"));
    ASSERT_TRUE(game.initialised);
    CommandTable& table = game.Table();

    // The alias passes bg's own name test, but a line beginning with it runs cg.
    EXPECT_TRUE(table.bg->checkNameMatch(L"cg"));
    EXPECT_EQ(game.Named(L"cg"), table.cg);
    EXPECT_EQ(game.Named(L"cg0"), table.cg);
    EXPECT_EQ(table.bg->GetTokenName(), L"cg");
    // Three tokens would do for bg; cg needs six, so the line is unmatched.
    EXPECT_EQ(ExecuteLine(ParseInfo(L"cg a b")), CMD_UNMATCHED_LINE);

    // An alias of a prefix command takes part in its prefix test only.
    EXPECT_TRUE(table.line->checkNameMatch(L"\u300cHello"));
    EXPECT_EQ(game.Named(L"\u300c"), nullptr);
    // The line handler runs (and finds no textbox to show the line in).
    EXPECT_EQ(ExecuteLine(ParseInfo(L"\u300cHello")), CMD_ERROR);
    EXPECT_TRUE(game.log.Contains(L"no textbox exists with name: ''. cannot display line (curUseTextbox: '')"));
}

TEST(CommandConfigTest, EntriesThatAreSkipped)
{
    cmdtest::ConfiguredGame game(kGerman, File(FixedTypesAnd(R"(<T name="  " /><T />)"),
                                               R"(<O name="" /><O name=" after "><a lang="deu" value="danach" /></O>)",
                                               R"(<C cmd="nosuch"><a lang="deu" name="x" /></C><C cmd=" " />
                                                  <C cmd="bg"><a lang="deu" name=" hg" /></C>text)"));
    ASSERT_TRUE(game.initialised);
    EXPECT_TRUE(game.log.Contains(L"skipping Command cmd=\"nosuch\""));
    EXPECT_EQ(game.Named(L"x"), nullptr);
    // An alias of the selected language that is empty after cutting at the blank: an error
    // line, and the command keeps its names.
    EXPECT_EQ(game.log.Count(L"!main_new_token_name.empty()"), 1u);
    EXPECT_EQ(game.Table().bg->GetTokenName(), L"bg");
    EXPECT_TRUE(game.failedChecks.Texts().empty());
    EXPECT_EQ(game.Mgr().GetData().cmdOptionMap.size(), 1u);
    EXPECT_EQ(GetCmdOption(L"after"), L"danach");
}

TEST(CommandConfigTest, AnEmptyFileStartsWithThreeErrorLines)
{
    cmdtest::ConfiguredGame game(kGerman, "<ScriptStrings />");
    EXPECT_TRUE(game.initialised);
    EXPECT_EQ(game.log.Count(L"_data.typeStringMap.count(string)"), 3u);
    for (const wchar_t* word : {L"type word: 'all'", L"type word: 'backlog'", L"type word: 'camera'"})
        EXPECT_TRUE(game.log.Contains(word));
    EXPECT_TRUE(game.failedChecks.Texts().empty());
    EXPECT_EQ(game.Mgr().GetTypeMap().size(), 30u);
    EXPECT_EQ(GetTypeFromString(L"all"), NType::undefined);
    EXPECT_EQ(GetTypeString(NType::all), L"");
    EXPECT_EQ(GetTypeString(NType::bg), L"bg");
}

TEST(CommandConfigTest, TypeWords)
{
    // A Types entry of a creating command's name merges with that command's names.
    cmdtest::ConfiguredGame game(R"(CommandFile="commands.xml" lang="eng")",
                                 File(FixedTypesAnd(R"(<T name="bg"><a lang="deu" value="Hintergrund" /></T>
                                                       <T name="camera"><a lang="eng" value="cam" /></T>)"),
                                      "", R"(<C cmd="bg"><a lang="eng" name="background" /></C>)"));
    ASSERT_TRUE(game.initialised);
    EXPECT_EQ(GetTypeString(NType::bg), L"background");
    EXPECT_EQ(GetTypeString(NType::sysCamera), L"cam");
    for (const wchar_t* word : {L"bg", L"Hintergrund", L"background"})
        EXPECT_EQ(GetTypeFromString(word), NType::bg) << NHelper::toUtf8(word);
    EXPECT_EQ(GetTypeFromString(L"camera"), NType::sysCamera);

    // Words of the type table are no variable names, whatever the language.
    for (const wchar_t* word : {L"all", L"backlog", L"camera", L"cam", L"background", L"Hintergrund"})
        EXPECT_FALSE(IsValidVarName(word)) << NHelper::toUtf8(word);
    EXPECT_TRUE(IsValidVarName(L"camera2"));
}

TEST(CommandConfigTest, ATypeWordThatNamesNoTypeStopsTheStart)
{
    cmdtest::ConfiguredGame game(kGerman, File(FixedTypesAnd(R"(<T name="tree" /><T name="wait" />)"),
                                               "", ""));
    EXPECT_FALSE(game.initialised);
    EXPECT_TRUE(FailedCheckSeen(game, L"_data.typeStringMap.size() == _data.typeMap.size()"));
    EXPECT_TRUE(FailedCheckSeen(game, L"'tree', 'wait'"));
}

TEST(CommandConfigTest, CommandFilesThatCannotBeHad)
{
    const struct
    {
        const char* settings;
        std::string file; // Config/commands.xml, when not empty
        const wchar_t* report;
        const wchar_t* logLine = L""; // a further line to expect
    } cases[] = {
        // The game's settings are data: each failure is an error line naming the setting and
        // the cause, which the failed start shows; no failed check of the engine.
        {R"(lang="deu")", "<ScriptStrings />",
         L"no command file: the setting CommandFile in <Settings> of settings.xml is empty or missing"},
        {R"(CommandFile="other.xml" lang="deu")", "<ScriptStrings />",
         L"command file 'Config/other.xml' (the setting CommandFile=\"other.xml\" in <Settings> of settings.xml) "
         L"does not exist or cannot be read"},
        // The settings copy in the write directory is the user's to edit: its path stays
        // inside the game folder.
        {R"(CommandFile="../settings.xml" lang="deu")", "",
         L"command file 'Config/../settings.xml' (the setting CommandFile=\"../settings.xml\" in <Settings> of "
         L"settings.xml) does not exist or cannot be read",
         L"refused path outside its folder: 'config/../settings.xml'"},
        {R"(CommandFile="/etc/hostname" lang="deu")", "",
         L"(the setting CommandFile=\"/etc/hostname\" in <Settings> of settings.xml) does not exist or cannot be read"},
        {R"(CommandFile="commands.xml" lang="deu")",
         R"(<ScriptStrings><Keywords><Types><T name="all" /><T name="backlog" /><T name="camera" /></Types>
            </Keywords><Commands><C cmd="bg"><a lang="deu" name="hg" /></C></Commands><Commands>)",
         L"command file 'Config/commands.xml' cannot be parsed: "},
        {R"(CommandFile="commands.xml" lang="deu")",
         "<ScriptStrings>" + krwtest::NestedElements("Keywords", 300) + "</ScriptStrings>",
         L"command file 'Config/commands.xml' is nested 301 levels deep, more than 256"},
    };
    for (const auto& c : cases)
    {
        cmdtest::ConfiguredGame game(c.settings, c.file);
        EXPECT_FALSE(game.initialised) << c.settings;
        EXPECT_TRUE(game.failedChecks.Texts().empty()) << c.settings;
        bool reported = false;
        for (const auto& line : game.log.Lines())
            reported = reported || (line.type == LogType::Error && line.text.find(c.report) != std::wstring::npos);
        EXPECT_TRUE(reported) << c.settings;
        EXPECT_TRUE(game.log.Contains(c.logLine)) << c.settings;
        // Nothing of a file is applied: the table keeps its registered names.
        EXPECT_EQ(game.Named(L"hg"), nullptr);
        EXPECT_TRUE(game.Mgr().GetTypeMap().empty());
        EXPECT_EQ(game.Named(L"bg"), game.Table().bg);
    }
}

// A file of no bytes is there: it is named as empty, not as missing.
TEST(CommandConfigTest, AnEmptyFileIsNotAMissingOne)
{
    krw::ForgetReportedDataChecks();
    krwtest::GameFolder game;
    game.Settings(kGerman).File("Config/commands.xml", "");
    krwtest::FailedCheckRecorder failedChecks;
    krwtest::LogCapture log;
    krwtest::LoaderSession loader(game);
    krw::CCommandMgr::CreateInstance();
    EXPECT_FALSE(krw::CCommandMgr::GetInstance().Init());
    EXPECT_TRUE(log.Contains(L"command file 'Config/commands.xml' is empty\n(Kirrow/src/commands/CommandMgr.cpp:"));
    EXPECT_TRUE(failedChecks.Texts().empty());
    EXPECT_TRUE(krw::CCommandMgr::GetInstance().GetTypeMap().empty());
    krw::CCommandMgr::DestroyInstance();
}

TEST(CommandConfigTest, ADamagedFileNamesWhereItBroke)
{
    cmdtest::ConfiguredGame game(kGerman, "<ScriptStrings><Keywords></ScriptStrings>");
    EXPECT_FALSE(game.initialised);
    const auto lines = game.log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().type, LogType::Error);
    EXPECT_EQ(lines.back().text.rfind(L"command file 'Config/commands.xml' cannot be parsed: Start-end tags "
                                      L"mismatch at offset 27 (line 1)",
                                      0),
              0u)
        << NHelper::toUtf8(lines.back().text);
}

// A byte that is not UTF-8 costs its word one character, not the file: the other names
// stay, and no line names the file.
TEST(CommandConfigTest, ABadByteCostsItsNameOneCharacter)
{
    cmdtest::ConfiguredGame game(kGerman, WithCommands("\n<C cmd=\"bg\"><a lang=\"deu\" name=\"hinter\xFF\" /></C>\n"
                                                       "<C cmd=\"move\"><a lang=\"deu\" name=\"bewege\" /></C>"));
    ASSERT_TRUE(game.initialised);
    EXPECT_EQ(game.Table().bg->GetTokenName(), L"hinter\uFFFD");
    EXPECT_EQ(game.Named(L"hinter\uFFFD"), game.Table().bg);
    EXPECT_EQ(game.Table().move->GetTokenName(), L"bewege");
    EXPECT_FALSE(game.log.Contains(L"invalid UTF-8 in"));
    EXPECT_FALSE(game.log.Contains(L"invalid_string"));
}

TEST(CommandConfigTest, TheTableBeforeInitAndTheManagersEnd)
{
    krwtest::LogCapture log;
    {
        krwtest::FailedCheckRecorder checks;
        cmdtest::CommandMgrScope manager;
        EXPECT_EQ(CCommandMgr::GetInstance().Commands(), nullptr);
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"_commands"), std::wstring::npos);
    }
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().text, L"[~CCommandMgr] DESTRUCTION COMPLETE");
    EXPECT_EQ(log.Lines().back().type, LogType::Info);
}

} // namespace
