#pragma once
// CMask: the mask object that cuts an object's picture, and whether it cuts inverted.
// Only the mask's name survives a save; the drawing code finds the object again by that
// name (and forgets both once the mask object is no longer alive).

#include "components/Component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class CMask : public CComponent
{
public:
    static constexpr int32_t kApplyNormal = 0;
    static constexpr int32_t kApplyInverted = 1;

    CMask() = default;
    // The copy shares the mask object.
    CMask(const CMask&) = default;
    ~CMask() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // The name and apply type; no mask object. None (after the data check) for an element
    // of another name.
    static std::unique_ptr<CMask> CreateFromData(const pugi::xml_node& component_node);

    // Shares the mask object and takes its current name; always true.
    bool SetMask(const std::shared_ptr<NObj>& mask, int32_t applyType);

    std::shared_ptr<NObj> mask_obj;
    std::wstring mask_name;
    int32_t apply_type = kApplyNormal;
};

} // namespace krw
