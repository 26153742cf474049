/*
 * Turns a type id into its script name through a table indexed by the enum's number.
 */
#include "objects/NType.h"

#include "foundation/FailedCheck.h"

#include <array>
#include <fmt/format.h>

namespace krw {

const std::wstring& ntype2str(NType type)
{
    // The order must follow NType's numbers: entry 4 is "empty" because NType::empty is 4. With
    // too few names the array still compiles and its last entries are empty strings.
    static const std::array<std::wstring, kLastNType + 1> s_names = {
        L"undefined",       L"all",          L"root",           L"axes",
        L"empty",           L"cg",           L"bg",             L"model",
        L"face",            L"text",         L"textbox",        L"button",
        L"sound_effect",    L"sound_voice",  L"sound_bgvoice",  L"sound_sync",
        L"sound_checker",   L"movie",        L"particle",       L"particle_maker",
        L"trackbar",        L"timer",        L"var_checker",    L"mask",
        L"nine_cg",         L"flow_cg",      L"sound_cg",       L"extern_spine_cg",
        L"light",           L"tilemap",      L"tilemap_layer",  L"tilemap_cg",
        L"tilemap_char",    L"collider_rect", L"terrain",       L"state_loop",
        L"sysCamera",       L"sysBacklog",   L"sysBacklogTextbox", L"sysBackgroundMusic",
        L"sysMouseCursor",  L"sysSkybox",    L"variable",
    };
    const auto value = static_cast<size_t>(type);
    // 42 gives "variable"; 43 is past the end and goes to the failed check.
    if (value < s_names.size())
        return s_names[value];
    KRW_FAILED_CHECK("false", fmt::format("missing ntype: {}", value));
    // The table is static, so the returned reference outlives the call.
    return s_names[0];
}

} // namespace krw
