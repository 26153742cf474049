/*
 * Fills a new empty object's record with its five components.
 */
#include "sprites/sEmpty.h"

#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

#include <memory>

namespace krw {

sEmpty::sEmpty()
{
    // Keep the sequence of these calls: moving one would also reorder the saved "components"
    // element.
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CTransform>());
}

sEmpty::~sEmpty() = default;

} // namespace krw
