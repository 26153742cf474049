// Handlers of the music, sound-effect, voice, movie, volume and sound-checker commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(bgm)
KRW_COMMAND_PENDING(soundEffect)
KRW_COMMAND_PENDING(syncSound)
KRW_COMMAND_PENDING(voice)
KRW_COMMAND_PENDING(voiceReplay)
KRW_COMMAND_PENDING(bgvoice)
KRW_COMMAND_PENDING(volume)
KRW_COMMAND_PENDING(pause)
KRW_COMMAND_PENDING(play)
KRW_COMMAND_PENDING(movie)
KRW_COMMAND_PENDING(movieFinishType)
KRW_COMMAND_PENDING(movieChromakey)
KRW_COMMAND_PENDING(setMovie)
KRW_COMMAND_PENDING(bgmAutoContinue)
KRW_COMMAND_PENDING(loopRegion)
KRW_COMMAND_PENDING(setAutoVoice)
KRW_COMMAND_PENDING(autoVoice)
KRW_COMMAND_PENDING(soundChecker)
KRW_COMMAND_PENDING(logAmplitude)

} // namespace krw
