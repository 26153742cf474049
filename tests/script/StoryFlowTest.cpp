// A small story's control flow in a script runner, with test commands standing in for the
// script commands: a menu waits for one of its two buttons, whose command lines arrive as
// temporary lines; one jumps to a bookmark with two arguments, the other calls a second
// script at a bookmark and, back in the first, enters a third script by a jump.

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace krw;
namespace ph = krw::ParseHandler;
using Texts = std::vector<std::wstring>;

constexpr const char* kMain = "t_rec menu\n"
                              "t_button left t_jump route_a 1 \"two\"\n"
                              "t_button right t_jump route_b\n"
                              "t_waitbtn\n"
                              "t_rec not reached\n"
                              "bookmark route_a x y\n"
                              "t_rec route a {{x}} {{y}}\n"
                              "t_jump end\n"
                              "bookmark route_b\n"
                              "t_rec route b\n"
                              "t_scall second.txt part 5\n"
                              "t_rec back in main\n"
                              "t_jumpfile third.txt start\n"
                              "bookmark end\n"
                              "t_rec the end\n";

constexpr const char* kSecond = "t_rec second, not reached\n"
                                "bookmark part n\n"
                                "t_rec second {{n}}\n";

constexpr const char* kThird = "t_rec third, not reached\n"
                               "bookmark start\n"
                               "t_rec third {{x}}\n";

std::vector<std::wstring> From(const std::vector<std::wstring>& tokens, size_t first)
{
    return first < tokens.size() ? std::vector<std::wstring>(tokens.begin() + static_cast<std::ptrdiff_t>(first),
                                                              tokens.end())
                                 : std::vector<std::wstring>{};
}

class StoryFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run.Script("main.txt", kMain).Script("second.txt", kSecond).Script("third.txt", kThird);
        ASSERT_TRUE(run.Start());
        AddStoryCommands();
    }

    std::shared_ptr<Parser> Source(const ParseInfo& info)
    {
        return run.Parsers().GetParserByUniqueIdOrBase(info.source_parser_unique_id);
    }

    void AddStoryCommands()
    {
        // A button and the command line its click runs.
        createCommand(
            L"t_button",
            [this](const ParseInfo& info) {
                buttons[info.tokens[1]] = ph::JoinTokens(info.tokens, 2);
                return CMD_OK;
            },
            {}, 3, -1, 0);
        createCommand(
            L"t_waitbtn",
            [this](const ParseInfo& info) {
                Source(info)->setParserState(ParserState::WAIT_BTNSEL);
                return CMD_OK;
            },
            {}, 1, 1, 0);
        // A jump within the script, with arguments for the bookmark's parameters.
        createCommand(
            L"t_jump",
            [this](const ParseInfo& info) {
                const std::shared_ptr<Parser> parser = Source(info);
                parser->ResetForJump(false);
                const bool placed = parser->warp_to_bookmark(info.tokens[1]) &&
                                    parser->PushScriptVarValues(From(info.tokens, 2));
                parser->setParserState(ParserState::PARSE_CONT);
                return placed ? CMD_OK : CMD_ERROR;
            },
            {}, 2, -1, 0);
        // A jump into another script file.
        createCommand(
            L"t_jumpfile",
            [this](const ParseInfo& info) {
                const std::shared_ptr<Parser> parser = Source(info);
                parser->ResetForJump(true);
                if (!parser->warp_to_script(NFilepath::EvalKrwPath(L"Scripts/", info.tokens[1]), info.tokens[2]) ||
                    !parser->PushScriptVarValues(From(info.tokens, 3)))
                    return CMD_ERROR;
                parser->setParserState(ParserState::PARSE_CONT);
                return CMD_OK;
            },
            {}, 3, -1, 0);
        // A script call at a bookmark: the caller waits until the called script ends.
        createCommand(
            L"t_scall",
            [this](const ParseInfo& info) {
                CParserMgr& parsers = run.Parsers();
                const std::shared_ptr<Parser> caller = Source(info);
                const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", info.tokens[1]);
                const std::vector<std::wstring> arguments = From(info.tokens, 3);
                const std::wstring id = Parser::MakeCustomId(path, info.tokens[2], arguments);
                std::shared_ptr<Parser> called = Parser::Create(id, path, Parser::kScriptTypeOrdinary);
                if (!called || !parsers.PushParser(called))
                    return CMD_ERROR;
                if (!called->warp_to_bookmark(info.tokens[2]))
                {
                    parsers.PopParser();
                    return CMD_ERROR;
                }
                called->PushScriptVarValues(arguments);
                called->starting_point = id;
                called->source_script_id = caller->unique_id;
                caller->waiting_for_branch_script_ids.insert(called->unique_id);
                called->setParserState(ParserState::PARSE_CONT);
                return CMD_OK;
            },
            {}, 3, -1, 0);
    }

    // The player clicks a button: its line is handed over as a temporary line.
    void Click(const std::wstring& name)
    {
        ASSERT_EQ(buttons.count(name), 1u);
        ASSERT_TRUE(ph::PushTemporaryParse_Default(ph::ParseInfo(std::wstring_view(name), buttons[name])));
    }

    krwtest::ScriptRunner run;
    std::map<std::wstring, std::wstring> buttons;
};

