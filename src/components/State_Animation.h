#pragma once
// CState_Animation: the name of the animation a skeletal-animation sprite is to play
// (command "animationState"); the sprite switches its looping animation when the name
// differs from the one playing. Written into saves but not read back: a restored sprite
// starts with an empty name.

#include "components/Component.h"

#include <string>

namespace krw {

class CState_Animation : public CComponent
{
public:
    CState_Animation() = default;
    CState_Animation(const CState_Animation&) = default;
    ~CState_Animation() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    void Update() override {}

    std::wstring _state_name;
};

} // namespace krw
