#include "sprites/sSprite.h"

#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

#include <memory>

namespace krw {

sSprite::sSprite()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CMask>());
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

sSprite::~sSprite() = default;

} // namespace krw
