/*
 * Gives a new particle maker's record its components, while the spawn ranges start from the
 * initialisers in the class. Copying a record does not run this constructor: the components then
 * come from NState_Abstract's copy constructor.
 */
#include "sprites/particles/sParticleMaker.h"

#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

#include <memory>

namespace krw {

sParticleMaker::sParticleMaker()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    // The state is passed explicitly, so a maker starts out playing.
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

sParticleMaker::~sParticleMaker() = default;

} // namespace krw
