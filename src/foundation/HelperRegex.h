#pragma once
// The one NHelper function that takes a compiled regular expression; kept apart so that
// Helper.h, included nearly everywhere, does not pull in <regex>.

#include "foundation/Helper.h"

#include <regex>

namespace NHelper {

// The non-empty pieces of the text between matches of the expression. A text over
// kMaxRegexTextLength (or a failure of the matcher) logs an error and gives no pieces.
std::vector<std::wstring> splitByRegex(const std::wstring& text, const std::wregex& expression);

} // namespace NHelper
