/*
 * Runs the shared lookup cases against the table resolver, then checks what a table of texts
 * cannot show: that indexing hands out the stored token itself, how EvalIndex treats a queue built
 * by hand, and how calls pass through the resolver. The fixture fills its variables from
 * LookupVariables before each test, and one parser serves all cases of a test.
 */
#include "expr/VarParser.h"
#include "foundation/Helper.h"
#include "LookupCases.h"

#include <gtest/gtest.h>

using namespace Calc;
using namespace exprtest;

namespace {

class LookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& [name, value] : LookupVariables())
            resolver.variables[name] = value;
    }

    TableResolver resolver;
};

} // namespace

TEST_F(LookupTest, IdentifiersAndIndexes)
{
    for (const LookupCase& c : LookupCases())
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        TokenPtr value = resolver.parser.Parse(c.text, false);
        if (c.succeeds)
            EXPECT_EQ(value->ToString(), c.value);
        else
            EXPECT_EQ(value->type, TokenType::INVALID);
        // The whole list is compared, so each Parse must start with empty error information. A
        // success can leave an entry too: x gives undefined and still reports the name.
        EXPECT_EQ(resolver.parser.GetErrorInfos(), c.errorInfo);
    }
}

TEST_F(LookupTest, IndexingYieldsTheElementItself)
{
    // The cast is unchecked, so a must remain a ListToken in LookupVariables.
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
    // EvalIndex wants the container and then the key; one value alone is refused.
    EXPECT_FALSE(resolver.parser.EvalIndex(std::move(wrongCount), out));

    ValueQueue identifierKey;
    identifierKey.push_back(resolver.variables[L"a"]);
    identifierKey.push_back(std::make_shared<Token>(TokenType::IDENTIFIER, L"i"));
    // The key is still a name here, so EvalIndex has to resolve i to 1 itself before it picks
    // a[1], which is 20.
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
    // An unknown name is a value, UNDEFINED, but a call that gets no answer is INVALID.
    EXPECT_EQ(bare.Parse(L"a", false)->type, TokenType::UNDEFINED);
    EXPECT_EQ(bare.Parse(L"f()", false)->type, TokenType::INVALID);
}
