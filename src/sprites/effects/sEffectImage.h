#pragma once
// sEffectImage: the components the records of the effect pictures share (the mask, the
// nine-slice image and the flowing image). After the node and location of every record it
// holds, in this order, the renderable, the picture, the transform, the colour, the
// playable (playing), the tween control and the mask reference; the order is also the
// order of the saved "components" element. None of them has a shader control: each draws
// through its own program, or none.

#include "foundation/Vector.h"
#include "objects/NState_Abstract.h"

#include <optional>

namespace krw {

class sEffectImage : public NState_Abstract
{
public:
    sEffectImage();
    sEffectImage(const sEffectImage& other) = default;
    ~sEffectImage() override;

    // The pixel size of the texture the picture shows; none without one (its load failure
    // was reported where it failed).
    std::optional<CoreMath::Vector2<int>> TextureSize() const;
};

} // namespace krw
