#pragma once
// What OpenAL played, captured by OpenAL Soft's `wave` back-end: the mixed output of the
// device goes to a WAV file (44100 Hz, stereo, 32-bit float, no output limiter), which is
// complete once the device closes.
//
//   krwtest::WaveCapture::Install();      // before the process's first OpenAL call
//   { engine starts (device opens) ... plays ... every manager and AudioData released }
//   krwtest::AudioFile heard = krwtest::WaveCapture::Read();
//
// OpenAL reads its configuration once per process, so the capture needs a test program of
// its own. The back-end mixes in real time: a scenario lasts what it plays.

#include "support/AudioFiles.h"

#include <filesystem>

namespace krwtest {

class WaveCapture
{
public:
    // Writes the configuration, points ALSOFT_CONF at it and selects the wave back-end.
    // Once per process; false when the configuration cannot be written.
    static bool Install();
    // The file the back-end writes; each opening of the device starts it anew.
    static std::filesystem::path OutputPath();
    // The captured output of the last device, once it has closed.
    static AudioFile Read();
    // Copies the last capture to <build folder>/test-output/<name> and answers the path
    // (empty when it cannot be copied).
    static std::filesystem::path Keep(const std::string& name);

    static constexpr int kRate = 44100;
};

// The index of the first frame whose first channel reaches the level; -1 when none does.
int64_t FirstFrameAbove(const AudioFile& file, float level);

} // namespace krwtest
