// Handlers of the commands that bind objects to a mask object: at once (applyMask) or for
// every object added from now on (autoApplyMask). The mask object itself (mask, mask0) is
// not built yet. The "2" variants bind inverted: the mask
// hides what it covers instead of what it leaves free.
//
// Mask names go to the object lookup as written: the lookup evaluates a name itself, once.

#include "commands/HandlerStubs.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/Mask.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

KRW_COMMAND_PENDING(mask)

// applyMask objects maskName
CommandResult NCommands::Execute_applyMask(const ParseInfo& info)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (tokens.size() < at + 1)
        return CMD_INVALID_TOKENS;
    const std::wstring& maskName = tokens[at];
    const std::optional<std::shared_ptr<NObj>> mask =
        CObjHelper::getObjWithName_andOfType(maskName, {NType::mask}, true);
    if (!mask)
        return CMD_FAILED_HANDLED;
    if (!*mask)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"mask does not exist. name: '{}'", maskName)));
        return CMD_ERROR;
    }
    const int32_t applyType = NHelper::strEndsWith2(info.tokens[0]) ? CMask::kApplyInverted : CMask::kApplyNormal;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (CMask* component = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CMask>())
            component->SetMask(*mask, applyType);
    return CMD_OK;
}

// autoApplyMask true maskName | autoApplyMask false
CommandResult NCommands::Execute_autoApplyMask(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool on = tokens[1] == L"true";
    if (!on && tokens[1] != L"false")
        return CMD_INVALID_TOKENS;
    if (on && tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    SysVars::AutoApplyMask& autoMask = CoreHelper::SysVars().autoApplyMask.pushCurVal();
    autoMask.use = on;
    if (!on)
    {
        // Whether the mask binds inverted stays for the next "true".
        autoMask.mask_name.clear();
        return CMD_OK;
    }
    // Kept as written: the object manager's lookup evaluates it when it binds.
    autoMask.mask_name = tokens[2];
    autoMask.mask_inverse = NHelper::strEndsWith2(tokens[0]);
    return CMD_OK;
}

} // namespace krw
