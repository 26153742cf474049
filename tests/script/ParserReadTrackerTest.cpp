// The read-line tracker as the parsers use it: the main parser against a stored global
// save, called and parallel scripts left out, and the read lines kept across two runs of
// the engine.

#include "script/Parser.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"
#include "script/ParserMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/ScriptRunner.h"
#include "support/SourceTree.h"
#include "support/TempDir.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace krw;

namespace {

std::string Lines(const char* command, int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::string(command) + " " + std::to_string(i) + "\n";
    return text;
}

// t_skip N: records whether line N was handed over as read.
class SkipRecorder
{
public:
    void Add()
    {
        createCommand(
            L"t_skip",
            [this](const ParseInfo& info) {
                flags[std::stoi(info.tokens.at(1))] = info.is_skippable_line;
                return CMD_OK;
            },
            {}, 2, 2, 0);
    }
    std::map<int, bool> flags;
};

class ParserReadTrackerTest : public ::testing::Test
{
protected:
    // The stored global save is the fixture's unless another text is given.
    void Start(std::string_view mainText, std::optional<std::string> storedGlobal = std::nullopt)
    {
        run.Script("start.txt", mainText);
        run.Script("called.txt", Lines("t_skip", 2));
        ASSERT_TRUE(run.Start(L"start.txt"));
        CGameStateMgr::CreateInstance();
        recorder.Add();
        // The stored global save, as an earlier run left it.
        const std::optional<std::string> fixture =
            storedGlobal ? storedGlobal : krwtest::ReadSourceFile("tests/script/golden/global0.xml");
        ASSERT_TRUE(fixture);
        pugi::xml_document stored;
        ASSERT_TRUE(stored.load_buffer(fixture->data(), fixture->size()));
        ASSERT_TRUE(NHelperXML::SaveFile(stored, NHelperXML::GetGlobalSaveFilepath()));
        SysVars::UserVars& vars = run.Sys().variables.getCurVal();
        vars[L"vn_sysTextNormalForce"] = VNVar(false, VNVarRange::SYSTEM);
        vars[L"vn_sysTextSkipOn"] = VNVar(false, VNVarRange::SYSTEM);
        vars[L"vn_sysTextAutoOn"] = VNVar(false, VNVarRange::SYSTEM);
        vars[L"vn_sysTextReadVersion"] = VNVar(0, VNVarRange::SYSTEM);
    }
    void TearDown() override { CGameStateMgr::DestroyInstance(); }

    std::vector<int> ReadLines(bool read) const
    {
        std::vector<int> lines;
        for (const auto& [line, flag] : recorder.flags)
            if (flag == read)
                lines.push_back(line);
        return lines;
    }

