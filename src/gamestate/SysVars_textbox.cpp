// The current textbox of the system variables, found by its name among the objects.

#include "gamestate/SysVars.h"

#include "objects/ObjHelper.h"
#include "text/NTextbox.h"

namespace krw {

std::shared_ptr<NTextbox> SysVars::GetCurTextbox()
{
    static const CObjHelper::TypeSet kTextTypes{NType::textbox, NType::text};
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(GetCurUseTextareaName(), kTextTypes, true);
    if (!found || !*found)
        return nullptr;
    return std::static_pointer_cast<NTextbox>(*found);
}

} // namespace krw
