// What the media commands make heard, through OpenAL Soft's wave back-end: a repeated music
// line that must not restart the music, a volume line that fades the music out, and a
// small scene of music, voices, an effect and a sound checker. Lines run through the
// dispatcher while the engine ticks in real time (see WaveCaptureTest).
//
// The scene is kept as <build folder>/test-output/media.wav for a person to hear.

#include "audio/SoundTestEngine.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "support/WaveCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

using namespace krwtest;
using soundtest::SoundTestEngine;

namespace {

// Before any OpenAL call of the process.
const bool kCaptureInstalled = WaveCapture::Install();

constexpr double kSilence = 0.001; // -60 dBFS

class MediaCommandsCaptureTest : public ::testing::Test
{
protected:
    void Start()
    {
        ASSERT_TRUE(kCaptureInstalled);
        engine.emplace(soundtest::Files{
            // 440 Hz for 0.5 s, then 1000 Hz: a restart brings the low tone back.
            {"BGM/rise.wav", Encode(Sine(440, 0.5, 0.5).Then(Sine(1000, 0.5, 1.5)), Container::wav16)},
            {"BGM/theme.wav", Encode(Sine(440, 0.5, 4.0), Container::wav16)},
            // 440, 1000 and 2500 Hz, 100 ms each, quiet under the voices.
            {"BGM/three.wav", Encode(Sine(440, 0.15, 0.1).Then(Sine(1000, 0.15, 0.1)).Then(Sine(2500, 0.15, 0.1)),
                                     Container::wav16)},
            {"Voices/first.wav", Encode(Sine(600, 0.3, 1.5), Container::wav16)},
            {"Voices/second.wav", Encode(Sine(800, 0.3, 1.5), Container::wav16)},
            {"SFX/chime.wav", Encode(Sine(2000, 0.6, 0.2), Container::wav16)},
        });
        ASSERT_TRUE(engine->Started());
    }

    static krw::CommandResult Run(const std::wstring& line)
    {
        krw::ParseInfo info(line);
        info.parse_type = 1;
        krw::CommandResult result = krw::ExecuteLine(info);
        // A file not pooled yet is fetched first; the line then runs again, until the fetch has
        // ended or a long while has passed.
        const soundtest::Stopwatch fetching;
        while (result == krw::CMD_WAIT_FETCH && !fetching.Expired())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            result = krw::ExecuteLine(info);
        }
        return result;
    }

    void Play(double ms) { engine->PlayInRealTime(ms); }

    AudioFile Finish()
    {
        engine.reset();
        return WaveCapture::Read();
    }

    static double Onset(const AudioFile& heard) { return double(FirstFrameAbove(heard, 0.01f)) / heard.rate; }

    std::optional<SoundTestEngine> engine;
};

TEST_F(MediaCommandsCaptureTest, ARepeatedMusicLineRestartsOnlyWithoutAutoContinue)
{
    const struct
    {
        const wchar_t* autoContinue;
        double heardHz;
    } cases[] = {
        {L"bgmAutoContinue true", 1000.0},
        {L"bgmAutoContinue false", 440.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.autoContinue));
        Start();
        ASSERT_EQ(Run(c.autoContinue), krw::CMD_OK);
        const soundtest::Stopwatch clock;
        ASSERT_EQ(Run(L"bgm title rise.wav"), krw::CMD_OK);
        Play(600);
        const double again = clock.Seconds();
        Run(L"bgm title rise.wav");
        Play(400);
        const AudioFile heard = Finish();
        const double onset = Onset(heard);
        ASSERT_GE(onset, 0.0);
        ASSERT_EQ(StrongestOf(heard, onset + 0.1, onset + 0.4, {440.0, 1000.0}), 440.0);
        ASSERT_EQ(StrongestOf(heard, onset + 0.52, onset + 0.58, {440.0, 1000.0}), 1000.0);
        // The second line ran `again` seconds in (0.6 or a little more): the tone after it
        // tells whether it restarted.
        EXPECT_EQ(StrongestOf(heard, onset + again + 0.15, onset + again + 0.35, {440.0, 1000.0}), c.heardHz);
    }
}

