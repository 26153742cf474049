#include "script/ParserMgr.h"

#include "app/CoreHelper.h"
#include "app/CoreMgr.h"
#include "foundation/Helper.h"
#include "foundation/LogMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/Parser.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

class ParserMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.Settings().Data("Scripts/main.txt", "first\nsecond\n");
        loader.emplace(game);
        CoreMgr::CreateInstance(&app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CParserMgr::CreateInstance();
    }
    void TearDown() override
    {
        CParserMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
        loader.reset();
        CoreHelper::CoreVars(true);
    }

    CParserMgr& Parsers() { return CParserMgr::GetInstance(); }

    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
    krwtest::RecordingApp app;
};

TEST_F(ParserMgrTest, InitStartsTheMainParserAndTiesTheMainScreenSpaceToIt)
{
    ASSERT_TRUE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    ASSERT_EQ(Parsers().GetParserCount(), 1u);
    const std::shared_ptr<Parser> main = Parsers().MainParser();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->unique_id, 0);
    EXPECT_EQ(main->stack_index, 0);
    EXPECT_EQ(main->readlineno, 0);
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_FIN);
    EXPECT_EQ(main->GetFilepath().filepath_from_krw_top(), L"/scripts/main.txt");
    EXPECT_EQ(main->GetCustomId(), L"/scripts/main.txt");
    EXPECT_EQ(main->GetScriptLines(), (std::vector<std::wstring>{L"first", L"second", L""}));
    EXPECT_EQ(Parsers().TopMostParser(), main);
    EXPECT_EQ(CoreHelper::SysVars().screenSpaceStack.getCurVal().front().source_parser_unique_id, 0);

    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    ASSERT_EQ(checks.Texts().size(), 1u);
    EXPECT_NE(checks.Texts()[0].find(L"_parserDeque.empty()"), std::wstring::npos);
    EXPECT_EQ(Parsers().GetParserCount(), 1u);
}

TEST_F(ParserMgrTest, AMissingInitialScriptLeavesTheStackEmptyWithItsErrorLine)
{
    krwtest::LogCapture log;
    EXPECT_FALSE(Parsers().Init(CoreHelper::SysVars(), L"none.txt"));
    EXPECT_EQ(Parsers().GetParserCount(), 0u);
    EXPECT_TRUE(log.Contains(L"script: /scripts/none.txt does not exist"));
    EXPECT_TRUE(log.Contains(L"main parser could not be created. filepath: '/scripts/none.txt'\n(Kirrow/src/script/ParserMgr.cpp:"));

    // With no parser the lookups are failed checks that answer none.
    krwtest::FailedCheckRecorder checks;
    EXPECT_FALSE(Parsers().MainParser());
    EXPECT_FALSE(Parsers().TopMostParser());
    EXPECT_EQ(checks.Texts().size(), 2u);
}

TEST_F(ParserMgrTest, TheStackDumpEndsTheErrorPopUpsAndTheFatalBox)
{
    CLogMgr logMgr; // not opened: boxes only
    logMgr.LogFailedCheck(L"FAILED CHECK: before\n");
    logMgr.ShowErrorPopup(L"an error\n");
    ASSERT_TRUE(Parsers().Init(CoreHelper::SysVars(), L"main.txt"));
    logMgr.LogFailedCheck(L"FAILED CHECK: after\n");
    logMgr.ShowErrorPopup(L"another error\n");

    const std::string dump = "[Stack]\ncur parse line: \nscript index: 0\n\n"
                             "Script 0: /scripts/main.txt (id: 0, source id: -1) line: 0\ncmd: \nstart: \n\n";
    EXPECT_EQ(NHelper::toUtf8(Parsers().GetStackDump()), dump);
    const std::vector<std::string> fatal = app.FatalBoxes();
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_EQ(fatal[0], "FAILED CHECK: before\n");
    EXPECT_EQ(fatal[1], "FAILED CHECK: after\n\n" + dump);
    const std::vector<std::string> errors = app.ErrorBoxes();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].find("[Stack]"), std::string::npos);
    EXPECT_EQ(errors[1].rfind("another error\n" + dump + "Support: ", 0), 0u) << errors[1];
}

