#include "commands/CommandHelper.h"

#include "commands/CommandsFixture.h"
#include "expr/VNVar.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "objects/NType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;

// "after" with a German alias selected, "left" as its own word only; "bg" renamed.
constexpr std::string_view kOptionsFile = R"(<ScriptStrings>
  <Keywords>
    <Types>
      <Type name="all" /><Type name="backlog" /><Type name="camera"><a lang="deu" value="Kamera" /></Type>
    </Types>
    <CmdOptions>
      <Option name="after"><a lang="deu" value="danach" /><a lang="eng" value="later" /></Option>
      <Option name="left" />
    </CmdOptions>
  </Keywords>
  <Commands>
    <Command cmd="bg"><a lang="deu" name="hg" /></Command>
  </Commands>
</ScriptStrings>)";

class CommandOptionsTest : public ::testing::Test
{
protected:
    cmdtest::ConfiguredGame game{R"(CommandFile="commands.xml" lang="deu")", kOptionsFile};
};

TEST_F(CommandOptionsTest, IsCmdOption)
{
    ASSERT_TRUE(game.initialised);
    const struct
    {
        const wchar_t* token;
        const wchar_t* key;
        const wchar_t* suffix;
        bool expected;
    } cases[] = {
        {L"after", L"after", L"", true},
        {L"danach", L"after", L"", true},
        {L"later", L"after", L"", true}, // every language is accepted
        {L"After", L"after", L"", false},
        {L"left", L"after", L"", false},
        {L"left", L"left", L"", true},
        {L"right", L"right", L"", false}, // a key the file does not list
        {L"after:", L"after", L":", true},
        {L"danach:", L"after", L":", true},
        {L"after", L"after", L":", false},    // the suffix must be there
        {L"aft:er:", L"after", L":", false},  // and its first occurrence must end the token
        {L":", L"after", L":", false},        // nothing left of the word
        {L"x", L"after", L"long", false},     // shorter than the suffix
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCmdOption(c.token, c.key, c.suffix), c.expected)
            << NHelper::toUtf8(c.token) << " / " << NHelper::toUtf8(c.key) << " / " << NHelper::toUtf8(c.suffix);
}

TEST_F(CommandOptionsTest, IsCmdOptionAt)
{
    const std::vector<std::wstring> tokens = {L"fadeout", L"obj", L"danach"};
    EXPECT_TRUE(IsCmdOptionAt(tokens, 2, L"after"));
    EXPECT_FALSE(IsCmdOptionAt(tokens, 1, L"after"));
    EXPECT_FALSE(IsCmdOptionAt(tokens, 3, L"after"));
    EXPECT_FALSE(IsCmdOptionAt(tokens, -1, L"after"));
}

TEST_F(CommandOptionsTest, GetCmdOption)
{
    game.log.Clear();
    EXPECT_EQ(GetCmdOption(L"after"), L"danach");
    EXPECT_EQ(GetCmdOption(L"left"), L"left");
    EXPECT_TRUE(game.log.Lines().empty());

    // A handler asking for an option the file lacks: one error line per call, no fatal box.
    EXPECT_EQ(GetCmdOption(L"forever"), L"unknown_option");
    EXPECT_EQ(GetCmdOption(L"forever"), L"unknown_option");
    EXPECT_EQ(game.log.Count(L"unknown key: 'forever'"), 2u);
    EXPECT_TRUE(game.log.Contains(L"iter != cache.end()"));
    EXPECT_TRUE(game.failedChecks.Texts().empty());
    const auto lines = game.log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().type, LogType::Error);
}

TEST_F(CommandOptionsTest, TypeWords)
{
    cmdtest::GameState state;
    CVarParserMgr::CreateInstance();
    state.Sys().variables.getCurVal()[L"t"] = VNVar(L"bg", VNVarRange::DATA);
    const struct
    {
        const wchar_t* token;
        NType type;
    } cases[] = {
        {L"bg", NType::bg},       {L"\"bg\"", NType::bg},  {L"{{t}}", NType::bg}, {L"hg", NType::bg},
        {L"all", NType::all},     {L"Kamera", NType::sysCamera}, {L"camera", NType::sysCamera},
        {L"Bg", NType::undefined}, {L"tree", NType::undefined}, {L"", NType::undefined},
        // No Commands entry and no Types entry: the creating command's type has no words.
        {L"cg", NType::undefined},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTypeFromString(c.token), c.type) << NHelper::toUtf8(c.token);

    EXPECT_EQ(GetTypeString(NType::bg), L"hg");
    EXPECT_EQ(GetTypeString(NType::sysCamera), L"Kamera");
    EXPECT_EQ(GetTypeString(NType::cg), L"cg");
    // Types the configuration does not list keep their built-in names.
    EXPECT_EQ(GetTypeString(NType::sysMouseCursor), L"sysMouseCursor");
    EXPECT_EQ(GetTypeString(NType::root), L"root");
    CVarParserMgr::DestroyInstance();
}

TEST(CommandOptionsWithoutManagerTest, AnswersAsForAnEmptyConfiguration)
{
    krwtest::LogCapture log;
    ForgetReportedDataChecks();
    EXPECT_FALSE(IsCmdOption(L"after", L"after"));
    EXPECT_EQ(GetCmdOption(L"after"), L"unknown_option");
    EXPECT_EQ(GetTypeFromString(L"bg"), NType::undefined);
    EXPECT_EQ(GetTypeString(NType::bg), L"bg");
    ForgetReportedDataChecks();
}

} // namespace