TEST_F(MediaCommandsCaptureTest, AVolumeLineFadesTheMusicOutOverItsDuration)
{
    Start();
    const soundtest::Stopwatch clock;
    ASSERT_EQ(Run(L"bgm theme.wav repeat"), krw::CMD_OK);
    Play(300);
    const double fade = clock.Seconds();
    ASSERT_EQ(Run(L"volume all 0% 2000"), krw::CMD_OK);
    Play(2400);
    const double ended = clock.Seconds();
    const AudioFile heard = Finish();
    const double onset = Onset(heard);
    ASSERT_GE(onset, 0.0);
    const double full = Rms(heard, onset + 0.1, onset + fade - 0.05);
    ASSERT_GT(full, 0.1);
    // The line ran `fade` seconds after the music began (0.3 or a little more): half way 1 s
    // later, silent past 2 s.
    const double from = onset + fade;
    EXPECT_NEAR(Rms(heard, from + 0.45, from + 0.55) / full, 0.75, 0.1);
    EXPECT_NEAR(Rms(heard, from + 0.95, from + 1.05) / full, 0.5, 0.1);
    EXPECT_NEAR(Rms(heard, from + 1.45, from + 1.55) / full, 0.25, 0.1);
    EXPECT_LT(Rms(heard, from + 2.15, onset + ended - 0.05), kSilence);
}

// Music looping its middle tone, a first voice with a checker that rings a chime half a
// second in, a second voice under play method 2, then everything fades out.
TEST_F(MediaCommandsCaptureTest, AScenePlaysMusicVoicesAnEffectAndFadesOut)
{
    Start();
    engine->Sys().sysVoicePlayConfig.setCurVal({2, 300, {}, {}, {}});
    // When the later lines ran and when the scene ended, in seconds after the music began.
    const soundtest::Stopwatch clock;
    ASSERT_EQ(Run(L"bgm theme three.wav repeat"), krw::CMD_OK);
    ASSERT_EQ(Run(L"loopRegion theme 100 200"), krw::CMD_OK);
    ASSERT_EQ(Run(L"voice a first.wav"), krw::CMD_OK);
    ASSERT_EQ(Run(L"soundChecker cue a 500 soundEffect chime chime.wav"), krw::CMD_OK);
    Play(900);
    const double second = clock.Seconds();
    ASSERT_EQ(Run(L"voice b second.wav"), krw::CMD_OK);
    Play(800);
    const double fade = clock.Seconds();
    ASSERT_EQ(Run(L"volume all 0% 1000"), krw::CMD_OK);
    // Well past the fade's end: on a busy machine the ticks that step it come late.
    Play(1800);
    const double ended = clock.Seconds();
    const AudioFile heard = Finish();
    const std::filesystem::path kept = WaveCapture::Keep("media.wav");
    EXPECT_FALSE(kept.empty());
    std::cout << "capture kept: " << kept.string() << std::endl;

    const double onset = Onset(heard);
    ASSERT_GE(onset, 0.0);
    const std::vector<double> tones = {600.0, 800.0, 1000.0, 2000.0};
    EXPECT_EQ(StrongestOf(heard, onset + 0.25, onset + 0.45, tones), 600.0) << "the first voice";
    // The chime rings from the first tick that finds the voice past 500 ms: some 50 ms in
    // which it is the strongest tone begins after 0.45 s and before the second voice.
    bool chimed = false;
    for (double t = onset + 0.45; t + 0.05 < onset + second && !chimed; t += 0.01)
        chimed = StrongestOf(heard, t, t + 0.05, tones) == 2000.0;
    EXPECT_TRUE(chimed) << "the chime";
    // The second voice alone 0.65 s after its line (the 1.5 s of the first one over by then).
    const double alone = onset + second + 0.65;
    EXPECT_EQ(StrongestOf(heard, alone, alone + 0.13, tones), 800.0) << "the second voice, the first one over";
    // The music's loop keeps its middle tone.
    EXPECT_EQ(StrongestOf(heard, onset + 0.25, onset + 0.45, {440.0, 1000.0, 2500.0}), 1000.0);
    EXPECT_GT(Rms(heard, alone, alone + 0.13), 0.1);
    // Everything faded out over the second after the volume line.
    EXPECT_LT(Rms(heard, onset + fade + 1.4, onset + ended), kSilence);
}

} // namespace
