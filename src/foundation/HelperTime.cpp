#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>

namespace NHelper {

namespace {

constexpr uint32_t kRandomSteps = 10001;  // k runs from 0 to 10000

// The zone the C library would use: TZ when it is set (a zone name, optionally behind
// ":" or the zoneinfo folder), else the system's (/etc/localtime). The date library
// itself looks only at the system files, so a test or user TZ would go unnoticed.
const date::time_zone* currentZone()
{
    const char* tz = std::getenv("TZ");
    if (tz == nullptr || *tz == '\0')
        return date::current_zone();
    std::string_view name = tz;
    if (name.starts_with(':'))
        name.remove_prefix(1);
    constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo/";
    if (name.starts_with(kZoneFolder))
        name.remove_prefix(kZoneFolder.size());
    return date::locate_zone(name);
}

struct RandomEngine
{
    std::mt19937 engine;  // default seed 5489 until the first draw reseeds it
    bool seeded = false;
};

RandomEngine& randomEngine()
{
    static RandomEngine s_random;
    return s_random;
}

// Uniform over 0..10000 by multiply-and-reject, without modulo bias.
uint32_t drawRandomStep(std::mt19937& engine)
{
    constexpr uint32_t rejectBelow = uint32_t((uint64_t(1) << 32) % kRandomSteps);
    for (;;)
    {
        const uint64_t product = uint64_t(engine()) * kRandomSteps;
        if (uint32_t(product) >= rejectBelow)
            return uint32_t(product >> 32);
    }
}

} // namespace

int64_t steadyClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void CalcTimePassed(int64_t startNs, std::wstring_view label)
{
    CalcTimePassedBetween(startNs, steadyClockNs(), label);
}

void CalcTimePassedBetween(int64_t startNs, int64_t endNs, std::wstring_view label)
{
    const auto milliseconds = float((endNs - startNs) / 1000000);
    krw::Logf(krw::LogType::Info, L"CalcTimePassed: {} ms ({})", milliseconds, label);
}

std::wstring getTime(std::wstring_view format)
{
    try
    {
        const auto now = date::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        const auto zoned = date::make_zoned(currentZone(), now);
        std::ostringstream stream;
        stream.exceptions(std::ios::failbit | std::ios::badbit);
        const std::string narrowFormat = toUtf8(format);
        date::to_stream(stream, narrowFormat.c_str(), zoned);
        return fromUtf8(stream.str());
    }
    catch (const std::exception& e)
    {
        krw::Log(krw::LogType::Error,
                 KRW_WITH_LOCATION(fmt::format(L"error getting time for format: {}. error: {}", format,
                                               fromUtf8(e.what()))));
    }
    catch (...)
    {
        krw::Log(krw::LogType::Error, KRW_WITH_LOCATION(fmt::format(L"error getting time for format: {}", format)));
    }
    return std::wstring(format);
}

int32_t randomInt(int32_t a, int32_t b)
{
    RandomEngine& random = randomEngine();
    if (!random.seeded)
    {
        random.seeded = true;
        try
        {
            random.engine.seed(std::random_device{}());
        }
        catch (const std::exception&)
        {
            // No entropy source: the default seed stays, which still gives valid numbers.
        }
        std::srand(unsigned(std::time(nullptr)));
    }
    return randomIntFromStep(a, b, drawRandomStep(random.engine));
}

int32_t randomIntFromStep(int32_t a, int32_t b, uint32_t k)
{
    const int64_t lo = std::min(a, b);
    const int64_t hi = std::max(a, b);
    const float t = float(std::min(k, kRandomSteps - 1)) / 10000.f;
    // The step stays in single precision, so ties such as 0.5 land exactly as they always
    // have; the range and the sum are 64-bit, so bounds far apart neither overflow nor
    // leave the range.
    const float offset = std::round(float(hi - lo) * t);
    return int32_t(std::clamp(lo + int64_t(offset), lo, hi));
}

void seedRandomEngine(uint32_t seed)
{
    RandomEngine& random = randomEngine();
    random.engine.seed(seed);
    random.seeded = true;
}

int32_t clampInt(int32_t value, int32_t a, int32_t b)
{
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    return std::min(hi, std::max(lo, value));
}

float clampFloat(float value, float a, float b)
{
    if (std::isnan(value))
        return value;
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    return std::min(hi, std::max(lo, value));
}

} // namespace NHelper
