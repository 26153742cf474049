/*
 * Turns failed data checks into error lines in the log. The per-frame variant first looks the
 * cause up in a process-wide set guarded by a mutex, and passes only new causes on to the plain
 * report.
 */
#include "foundation/DataCheck.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace krw {

namespace {

struct ReportedCauses
{
    std::mutex mutex;
    std::unordered_set<std::string> causes;
};

ReportedCauses& Reported()
{
    // Built on the first call, so a report made during static initialisation finds it ready.
    static ReportedCauses s_reported;
    return s_reported;
}

} // namespace

bool ReportDataCheck(std::string_view expression, std::string_view file, int32_t line,
                     std::string_view function, std::string_view info)
{
    Log(LogType::Error, NHelper::fromUtf8(BuildFailedCheckText(expression, file, line, function, info)));
    return true;
}

bool ReportFrameDataCheck(std::string_view expression, std::string_view file, int32_t line,
                          std::string_view function, std::string_view info)
{
    {
        ReportedCauses& reported = Reported();
        // The expression and function are not part of the key: two checks on one line with equal
        // info count as one cause.
        std::string cause = fmt::format("{}:{}\n{}", file, line, info);
        std::lock_guard lock(reported.mutex);
        if (!reported.causes.insert(std::move(cause)).second)
            return false;
    }
    // The lock is already released here, so logging never holds up other threads' lookups.
    return ReportDataCheck(expression, file, line, function, info);
}

void ForgetReportedDataChecks()
{
    ReportedCauses& reported = Reported();
    std::lock_guard lock(reported.mutex);
    reported.causes.clear();
}

} // namespace krw
