#pragma once
// The NHelper functions that work with the standard regular-expression library directly;
// kept apart so that Helper.h, included nearly everywhere, does not pull in <regex>.

#include "foundation/Helper.h"

#include <functional>
#include <regex>

namespace NHelper {

// The non-empty pieces of the text between matches of the expression. A text over
// kMaxRegexTextLength (or a failure of the matcher) logs an error and gives no pieces.
std::vector<std::wstring> splitByRegex(const std::wstring& text, const std::wregex& expression);

// Runs work, which compiles a pattern or matches a text of at most `length` characters
// (callers keep to kMaxRegexTextLength), where the stack has room for it. The standard
// matcher recurses once per character it matches, and compiling once per nested group: at
// the bound that takes megabytes (several times more in an instrumented build), more than
// many threads have. Short texts run on the calling thread, longer ones on a thread with a
// stack sized for the bound while the caller waits. Like the library calls it wraps, it
// throws: what work throws comes back to the caller, and a thread that cannot be started
// is std::regex_error(error_stack). Work does not log (it may run on another thread).
void runWithRegexStack(size_t length, const std::function<void()>& work);

} // namespace NHelper
