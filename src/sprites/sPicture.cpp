/*
 * Sets up the components shared by picture records and looks up the size of the texture shown. The
 * lookup goes from the animation control to its current texture info, then to the texture, and
 * gives up at the first missing link.
 */
#include "sprites/sPicture.h"

#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

#include <memory>

namespace krw {

sPicture::sPicture()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    // Added last here, so a derived constructor such as sSprite's places its own components after
    // the mask.
    EmplaceComponent(std::make_unique<CMask>());
}

sPicture::~sPicture() = default;

std::optional<CoreMath::Vector2<int>> sPicture::TextureSize() const
{
    CSpriteAnimationCtrl* picture = FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> info = picture ? picture->GetCurrentTextureInfo_Optional() : std::nullopt;
    if (!info || !info->texture)
        return std::nullopt;
    const CoreMath::Vector2<int> size = info->texture->GetSize();
    // A 0 by 64 texture counts as none, so a returned size has both sides at least 1.
    if (size.x <= 0 || size.y <= 0)
        return std::nullopt;
    return size;
}

} // namespace krw
