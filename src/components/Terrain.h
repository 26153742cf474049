#pragma once
// CTerrain: marks an object that stands on a 3D walk area (a model surface). In the last
// phase of each drawn frame it asks the path finder to put the object on the surface; the
// path finder works with the object's world-centre y minus _offset_y. Written into saves
// but not read back: a restored object stands on the surface again only after the script
// attaches it anew.

#include "components/Component.h"

namespace krw {

class CTerrain : public CComponent
{
public:
    CTerrain() = default;
    CTerrain(const CTerrain&) = default;
    ~CTerrain() override;

    std::unique_ptr<CComponent> Clone() const override;
    // An empty "CTerrain" element (the offset is not written).
    void SaveToData(pugi::xml_node components_node) const override;
    void Update_Last() override;

    float _offset_y = 0.0f;
};

} // namespace krw
