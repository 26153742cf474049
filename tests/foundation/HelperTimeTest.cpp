/*
 * Checks the time, random and clamp helpers by comparing them with results reached another way or
 * worked out by hand. Log output is read through a capture, and the time zone is set through TZ
 * for one test at a time by ScopedTimeZone. The random tests come in two layers: first the pure
 * mapping from a step in 0..10000 to a value, then the drawing of those steps from the seeded
 * engine, which is compared with a reference engine given the same seed.
 */
#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <set>

using namespace NHelper;

namespace {

// Sets TZ for the lifetime of the object; the previous value comes back after.
class ScopedTimeZone
{
public:
    // TZ belongs to the whole process, so the change is seen outside the test's own scope for as
    // long as the object lives. Objects may be nested when they are destroyed in reverse order, as
    // locals are.
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied, because the pointer from getenv may no longer hold once setenv
        // has run.
        if (const char* old = std::getenv("TZ"))
            _previous = old;
        setenv("TZ", zone, 1);
    }
    ~ScopedTimeZone()
    {
        // A variable that was unset is removed again instead of being set to an empty text, which
        // would be a different state.
        if (_previous)
            setenv("TZ", _previous->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> _previous;
};

// A second route to the same text, through the C library and always in UTC. The format gives 19
// characters for a four-digit year, so the buffer of 32 has room.
std::wstring FormatUtc(std::time_t when)
{
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return fromUtf8(text);
}

} // namespace

TEST(HelperTime, CalcTimePassedLogsWholeMilliseconds)
{
    struct Case { int64_t elapsedNs; std::wstring expected; };
    // Nanoseconds are cut to whole milliseconds, not rounded: 1900000 gives 1 and 999999 gives 0.
    const Case cases[] = {
        {1900000, L"CalcTimePassed: 1 ms (xml: load)"},
        {999999, L"CalcTimePassed: 0 ms (xml: load)"},
        {12000000, L"CalcTimePassed: 12 ms (xml: load)"},
        {1234999999, L"CalcTimePassed: 1234 ms (xml: load)"},
    };
    for (const Case& c : cases)
    {
        krwtest::LogCapture capture;
        // Only the difference of the two times counts; 5000 is an arbitrary start.
        CalcTimePassedBetween(5000, 5000 + c.elapsedNs, L"xml: load");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].type, krw::LogType::Info);
        EXPECT_EQ(capture.Lines()[0].text, c.expected);
    }

    krwtest::LogCapture capture;
    CalcTimePassed(steadyClockNs(), L"\u3042");
    ASSERT_EQ(capture.Lines().size(), 1u);
    // The real elapsed time is unknown here, so only the text around the number is checked.
    EXPECT_TRUE(capture.Lines()[0].text.starts_with(L"CalcTimePassed: ")) << toUtf8(capture.Lines()[0].text);
    EXPECT_TRUE(capture.Lines()[0].text.ends_with(L" ms (\u3042)"));
}

TEST(HelperTime, GetTimeFormatsTheCurrentTimeInTheSystemZone)
{
    ScopedTimeZone utc("UTC");
    krwtest::LogCapture capture;
    EXPECT_EQ(getTime(L"%Z"), L"UTC");
    EXPECT_EQ(getTime(L"save %% \u3042"), L"save % \u3042");

    // The system clock the formatter reads: time() comes from a coarser clock that can
    // still show the previous second.
    const auto wallSeconds = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    // The clock is read before and after the call, since a second may end in between. The result
    // must then match one of the two readings.
    const std::time_t before = wallSeconds();
    const std::wstring now = getTime(L"%Y-%m-%d %H:%M:%S");
    const std::time_t after = wallSeconds();
    EXPECT_TRUE(now == FormatUtc(before) || now == FormatUtc(after)) << toUtf8(now);
    EXPECT_TRUE(capture.Lines().empty());

    // This object saves "UTC" and is destroyed first, which brings UTC back; the first one then
    // restores what stood before the test. The leading colon is a POSIX way to write TZ, and
    // getTime must accept it.
    ScopedTimeZone tokyo(":Asia/Tokyo");
    EXPECT_EQ(getTime(L"%z"), L"+0900");
}

TEST(HelperTime, GetTimeInAnUnknownZoneLogsAndGivesTheFormatBack)
{
    ScopedTimeZone unknown("Nowhere/Nope");
    krwtest::LogCapture capture;
    // The caller gets its format as the result, not an empty text, so only the log shows that
    // something went wrong.
    EXPECT_EQ(getTime(L"%Y-%m-%d"), L"%Y-%m-%d");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, krw::LogType::Error);
    EXPECT_TRUE(lines[0].text.starts_with(L"error getting time for format: %Y-%m-%d. error: ")) << toUtf8(lines[0].text);
    // The reason in the middle of the message is checked only for the name of the zone, not word
    // for word.
    EXPECT_NE(lines[0].text.find(L"Nowhere/Nope"), std::wstring::npos);
    EXPECT_TRUE(lines[0].text.ends_with(L":getTime)"));
    EXPECT_NE(lines[0].text.find(L"\n(Kirrow/src/foundation/HelperTime.cpp:"), std::wstring::npos);
}