struct StateCase
{
    const char* name;
    uint8_t scriptType;
    int32_t stackIndex;
    ParserState from;
    ParserState to;
    bool accepted;
    ParserState after;
    const wchar_t* logged;
};

class ParserStateTest : public ::testing::TestWithParam<StateCase>
{
protected:
    void TearDown() override { CoreHelper::CoreVars(true); }
};

TEST_P(ParserStateTest, TransitionsFollowTheStateRules)
{
    const StateCase& c = GetParam();
    CoreHelper::CoreVars().runMode = 1;
    std::shared_ptr<Parser> parser = Parser::CreateWithContent(L"test", L"a\nb", c.scriptType);
    parser->stack_index = c.stackIndex;
    if (c.from != ParserState::PARSE_FIN)
        ASSERT_TRUE(parser->setParserState(c.from));
    krwtest::LogCapture log;
    EXPECT_EQ(parser->setParserState(c.to), c.accepted);
    EXPECT_EQ(parser->getParserState(), c.after);
    if (c.logged)
        EXPECT_TRUE(log.Contains(c.logged)) << NHelper::toUtf8(c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, ParserStateTest,
    ::testing::Values(
        StateCase{"ContinueAfterText", 1, 0, ParserState::PARSE_FIN, ParserState::PARSE_CONT, true,
                  ParserState::PARSE_CONT, nullptr},
        StateCase{"ParallelScriptCannotPause", 2, 1, ParserState::PARSE_FIN, ParserState::PARSE_FIN, false,
                  ParserState::PARSE_FIN, L"cannot wait on non main stack script. parserIdx: 1"},
        StateCase{"WaitDoesNotReplaceWait", 1, 1, ParserState::WAIT_TIME, ParserState::WAIT_BTNSEL, false,
                  ParserState::WAIT_TIME,
                  L"invalid operation. trying to set parser state: WAIT_BTNSEL from state: WAIT_TIME"},
        StateCase{"WaitEndsWithContinue", 1, 1, ParserState::WAIT_TIME, ParserState::PARSE_CONT, true,
                  ParserState::PARSE_CONT, nullptr},
        StateCase{"TextInputWait", 1, 0, ParserState::PARSE_CONT, ParserState::WAIT_TEXTINPUT, true,
                  ParserState::WAIT_TEXTINPUT, L"setting parser idx: 0 to new state: WAIT_TEXTINPUT"},
        StateCase{"FinishedIsFinal", 1, 1, ParserState::PARSE_SCRIPT_FIN, ParserState::PARSE_CONT, false,
                  ParserState::PARSE_SCRIPT_FIN,
                  L"[Parser::setParserState] parser state currently: PARSE_SCRIPT_FIN. preventing state change"},
        StateCase{"MainScriptCannotFinish", 1, 0, ParserState::PARSE_CONT, ParserState::PARSE_SCRIPT_FIN, false,
                  ParserState::PARSE_CONT, L"script_fin should not be used in script index 0."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParserTest, StateNamesAndScriptLines)
{
    EXPECT_EQ(ParserStateToString(ParserState::ENGINE_STATE_YIELD), L"ENGINE_STATE_YIELD");
    EXPECT_EQ(ParserStateToString(static_cast<ParserState>(27)), L"INVALID: 27");
    EXPECT_EQ(ParserStateToString(static_cast<ParserState>(8)), L"INVALID: 8");

    const struct
    {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", {}},
        {L"a b", {L"a b"}},
        {L"a\nb", {L"a", L"b"}},
        {L"a\n\nb", {L"a", L"", L"b"}},
        {L"a\r\nb", {L"a\r", L"b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parser::CreateWithContent(L"x", c.text, 1)->GetScriptLines(), c.lines) << NHelper::toUtf8(c.text);

    // A custom id with a full stop is a path; without one it stays as given.
    EXPECT_EQ(Parser::CreateWithContent(L"Scripts/A.txt", L"", 1)->GetCustomId(), L"/scripts/a.txt");
    EXPECT_EQ(Parser::CreateWithContent(L"start", L"", 1)->GetCustomId(), L"start");
}

} // namespace
