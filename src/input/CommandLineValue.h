#pragma once
// Values the UI objects write into command lines they build themselves (sound paths,
// object names, voice arguments): each goes in double quotes with its inner double quotes
// escaped, so a blank cannot split it into two tokens and a bar or a comment mark inside
// it stays part of the value.

#include <string>
#include <string_view>

namespace krw {

std::wstring QuoteCommandValue(std::wstring_view value);

} // namespace krw
