// The title suffix, the native boxes, the log lines and the memory release of scripts.

#include "commands/script/FlowFixture.h"
#include "commands/NCommands.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace krw;

// Sends the title, box, log and memory commands from a main script that has no commands of its
// own, and checks what reaches SysVars, the recorded boxes, the log and the stream cache. Box and
// log texts can end in a dump of the parser stack, so expected texts are built from the live dump,
// not written out. One test replaces the parser manager and calls the command function directly,
// to cover logging with no parser at all.
class SystemMessageCommandsTest : public krwtest::FlowFixture
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", "// lines come from the tests\n");
        StartRunner();
    }
};

TEST_F(SystemMessageCommandsTest, TitleSuffix)
{
    struct Case
    {
        std::wstring line;
        std::wstring suffix;
    };
    // A quoted suffix loses its quotes and has its {{ }} parts evaluated first, so "{{1 + 1}}"
    // gives 2; an unquoted word is taken as it stands.
    const Case cases[] = {
        {L"setTitleSuffix \" - Chapter 1\"", L" - Chapter 1"},
        {L"setTitleSuffix \"\"", L""},
        {L"setTitleSuffix plain", L"plain"},
        {L"setTitleSuffix \"{{1 + 1}}\"", L"2"},
    };
    for (const Case& c : cases)
    {
        // With a known earlier value, the empty suffix case proves that the command wrote an empty
        // text and did not merely leave the field alone.
        run.Sys().title_suffix.setCurVal(L"before");
        EXPECT_EQ(Line(c.line), CMD_OK) << NHelper::toUtf8(c.line);
        EXPECT_EQ(run.Sys().title_suffix.getCurVal(), c.suffix) << NHelper::toUtf8(c.line);
    }
}

TEST_F(SystemMessageCommandsTest, Boxes)
{
    EXPECT_EQ(Line(L"SystemDialog \"Saved\" Done"), CMD_OK);
    EXPECT_EQ(Line(L"SystemDialog \"Saved\" \"Done\""), CMD_OK);
    EXPECT_EQ(Line(L"SystemMessage \"Hello\""), CMD_OK);
    const std::vector<std::string> boxes = run.app.PlainBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    // Taken after the boxes were shown, which works because none of the three commands changes the
    // parser stack.
    const std::string dump = NHelper::toUtf8(run.Parsers().GetStackDump());
    EXPECT_EQ(boxes[2], "Hello\n\n" + dump) << "the message, an empty line, the stack";
    EXPECT_NE(dump.find("[Stack]"), std::string::npos);
    EXPECT_EQ(boxes[0], "Saved");
    EXPECT_EQ(run.app.PlainBoxTitles(), (std::vector<std::string>{"", "Done", ""})) << "an unquoted title is ignored";

    // Outside gameplay mode the boxes, SystemError and the memory release are refused, while
    // SystemLog still works.
    run.coreVars->gameplaymode = false;
    for (const wchar_t* line : {L"SystemDialog \"a\"", L"SystemMessage \"a\"", L"SystemError \"a\"",
                                L"releaseUnusedMemory"})
        EXPECT_EQ(Line(line), CMD_PLAY_MODE_ONLY) << NHelper::toUtf8(line);
    EXPECT_EQ(Line(L"SystemLog \"still logged\""), CMD_OK);
    run.coreVars->gameplaymode = true;
    // The count is unchanged from before, so the refused lines opened no box.
    EXPECT_EQ(run.app.PlainBoxes().size(), 3u);
    EXPECT_TRUE(run.log.Contains(L"still logged\n\n[Stack]"));
}

TEST_F(SystemMessageCommandsTest, LogLines)
{
    EXPECT_EQ(Line(L"SystemError \"broken {{1 + 2}}\""), CMD_OK);
    const auto lines = run.log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        // The comparison is exact: SystemError logs its evaluated text alone, while SystemLog
        // below adds an empty line and the stack dump.
        return line.type == LogType::Error && line.text == L"broken 3";
    }));
    EXPECT_EQ(Line(L"SystemLog \"passing\""), CMD_OK);
    EXPECT_TRUE(run.log.Contains(L"passing\n\n" + run.Parsers().GetStackDump()));
}

TEST_F(SystemMessageCommandsTest, LogLineWithoutAParser)
{
    // The fixture's own hold on the main parser is given up before the manager is destroyed. The
    // new manager starts with no parsers.
    main.reset();
    CParserMgr::DestroyInstance();
    CParserMgr::CreateInstance();
    run.log.Clear();
    ParseInfo info;
    // With no parser to split a line, the tokens are written by hand, and the text keeps its
    // quotes as a token does.
    info.tokens = {L"SystemLog", L"\"a\""};
    EXPECT_EQ(NCommands::Execute_SystemLog(info), CMD_OK);
    const auto lines = run.log.Lines();
    // The stack dump is empty here, so only the text and the two line breaks before the dump
    // remain.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.text == L"a\n\n"; }));
}

TEST_F(SystemMessageCommandsTest, ReleaseUnusedMemory)
{
    // The release runs on the core thread only.
    run.coreVars->core_thread_id = std::this_thread::get_id();
    run.game.Data("Images/plain.png", "plain").Data("Images/kept.png", "kept");
    CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
    const NFilepath plain(L"Images/plain.png");
    const NFilepath kept(L"Images/kept.png");
    const auto load = [&] {
        // The two files differ only in lifetime, and that alone decides which of them a plain
        // release drops.
        ASSERT_TRUE(streams.get_stream(plain, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR));
        ASSERT_TRUE(streams.get_stream(kept, LIFETIME_PERSISTENT, CStreamLoadMgr::PATH_DATA_DIR));
    };
    struct Case
    {
        std::wstring line;
        bool plainStays;
        bool keptStays;
    };
    // Only the word all reaches the persistent stream; an unknown option behaves like none.
    const Case cases[] = {
        {L"releaseUnusedMemory", false, true},
        {L"releaseUnusedMemory other", false, true},
        {L"releaseUnusedMemory all", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Each release empties part of the cache, so both streams are loaded again for every case.
        load();
        run.log.Clear();
        EXPECT_EQ(Line(c.line), CMD_OK);
        EXPECT_TRUE(run.log.Contains(L"\nRelease_UnusedResources.\n"));
        EXPECT_EQ(streams.get_cached_stream(plain) != nullptr, c.plainStays);
        EXPECT_EQ(streams.get_cached_stream(kept) != nullptr, c.keptStays);
    }
}

} // namespace
