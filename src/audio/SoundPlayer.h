#pragma once
// SoundPlayer: the player of one sound (one audio source over an AudioData), shared by the
// objects and components that play it. Only the type is here so far: the components that
// hold a player pass it on and call none of its operations; playback arrives with the
// audio objects.

namespace krw {

class SoundPlayer
{
public:
    SoundPlayer() = default;
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
};

} // namespace krw
