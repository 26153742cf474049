#pragma once
// CColour: an object's own colour (0 to 255 per channel) and the colour it is drawn with,
// whose alpha is multiplied down the parents that carry a colour. Red, green and blue are
// never inherited.

#include "components/Component.h"
#include "foundation/Colour.h"

namespace krw {

class CColour : public CComponent
{
public:
    CColour() = default;
    CColour(const CColour&) = default;
    ~CColour() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after the data check) for an element of another name; a missing "_val" child
    // is a data check and leaves opaque white.
    static std::unique_ptr<CColour> CreateFromData(const pugi::xml_node& component_node);

    void SetColour(const CoreMath::Colour& colour) { _val = colour; }
    const CoreMath::Colour& GetColour() const { return _val; }
    // Own red, green and blue; alpha x (parent's world alpha / 255) while the parent
    // carries a CColour. The chain ends at the first parent without one.
    CoreMath::Colour GetColourWorld() const;

    CoreMath::Colour _val;
};

} // namespace krw
