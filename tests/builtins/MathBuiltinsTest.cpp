// The math and random built-ins through the expression manager's real table.

#include "BuiltinsFixture.h"

#include "foundation/Helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using namespace builtintest;

namespace {

class MathBuiltinsTest : public testing::Test
{
protected:
    BuiltinsFixture f;
};

TEST_F(MathBuiltinsTest, Values)
{
    f.Check({
        {L"krMath::pi()", L"3.141592653589793"},
        {L"krMath::pi(1)", L"INVALID", {L"invalid input"}},
        {L"krMath::deg(krMath::pi())", L"180.0"},
        {L"krMath::rad(180)", L"3.141592653589793"},
        {L"krMath::z_to_r(100)", L"0.9999999776482582"},
        {L"krMath::r_to_z(0.5)", L"50.0"},
        {L"krMath::abs(-2)", L"2"},
        {L"krMath::abs(-2.5)", L"2.5"},
        {L"krMath::sin(0)", L"0.0"},
        {L"krMath::cos(0)", L"1.0"},
        {L"krMath::tan(0)", L"0.0"},
        {L"krMath::asin(1)", L"1.5707963267948966"},
        {L"krMath::acos(1)", L"0.0"},
        {L"krMath::atan(1)", L"0.7853981633974483"},
        {L"krMath::atan2(1, 0)", L"1.5707963267948966"},
        {L"krMath::atan2(0, -1)", L"3.141592653589793"},
        {L"krMath::sqrt(4)", L"2.0"},
        // Outside a function's domain the call succeeds with a FLOAT not-a-number.
        {L"krMath::sqrt(-1)", L"nan"},
        {L"krMath::asin(2)", L"nan"},
        {L"krMath::sqrt(\"4\")", L"INVALID", {L"invalid input"}},
        {L"krMath::sin()", L"INVALID", {L"invalid input"}},
        {L"krMath::atan2(1)", L"INVALID", {L"invalid input"}},
        // Typed by the value, not by the arguments.
        {L"krMin(3)", L"3"},
        {L"krMin(2.0, 3.5)", L"2"},
        {L"krMax(1, 2.5)", L"2.5"},
        {L"krMax(-1.5, -2)", L"-1.5"},
        {L"krMin(5, 4, 7, 1.5, 3)", L"1.5"},
        {L"krMax(5, 4, 7, 1.5, 3)", L"7"},
        {L"krMin()", L"INVALID", {L"invalid input"}},
        {L"krMax(1, \"2\")", L"INVALID", {L"invalid input"}},
        // Single precision first: 2.4999999999 is the float 2.5, 16777217 the float 16777216.
        {L"krRoundToInteger(2.5)", L"3"},
        {L"krRoundToInteger(-2.5)", L"-3"},
        {L"krRoundToInteger(2.4999999999)", L"3"},
        {L"krRoundToInteger(2.49)", L"2"},
        {L"krFloor(-0.5)", L"-1"},
        {L"krFloor(2.9)", L"2"},
        {L"krFloor(16777217)", L"16777216"},
        {L"krFloor(1, 2)", L"INVALID", {L"invalid input"}},
        {L"krRandom(5, 5)", L"5"},
        {L"krRandom(-3.9, -3.2)", L"-3"},
        // A wrong count of numbers fails without a text; a non-number is invalid input.
        {L"krRandom(1)", L"INVALID"},
        {L"krRandom()", L"INVALID"},
        {L"krRandom(1, 2, 3)", L"INVALID"},
        {L"krRandom(\"a\", 1)", L"INVALID", {L"invalid input"}},
        {L"krRandom(1, 2, \"a\")", L"INVALID", {L"invalid input"}},
        {L"krTimeNow(2024)", L"INVALID", {L"invalid input"}},
        {L"krTimeNow(\"%Y\", 1)", L"INVALID", {L"invalid input"}},
    });
}

TEST_F(MathBuiltinsTest, NamesAndArgumentsFollowTheCallingConvention)
{
    // A name differing only in letter case names no entry.
    f.Check({{L"krmath::pi()", L"INVALID"}});
    EXPECT_TRUE(f.log.Contains(L"function does not exist: 'krmath::pi'"));
    EXPECT_TRUE(f.log.Contains(L"invalid calc expression: krmath::pi() \nerror info: "));

    // A bare name of no variable: its own text first, then the built-in's.
    f.log.Clear();
    f.Check({{L"krMath::abs(nosuch)", L"INVALID", {L"identifier: 'nosuch' is undefined.", L"invalid input"}}});
    EXPECT_TRUE(f.log.Contains(
        L"invalid calc expression: krMath::abs(nosuch) \nerror info: \nidentifier: 'nosuch' is undefined.\ninvalid input"));

    // The call answered outside the table.
    f.Check({{L"krDevTestFunction()", L"3"}, {L"krDevTestFunction(\"a\", 2)", L"\"a\""}});
}

TEST_F(MathBuiltinsTest, RandomDrawsStayBetweenTheBoundsAndReachBoth)
{
    NHelper::seedRandomEngine(42);
    const struct
    {
        const wchar_t* expression;
        int lo;
        int hi;
    } cases[] = {
        {L"krRandom(10, 1)", 1, 10},
        {L"krRandom(1.9, 3.9)", 1, 3},
        {L"krRandom(0, 1)", 0, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.expression));
        std::set<int> seen;
        for (int i = 0; i < 400; ++i)
        {
            const Evaluation e = f.Eval(c.expression);
            ASSERT_EQ(e.value->type, Calc::TokenType::INTEGER);
            seen.insert(static_cast<int>(e.value->number));
        }
        EXPECT_EQ(*seen.begin(), c.lo);
        EXPECT_EQ(*seen.rbegin(), c.hi);
        EXPECT_EQ(seen.size(), size_t(c.hi - c.lo + 1));
    }
}

TEST_F(MathBuiltinsTest, TimeNowFormatsTheLocalTime)
{
    // The tests run with TZ=UTC; the year is read on both sides of the call.
    auto year = [] {
        const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
        return fmt::format(L"\"{}\"", static_cast<int>(date.year()));
    };
    const std::wstring before = year();
    const Evaluation e = f.Eval(L"krTimeNow(\"%Y\")");
    const std::wstring after = year();
    ASSERT_EQ(e.value->type, Calc::TokenType::STRING);
    EXPECT_TRUE(e.value->literal == before || e.value->literal == after) << NHelper::toUtf8(e.value->literal);
    f.Check({{L"krTimeNow(\"literal text\")", L"\"literal text\""}});
}

} // namespace
