// The current textbox of the system variables, found by its name among the objects.

#include "gamestate/SysVars.h"

#include "objects/ObjHelper.h"
#include "text/NTextbox.h"

namespace krw {

std::shared_ptr<NTextbox> SysVars::GetCurTextbox() const
{
    const std::wstring& name = curUseTextareaName.getCurVal();
    if (name.empty())
        return nullptr;
    std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
    if (!obj)
        return nullptr;
    const NType type = obj->GetNType();
    if (type != NType::text && type != NType::textbox && type != NType::sysBacklogTextbox)
        return nullptr;
    return std::dynamic_pointer_cast<NTextbox>(obj);
}

} // namespace krw
