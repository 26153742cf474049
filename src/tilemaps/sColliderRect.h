#pragma once
// sColliderRect: the state record of a collider object (NColliderRect). After the node and
// location of every record it holds, in this order, a tween control that forces no tween
// type out, a transform with its defaults and a collider with its defaults (active, a
// rectangle of size 0, no group, entry not prevented). The order is also the order of the
// saved "components" element.

#include "objects/NState_Abstract.h"

namespace krw {

class sColliderRect : public NState_Abstract
{
public:
    sColliderRect();
    sColliderRect(const sColliderRect& other) = default;
    ~sColliderRect() override;
};

} // namespace krw
