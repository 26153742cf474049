#pragma once
// The failed-check reporter and the source-location suffix of error lines.

#include <cstdint>
#include <string>
#include <string_view>

namespace krw {

// Builds "FAILED CHECK: ..." and routes it: the log manager when it exists, else the
// application's error box when the core exists, else the debugger output.
void ReportFailedCheck(std::string_view expression, std::string_view file, int32_t line,
                       std::string_view function, std::string_view info = {});
void ReportFailedCheckW(std::string_view expression, std::string_view file, int32_t line,
                        std::string_view function, std::wstring_view info);
// The text ReportFailedCheck routes.
std::string BuildFailedCheckText(std::string_view expression, std::string_view file, int32_t line,
                                 std::string_view function, std::string_view info);

// The path from the product's root folder ("Kirrow/...") on.
std::string StripSourcePathPrefix(std::string_view file);
// The message, then a line feed, "(", the location and ")".
std::wstring AppendSourceLocation(const std::wstring& message, std::string_view location);
// "file:line:function", the location text of error lines.
std::string MakeSourceLocation(std::string_view file, int32_t line, std::string_view function);

// While no log manager exists, the core shows failed checks in the application's
// error box through this route (installed by the core, nullptr when it goes away).
using FailedCheckBoxRoute = void (*)(const std::string& utf8Text);
void SetFailedCheckBoxRoute(FailedCheckBoxRoute route);

} // namespace krw

// The location text of the calling site, for AppendSourceLocation.
#define KRW_LOCATION (::krw::MakeSourceLocation(__FILE__, __LINE__, __func__))
// Appends the calling site's location to a wide message.
#define KRW_WITH_LOCATION(message) (::krw::AppendSourceLocation((message), KRW_LOCATION))

// Reports a failed check with the given expression text and info, then breaks into an
// attached debugger. The site carries on afterwards.
#define KRW_FAILED_CHECK(expressionText, info)                                              \
    do                                                                                      \
    {                                                                                       \
        ::krw::ReportFailedCheck((expressionText), __FILE__, __LINE__, __func__, (info));   \
        ::krw::DebugBreakIfAttached();                                                      \
    } while (0)

// Evaluates to the condition; a false one is reported with its source text first.
#define KRW_CHECK(condition)                                                                \
    ((condition) ? true                                                                     \
                 : (::krw::ReportFailedCheck(#condition, __FILE__, __LINE__, __func__, {}), \
                    ::krw::DebugBreakIfAttached(), false))

#include "foundation/Debugger.h"
