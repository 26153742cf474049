/*
 * Clones the component through its copy constructor, so both hold one player.
 */
#include "components/SoundPlayerComponent.h"

#include "audio/SoundPlayer.h"

namespace krw {

CSoundPlayer::~CSoundPlayer() = default;

std::unique_ptr<CComponent> CSoundPlayer::Clone() const
{
    return std::make_unique<CSoundPlayer>(*this);
}

} // namespace krw
