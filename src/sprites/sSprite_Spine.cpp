/*
 * Adds the animation state after the components sSprite's constructor has already placed.
 */
#include "sprites/sSprite_Spine.h"

#include "components/State_Animation.h"

#include <memory>

namespace krw {

sSprite_Spine::sSprite_Spine() { EmplaceComponent(std::make_unique<CState_Animation>()); }

sSprite_Spine::~sSprite_Spine() = default;

} // namespace krw
