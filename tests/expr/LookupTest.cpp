#include "expr/VarParser.h"
#include "foundation/Helper.h"
#include "TableResolver.h"

#include <gtest/gtest.h>

using namespace Calc;
using namespace exprtest;

namespace {

class LookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        resolver.variables = {
            {L"a", List({Int(10), Int(20), Int(30)})},
            {L"e", List({})},
            {L"n", List({List({Int(1), Int(2)})})},
            {L"m", Map({{L"k", Int(5)}, {L"1", Int(7)}, {L"2.500000", Int(8)}, {L"q\"x", Int(9)}})},
            {L"i", Int(1)},
            {L"s", Str(L"abc")},
        };
    }

    TableResolver resolver;
};

} // namespace

TEST_F(LookupTest, IdentifiersAndIndexes)
{
    struct Case
    {
        std::wstring text;
        bool succeeds;
        std::wstring value;                  // ToString of the value when it succeeds
        std::vector<std::wstring> errorInfo; // the whole error information afterwards
    };
    const Case cases[] = {
        {L"a[0]", true, L"10", {}},
        {L"a[2.9]", true, L"30", {}},
        {L"a[3]", false, L"", {L"index: '3' out of range: [0, 2]"}},
        {L"a[(0 - 1)]", false, L"", {L"index: '-1' out of range: [0, 2]"}},
        {L"a[-1]", false, L"", {L"index: '-1' out of range: [0, 2]"}},
        {L"a[i + 1]", true, L"30", {}},
        {L"a[i] + a[i + 1] * 2", true, L"100", {}},
        {L"e[0]", false, L"", {L"index: '0' out of range. list empty"}},
        {L"a[\"0\"]", false, L"", {}},
        {L"a[true]", false, L"", {}},
        {L"a[]", false, L"", {}},
        {L"a[b]", false, L"", {L"identifier: 'b' is undefined."}},
        {L"n[0][1]", true, L"2", {}},
        {L"m[\"k\"]", true, L"5", {}},
        {L"m[\"q\\\"x\"]", true, L"9", {}},
        {L"m[\"missing\"]", true, L"undefined", {}},
        {L"m[1]", true, L"7", {}},
        {L"m[2.5]", true, L"8", {}},
        {L"m[true]", false, L"", {}},
        {L"s[0]", false, L"", {}},
        {L"u[0]", false, L"", {L"identifier: 'u' is undefined."}},
        {L"a[false && x]", false, L"", {}},
        {L"x", true, L"undefined", {L"identifier: 'x' is undefined."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        TokenPtr value = resolver.parser.Parse(c.text, false);
        if (c.succeeds)
            EXPECT_EQ(value->ToString(), c.value);
        else
            EXPECT_EQ(value->type, TokenType::INVALID);
        EXPECT_EQ(resolver.parser.GetErrorInfos(), c.errorInfo);
    }
}

TEST_F(LookupTest, IndexingYieldsTheElementItself)
{
    auto& list = static_cast<ListToken&>(*resolver.variables[L"a"]);
    EXPECT_EQ(resolver.parser.Parse(L"a[1]", true).get(), list.elements[1].get());
    auto& map = static_cast<HashMapToken&>(*resolver.variables[L"m"]);
    EXPECT_EQ(resolver.parser.Parse(L"m[\"k\"]", true).get(), map.entries[L"k"].get());
}

TEST_F(LookupTest, EvalIndexDirectly)
{
    TokenPtr out;
    ValueQueue wrongCount;
    wrongCount.push_back(resolver.variables[L"a"]);
    EXPECT_FALSE(resolver.parser.EvalIndex(std::move(wrongCount), out));

    ValueQueue identifierKey;
    identifierKey.push_back(resolver.variables[L"a"]);
    identifierKey.push_back(std::make_shared<Token>(TokenType::IDENTIFIER, L"i"));
    ASSERT_TRUE(resolver.parser.EvalIndex(std::move(identifierKey), out));
    EXPECT_EQ(out->number, 20);
}

TEST_F(LookupTest, CallsGoThroughTheResolver)
{
    resolver.functions[L"f"] = [](const TokenDeque& args) { return Int(double(args.size())); };
    resolver.functions[L"none"] = [](const TokenDeque&) { return Token::CreateUndefined(); };

    EXPECT_EQ(resolver.parser.Parse(L"f()", true)->number, 0);
    ASSERT_EQ(resolver.calls.size(), 1u);
    EXPECT_TRUE(resolver.calls[0].arguments.empty());

    EXPECT_EQ(resolver.parser.Parse(L"none()", false)->type, TokenType::INVALID);

    // Without a resolver nothing can be looked up or called.
    VarParser bare;
    EXPECT_EQ(bare.Parse(L"a", false)->type, TokenType::UNDEFINED);
    EXPECT_EQ(bare.Parse(L"f()", false)->type, TokenType::INVALID);
}
