/*
 * Holds one replaceable playback function and hands voice lines to it.
 */
#include "input/VoiceReplay.h"

#include <utility>

namespace krw {

namespace {

HandleVoiceFunction& Installed()
{
    // A local static is built on first use, so an early SetHandleVoice finds it ready.
    static HandleVoiceFunction handler;
    return handler;
}

} // namespace

void SetHandleVoice(HandleVoiceFunction handler) { Installed() = std::move(handler); }

bool Handle_voice(const std::wstring& line, bool addToBacklog, bool fadeAutoVoices)
{
    const HandleVoiceFunction& handler = Installed();
    return handler && handler(line, addToBacklog, fadeAutoVoices);
}

} // namespace krw
