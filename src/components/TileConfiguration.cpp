/*
 * Copies the component and turns its stored command into a temporary parse under the owner's name.
 */
#include "components/TileConfiguration.h"

#include "components/Container.h"
#include "foundation/FailedCheck.h"
#include "objects/NObj.h"
#include "script/ParseHandler.h"

namespace krw {

CTileConfiguration::~CTileConfiguration() = default;

std::unique_ptr<CComponent> CTileConfiguration::Clone() const
{
    return std::make_unique<CTileConfiguration>(*this);
}

void CTileConfiguration::ExecuteCommandAfterMovement()
{
    if (command_after_movement.empty())
        return;
    NObj* owner = GetOwnerObjOrNull();
    if (owner == nullptr)
    {
        KRW_FAILED_CHECK("Is_InsideContainer() && GetContainer().GetOwnerObj()", "");
        return;
    }
    // The command is passed on under the owner's name and stays stored, so calling this again
    // queues it again.
    ParseHandler::PushTemporaryParse_Default(ParseHandler::ParseInfo(owner->GetName(), command_after_movement));
}

} // namespace krw
