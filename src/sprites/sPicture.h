#pragma once
// sPicture: the components every picture's record starts with (the sprite's, the mask's,
// the nine-slice and the flowing image's). After the node and location of every record it
// holds, in this order, the renderable, the picture, the transform, the colour, the
// playable (playing), the tween control and the mask reference; the order is also the
// order of the saved "components" element. A record adds what follows (the sprite its
// shader control).

#include "foundation/Vector.h"
#include "objects/NState_Abstract.h"

#include <optional>

namespace krw {

class sPicture : public NState_Abstract
{
public:
    sPicture();
    sPicture(const sPicture& other) = default;
    ~sPicture() override;

    // The pixel size of the texture the picture shows; none without one (its load failure
    // was reported where it failed).
    std::optional<CoreMath::Vector2<int>> TextureSize() const;
};

} // namespace krw
