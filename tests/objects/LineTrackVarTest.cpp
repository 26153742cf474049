/*
 * Tests a value that keeps an initial value plus entries keyed by line: a read gives the written
 * entry or, while there is none, the initial value. Writes go under a key taken from the gameplay
 * line base in the global core variables.
 */
#include "objects/LineTrackVar.h"

#include "app/CoreHelper.h"

#include <gtest/gtest.h>

#include <string>

using namespace krw;

namespace {

class LineTrackVarTest : public ::testing::Test
{
protected:
    // One test moves the gameplay line base, so the globals are reset to let a test that runs
    // afterwards find write key 1 again.
    void TearDown() override { CoreHelper::CoreVars(true); }
};

TEST_F(LineTrackVarTest, OneEntryUnderTheGameplayKeyAndTheInitialValueKept)
{
    LineTrackVar<int> value(5);
    EXPECT_EQ(value.getCurVal(), 5);
    EXPECT_TRUE(value.History().empty());

    value.pushCurVal() = 7;
    value.pushCurVal() += 1; // the same entry, not a new copy
    EXPECT_EQ(value.getCurVal(), 8);
    ASSERT_EQ(value.History().size(), 1u);
    EXPECT_EQ(value.History().begin()->first, 1);
    EXPECT_EQ(value.Initial(), 5);

    value.setCurVal(9);
    EXPECT_EQ(value.getCurVal(), 9);
    EXPECT_EQ(value.History().size(), 1u);
    // The only entry sits at the current line key, so there is nothing to trim.
    EXPECT_FALSE(value.trimToCurLine());
    EXPECT_EQ(value.History().size(), 1u);
}

TEST_F(LineTrackVarTest, WritingThroughTheCurrentValueChangesTheInitialValueOnlyWhileUnwritten)
{
    LineTrackVar<std::wstring> text(L"a");
    text.getCurVal() = L"b";
    EXPECT_EQ(text.Initial(), L"b");
    // From here on getCurVal refers to the pushed entry, which shields the initial value.
    text.pushCurVal();
    text.getCurVal() = L"c";
    EXPECT_EQ(text.Initial(), L"b");
    EXPECT_EQ(text.getCurVal(), L"c");

    // Assigning a fresh value resets it to its initial value with no history.
    text = LineTrackVar<std::wstring>(L"z");
    EXPECT_TRUE(text.History().empty());
    EXPECT_EQ(text.getCurVal(), L"z");
}

TEST_F(LineTrackVarTest, ACopyOwnsItsEntry)
{
    LineTrackVar<int> original(1);
    original.setCurVal(2);
    LineTrackVar<int> copy = original;
    copy.pushCurVal() = 3;
    EXPECT_EQ(original.getCurVal(), 2);
    EXPECT_EQ(copy.getCurVal(), 3);
}

TEST_F(LineTrackVarTest, TheWriteKeyFollowsTheGameplayLineBase)
{
    // The key is the base plus one: 41 + 1 = 42.
    CoreHelper::CoreVars().gameplayLineBase = 41;
    EXPECT_EQ(GetCurLineKey(), 42);
    LineTrackVar<int> value;
    value.setCurVal(1);
    EXPECT_EQ(value.History().begin()->first, 42);
    EXPECT_EQ(GetCurReadLineNo(), 0); // no parser manager
}

} // namespace
