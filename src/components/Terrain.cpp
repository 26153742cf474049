/*
 * Copies and saves the component, and in the last update phase passes the owning object to the
 * path finder.
 */
#include "components/Terrain.h"

#include "components/ComponentSave.h"
#include "objects/NObj.h"
#include "tilemaps/PathfinderMgr.h"

#include <pugixml.hpp>

namespace krw {

CTerrain::~CTerrain() = default;

std::unique_ptr<CComponent> CTerrain::Clone() const
{
    return std::make_unique<CTerrain>(*this);
}

void CTerrain::SaveToData(pugi::xml_node components_node) const
{
    ComponentSave::AppendElement(components_node, "CTerrain");
}

void CTerrain::Update_Last()
{
    NObj* owner = GetOwnerObjOrNull();
    // Without an owner or a path finder there is nothing to place.
    if (owner != nullptr && CPathfinderMgr::Exists())
        CPathfinderMgr::GetInstance().update_transform(*owner);
}

} // namespace krw