    krwtest::ScriptRunner run;
    SkipRecorder recorder;
};

TEST_F(ParserReadTrackerTest, TheMainParserReadsItsStoredRangesAndGrowsThem)
{
    Start(Lines("t_skip", 22));
    run.Tick();
    EXPECT_TRUE(run.log.Contains(L"\n\n[Parser::LoadCurReadlineTracker] loaded. filename: /scripts/start.txt\n\n"));
    // Stored: 1 to 10 and 11 to 20, and the ranges 0 to 4 and 30 to 25 kept as stored. Line
    // 10 joins the first two; 20 is the end of the range.
    EXPECT_EQ(ReadLines(false), (std::vector<int>{20, 21, 22}));
    EXPECT_EQ(run.Main()->_read_ranges, (Parser::ReadRanges{{0, 4}, {1, 22}, {30, 25}}));

    run.log.Clear();
    ASSERT_TRUE(run.Main()->SaveCurReadlineTracker());
    EXPECT_TRUE(run.log.Contains(L"\n\n[Parser::SaveCurReadlineTracker] saved. filename: /scripts/start.txt\n\n"));
    const pugi::xml_node tracker = CGameStateMgr::GetInstance().GetGlobalDoc().child("ReadTracker");
    EXPECT_EQ(krwtest::XmlText(tracker.last_child(), "\t"), "<Script name=\"/scripts/start.txt\">\n"
                                             "\t<start-end start=\"0\" end=\"4\" />\n"
                                             "\t<start-end start=\"1\" end=\"22\" />\n"
                                             "\t<start-end start=\"30\" end=\"25\" />\n"
                                             "</Script>\n");
}

TEST_F(ParserReadTrackerTest, ASaveBeforeTheFirstLineKeepsWhatEarlierRunsStored)
{
    Start(Lines("t_skip", 3));
    const std::shared_ptr<Parser> main = run.Main();
    // The engine's step asks before the first line is read.
    main->UpdateSkipMode();
    EXPECT_FALSE(main->IsLineRead().range);
    EXPECT_TRUE(main->SaveCurReadlineTracker());
    EXPECT_FALSE(run.log.Contains(L"[Parser::SaveCurReadlineTracker] saved."));
    const pugi::xml_node script = CGameStateMgr::GetInstance().GetGlobalDoc().child("ReadTracker").find_child_by_attribute(
        "Script", "name", "/scripts/start.txt");
    EXPECT_EQ(std::distance(script.begin(), script.end()), 6);
}

TEST_F(ParserReadTrackerTest, SkippingReadLinesOnlyStopsAtTheFirstUnreadLine)
{
    Start(Lines("t_skip", 22));
    run.Sys().variables.getCurVal()[L"vn_sysTextSkipOn"] = VNVar(true, VNVarRange::SYSTEM);
    run.Sys().sysTextReadMethod = TextReadMethod::skip;
    run.Sys().sysTextSkipMethod = 1;
    run.Tick();
    EXPECT_TRUE(run.log.Contains(
        L"\n...skip fin. out of range (skipmode:1, s:/scripts/start.txt, l:20) (skiprange:1~20)"));
    EXPECT_FALSE(run.Sys().variables.getCurVal().at(L"vn_sysTextSkipOn").GetBool());
    EXPECT_EQ(run.Sys().sysTextReadMethod, TextReadMethod::normal);
}

// A global save from elsewhere: a stored range counts the lines it covers as read, however
// far it reaches, and nothing is said of it.
TEST_F(ParserReadTrackerTest, AStoredRangeBeyondTheScriptCountsItsLinesAsStored)
{
    Start("t_skip 1\nt_skip 2\nt_skip 3",
          R"(<GlobalVars /><ReadTracker><Script name="/scripts/start.txt">)"
          R"(<start-end start="1" end="2147483647" /><start-end start="9" end="12" /></Script></ReadTracker>)");
    run.Sys().variables.getCurVal()[L"vn_sysTextSkipOn"] = VNVar(true, VNVarRange::SYSTEM);
    run.Sys().sysTextReadMethod = TextReadMethod::skip;
    run.Sys().sysTextSkipMethod = 1;
    run.Tick();
    EXPECT_EQ(ReadLines(true), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(ReadLines(false).empty());
    for (const auto& line : run.log.Lines())
        EXPECT_EQ(line.type, LogType::Info) << NHelper::toUtf8(line.text);
    EXPECT_EQ(run.Main()->_read_ranges, (Parser::ReadRanges{{1, 2147483647}, {9, 12}}));
}

// A jump to a bookmark the other script lacks still leaves that script loaded, at its first
// line: its own marks come with it, so the lines of start.txt neither count as read there
// nor are saved under its name.
TEST_F(ParserReadTrackerTest, AJumpToAMissingBookmarkInAnotherScriptBringsThatScriptsOwnMarks)
{
    Start(Lines("t_skip", 3) + "jump other.txt nolabel\n",
          R"(<GlobalVars /><ReadTracker><Script name="/scripts/start.txt">)"
          R"(<start-end start="1" end="20" /></Script></ReadTracker>)");
    run.Script("other.txt", "t_skip 11\nt_skip 12\n");
    run.Tick(); // start.txt's lines, then the jump waits for other.txt to be fetched
    while (!CStreamLoadMgr::GetInstance().IsFetchIdle())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.TickUntilSettled();
    EXPECT_EQ(run.Main()->GetFilepath().filepath_from_krw_top(), L"/scripts/other.txt");
    EXPECT_EQ(recorder.flags, (std::map<int, bool>{{1, true}, {2, true}, {3, true}, {11, false}, {12, false}}));

    ASSERT_TRUE(run.Main()->SaveCurReadlineTracker());
    const pugi::xml_node tracker = CGameStateMgr::GetInstance().GetGlobalDoc().child("ReadTracker");
    EXPECT_EQ(krwtest::XmlText(tracker.find_child_by_attribute("Script", "name", "/scripts/other.txt"), "\t"),
              "<Script name=\"/scripts/other.txt\">\n"
              "\t<start-end start=\"1\" end=\"2\" />\n"
              "</Script>\n");
    EXPECT_EQ(krwtest::XmlText(tracker.find_child_by_attribute("Script", "name", "/scripts/start.txt"), "\t"),
              "<Script name=\"/scripts/start.txt\">\n"
              "\t<start-end start=\"1\" end=\"20\" />\n"
              "</Script>\n");
}

// A jump that finds its bookmark in another script completes, and says so, before that
// script's marks are loaded; they then hold for the lines it reads.
TEST_F(ParserReadTrackerTest, AJumpIntoAnotherScriptLoadsItsMarksOnceComplete)
{
    Start("jump other.txt there\n",
          R"(<GlobalVars /><ReadTracker><Script name="/scripts/other.txt">)"
          R"(<start-end start="1" end="4" /></Script></ReadTracker>)");
    run.Script("other.txt", "t_skip 1\nbookmark there\nt_skip 3\nt_skip 4\n");
    run.Tick();
    while (!CStreamLoadMgr::GetInstance().IsFetchIdle())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.TickUntilSettled();
    EXPECT_EQ(recorder.flags, (std::map<int, bool>{{3, true}, {4, false}}));

    const std::vector<std::wstring> texts = run.log.Texts();
    const auto firstWith = [&texts](std::wstring_view text) {
        return std::find_if(texts.begin(), texts.end(),
                            [text](const std::wstring& line) { return line.find(text) != std::wstring::npos; }) -
               texts.begin();
    };
    const auto jumping = firstWith(L"to found bookmark: 'there'");
    const auto complete = firstWith(L"[warp_to_script] script jump complete. current_script:'/scripts/other.txt', "
                                    L"bookmark:'there'");
    const auto loaded = firstWith(L"[Parser::LoadCurReadlineTracker] loaded. filename: /scripts/other.txt");
    ASSERT_LT(loaded, static_cast<std::ptrdiff_t>(texts.size()));
    EXPECT_LT(jumping, complete);
    EXPECT_LT(complete, loaded);
}

TEST_F(ParserReadTrackerTest, CalledAndParallelScriptsKeepNoTracker)
{
    Start("t_call called.txt\nt_call called.txt parallel\nt_skip 100\n");
    run.Tick();
    ASSERT_EQ(run.Parsers().GetParserCount(), 2u);
    const std::shared_ptr<Parser> called = run.Parsers().GetParsers()[1];
    EXPECT_FALSE(called->SaveCurReadlineTracker());
    EXPECT_FALSE(called->LoadCurReadlineTracker());
    for (int i = 0; i < 8; ++i)
        run.Tick();
    EXPECT_TRUE(called->_read_ranges.empty());
    EXPECT_FALSE(called->IsLineRead().read);
    EXPECT_FALSE(called->IsLineRead().range);
    // The called and the parallel script's lines go unread; the main parser's third line
    // lies in its stored range.
    EXPECT_EQ(ReadLines(false), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadLines(true), std::vector<int>{100});
    EXPECT_FALSE(run.log.Contains(L"filename: /scripts/called.txt"));
    const pugi::xml_node tracker = CGameStateMgr::GetInstance().GetGlobalDoc().child("ReadTracker");
    EXPECT_FALSE(tracker.find_child_by_attribute("Script", "name", "/scripts/called.txt"));
}

// The engine started twice on the same write directory: the lines the first run read
// count as read in the second.
TEST(ReadLinesAcrossRuns, TheSecondRunFindsTheLinesTheFirstRead)
{
    krwtest::TempDir kept;
    const std::filesystem::path firstWrite = kept.Path() / "write";
    for (int runIndex = 0; runIndex < 2; ++runIndex)
    {
        SCOPED_TRACE(runIndex);
        krwtest::EngineHarness engine;
        engine.game.Data("Scripts/main.txt", "t_skip 1\nt_skip 2\nt_skip 3\n");
        // The same player: the first run's saves in the second run's write directory.
        if (runIndex == 1)
            std::filesystem::copy(firstWrite, engine.game.WritePath(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(engine.Init());
        SkipRecorder recorder;
        recorder.Add();
        for (int tick = 0; tick < 10; ++tick)
        {
            engine.clock.AdvanceMs(20);
            engine.Core().Update();
        }
        engine.Core().CloseEngine();
        if (runIndex == 0)
        {
            EXPECT_EQ(recorder.flags, (std::map<int, bool>{{1, false}, {2, false}, {3, false}}));
            std::filesystem::copy(engine.game.WritePath(), firstWrite, std::filesystem::copy_options::recursive);
            pugi::xml_document doc;
            ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NHelperXML::GetGlobalSaveFilepath()));
            EXPECT_EQ(krwtest::XmlText(doc.child("ReadTracker"), "\t"), "<ReadTracker>\n"
                                                         "\t<Script name=\"/scripts/main.txt\">\n"
                                                         "\t\t<start-end start=\"1\" end=\"3\" />\n"
                                                         "\t</Script>\n"
                                                         "</ReadTracker>\n");
        }
        else
            // The end line of a range counts as unread until the range grows past it.
            EXPECT_EQ(recorder.flags, (std::map<int, bool>{{1, true}, {2, true}, {3, false}}));
    }
}

} // namespace
