#pragma once
// CState_Animation: the name of the animation a skeletal-animation sprite is to play
// (command "animationState"); the sprite switches its looping animation when the name
// differs from the one playing. Written into saves; the object loader does not read it
// back, the skeletal-animation sprite's own loader does.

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
