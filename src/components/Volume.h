#pragma once
// CVolume: an object's own volume in percent (100 = full). Media objects combine it with
// their volume group; volume tweens change it.

#include "components/Component.h"

namespace krw {

class CVolume : public CComponent
{
public:
    CVolume() = default;
    CVolume(const CVolume&) = default;
    ~CVolume() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // The saved "val" (missing: 0; not a finite number: an error line and 0); none (after
    // the data check) for another element.
    static std::unique_ptr<CVolume> CreateFromData(const pugi::xml_node& component_node);

    void Update() override {}

    float val = 0.0f;
};

} // namespace krw
