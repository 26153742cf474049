// Background voices: muted while a voice with their prefix plays, with a fade between the
// two levels that the fake clock's update deltas advance.

#include "audio/BGVoice.h"
#include "audio/SoundTestEngine.h"
#include "audio/Voice.h"
#include "foundation/Helper.h"

#include <gtest/gtest.h>

using namespace krwtest;
using krw::BGVoiceFade;
using krw::NBGVoice;
using soundtest::Gain;
using soundtest::PlayerOf;
using soundtest::SoundTestEngine;

namespace {

// The fixture gives each test its own engine holding two sound files: murmur.wav for the
// background voice and line.wav for the voice that mutes it. Tests add objects, advance the clock
// in ticks and read the gain of the background's player.
class BGVoiceTest : public ::testing::Test
{
protected:
    BGVoiceTest()
        : engine({
              {"Voices/murmur.wav", Encode(Sine(300, 0.5, 10.0, 8000), Container::wav16)},
              {"Voices/line.wav", Encode(Sine(500, 0.5, 10.0, 8000), Container::wav16)},
          })
    {
    }
    // One tick first: the update that adding an object runs then counts a 20 ms frame.
    void SetUp() override
    {
        // A fatal assertion returns from the enclosing function, which GoogleTest does not allow
        // in a constructor; failing here also keeps the test body from running.
        ASSERT_TRUE(engine.Started());
        engine.Tick(20);
    }

    // Returns null when creation fails, so callers assert on the result. A failed Add is recorded
    // as a test failure, but the object is still returned.
    std::shared_ptr<NBGVoice> Background(const std::wstring& prefix, float fadeMs)
    {
        auto voice = NBGVoice::Create(L"murmur", L"murmur.wav");
        if (!voice)
            return nullptr;
        // The prefix, fade length and volume are set before Add, because adding already runs an
        // update that counts towards the fade. At volume 100 the player's gain equals the fade
        // level.
        voice->pause_on_voice_with_prefix = prefix;
        voice->fade_total_ms = fadeMs;
        soundtest::VolumeOf(*voice) = 100.0f;
        EXPECT_TRUE(engine.Add(voice));
        return voice;
    }
    std::shared_ptr<krw::NVoice> Speak(const std::wstring& name)
    {
        // Every voice plays the same file; only its name differs, and that is what the prefix is
        // compared with.
        auto voice = krw::NVoice::Create(name, L"line.wav");
        if (!voice)
            return nullptr;
        soundtest::VolumeOf(*voice) = 100.0f;
        EXPECT_TRUE(engine.Add(voice));
        return voice;
    }
    // Ticks of 20 ms for the given time.
    void Run(double ms)
    {
        // Whole ticks only, so a time that is no multiple of 20 rounds up: 50 ms runs three ticks,
        // as 60 does.
        for (double passed = 0; passed < ms; passed += 20.0)
            engine.Tick(20.0);
    }

    SoundTestEngine engine;
};

TEST_F(BGVoiceTest, AVoiceWithThePrefixMutesIt)
{
    struct Case
    {
        std::wstring prefix;
        std::wstring voice;
        float gain; // once every fade is over
    };
    // The prefix must stand at the start of the name and match in case, so xch_a01 and Ch_a01
    // leave the gain at 1. An empty prefix matches any voice.
    const Case cases[] = {
        {L"ch", L"ch_a01", 0.0f},
        {L"ch", L"xch_a01", 1.0f},
        {L"ch", L"Ch_a01", 1.0f},
        {L"", L"anyone", 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "prefix '" << NHelper::toUtf8(c.prefix) << "', voice "
                                        << NHelper::toUtf8(c.voice));
        const std::shared_ptr<NBGVoice> background = Background(c.prefix, 300.0f);
        ASSERT_NE(background, nullptr);
        // Longer than the 300 ms fade, because the frame that ends a fade still shows the previous
        // gain and the final level comes one tick later.
        Run(400);
        EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 1.0f);
        const std::shared_ptr<krw::NVoice> voice = Speak(c.voice);
        ASSERT_NE(voice, nullptr);
        Run(400);
        EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), c.gain);
        // The voice ends: the background comes back.
        voice->Destroy();
        // Both objects are destroyed before the next case makes another background under the same
        // name.
        background->Destroy();
        engine.Tick();
    }
}

