// What was heard: the engine plays through OpenAL Soft's wave back-end and the mixed output
// is read back. The back-end mixes in real time, unevenly on a busy machine (behind while its
// thread waits, then all it missed at once), so a scenario runs on the mixer's clock: the
// fake clock moves as far as the device has mixed, a scenario plays until the device has
// mixed its time (about two seconds at most), and the moments it notes are read on that
// clock. Times in the capture are taken from the first sound heard, with margins for the
// mixer's latency.
//
// One capture is kept as <build folder>/test-output/audio_mix.wav for a person to hear.

#include "audio/BGVoice.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SoundTestEngine.h"
#include "audio/Voice.h"
#include "support/WaveCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

using namespace krwtest;
using soundtest::SoundTestEngine;

namespace {

// Before any OpenAL call of the process.
const bool kWaveCaptureInstalled = WaveCapture::Install();

constexpr double kWaveSilence = 0.001; // -60 dBFS

class WaveCaptureTest : public ::testing::Test
{
protected:
    void Start()
    {
        ASSERT_TRUE(kWaveCaptureInstalled);
        engine.emplace(soundtest::Files{
            {"SFX/tone.wav", Encode(Sine(1000, 0.5, 2.0), Container::wav16)},
            {"SFX/loop.wav", Encode(Sine(1000, 0.5, 0.3), Container::wav16)},
            {"BGM/three.wav", Encode(ThreeTones(), Container::wav16)},
            {"Voices/murmur.wav", Encode(Sine(1000, 0.5, 2.0), Container::wav16)},
            {"Voices/quiet.wav", Encode(Silence(2.0), Container::wav16)},
        });
        ASSERT_TRUE(engine->Started());
    }

    void Play(double ms) { engine->PlayInMixedTime(ms); }

    // The engine goes with every sound it holds; the device closes and the file is complete.
    AudioFile Finish()
    {
        engine.reset();
        return WaveCapture::Read();
    }

