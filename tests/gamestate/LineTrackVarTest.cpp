/*
 * Checks a value that remembers its writes by line: an initial value plus a history keyed by the
 * line of the write. Pushing copies the current value into an entry for the current line, and
 * later writes on that line reuse the entry. Reading gives the newest value by reference, so
 * writing through it changes the initial value before a push and the entry after one. The table
 * runs each sequence on a fresh value of 5 and compares current value, initial value and history;
 * two further tests cover copying and the key.
 */
#include "gamestate/LineTrackVar.h"

#include "core/CoreHelper.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace krw;

namespace {

// The three expected fields are compared after steps has run. The history keys are 1 because the
// key is the gameplay line base plus one.
struct LineTrackCase
{
    const char* name;
    std::function<void(LineTrackVar<int>&)> steps;
    int current;
    int initial;
    std::map<int32_t, int> history;
};

// GoogleTest finds this by its name and argument type, and prints the case name instead of raw
// bytes.
void PrintTo(const LineTrackCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineTrackVarTest : public ::testing::TestWithParam<LineTrackCase>
{
};

TEST_P(LineTrackVarTest, EndsWithTheExpectedValueInitialAndHistory)
{
    const LineTrackCase& c = GetParam();
    LineTrackVar<int> value(5);
    c.steps(value);
    EXPECT_EQ(value.getCurVal(), c.current);
    EXPECT_EQ(value.Initial(), c.initial);
    EXPECT_EQ(value.History(), c.history);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, LineTrackVarTest,
    ::testing::Values(
        LineTrackCase{"Unwritten", [](LineTrackVar<int>&) {}, 5, 5, {}},
        LineTrackCase{"PushThenWrite", [](LineTrackVar<int>& v) { v.pushCurVal() = 7; }, 7, 5, {{1, 7}}},
        LineTrackCase{"TwoPushesMakeOneEntry",
                      [](LineTrackVar<int>& v) {
                          int& first = v.pushCurVal();
                          first = 8;
                          int& second = v.pushCurVal();
                          // The second push must return the same entry and keep the 8 in it, so
                          // references from the first stay valid.
                          EXPECT_EQ(&first, &second);
                      },
                      8, 5, {{1, 8}}},
        LineTrackCase{"SetOnUnwritten", [](LineTrackVar<int>& v) { v.setCurVal(9); }, 9, 5, {{1, 9}}},
        LineTrackCase{"SetOnWritten",
                      [](LineTrackVar<int>& v) {
                          v.pushCurVal() = 7;
                          v.setCurVal(9);
                      },
                      9, 5, {{1, 9}}},
        LineTrackCase{"WriteThroughGetBeforePushChangesInitial", [](LineTrackVar<int>& v) { v.getCurVal() = 6; }, 6, 6,
                      {}},
        LineTrackCase{"WriteThroughGetAfterPushChangesEntry",
                      [](LineTrackVar<int>& v) {
                          // This push copies the 5 into entry 1, so the 6 lands there and the
                          // initial value stays 5.
                          v.pushCurVal();
                          v.getCurVal() = 6;
                      },
                      6, 5, {{1, 6}}},
        LineTrackCase{"ResetByAssigningAFreshValue",
                      [](LineTrackVar<int>& v) {
                          v.pushCurVal() = 7;
                          v = LineTrackVar<int>(3);
                      },
                      3, 3, {}},
        LineTrackCase{"CopyIsIndependent",
                      [](LineTrackVar<int>& v) {
                          v.pushCurVal() = 7;
                          LineTrackVar<int> copy = v;
                          copy.pushCurVal() = 11;
                          EXPECT_EQ(copy.getCurVal(), 11);
                          EXPECT_EQ(copy.Initial(), 5);
                      },
                      7, 5, {{1, 7}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A value whose copies are counted: the first push copies once, later pushes never.
struct Counted
{
    Counted() = default;
    // Copies share one counter through the pointer, so copying any of them raises the same number.
    Counted(const Counted& other) : copies(other.copies) { ++*copies; }
    Counted& operator=(const Counted&) = default;
    std::shared_ptr<int> copies = std::make_shared<int>(0);
};

TEST(LineTrackVarCopyTest, OnlyTheFirstPushCopiesTheValue)
{
    LineTrackVar<Counted> value;
    // Taken before the push; it copies only the pointer, so the count is still 0.
    const std::shared_ptr<int> copies = value.getCurVal().copies;
    value.pushCurVal();
    EXPECT_EQ(*copies, 1);
    value.pushCurVal();
    value.getCurVal();
    EXPECT_EQ(*copies, 1);
}

TEST(LineTrackVarKeyTest, TheWriteKeyFollowsTheGameplayLineBase)
{
    krwtest::ScopedCoreVars vars;
    // With the base at 41 the next write must go under key 42.
    vars->gameplayLineBase = 41;
    EXPECT_EQ(GetCurLineKey(), 42);
    LineTrackVar<int> value;
    value.setCurVal(1);
    EXPECT_EQ(value.History().begin()->first, 42);
    EXPECT_EQ(GetCurReadLineNo(), 0); // no parser manager
}

} // namespace
