#pragma once
// Formatting with a template that comes from a script or from data: a text with "{}" (or
// "{0}", repeatable; "{{" and "}}" for braces) that takes one argument. Kept apart from
// Helper.h so that the callers alone see it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace NHelper {

// The longest text a template may produce; a longer one counts as a template that does not
// format.
inline constexpr size_t kMaxFormattedLength = 65536;

// The template formatted with the one argument; none when it is no format for that
// argument, when a field asks for a width or precision above kMaxFormattedLength, or when
// the result would be longer than kMaxFormattedLength (measured before it is built).
// Nothing is logged: the caller names what failed.
std::optional<std::wstring> formatBounded(const std::wstring& pattern, const std::wstring& value);
std::optional<std::wstring> formatBounded(const std::wstring& pattern, int64_t value);

} // namespace NHelper