TEST(HelperRandom, StepsMapToValuesWithHalfWeightBounds)
{
    // (0, 1): exactly the upper half of the steps goes up, the middle step included.
    for (uint32_t k = 0; k <= 10000; ++k)
        ASSERT_EQ(randomIntFromStep(0, 1, k), k < 5000 ? 0 : 1) << k;

    // A range wider than 10000 only reaches evenly spaced values.
    std::set<int32_t> seen;
    // With a width of 100000 each step is worth 10, so the 10001 steps give 10001 different
    // values, all multiples of 10.
    for (uint32_t k = 0; k <= 10000; ++k)
    {
        const int32_t value = randomIntFromStep(0, 100000, k);
        ASSERT_EQ(value % 10, 0) << k;
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10001u);

    struct Case { int32_t a, b; uint32_t k; int32_t expected; };
    // The value is the lower bound plus width * k / 10000, rounded to the nearest. For 0..5 and k
    // = 7000 that is 3.5, which goes up to 4; for -10..10 and k = 2500 it is -10 + 5 = -5. The
    // bounds may come in either order: step 0 gives the smaller one. The widest ranges exceed what
    // an int32_t difference can hold.
    const Case cases[] = {
        {5, 1, 0, 1}, {5, 1, 10000, 5}, {1, 5, 10000, 5}, {1, 5, 5000, 3},
        {3, 3, 0, 3}, {3, 3, 10000, 3},
        {0, 10000, 1234, 1234}, {-10, 10, 2500, -5}, {0, 5, 7000, 4},
        {-2000000000, 2000000000, 0, -2000000000}, {-2000000000, 2000000000, 10000, 2000000000},
        {-2000000000, 2000000000, 5000, 0},
        {INT32_MIN, INT32_MAX, 0, INT32_MIN}, {INT32_MIN, INT32_MAX, 10000, INT32_MAX},
        {INT32_MAX, INT32_MIN, 10000, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(randomIntFromStep(c.a, c.b, c.k), c.expected) << c.a << " " << c.b << " k=" << c.k;

    // Every step of the widest range stays inside it.
    for (uint32_t k = 0; k <= 10000; ++k)
    {
        const int64_t value = randomIntFromStep(-2000000000, 2000000000, k);
        ASSERT_GE(value, -2000000000);
        ASSERT_LE(value, 2000000000);
    }
}

TEST(HelperRandom, DrawsAreUniformStepsOfTheSeededEngine)
{
    // With the range 0..10000 the value is the step itself, so the draws can be compared
    // with an unbiased multiply-and-reject over an engine seeded the same way.
    seedRandomEngine(20240601);
    std::mt19937 reference(20240601);
    const auto referenceStep = [&reference] {
        for (;;)
        {
            // The high 32 bits of the product are the step, 0..10000. The low bits decide on
            // rejection: 2^32 % 10001 is 7843, so a draw whose low half is below that is thrown
            // away. A draw of 2^31 gives the product 5000.5 * 2^32, hence step 5000 with a low
            // half of 2^31, which is kept.
            const uint64_t product = uint64_t(reference()) * 10001;
            if (uint32_t(product) >= uint32_t((uint64_t(1) << 32) % 10001))
                return int32_t(product >> 32);
        }
    };
    // Both sides must take and reject the same draws, so one extra draw in randomInt would shift
    // all later values. Nothing else may use the engine between the seeding and this loop.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(randomInt(0, 10000), referenceStep()) << i;

    for (int i = 0; i < 1000; ++i)
    {
        const int32_t value = randomInt(5, 1);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 5);
        ASSERT_EQ(randomInt(3, 3), 3);
    }
}

TEST(HelperRandom, Clamps)
{
    struct IntCase { int32_t value, a, b, expected; };
    // The two bounds may be given in either order, and equal bounds leave one possible result.
    const IntCase ints[] = {
        {7, 10, 0, 7}, {-1, 10, 0, 0}, {11, 10, 0, 10}, {5, 0, 10, 5}, {4, 4, 4, 4},
        {INT32_MIN, -5, 5, -5}, {INT32_MAX, 5, -5, 5},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(clampInt(c.value, c.a, c.b), c.expected) << c.value << " " << c.a << " " << c.b;

    struct FloatCase { float value, a, b, expected; };
    const FloatCase floats[] = {
        {2.5f, 1.f, 2.f, 2.f}, {2.5f, 2.f, 1.f, 2.f}, {0.5f, 2.f, 1.f, 1.f}, {1.5f, 1.f, 2.f, 1.5f},
        {-INFINITY, 0.f, 1.f, 0.f}, {INFINITY, 0.f, 1.f, 1.f},
    };
    for (const FloatCase& c : floats)
        EXPECT_EQ(clampFloat(c.value, c.a, c.b), c.expected) << c.value;
    // NaN passes through instead of becoming a bound. It needs isnan, because NaN is not equal
    // even to itself.
    EXPECT_TRUE(std::isnan(clampFloat(NAN, 0.f, 1.f)));
}
