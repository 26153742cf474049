#pragma once
// NHelper: text, time, random and token helpers shared by every subsystem.

#include <cstdint>
#include <string>
#include <string_view>

namespace NHelper {

// UTF-8 <-> wide text (UTF-32 code points). Invalid UTF-8 (also overlong forms and
// encoded surrogates) writes "failed to convert: " and the bytes to the library error
// stream and gives "invalid_string". A lone surrogate in wide text is written as U+FFFD.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// As fromUtf8, but answers false (and leaves out untouched) on invalid input, silently.
bool tryFromUtf8(std::string_view text, std::wstring& out);

} // namespace NHelper
