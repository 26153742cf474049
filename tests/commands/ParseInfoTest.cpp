#include "commands/ParseInfo.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

TEST(ParseInfoTest, AnEngineCommandLineSplitsAtWhiteSpaceOutsideQuotes)
{
    const struct
    {
        const wchar_t* line;
        std::vector<std::wstring> tokens;
    } cases[] = {
        {L"", {}},
        {L"screen 1", {L"screen", L"1"}},
        {L"  screen\t 1 ", {L"screen", L"1"}},
        {L"say \"two words\" x", {L"say", L"\"two words\"", L"x"}},
        {L"say \"open", {L"say", L"\"open"}},
        {L"a\u3000b", {L"a", L"b"}}, // ideographic space is white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInfo::SplitTokens(c.line), c.tokens);

    const ParseInfo info(L"  releaseUnusedMemoryAutoBound 4000 ");
    EXPECT_EQ(info.line, L"releaseUnusedMemoryAutoBound 4000");
    EXPECT_EQ(info.tokens, (std::vector<std::wstring>{L"releaseUnusedMemoryAutoBound", L"4000"}));
    EXPECT_EQ(info.parse_type, 1);
    EXPECT_EQ(info.source_parser_unique_id, -1);

    const ParseInfo empty;
    EXPECT_TRUE(empty.tokens.empty() && empty.line.empty());
    EXPECT_EQ(empty.parse_type, 0);
    EXPECT_EQ(empty.previous_command_result, CMD_OK);
}

} // namespace
