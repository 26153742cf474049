#pragma once
// Formatting with a template that comes from a script or from data: a text with "{}" (or
// "{0}", repeatable; "{{" and "}}" for braces) that takes one argument. Kept apart from
// Helper.h so that the callers alone see it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace NHelper {

// The widest field (width or precision) a template may ask for: one short field such as
// "{:999999999}" would otherwise make a text of that many fill characters.
inline constexpr size_t kMaxFieldWidth = 65536;

// Which fields asksForHugeWidth bounds. A precision counts where a floating-point number is
// formatted, whose digits it writes out ("{:.999999999f}" makes a gigabyte of them); a text
// is only cut by one, and an integer refuses one.
enum class BoundedFields
{
    widthAndPrecision,
    widthOnly,
};

// Whether a replacement field of the template asks for a width (or, where bounded, a
// precision) above kMaxFieldWidth. Formatting such a field would write (or merely count)
// that many characters before any size check could refuse it.
bool asksForHugeWidth(std::wstring_view pattern, BoundedFields bounded = BoundedFields::widthAndPrecision);

// The template formatted with the one argument; none when it is no format for that
// argument or when a field asks for a width above kMaxFieldWidth (a precision cuts the
// text, or is a format error on an integer, and is not bounded). The text
// itself is as long as the template and the argument make it. Nothing is logged: the
// caller names what failed.
std::optional<std::wstring> formatBounded(const std::wstring& pattern, const std::wstring& value);
std::optional<std::wstring> formatBounded(const std::wstring& pattern, int64_t value);

} // namespace NHelper
