/*
 * Points OpenAL Soft at a generated configuration whose output is a WAV file, then decodes or
 * copies that file. The configuration and the capture share one temporary folder, made on first
 * use. Install must come before OpenAL reads its settings, and the device must close before the
 * capture is read or kept.
 */
#include "support/WaveCapture.h"

#include "support/FileBytes.h"
#include "support/SourceTree.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace krwtest {

namespace {

// The folder of the configuration and the capture, for the life of the process.
const TempDir& CaptureFolder()
{
    // Destroyed at process exit along with the capture, so a recording wanted afterwards has to go
    // through Keep.
    static const TempDir folder;
    return folder;
}

} // namespace

bool WaveCapture::Install()
{
    static const bool installed = [] {
        const std::string config = "[general]\n"
                                   "drivers = wave\n"
                                   "frequency = 44100\n"
                                   "channels = stereo\n"
                                   "sample-type = float32\n"
                                   "output-limiter = false\n"
                                   "[wave]\n"
                                   "file = " +
                                   OutputPath().string() + "\n";
        const std::filesystem::path written = CaptureFolder().WriteFile("alsoft.conf", config);
        // The 1 replaces values already in the environment, so the user's own OpenAL settings do
        // not win.
        return setenv("ALSOFT_CONF", written.c_str(), 1) == 0 && setenv("ALSOFT_DRIVERS", "wave", 1) == 0;
    }();
    return installed;
}

std::filesystem::path WaveCapture::OutputPath() { return CaptureFolder().Path() / "capture.wav"; }

AudioFile WaveCapture::Read() { return Decode(ReadFileBytes(OutputPath()).value_or("")); }

std::filesystem::path WaveCapture::Keep(const std::string& name)
{
    const std::filesystem::path build = BuildTreePath();
    if (build.empty())
        return {};
    std::error_code error;
    std::filesystem::create_directories(build / "test-output", error);
    const std::filesystem::path target = build / "test-output" / name;
    // This call sets error afresh, so a folder that could not be created shows up here as a failed
    // copy.
    std::filesystem::copy_file(OutputPath(), target, std::filesystem::copy_options::overwrite_existing, error);
    return error ? std::filesystem::path() : target;
}

int64_t FirstFrameAbove(const AudioFile& file, float level)
{
    // Samples are interleaved: in stereo, frame 3 starts at sample 6. The absolute value lets
    // negative peaks count too.
    for (int64_t i = 0; i < file.Frames(); ++i)
        if (std::fabs(file.samples[size_t(i * file.channels)]) >= level)
            return i;
    return -1;
}

} // namespace krwtest
