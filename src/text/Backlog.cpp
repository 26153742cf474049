#include "text/Backlog.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"

#include <algorithm>

namespace krw {

NBacklog::NBacklog() : NObj(NType::sysBacklog, L"vn_backlog") { MakeRunStatePermanent(); }

NBacklog::~NBacklog() = default;

float NBacklog::GetScrollRatio() const
{
    const bool showing = CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal();
    const int64_t n = static_cast<int64_t>(_lines.size());
    const int64_t m = _max_lines_to_display_in_view;
    const int64_t a = std::max<int64_t>(_last_line_in_view, 0);
    if (!showing || n - 1 == a || m == -1)
        return 1.0f;
    // The index of the top line over the largest possible top index.
    float ratio = 1.0f;
    if (n - 1 > m)
        ratio = static_cast<float>(a - m + 1) / static_cast<float>(n - m);
    return NHelper::clampFloat(ratio, 0.0f, 1.0f);
}

} // namespace krw
