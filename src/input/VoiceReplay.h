#pragma once
// The entry point through which UI objects play a voice line again (the backlog's voice
// buttons). The voice command's handler installs the playback when the command table comes
// up; until then, and in tests that install a recorder, a replay goes only where it is
// pointed.
//
// The line is a whole "voice ..." command line built by the engine with each value quoted;
// addToBacklog false keeps it out of the backlog; fadeAutoVoices first fades the voices
// that were destroyed automatically over 200 ms, whatever the voice play configuration.
//
// Core thread only.

#include <functional>
#include <string>

namespace krw {

using HandleVoiceFunction = std::function<bool(const std::wstring& line, bool addToBacklog, bool fadeAutoVoices)>;

// Replaces the playback (an empty function removes it).
void SetHandleVoice(HandleVoiceFunction handler);
// Plays the line through the installed playback; false when none is installed or it fails.
bool Handle_voice(const std::wstring& line, bool addToBacklog, bool fadeAutoVoices);

} // namespace krw
