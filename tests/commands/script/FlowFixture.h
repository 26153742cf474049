#pragma once
// A script runner for the script-flow commands: lines run as lines of the main script (or
// of another parser, or of no parser), values read back through the expression language.
//
//   class MyTest : public krwtest::FlowFixture {};
//   EXPECT_EQ(Line(L"var x = 5"), CMD_OK);
//   EXPECT_EQ(Value(L"x"), L"NUMBER (INTEGER) 5");

#include "commands/Command.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "foundation/CommandResult.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"
#include "support/ScriptRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace krwtest {

class FlowFixture : public ::testing::Test
{
protected:
    using Texts = std::vector<std::wstring>;

    // Scripts of the test first (Script), then Start.
    void StartRunner(std::wstring_view initial = L"main.txt")
    {
        krw::ForgetReportedDataChecks();
        ASSERT_TRUE(run.Start(initial));
        main = run.Main();
    }

    // A line of the parser with that unique id (the main parser by default; a negative id:
    // a line of no script, as key bindings run them), with the result of the line before.
    krw::CommandResult Line(const std::wstring& line, int32_t sourceId = 0,
                            int32_t previousResult = krw::CMD_OK)
    {
        krw::ParseHandler::ParseInfo info(line, sourceId < 0 ? 1 : 0);
        return krw::ParseHandler::ParseLine(sourceId, info, previousResult);
    }

    // Line, run again while it waits for a background fetch (19), as a parser would once
    // the loader is idle.
    krw::CommandResult LineFetched(const std::wstring& line, int32_t sourceId = 0)
    {
        krw::CommandResult result = Line(line, sourceId);
        for (int i = 0; i < 10 && result == krw::CMD_WAIT_FETCH; ++i)
        {
            WaitForFetches();
            if (const auto parser = run.Parsers().GetParserByUniqueId(sourceId);
                parser && parser->getParserState() == krw::ParserState::WAIT_THREADED_RESOURCE_FETCH)
                parser->setParserState(krw::ParserState::PARSE_CONT);
            result = Line(line, sourceId);
        }
        return result;
    }

    static void WaitForFetches()
    {
        while (krw::CStreamLoadMgr::Exists() && !krw::CStreamLoadMgr::GetInstance().IsFetchIdle())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Script steps, each after the background fetches have ended.
    void Play(int ticks = 20)
    {
        for (int i = 0; i < ticks; ++i)
        {
            WaitForFetches();
            run.Tick(16);
        }
    }

    // The custom ids of the parser stack, bottom first.
    Texts Stack()
    {
        Texts ids;
        for (const auto& parser : run.Parsers().GetParsers())
            ids.push_back(parser->GetCustomId());
        return ids;
    }

    // Several lines of the main parser, each with the result of the one before; the last
    // line's result.
    krw::CommandResult Lines(const Texts& lines)
    {
        int32_t previous = krw::CMD_OK;
        for (const std::wstring& line : lines)
            previous = Line(line, 0, previous);
        return static_cast<krw::CommandResult>(previous);
    }

    // "TYPE text" of an expression's value, evaluated for the current parser.
    static std::wstring Value(const std::wstring& expression)
    {
        const Calc::TokenPtr token = krw::CVarParserMgr::GetInstance().GetVarParser().Parse(expression, false);
        return token ? token->GetTypeString() + L" " + token->ToString() : L"none";
    }

    // The lines of the temporary queue, in order.
    Texts Queued()
    {
        Texts lines;
        for (const auto& queued : run.Parsers().GetTemporaries())
            lines.push_back(queued.line);
        return lines;
    }

    // From now on "t_try LINE..." runs LINE as a line of the parser that reads it, within
    // that parser's turn, and records LINE's result in tries.
    void AddTry()
    {
        krw::createCommand(
            L"t_try",
            [this](const krw::ParseInfo& info) {
                krw::ParseHandler::ParseInfo line(krw::ParseHandler::JoinTokens(info.tokens, 1), 1);
                tries.push_back(krw::ParseHandler::ParseLine_Immediate(info.source_parser_unique_id, line));
                return krw::CMD_OK;
            },
            {}, 2, -1, 0);
    }

    // The main script goes on in a new script of the lines, each run through t_try (AddTry
    // first), ending in a long wait; their results.
    std::vector<krw::CommandResult> InTurn(const Texts& lines)
    {
        const std::string name = "turn" + std::to_string(++turns) + ".txt";
        std::string text;
        for (const std::wstring& line : lines)
            text += "t_try " + NHelper::toUtf8(line) + "\n";
        run.Script(name, text + "wait 1000000\n\n");
        tries.clear();
        main->warp_to_script(krw::NFilepath(L"Scripts/" + NHelper::fromUtf8(name)), L"");
        main->setParserState(krw::ParserState::PARSE_CONT);
        Play(3);
        return tries;
    }

    ScriptRunner run;
    std::shared_ptr<krw::Parser> main;
    std::vector<krw::CommandResult> tries;
    int turns = 0;
};

} // namespace krwtest