TEST_F(BGVoiceTest, TheFadeFollowsTheUpdateDeltas)
{
    const std::shared_ptr<NBGVoice> background = Background(L"", 300.0f);
    ASSERT_NE(background, nullptr);
    // A new background voice fades in from silence.
    struct Step
    {
        double ms;
        float gain;
        BGVoiceFade mode;
    };
    // Steps add up: 20 ms from the adding, then 40, 100, 280 and 300. The tick reaching 300 sets
    // the mode to none, and the next one shows full gain.
    const Step fadeIn[] = {
        {20, 40.0f / 300.0f, BGVoiceFade::fade_in}, // the update of the adding was the first 20 ms
        {60, 100.0f / 300.0f, BGVoiceFade::fade_in},
        {180, 280.0f / 300.0f, BGVoiceFade::fade_in},
        {20, 280.0f / 300.0f, BGVoiceFade::none}, // the fade ends: this frame keeps its gain
        {20, 1.0f, BGVoiceFade::none},
    };
    for (const Step& step : fadeIn)
    {
        SCOPED_TRACE(testing::Message() << "fade in, " << background->GetFadePassedMs() << " ms passed, then "
                                        << step.ms);
        Run(step.ms);
        EXPECT_NEAR(Gain(PlayerOf(*background)), step.gain, 1e-4);
        EXPECT_EQ(background->GetFadeMode(), step.mode);
    }
    ASSERT_NE(Speak(L"line"), nullptr);
    // The fade in is over, so this one counts from zero: 20, 160, 280, then 300 ms. Speaking adds
    // no time of its own.
    const Step fadeOut[] = {
        {20, 1.0f - 20.0f / 300.0f, BGVoiceFade::fade_out},
        {140, 1.0f - 160.0f / 300.0f, BGVoiceFade::fade_out},
        {120, 1.0f - 280.0f / 300.0f, BGVoiceFade::fade_out},
        {20, 1.0f - 280.0f / 300.0f, BGVoiceFade::none},
        {20, 0.0f, BGVoiceFade::none},
    };
    for (const Step& step : fadeOut)
    {
        SCOPED_TRACE(testing::Message() << "fade out, " << background->GetFadePassedMs() << " ms passed, then "
                                        << step.ms);
        Run(step.ms);
        EXPECT_NEAR(Gain(PlayerOf(*background)), step.gain, 1e-4);
        EXPECT_EQ(background->GetFadeMode(), step.mode);
    }
}

TEST_F(BGVoiceTest, AVoiceHalfWayThroughTheFadeInReversesIt)
{
    const std::shared_ptr<NBGVoice> background = Background(L"", 300.0f);
    ASSERT_NE(background, nullptr);
    // Six ticks make 120 ms, which stops the fade in before its end.
    Run(120); // with the update of the adding, 140 ms of the fade in: level 140 / 300
    ASSERT_NEAR(Gain(PlayerOf(*background)), 140.0f / 300.0f, 1e-4);
    ASSERT_NE(Speak(L"line"), nullptr);
    engine.Tick(20);
    // Reversed at 300 - 140 = 160 ms of the fade out, then 20 more.
    EXPECT_EQ(background->GetFadeMode(), BGVoiceFade::fade_out);
    EXPECT_FLOAT_EQ(background->GetFadePassedMs(), 180.0f);
    EXPECT_NEAR(Gain(PlayerOf(*background)), 1.0f - 180.0f / 300.0f, 1e-4);
}

TEST_F(BGVoiceTest, WithoutAFadeLengthItSwitchesAtTheNextFrame)
{
    const std::shared_ptr<NBGVoice> background = Background(L"", 0.0f);
    ASSERT_NE(background, nullptr);
    // Even with a zero length the switch takes one frame and the new gain shows on the following
    // one, hence two ticks.
    engine.Tick(20);
    engine.Tick(20);
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 1.0f);
    ASSERT_NE(Speak(L"line"), nullptr);
    engine.Tick(20);
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 1.0f); // the frame of the switch
    engine.Tick(20);
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 0.0f);
}

TEST_F(BGVoiceTest, ItFollowsTheMusicFlagAndTheVoiceLevel)
{
    // No voice is added here, so nothing mutes the background and its gain depends on the settings
    // alone.
    const std::shared_ptr<NBGVoice> background = Background(L"ch", 0.0f);
    ASSERT_NE(background, nullptr);
    Run(60);
    engine.SetGroups(100, 100, 100, 40);
    engine.Tick();
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 0.4f);
    // Switching off the voice flag leaves the gain at 0.4, while switching off the music flag
    // below silences it.
    engine.SetFlag(L"vn_sysVoiceVolumeOn", false);
    engine.Tick();
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 0.4f);
    engine.SetFlag(L"vn_sysBgmVolumeOn", false);
    engine.Tick();
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*background)), 0.0f);
}

} // namespace
