// What a long music piece makes heard, through OpenAL Soft's wave back-end (see
// WaveCaptureTest). The piece, above a megabyte, is decoded whole into one buffer. It is a
// ramp from -0.9 to 0.9 over its whole length, so every captured sample tells which frame of
// the file was playing: a stretch of the capture must rise at one steady slope, and fall back
// only where the piece wraps to its loop start. Frames played twice, skipped or late show as
// a step or a flat.

#include "audio/AudioData.h"
#include "audio/Music.h"
#include "audio/SoundTestEngine.h"
#include "support/WaveCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

using namespace krwtest;
using soundtest::SoundTestEngine;

namespace {

// Before any OpenAL call of the process.
const bool kMusicCaptureInstalled = WaveCapture::Install();

constexpr double kMusicSilence = 0.001;
// 7 s of 32-bit float mono: 1.2 MB.
constexpr double kRampSeconds = 7.0;
constexpr int kRampFrames = int(kRampSeconds * 44100);

AudioFile Ramp()
{
    std::vector<float> samples(kRampFrames);
    for (int k = 0; k < kRampFrames; ++k)
        samples[size_t(k)] = float(-0.9 + 1.8 * double(k) / kRampFrames);
    return Frames(std::move(samples), 44100, 1);
}

// The rise of the capture over each 10 ms window from `from` to `to` (seconds).
std::vector<double> WindowRises(const AudioFile& heard, double from, double to)
{
    std::vector<double> rises;
    const int64_t step = heard.rate / 100;
    for (int64_t at = int64_t(from * heard.rate); at + step < int64_t(to * heard.rate); at += step)
        rises.push_back(double(heard.samples[size_t((at + step) * heard.channels)]) -
                        double(heard.samples[size_t(at * heard.channels)]));
    return rises;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

class MusicCaptureTest : public ::testing::Test
{
protected:
    void Start()
    {
        ASSERT_TRUE(kMusicCaptureInstalled);
        engine.emplace(soundtest::Files{
            {"BGM/ramp.wav", Encode(Ramp(), Container::wavFloat)},
            {"BGM/tone.wav", Encode(Sine(440, 0.5, 12.5), Container::wav16)},
        });
        ASSERT_TRUE(engine->Started());
    }

    void Play(double ms) { engine->PlayInMixedTime(ms); }

    std::shared_ptr<krw::NMusic> Music(const wchar_t* path, bool repeat)
    {
        auto music = krw::NMusic::Create(L"theme", krw::NFilepath(path), repeat, 100.0f);
        EXPECT_TRUE(engine->Add(music));
        EXPECT_TRUE(music && soundtest::PlayerOf(*music).getAudioData()->IsUploaded()) << "decoded whole";
        return music;
    }

    AudioFile Finish()
    {
        engine.reset();
        return WaveCapture::Read();
    }

    // The first frame the ramp is heard at (its start is far from silence).
    static double Onset(const AudioFile& heard)
    {
        for (int64_t k = 0; k < heard.Frames(); ++k)
            if (std::abs(heard.samples[size_t(k * heard.channels)]) > 0.01f)
                return double(k) / heard.rate;
        return -1.0;
    }

    std::optional<SoundTestEngine> engine;
};

TEST_F(MusicCaptureTest, ALongPiecePlaysItsFramesInOrder)
{
    Start();
    {
        auto music = Music(L"/bgm/ramp.wav", false);
        ASSERT_TRUE(music);
        Play(2500);
    }
    const AudioFile heard = Finish();
    const double onset = Onset(heard);
    ASSERT_GE(onset, 0.0);
    const std::vector<double> rises = WindowRises(heard, onset + 0.05, onset + 2.3);
    ASSERT_GT(rises.size(), 200u);
    const double slope = Median(rises);
    EXPECT_GT(slope, 0.0);
    for (size_t i = 0; i < rises.size(); ++i)
        EXPECT_NEAR(rises[i], slope, slope * 0.05) << "the 10 ms from " << 0.05 + double(i) / 100.0 << " s";
    // The piece starts at its first frame: -0.9 times the gain, which the slope tells.
    const double gain = slope / (1.8 * 441.0 / kRampFrames);
    EXPECT_NEAR(heard.samples[size_t(int64_t((onset + 0.05) * heard.rate) * heard.channels)] / gain,
                -0.9 + 1.8 * 0.05 / kRampSeconds, 0.01);
}

TEST_F(MusicCaptureTest, ARepeatingPieceWrapsToItsStartWithoutAGapOrARepeat)
{
    const struct
    {
        const char* what;
        int32_t loopStartMs; // -1: no loop region
        int32_t loopEndMs;
        double seekSeconds;
        double wrapSeconds; // the length of one pass of the loop
    } cases[] = {
        {"the whole piece", -1, -1, kRampSeconds - 0.6, kRampSeconds},
        {"a loop region", 1000, 1500, 0.0, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start();
        {
            auto music = Music(L"/bgm/ramp.wav", true);
            ASSERT_TRUE(music);
            if (c.loopStartMs >= 0)
                music->SetLoopRegion(c.loopStartMs, c.loopEndMs);
            if (c.seekSeconds > 0.0)
                soundtest::PlayerOf(*music).SetPlayingOffsetMs(float(c.seekSeconds * 1000.0));
            Play(2200);
        }
        const AudioFile heard = Finish();
        const double onset = Onset(heard);
        ASSERT_GE(onset, 0.0);
        // From well after the start (a seek may follow the first frames) to the end.
        const std::vector<double> rises = WindowRises(heard, onset + 0.1, onset + 2.0);
        const double slope = Median(rises);
        ASSERT_GT(slope, 0.0);
        const double fall = -slope * c.wrapSeconds * 100.0; // a wrap within one window
        int wraps = 0;
        for (size_t i = 0; i < rises.size(); ++i)
        {
            if (rises[i] < 0.0)
            {
                ++wraps;
                EXPECT_NEAR(rises[i], fall, slope * 1.1) << "a wrap back by one pass, at " << i;
                continue;
            }
            EXPECT_NEAR(rises[i], slope, slope * 0.05) << "the 10 ms from " << 0.1 + double(i) / 100.0 << " s";
        }
        EXPECT_GE(wraps, 1);
        double quietest = 1.0;
        for (double t = onset + 0.1; t < onset + 2.0; t += 0.01)
            quietest = std::min(quietest, Rms(heard, t, t + 0.01));
        EXPECT_GT(quietest, kMusicSilence) << "no stretch fell silent";
    }
}

TEST_F(MusicCaptureTest, APiecePausesStopsAndFades)
{
    Start();
    // When each change came, in seconds after the music began: each stretch of the sound is
    // checked from 0.1 s after its change to 0.1 s before the next.
    double paused = 0.0, resumed = 0.0, quieter = 0.0, stopped = 0.0, ended = 0.0;
    {
        const soundtest::MixedStopwatch clock;
        auto music = Music(L"/bgm/tone.wav", true);
        ASSERT_TRUE(music);
        Play(400);
        paused = clock.Seconds();
        soundtest::PlayableOf(*music).SetPlayState(krw::PlayState::paused);
        Play(400);
        resumed = clock.Seconds();
        soundtest::PlayableOf(*music).SetPlayState(krw::PlayState::playing);
        Play(400);
        quieter = clock.Seconds();
        soundtest::VolumeOf(*music) = 40.0f;
        Play(400);
        stopped = clock.Seconds();
        soundtest::PlayableOf(*music).SetPlayState(krw::PlayState::stopped);
        Play(400);
        ended = clock.Seconds();
        EXPECT_TRUE(music->IsAlive()) << "a stopped music stays";
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    const auto level = [&heard, onset](double from, double to) { return Rms(heard, onset + from + 0.1, onset + to - 0.1); };
    const double full = level(0.0, paused);
    EXPECT_GT(full, 0.1);
    EXPECT_LT(level(paused, resumed), kMusicSilence) << "paused";
    EXPECT_NEAR(level(resumed, quieter) / full, 1.0, 0.05) << "resumed";
    EXPECT_NEAR(level(quieter, stopped) / full, 0.4, 0.03) << "at 40 percent";
    EXPECT_LT(level(stopped, ended), kMusicSilence) << "stopped";
}

} // namespace