    std::optional<SoundTestEngine> engine;
};

TEST_F(WaveCaptureTest, OwnVolumeFortyIsFortyPercentOfTheAmplitude)
{
    Start();
    // When the volume changed and when the sound ended, in seconds after it began.
    double changed = 0.0, ended = 0.0;
    {
        const soundtest::MixedStopwatch clock;
        auto tone = krw::NSound::Create(L"tone", L"tone.wav", true, 100.0f);
        ASSERT_TRUE(engine->Add(tone));
        Play(500);
        changed = clock.Seconds();
        soundtest::VolumeOf(*tone) = 40.0f;
        Play(500);
        ended = clock.Seconds();
    }
    const AudioFile heard = Finish();
    ASSERT_EQ(heard.rate, WaveCapture::kRate);
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    const double full = Rms(heard, onset + 0.1, onset + changed - 0.1);
    const double forty = Rms(heard, onset + changed + 0.15, onset + ended - 0.05);
    EXPECT_GT(full, 0.1);
    EXPECT_NEAR(forty / full, 0.40, 0.02);
    const std::filesystem::path kept = WaveCapture::Keep("audio_mix.wav");
    EXPECT_FALSE(kept.empty());
    std::cout << "capture kept: " << kept.string() << std::endl;
}

TEST_F(WaveCaptureTest, EffectsSwitchedOffAreSilentWhileTheyPlayOn)
{
    Start();
    float position = 0.0f;
    {
        engine->SetFlag(L"vn_sysSfxVolumeOn", false);
        auto tone = krw::NSound::Create(L"tone", L"tone.wav", true, 100.0f);
        ASSERT_TRUE(engine->Add(tone));
        Play(600);
        position = soundtest::PlayerOf(*tone).GetPlayingOffsetMs();
    }
    const AudioFile heard = Finish();
    EXPECT_GT(position, 300.0f);
    EXPECT_GT(heard.Frames(), heard.rate / 2);
    EXPECT_LT(Rms(heard, 0.0, double(heard.Frames()) / heard.rate), kWaveSilence);
}

TEST_F(WaveCaptureTest, ALoopingShortFileFillsTheTimeWithoutAGap)
{
    Start();
    {
        ASSERT_TRUE(engine->Add(krw::NSound::Create(L"loop", L"loop.wav", true, 100.0f)));
        Play(1500);
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    double quietest = 1.0;
    for (double t = onset + 0.01; t < onset + 1.4; t += 0.01)
        quietest = std::min(quietest, Rms(heard, t, t + 0.01));
    EXPECT_GT(quietest, 0.15) << "a 10 ms stretch fell quiet within 1.4 s of the start";
}

TEST_F(WaveCaptureTest, ALoopRegionRepeatsTheMiddleTone)
{
    Start();
    {
        auto music = krw::NMusic::Create(L"theme", krw::NFilepath(L"/bgm/three.wav"), true, 100.0f);
        ASSERT_TRUE(engine->Add(music));
        music->SetLoopRegion(100, 200);
        Play(1000);
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    const std::vector<double> tones(std::begin(kThreeToneHz), std::end(kThreeToneHz));
    EXPECT_EQ(StrongestOf(heard, onset + 0.01, onset + 0.08, tones), kThreeToneHz[0]);
    for (double t = onset + 0.25; t < onset + 0.85; t += 0.05)
    {
        SCOPED_TRACE(testing::Message() << "from " << t - onset << " s");
        EXPECT_EQ(StrongestOf(heard, t, t + 0.05, tones), kThreeToneHz[1]);
    }
}

TEST_F(WaveCaptureTest, ABackgroundVoiceFadesOutWhenAVoiceStarts)
{
    Start();
    double steppedFrom = -1.0;
    double steppedTo = -1.0;
    double longestGap = 0.0;
    // When the voice came, in seconds after the murmur began: at least 600 ms, more when the
    // mixer ran on while the ticks waited for the processor.
    double voiceCame = 0.0;
    {
        auto murmur = krw::NBGVoice::Create(L"murmur", L"murmur.wav");
        ASSERT_NE(murmur, nullptr);
        soundtest::VolumeOf(*murmur) = 100.0f;
        const soundtest::MixedStopwatch sinceMurmur;
        ASSERT_TRUE(engine->Add(murmur));
        Play(600);
        auto voice = krw::NVoice::Create(L"line", L"quiet.wav");
        ASSERT_NE(voice, nullptr);
        soundtest::VolumeOf(*voice) = 100.0f;
        voiceCame = sinceMurmur.Seconds();
        const soundtest::MixedStopwatch clock;
        ASSERT_TRUE(engine->Add(voice));
        // The ticks step the fade: when they set the murmur's gain below 90 % and below 5 %,
        // and the longest gap between two ticks while it faded.
        const krw::SoundPlayer& player = soundtest::PlayerOf(*murmur);
        double last = 0.0;
        engine->PlayInMixedTime(700, [&] {
            const double now = clock.Seconds();
            const float gain = soundtest::Gain(player);
            if (steppedFrom < 0.0 && gain < 0.9f)
                steppedFrom = now;
            if (steppedFrom >= 0.0 && steppedTo < 0.0)
            {
                longestGap = std::max(longestGap, now - last);
                if (gain < 0.05f)
                    steppedTo = now;
            }
            last = now;
        });
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    const double full = Rms(heard, onset + 0.4, onset + 0.5);
    ASSERT_GT(full, 0.1);
    // From the first 10 ms below 90 % of the level to the first below 5 %: a linear fade
    // of 300 ms takes 255 ms between the two.
    double fadeStart = -1.0;
    double fadeEnd = -1.0;
    for (double t = onset + voiceCame; t < onset + voiceCame + 0.75 && fadeEnd < 0.0; t += 0.01)
    {
        const double level = Rms(heard, t, t + 0.01) / full;
        if (fadeStart < 0.0 && level < 0.9)
            fadeStart = t;
        if (fadeStart >= 0.0 && level < 0.05)
            fadeEnd = t;
    }
    ASSERT_GE(fadeStart, 0.0);
    ASSERT_GE(fadeEnd, 0.0);
    // The ticks came as the machine let them: the fade they stepped lasts its 255 ms, give or
    // take the longest gap between two of them, and is heard as they stepped it.
    ASSERT_GE(steppedTo, 0.0) << "the murmur did not fade";
    EXPECT_GE(steppedTo - steppedFrom, 0.255 - longestGap - 0.03);
    EXPECT_LE(steppedTo - steppedFrom, 0.255 + longestGap + 0.03);
    EXPECT_NEAR(fadeEnd - fadeStart, steppedTo - steppedFrom, 0.06);
    EXPECT_LT(Rms(heard, fadeEnd + 0.05, fadeEnd + 0.15), kWaveSilence);
}

TEST_F(WaveCaptureTest, PauseIsSilentAndPlayResumes)
{
    Start();
    // When it paused, resumed and ended, in seconds after it began.
    double paused = 0.0, resumed = 0.0, ended = 0.0;
    {
        const soundtest::MixedStopwatch clock;
        auto tone = krw::NSound::Create(L"tone", L"tone.wav", true, 100.0f);
        ASSERT_TRUE(engine->Add(tone));
        Play(400);
        paused = clock.Seconds();
        soundtest::PlayableOf(*tone).SetPlayState(krw::PlayState::paused);
        Play(400);
        resumed = clock.Seconds();
        soundtest::PlayableOf(*tone).SetPlayState(krw::PlayState::playing);
        Play(400);
        ended = clock.Seconds();
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    const double before = Rms(heard, onset + 0.1, onset + paused - 0.1);
    EXPECT_GT(before, 0.1);
    EXPECT_LT(Rms(heard, onset + paused + 0.1, onset + resumed - 0.1), kWaveSilence);
    EXPECT_NEAR(Rms(heard, onset + resumed + 0.1, onset + ended - 0.1) / before, 1.0, 0.05);
}

TEST_F(WaveCaptureTest, AnEndedEffectLeavesSilence)
{
    Start();
    {
        auto once = krw::NSound::Create(L"once", L"loop.wav", false, 100.0f);
        ASSERT_TRUE(engine->Add(once));
        Play(900);
        EXPECT_FALSE(once->IsAlive());
    }
    const AudioFile heard = Finish();
    const double onset = double(FirstFrameAbove(heard, 0.01f)) / heard.rate;
    ASSERT_GE(onset, 0.0);
    EXPECT_GT(Rms(heard, onset + 0.05, onset + 0.25), 0.1);
    EXPECT_LT(Rms(heard, onset + 0.35, double(heard.Frames()) / heard.rate), kWaveSilence);
}

} // namespace
