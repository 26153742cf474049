/*
 * Checks the text that says which script place is creating something, and the parser lookups
 * behind it. The fixture supplies a core, a game folder and a log of failed engine checks, while
 * each test adds the game state and parser manager itself, so it can stop at a half-built stage.
 * The parser manager and the current parse line are global, so they have to be reset between
 * tests.
 */
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "script/CreatedAt.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

class CreatedAtTest : public testing::Test
{
protected:
    void TearDown() override
    {
        CParserMgr::DestroyInstance();
        // The parse line outlives the fixture, so a leftover "jump end" would turn up in a later
        // test's text.
        ParseHandler::SetCurParseLine(L"", L"");
    }

    void PushGameState() { CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>()); }

    // The parser manager with the main parser on Scripts/main.txt.
    std::shared_ptr<Parser> StartMainParser()
    {
        game.Data("Scripts/main.txt", "one\ntwo\nthree\n");
        loader.emplace(game);
        CParserMgr::CreateInstance();
        // A failed Init gives null, which callers must assert on before using the parser.
        if (!CParserMgr::GetInstance().Init(CoreHelper::SysVars(), L"main.txt"))
            return nullptr;
        return CParserMgr::GetInstance().MainParser();
    }

    // Members are destroyed in reverse order: the loader goes before the folder it was built from,
    // the core before its app, and this recorder last.
    krwtest::FailedCheckRecorder failedChecks;
    krwtest::RecordingApp app;
    krwtest::ScopedCore core{app};
    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
};

TEST_F(CreatedAtTest, EmptyWithoutGameStateScreenSpaceOrParser)
{
    EXPECT_EQ(GetCurCreatedAtText(), L""); // no game state
    PushGameState();
    EXPECT_EQ(GetCurCreatedAtText(), L""); // no parser manager
    CParserMgr::CreateInstance();
    EXPECT_EQ(GetCurCreatedAtText(), L""); // no parser on the stack
    EXPECT_TRUE(failedChecks.Texts().empty());
}

TEST_F(CreatedAtTest, ParserInItsTurnOrTheLineBeingHandled)
{
    PushGameState();
    std::shared_ptr<Parser> main = StartMainParser();
    ASSERT_TRUE(main);

    // Between turns: the line that is being handled (a button's command, a trigger's).
    ParseHandler::SetCurParseLine(L"jump end", L"");
    EXPECT_EQ(GetCurCreatedAtText(), L"temp. line: jump end");
    ParseHandler::SetCurParseLine(L"jump end", L"obj: 'btn'");
    EXPECT_EQ(GetCurCreatedAtText(), L"temp. line: jump end, source: obj: 'btn'");

    // In the main parser's turn: its script and read line.
    main->readlineno = 42;
    // "jump end" is still set, so a parser with a read position takes precedence over it.
    EXPECT_EQ(CParserMgr::GetInstance().TopMostParserForRead(), main);
    EXPECT_EQ(GetCurCreatedAtText(), main->GetFilepath().filepath_from_krw_top() + L":42");

    // Without a screen space nothing is stamped.
    CoreHelper::SysVars().screenSpaceStack.setCurVal({});
    EXPECT_EQ(GetCurCreatedAtText(), L"");
    EXPECT_TRUE(failedChecks.Texts().empty());
}

TEST_F(CreatedAtTest, CurrentParser)
{
    PushGameState();
    CParserMgr::CreateInstance();
    CParserMgr& parsers = CParserMgr::GetInstance();
    EXPECT_EQ(parsers.CurParser(), nullptr);
    EXPECT_EQ(parsers.TopMostParserForRead(), nullptr);
    parsers.SetCurParserIndex(0);
    const std::vector<std::wstring> checks = failedChecks.Texts();
    // The recorder keeps counting across managers, so these three records are still included in
    // the total at the end.
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_NE(checks[0].find(L"FAILED CHECK: !_parserDeque.empty()"), std::wstring::npos);
    EXPECT_NE(checks[0].find(L"FUNCTION:CurParser"), std::wstring::npos);
    EXPECT_NE(checks[2].find(L"FAILED CHECK: _parserDeque.size() > idx"), std::wstring::npos);
    // StartMainParser creates its own instance, so the bare one goes first.
    CParserMgr::DestroyInstance();

    std::shared_ptr<Parser> main = StartMainParser();
    ASSERT_TRUE(main);
    EXPECT_EQ(CParserMgr::GetInstance().CurParser(), main);
    EXPECT_EQ(main->stack_index, 0);
    // As an unsigned index, -1 becomes the largest value, which no deque size exceeds; the refusal
    // adds the fourth record and leaves the current parser unchanged.
    CParserMgr::GetInstance().SetCurParserIndex(-1); // refused, compared unsigned
    EXPECT_EQ(CParserMgr::GetInstance().CurParser(), main);
    EXPECT_EQ(failedChecks.Texts().size(), 4u);
}

} // namespace
