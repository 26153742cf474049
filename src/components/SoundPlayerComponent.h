#pragma once
// CSoundPlayer: the audio player of a sound-playing object, shared with whoever else
// plays through it. It writes nothing into a save: a restored media object loads its sound
// again and gets a fresh player.

#include "components/Component.h"

#include <memory>

namespace krw {

class SoundPlayer;

class CSoundPlayer : public CComponent
{
public:
    CSoundPlayer() = default;
    CSoundPlayer(const CSoundPlayer&) = default;
    ~CSoundPlayer() override;

    // Shares the same player.
    std::unique_ptr<CComponent> Clone() const override;

    const std::shared_ptr<SoundPlayer>& GetPlayer() const { return _player; }
    void SetPlayer(std::shared_ptr<SoundPlayer> player) { _player = std::move(player); }

private:
    std::shared_ptr<SoundPlayer> _player;
};

} // namespace krw
