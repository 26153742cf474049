/*
 * Turns the attribute text of one save element into typed values for a loader. The number readers
 * find the attribute, parse its whole text and then check the range. A bad value goes through
 * Fail, which logs it and clears the flag behind Ok(), and the caller gets its fallback or none.
 * Nothing here sets that flag back, so one test after all the reads covers them.
 */
#include "script/SavedElementReader.h"

#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <charconv>
#include <cmath>

namespace krw {

namespace {

std::optional<double> ParseDouble(std::string_view text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so the ptr test is what rejects a
    // tail: "1.5x" parses as 1.5 but leaves ptr on the x.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace

SavedElementReader::SavedElementReader(pugi::xml_node element, std::wstring_view function)
    : _element(element), _function(function)
{
}

std::optional<int32_t> SavedElementReader::ParseInt(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Whole text or nothing: "12" gives 12, while "12a", " 12", "+12" and "4000000000" (beyond
    // int32_t) give none.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

void SavedElementReader::Fail(std::string_view attribute, std::string_view value, std::wstring_view why)
{
    _ok = false;
    Log(LogType::Error, fmt::format(L"[{}] {}: attribute '{}' = '{}' {}", _function, NHelper::fromUtf8(_element.name()),
                                    NHelper::fromUtf8(attribute), NHelper::fromUtf8(value), why));
}

std::optional<int32_t> SavedElementReader::OptionalInt(const char* name, int32_t min, int32_t max)
{
    const pugi::xml_attribute attribute = _element.attribute(name);
    // A missing attribute is no failure, but one that is present and empty goes on and fails as
    // not an integer.
    if (!attribute)
        return std::nullopt;
    const std::optional<int32_t> value = ParseInt(attribute.value());
    if (!value)
    {
        Fail(name, attribute.value(), L"is not an integer");
        return std::nullopt;
    }
    if (*value < min || *value > max)
    {
        Fail(name, attribute.value(), fmt::format(L"is out of range ({} to {})", min, max));
        return std::nullopt;
    }
    return value;
}

int32_t SavedElementReader::Int(const char* name, int32_t fallback, int32_t min, int32_t max)
{
    return OptionalInt(name, min, max).value_or(fallback);
}

double SavedElementReader::Double(const char* name, double fallback, double min)
{
    const pugi::xml_attribute attribute = _element.attribute(name);
    if (!attribute)
        return fallback;
    const std::optional<double> value = ParseDouble(attribute.value());
    // from_chars also accepts "inf" and "nan"; a NaN would pass the minimum test below, since it
    // compares false with every number.
    if (!value || !std::isfinite(*value))
    {
        Fail(name, attribute.value(), L"is not a finite number");
        return fallback;
    }
    if (*value < min)
    {
        Fail(name, attribute.value(), fmt::format(L"is below {}", min));
        return fallback;
    }
    return *value;
}

bool SavedElementReader::Bool(const char* name, bool fallback)
{
    return _element.attribute(name).as_bool(fallback);
}

std::wstring SavedElementReader::Text(const char* name)
{
    return NHelper::decodeUtf8(_element.attribute(name).value()).text;
}

std::optional<std::wstring> SavedElementReader::RequiredText(const char* name)
{
    // Only absence fails; an attribute present with empty text returns an empty string.
    if (!_element.attribute(name))
    {
        Fail(name, "", L"is missing");
        return std::nullopt;
    }
    return Text(name);
}

} // namespace krw
