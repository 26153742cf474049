#include "foundation/DataCheck.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace krw {

bool ReportDataCheck(std::string_view expression, std::string_view file, int32_t line,
                     std::string_view function, std::string_view info)
{
    {
        static std::mutex s_mutex;
        static std::unordered_set<std::string> s_causes;
        std::string cause = fmt::format("{}:{}\n{}", file, line, info);
        std::lock_guard lock(s_mutex);
        if (!s_causes.insert(std::move(cause)).second)
            return false;
    }
    Log(LogType::Error, NHelper::fromUtf8(BuildFailedCheckText(expression, file, line, function, info)));
    return true;
}

} // namespace krw
