#pragma once
// Failed checks whose cause is a script or data (a settings file, a save, a variable of
// the wrong kind) rather than a broken invariant of the engine. They are logged at error
// level, once per cause (the check site and its information text), and show no fatal box:
// the same broken value met every frame gives one line, not one line per frame.

#include <cstdint>
#include <string_view>

namespace krw {

// Logs the failed-check text of ReportFailedCheck at error level the first time this
// site reports this information; answers whether it was logged.
bool ReportDataCheck(std::string_view expression, std::string_view file, int32_t line,
                     std::string_view function, std::string_view info = {});

// Forgets every cause reported so far, so each is logged again on its next report. For
// tests, which start every case from a clean log.
void ForgetReportedDataChecks();

} // namespace krw

#define KRW_DATA_CHECK_FAILED(expressionText, info)                                         \
    ::krw::ReportDataCheck((expressionText), __FILE__, __LINE__, __func__, (info))
