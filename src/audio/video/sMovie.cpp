/*
 * Gives a new movie state its six starting components, with playback not yet started; copying a
 * state runs the header's defaulted copy constructor instead, so nothing here adds components to a
 * copy.
 */
#include "audio/video/sMovie.h"

#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "resources/NStream.h"

namespace krw {

sMovie::sMovie()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::not_started));
    EmplaceComponent(std::make_unique<CVolume>());
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sMovie::~sMovie() = default;

} // namespace krw