TEST_F(StoryFlowTest, TheLeftButtonJumpsWithArguments)
{
    run.Tick();
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec menu"});
    EXPECT_EQ(run.Main()->getParserState(), ParserState::WAIT_BTNSEL);
    run.Tick();
    EXPECT_EQ(run.Recorded(), Texts{L"t_rec menu"}) << "the menu waits";

    Click(L"left");
    run.Tick(); // the button's line jumps; the script reads on in the next frame
    run.Tick();
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec menu", L"t_rec route a 1 two", L"t_rec the end"}));
    const Parser::Vars& locals = run.Main()->variables.getCurVal();
    ASSERT_EQ(locals.count(L"x"), 1u);
    EXPECT_EQ(locals.at(L"x").range, VNVarRange::TEMP_LOCAL);
    EXPECT_EQ(locals.at(L"y").GetString(), L"two");
    EXPECT_TRUE(run.Main()->isEOF());
}

TEST_F(StoryFlowTest, TheRightButtonCallsAScriptAndJumpsIntoAThird)
{
    run.Tick();
    Click(L"right");
    run.Tick();
    run.Tick(); // route b, then the call: the second script waits for the next frame
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec menu", L"t_rec route b"}));
    ASSERT_EQ(run.Parsers().GetParserCount(), 2u);
    const std::shared_ptr<Parser> second = run.Parsers().GetParserAtIndex(1);
    EXPECT_EQ(second->source_script_id, run.Main()->unique_id);
    EXPECT_EQ(second->GetCustomId(), NFilepath(L"Scripts/second.txt").filepath_from_krw_top() + L" part 5");
    EXPECT_EQ(run.Main()->waiting_for_branch_script_ids, Parser::IdSet{second->unique_id});
    const int32_t callerLine = run.Main()->readlineno;

    run.Tick(); // the second script runs to its end; its caller still waits
    EXPECT_EQ(run.Recorded().back(), L"t_rec second 5");
    EXPECT_EQ(run.Main()->readlineno, callerLine);

    run.Tick(); // the second script leaves the stack, the caller reads on into the third
    EXPECT_EQ(run.Parsers().GetParserCount(), 1u);
    EXPECT_EQ(run.Recorded(), (Texts{L"t_rec menu", L"t_rec route b", L"t_rec second 5", L"t_rec back in main",
                                     L"t_rec third undefined"}));
    EXPECT_EQ(run.Main()->GetCustomId(), NFilepath(L"Scripts/third.txt").filepath_from_krw_top() + L" start");
    EXPECT_TRUE(run.Main()->variables.getCurVal().empty()) << "a jump into another file starts without locals";
}

} // namespace
