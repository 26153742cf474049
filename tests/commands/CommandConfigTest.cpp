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
    EXPECT_FALSE(game.log.Contains(L"INFO:")) << "the check carries its own text only";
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
    ASSERT_EQ(game.failedChecks.Texts().size(), 1u);
    const std::wstring check = game.failedChecks.Texts()[0];
    EXPECT_EQ(check.rfind(L"FAILED CHECK: _data.typeStringMap.size() == _data.typeMap.size() \n", 0), 0u)
        << NHelper::toUtf8(check);
    EXPECT_EQ(check.find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(check);
}

// A command file that cannot be had is the failed check "stream", logged as an error (the
// game's data is at fault; the failed start shows its box); nothing of a file is applied.
TEST(CommandConfigTest, CommandFilesThatCannotBeHad)
{
    const struct
    {
        const char* settings;
        std::string file;             // Config/commands.xml, when not empty
        const char* empty = nullptr;  // a file of no bytes at Config/<this>
        const wchar_t* logLine = L""; // a further line to expect
    } cases[] = {
        {R"(lang="deu")", "<ScriptStrings />"},
        {R"(CommandFile="other.xml" lang="deu")", "<ScriptStrings />"},
        {R"(CommandFile="empty.xml" lang="deu")", "<ScriptStrings />", "Config/empty.xml"},
        // The settings copy in the write directory is the user's to edit: its path stays
        // inside the game folder.
        {R"(CommandFile="../settings.xml" lang="deu")", "", nullptr,
         L"refused path outside its folder: 'config/../settings.xml'"},
        {R"(CommandFile="/etc/hostname" lang="deu")", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings);
        krw::ForgetReportedDataChecks();
        krwtest::GameFolder folder;
        folder.Settings(c.settings);
        if (!c.file.empty())
            folder.File("Config/commands.xml", c.file);
        if (c.empty)
            folder.File(c.empty, "");
        krwtest::FailedCheckRecorder failedChecks;
        krwtest::LogCapture log;
        {
            krwtest::LoaderSession loader(folder);
            krw::CCommandMgr::CreateInstance();
            EXPECT_FALSE(krw::CCommandMgr::GetInstance().Init());
            EXPECT_TRUE(failedChecks.Texts().empty());
            size_t reports = 0;
            for (const auto& line : log.Lines())
                if (line.type == LogType::Error && line.text.starts_with(L"FAILED CHECK: stream \n"))
                    ++reports;
            EXPECT_EQ(reports, 1u);
            EXPECT_FALSE(log.Contains(L"command file")) << "no text of its own";
            EXPECT_TRUE(log.Contains(c.logLine));
            // The table keeps its registered names.
            const auto& names = krw::CCommandMgr::GetInstance().GetData().cmdNameMap;
            EXPECT_EQ(names.count(L"hg"), 0u);
            EXPECT_TRUE(krw::CCommandMgr::GetInstance().GetTypeMap().empty());
            krw::CCommandMgr::DestroyInstance();
        }
    }
}

// A settings file that cannot be read leaves no document to set the language in: nothing
// is saved over it (an empty document written as the settings copy would take the place of
// the game's settings at the next start).
TEST(CommandConfigTest, ASettingsFileThatCannotBeReadIsNotWrittenOver)
{
    krw::ForgetReportedDataChecks();
    krwtest::GameFolder folder;
    folder.File("settings.xml", "<Wendmark><Settings CommandFile=\"commands.xml\"");
    folder.File("Config/commands.xml", WithCommands(""));
    krwtest::FailedCheckRecorder failedChecks;
    krwtest::LogCapture log;
    krwtest::LoaderSession loader(folder);
    krw::CCommandMgr::CreateInstance();
    EXPECT_FALSE(krw::CCommandMgr::GetInstance().Init());
    EXPECT_FALSE(folder.WrittenExists("settings.xml"));
    krw::CCommandMgr::DestroyInstance();
}

// The parse result is not looked at: a damaged file gives the elements the reader got
// through before the damage, and nothing is said of the damage.
TEST(CommandConfigTest, ADamagedFileGivesWhatWasReadBeforeTheDamage)
{
    cmdtest::ConfiguredGame game(
        kGerman, R"(<ScriptStrings><Keywords><Types><T name="all" /><T name="backlog" /><T name="camera" /></Types>
                    </Keywords><Commands><C cmd="bg"><a lang="deu" name="hg" /></C></Commands><Commands>)");
    EXPECT_TRUE(game.initialised);
    EXPECT_EQ(game.Named(L"hg"), game.Table().bg);
    EXPECT_EQ(game.Table().bg->GetTokenName(), L"hg");
    EXPECT_EQ(game.Mgr().GetTypeMap().size(), 30u);
    for (const auto& line : game.log.Lines())
        EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);

    // Damaged before anything of use: the three fixed type words are missing, as in an empty
    // file, and the start goes on.
    cmdtest::ConfiguredGame broken(kGerman, "<ScriptStrings><Keywords></ScriptStrings>");
    EXPECT_TRUE(broken.initialised);
    EXPECT_EQ(broken.log.Count(L"_data.typeStringMap.count(string)"), 3u);

    // However deep it is nested, it is read.
    cmdtest::ConfiguredGame deep(kGerman, "<ScriptStrings>" + krwtest::NestedElements("Keywords", 300) +
                                              "<Commands><C cmd=\"bg\"><a lang=\"deu\" name=\"hg\" /></C></Commands>"
                                              "</ScriptStrings>");
    EXPECT_TRUE(deep.initialised);
    EXPECT_EQ(deep.Named(L"hg"), deep.Table().bg);
}

// A byte that is not UTF-8 costs its word one character, not the file: the other names
// stay.
TEST(CommandConfigTest, ABadByteCostsItsNameOneCharacter)
{
    cmdtest::ConfiguredGame game(kGerman, WithCommands("\n<C cmd=\"bg\"><a lang=\"deu\" name=\"hinter\xFF\" /></C>\n"
                                                       "<C cmd=\"move\"><a lang=\"deu\" name=\"bewege\" /></C>"));
    ASSERT_TRUE(game.initialised);
    EXPECT_EQ(game.Table().bg->GetTokenName(), L"hinter\uFFFD");
    EXPECT_EQ(game.Named(L"hinter\uFFFD"), game.Table().bg);
    EXPECT_EQ(game.Table().move->GetTokenName(), L"bewege");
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
