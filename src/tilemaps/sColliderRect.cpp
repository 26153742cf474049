#include "tilemaps/sColliderRect.h"

#include "components/Collider.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

#include <memory>

namespace krw {

sColliderRect::sColliderRect()
{
    // A collider may be moved, scaled and rotated by any tween.
    EmplaceComponent(std::make_unique<CTweenCtrl>())->SetExcludedTweenTypesForced({});
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CCollider>());
}

sColliderRect::~sColliderRect() = default;

} // namespace krw
