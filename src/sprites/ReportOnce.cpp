/*
 * Writes a failed check to the log as an error; skipping causes already met is left to First.
 */
#include "sprites/ReportOnce.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

namespace krw {

void ReportOnce::Check(std::string_view expression, std::string_view file, int32_t line, std::string_view function)
{
    Log(LogType::Error, NHelper::fromUtf8(BuildFailedCheckText(expression, file, line, function, {})));
}

} // namespace krw
