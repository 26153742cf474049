/*
 * Stamps an object with the top of the screen-space stack and later tells from the same stack
 * whether that screen space is current. Membership goes by name, not by stack position, so a
 * screen space opened again under the same name counts as the same one.
 */
#include "components/Location.h"

#include "core/CoreHelper.h"
#include "components/Container.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "script/CreatedAt.h"
#include "script/ParserMgr.h"

namespace krw {

CLocation::CLocation()
{
    // The screen space on top of the stack, whichever script makes the object.
    if (!CoreHelper::SysVars_Exists())
        return;
    const std::list<SysVars::ScreenSpaceInfo>& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    if (stack.empty())
        return;
    const SysVars::ScreenSpaceInfo& top = stack.back();
    screenspace_name = top.name;
    parser_unique_id = top.source_parser_unique_id;
    // The top is at the back, so a stack of three entries gives index 2.
    screenspace_index = static_cast<int32_t>(stack.size()) - 1;
    created_at = GetCurCreatedAtText();
}

CLocation::~CLocation() = default;

std::unique_ptr<CComponent> CLocation::Clone() const
{
    return std::make_unique<CLocation>(*this);
}

void CLocation::Update_First()
{
    if (parser_unique_id < 0)
        return;
    if (!CParserMgr::Exists() || !CParserMgr::GetInstance().GetParserByUniqueId(parser_unique_id))
        parser_unique_id = -1;
}

bool CLocation::IsInCurrentScreenspace() const
{
    // Tested before the system variables, so the camera is inside even while none exist.
    if (const NObj* owner = GetOwnerObjOrNull(); owner != nullptr && owner->GetNType() == NType::sysCamera)
        return true;
    if (!CoreHelper::SysVars_Exists())
        return false;
    const std::list<SysVars::ScreenSpaceInfo>& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    return !stack.empty() && stack.back().name == screenspace_name;
}

} // namespace krw
