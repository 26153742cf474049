/*
 * Checks how ParseInfo trims and splits a line, what its other fields start as, and where it takes
 * its source parser id from.
 */
#include "commands/ParseInfo.h"

#include "commands/CommandsFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace krw;

TEST(ParseInfoTest, FromOneLine)
{
    const ParseInfo info(L"  bg a \"b c\"\t// note ");
    EXPECT_EQ(info.line, L"bg a \"b c\"\t// note");
    EXPECT_EQ(info.line_non_parsed, info.line);
    // The line handler's tokenizer: quotes stay in their token, a comment ends the list.
    EXPECT_EQ(info.tokens, (std::vector<std::wstring>{L"bg", L"a", L"\"b c\""}));
    EXPECT_EQ(info.parse_type, 0);
    EXPECT_EQ(info.source_parser_unique_id, -1);
    EXPECT_FALSE(info.is_skippable_line);
    EXPECT_EQ(info.previous_command_result, CMD_OK);

    const ParseInfo blank(L" \t ");
    EXPECT_TRUE(blank.line.empty());
    EXPECT_TRUE(blank.tokens.empty());
}

TEST(ParseInfoTest, TheSourceIsTheCurrentParser)
{
    cmdtest::GameState state;
    cmdtest::ScriptParser parser(state);
    ASSERT_TRUE(parser.main);
    // Any id other than the script's own 0 and the -1 given without a parser would do; it proves
    // that the id is read when the ParseInfo is built.
    parser.main->unique_id = 7;
    EXPECT_EQ(ParseInfo(L"wait 10").source_parser_unique_id, 7);
}

} // namespace
