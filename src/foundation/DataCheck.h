#pragma once
// Failed checks whose cause is a script or data (a settings file, a save, a variable of
// the wrong kind) rather than a broken invariant of the engine. They are logged at error
// level and show no fatal box. A check raised by a call (a load, a save, a command) is
// logged at every call; a check that an update or a draw raises every frame is logged once
// per cause (the check site and its information text): the same broken value met every
// frame gives one line, not one line per frame.

#include <cstdint>
#include <string_view>

namespace krw {

// Logs the failed-check text of ReportFailedCheck at error level; answers true.
bool ReportDataCheck(std::string_view expression, std::string_view file, int32_t line,
                     std::string_view function, std::string_view info = {});

// The same for a check raised every frame: logged the first time this site reports this
// information; answers whether it was logged.
bool ReportFrameDataCheck(std::string_view expression, std::string_view file, int32_t line,
                          std::string_view function, std::string_view info = {});

// Forgets every cause reported so far, so each is logged again on its next report. For
// tests, which start every case from a clean log.
void ForgetReportedDataChecks();

} // namespace krw

#define KRW_DATA_CHECK_FAILED(expressionText, info)                                         \
    ::krw::ReportDataCheck((expressionText), __FILE__, __LINE__, __func__, (info))

#define KRW_FRAME_DATA_CHECK_FAILED(expressionText, info)                                   \
    ::krw::ReportFrameDataCheck((expressionText), __FILE__, __LINE__, __func__, (info))
