#pragma once
// The shared voice playback behind the voice, voiceReplay and autoVoice commands and the
// backlog's voice buttons.
//
// A voice line holds the voice command word, the object name, the file and, optionally,
// the names of the variables that scale the voice and switch it on. Playing it may first
// fade out the voices still sounding (voice play method 2, or a replay); it stops the
// voice the backlog replays, records the voice for the next backlog line and for
// voiceReplay when asked, and replaces an older voice of its name.
//
// Core thread.

#include "foundation/CommandResult.h"

namespace krw {

struct ParseInfo;

// The playback of one voice line. Answers 0, 12 (name, file or tree refused), 15 (fewer
// than three words) or what the background fetch answers (19: the segment runs again).
CommandResult Handle_voice(const ParseInfo& info, bool addToBacklog, bool isReplay);

// Makes Handle_voice the playback that the UI's voice buttons reach (input/VoiceReplay.h).
void InstallVoicePlayback();

} // namespace krw
