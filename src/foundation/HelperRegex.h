#pragma once
// The NHelper regular-expression helpers that take a compiled expression, and the stack
// the compiler gets; kept apart so that Helper.h, included nearly everywhere, stays light.

#include "foundation/Helper.h"
#include "foundation/ScriptRegex.h"

#include <functional>

namespace NHelper {

// The non-empty pieces of the text between matches of the expression. A text over
// kMaxRegexTextLength (or a failure of the matcher, such as the step bound) logs an error
// and gives no pieces.
std::vector<std::wstring> splitByRegex(const std::wstring& text, const ScriptRegex& expression);

// Runs work, which compiles a pattern of at most `length` characters (callers keep to
// kMaxRegexTextLength), where the stack has room for it: compiling recurses once per nested
// group, which at the bound takes more than many threads have. Short patterns compile on
// the calling thread, longer ones on a thread with a stack sized for the bound while the
// caller waits. What work throws comes back to the caller, and a thread that cannot be
// started is std::runtime_error. Work does not log (it may run on another thread).
// Matching needs none of this: it keeps its backtracking on the heap.
void runWithRegexStack(size_t length, const std::function<void()>& work);

} // namespace NHelper
