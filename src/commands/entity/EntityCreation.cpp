/*
 * Shared steps for commands that create objects: a handler looks up the name's present holder,
 * builds the new object, then hands both over for the swap.
 */
#include "commands/entity/EntityCreation.h"

#include "commands/ParseInfo.h"
#include "components/Renderable.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "objects/ObjNameCheck.h"

namespace krw::EntityCreation {

CoreMath::Colour StartColour(const ParseInfo& info)
{
    // "button0" starts at alpha 0, "button" at 255; an empty token list counts as opaque.
    const bool transparent = !info.tokens.empty() && NHelper::strEndsWith0(info.tokens[0]);
    return CoreMath::Colour(255.f, 255.f, 255.f, transparent ? 0.f : 255.f);
}

int32_t CameraRelationshipAt(const std::vector<std::wstring>& tokens, int32_t index)
{
    return CRenderable::ParseCameraRelationship(tokens, index).relationship.value_or(0);
}

// Callers stop on an empty optional; the pointer inside one may be null, meaning nothing to
// replace.
std::optional<std::shared_ptr<NObj>> CheckName(const std::wstring& name, NType type)
{
    return CObjHelper::getObjWithName_andOfType(name, {type}, true, false);
}

CommandResult ReplaceAndAdd(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& old, bool drawOnce)
{
    if (drawOnce)
        created->RenderIfAlive();
    // Checked before Destroy, so a refused name leaves the old object in place.
    if (!CanTakeObjName(created->GetName(), old.get()))
        return CMD_ERROR;
    if (old)
        old->Destroy();
    return CObjMgr::GetInstance().AddToEntities(created) ? CMD_OK : CMD_ERROR;
}

} // namespace krw::EntityCreation
