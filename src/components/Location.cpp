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
    // The screen space of the script that makes the object: a script under an open menu
    // makes its objects in its own screen space, not in the menu's.
    const CParserMgr::ScreenspaceRef space = CParserMgr::ScreenspaceOfRunningLine();
    if (space.index < 0)
        return;
    screenspace_name = space.name;
    parser_unique_id = space.source_parser_unique_id;
    screenspace_index = space.index;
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
    if (const NObj* owner = GetOwnerObjOrNull(); owner != nullptr && owner->GetNType() == NType::sysCamera)
        return true;
    if (!CoreHelper::SysVars_Exists())
        return false;
    const std::list<SysVars::ScreenSpaceInfo>& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    return !stack.empty() && stack.back().name == screenspace_name;
}

} // namespace krw
