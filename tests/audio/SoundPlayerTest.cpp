// The player of one sound on OpenAL's silent back-end: its state against the source's,
// gain, loop points restarting the source, the amplitude of one sample frame, and the
// volume groups every sound object applies.

#include "audio/AudioData.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "audio/SoundTestEngine.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <gtest/gtest.h>

#include <AL/alext.h>

#include <functional>

using namespace krwtest;
using krw::AudioData;
using krw::PlayState;
using krw::SoundPlayer;
using soundtest::SoundTestEngine;

namespace {

// Drives single SoundPlayer objects without any sound object around them and compares what they
// report with what OpenAL says about the source and its buffer. Player loads a file through the
// audio manager and wraps it in a new player that has not been started. The tests then play,
// pause, stop or seek it, change its volume or loop points, or read an amplitude. The engine is
// needed for the files, the log, the message boxes and the system variables from which
// ApplyVolumeGroup takes levels and flags.
class SoundPlayerTest : public ::testing::Test
{
protected:
    // The short file lasts 0.3 s, which is the 300 ms handed to RunOut in the tests. The small
    // files carry their test values in frame 0, so the amplitude tests read at offset 0.
    SoundPlayerTest()
        : engine({
              {"SFX/short.wav", Encode(Sine(500, 0.5, 0.3, 8000), Container::wav16)},
              {"SFX/long.wav", Encode(Sine(500, 0.5, 4.0, 8000), Container::wav16)},
              // One frame of interest first, then silence so the file is long enough.
              {"SFX/s16.wav", Encode(Frames({-0.5f, 0.25f}, 8000, 2).Then(Silence(0.1, 8000, 2)), Container::wav16)},
              // libsndfile writes x * 127 + 128: -128/127 is the stored byte 0.
              {"SFX/u8low.wav", Encode(Frames({-128.0f / 127.0f}, 8000, 1).Then(Silence(0.1, 8000)), Container::wav8)},
              {"SFX/u8mid.wav", Encode(Frames({0.0f}, 8000, 1).Then(Silence(0.1, 8000)), Container::wav8)},
              {"SFX/f32.wav", Encode(Frames({0.1f, -0.9f}, 8000, 2).Then(Silence(0.1, 8000, 2)), Container::wavFloat)},
          })
    {
    }
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    // Returns null when the file cannot be loaded, so callers check the result before use. The new
    // player holds its own share of the audio data.
    std::shared_ptr<SoundPlayer> Player(std::wstring_view path)
    {
        std::shared_ptr<AudioData> audio =
            krw::CAudioMgr::GetInstance().GetResource(krw::NFilepath(path), krw::LIFETIME_DEFAULT);
        return audio ? std::make_shared<SoundPlayer>(std::move(audio)) : nullptr;
    }

    SoundTestEngine engine;
};

// OpenAL reports AL_STOPPED both for a source that ran out and for one that was stopped, so the
// player itself has to remember which it was. That is why time passing after a stop must not turn
// stopped into ended. Pausing takes effect only on a playing source: a new or stopped player keeps
// its state.
TEST_F(SoundPlayerTest, TheKnownStateFollowsTheSource)
{
    using Step = std::function<void(SoundPlayer&)>;
    const Step play = [](SoundPlayer& p) { p.play(); };
    const Step runOut = [](SoundPlayer& p) { ASSERT_TRUE(soundtest::RunOut(p, 300.0f)); };
    const Step stop = [](SoundPlayer& p) { p.stop(); };
    const Step pause = [](SoundPlayer& p) { p.pause(); };
    const Step refresh = [](SoundPlayer& p) { p.UpdateState(); };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        PlayState expected;
    };
    const Case cases[] = {
        {"a new player has not started", {}, PlayState::not_started},
        {"played to its end", {play, runOut}, PlayState::ended},
        {"ended stays across refreshes", {play, runOut, refresh, refresh}, PlayState::ended},
        {"play after the end restarts", {play, runOut, refresh, play}, PlayState::playing},
        {"stopped on request", {play, stop}, PlayState::stopped},
        {"stopped, then its time passes", {play, stop, refresh, runOut}, PlayState::stopped},
        {"pause of a new player", {pause}, PlayState::not_started},
        {"pause of a stopped player", {play, stop, refresh, pause}, PlayState::stopped},
        {"pause of a playing one", {play, pause}, PlayState::paused},
        {"paused, then stopped", {play, pause, stop}, PlayState::stopped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/short.wav");
        ASSERT_NE(player, nullptr);
        for (const Step& step : c.steps)
            step(*player);
        // The state under test is the result of this further refresh, so even the row without
        // steps goes through UpdateState once.
        EXPECT_EQ(player->UpdateState(), c.expected);
    }
}

// After the end has been noticed, play starts again at the beginning. The limit of 150 ms is half
// the file and leaves room for the real time between play and the query.
TEST_F(SoundPlayerTest, PlayAfterTheEndStartsFromTheBeginning)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/short.wav");
    ASSERT_NE(player, nullptr);
    player->play();
    ASSERT_TRUE(soundtest::RunOut(*player, 300.0f));
    ASSERT_EQ(player->UpdateState(), PlayState::ended);
    player->play();
    EXPECT_EQ(soundtest::SourceState(*player), AL_PLAYING);
    EXPECT_LT(player->GetPlayingOffsetMs(), 150.0f);
}

// Setting loop points sends the source back to the start of the file, and only one that was
// playing is started again; a paused one is left stopped. The looping flag survives in both cases.
// At 8000 Hz, 1000 and 2000 ms become the frames 8000 and 16000.
TEST_F(SoundPlayerTest, LoopPointsRestartAPlayingSourceAndLeaveAPausedOneStopped)
{
    struct Case
    {
        const char* what;
        bool pauseFirst;
        ALint expectedSource;
    };
    const Case cases[] = {
        {"playing", false, AL_PLAYING},
        {"paused", true, AL_STOPPED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/long.wav");
        ASSERT_NE(player, nullptr);
        player->playLooped(true);
        // 3000 ms lies behind the loop's end at 2000, so a position below 500 afterwards can only
        // come from a restart.
        player->SetPlayingOffsetMs(3000.0f);
        if (c.pauseFirst)
            player->pause();
        player->setLoopPoints(1000, 2000);
        EXPECT_EQ(soundtest::SourceState(*player), c.expectedSource);
        EXPECT_LT(player->GetPlayingOffsetMs(), 500.0f);
        EXPECT_TRUE(player->isLooping());
        ALint points[2] = {-1, -1};
        alGetBufferiv(player->getAudioData()->GetBuffer(), AL_LOOP_POINTS_SOFT, points);
        EXPECT_EQ(points[0], 8000);
        EXPECT_EQ(points[1], 16000);
    }
}

// 150 percent is a gain of 1.5 and 1000 percent a gain of 10, so levels above 100 are not cut off.
// GetVolume gives back the percentage that was set.
TEST_F(SoundPlayerTest, VolumeIsTheGainInPercent)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/short.wav");
    ASSERT_NE(player, nullptr);
    for (const float percent : {150.0f, 40.0f, 0.0f, 1000.0f})
    {
        SCOPED_TRACE(percent);
        player->SetVolume(percent);
        EXPECT_FLOAT_EQ(soundtest::Gain(*player), percent / 100.0f);
        EXPECT_FLOAT_EQ(player->GetVolume(), percent);
    }
}

// The result runs from 0 to 255 and is cut to a whole number, while the log shows the fraction. In
// s16.wav the louder channel is -0.5, and 0.5 * 255 = 127.5 is returned as 127. In 8-bit files the
// byte 128 is silence and 0 the full swing, hence 255. An offset before or behind the file gives 0
// and logs nothing.
TEST_F(SoundPlayerTest, AmplitudeIsThePeakOfOneSampleFrame)
{
    struct Case
    {
        std::wstring_view path;
        int32_t offsetMs;
        int expected;
        std::wstring_view logged; // with logAmplitude on; empty: nothing
    };
    const Case cases[] = {
        {L"/sfx/s16.wav", 0, 127, L"amplitude: 127.5"},
        {L"/sfx/u8low.wav", 0, 255, L"amplitude: 255"},
        {L"/sfx/u8mid.wav", 0, 0, L"amplitude: 0"},
        {L"/sfx/f32.wav", 0, 25, L"amplitude: 25.5"},
        {L"/sfx/s16.wav", -1, 0, L""},
        {L"/sfx/s16.wav", 5000, 0, L""},
    };
    engine.Sys().logAmplitude.pushCurVal() = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << NHelper::toUtf8(c.path) << " at " << c.offsetMs << " ms");
        engine.log.Clear();
        const std::shared_ptr<SoundPlayer> player = Player(c.path);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->getCurAmplitude(c.offsetMs), c.expected);
        EXPECT_EQ(engine.log.Count(L"amplitude: "), c.logged.empty() ? 0u : 1u);
        if (!c.logged.empty())
        {
            EXPECT_TRUE(engine.log.Contains(c.logged));
        }
    }
    // With logging off the value stays the same and only the line is gone.
    engine.Sys().logAmplitude.pushCurVal() = false;
    engine.log.Clear();
    const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/s16.wav");
    EXPECT_EQ(player->getCurAmplitude(0), 127);
    EXPECT_FALSE(engine.log.Contains(L"amplitude: "));
}

// The own level of 150 passes through as 1.5, so the product of the levels is not limited to 1.
// One player serves all rows, and each row sets levels and flags anew.
TEST_F(SoundPlayerTest, TheVolumeGroupsScaleTheOwnLevel)
{
    struct Case
    {
        const char* what;
        double master;
        double group;
        float own;
        const wchar_t* flagOff; // null: every flag on
        krw::VolumeGroup group_kind;
        float gain;
    };
    const Case cases[] = {
        {"music", 50, 80, 100, nullptr, krw::VolumeGroup::bgm, 0.4f},
        {"music, own 50", 100, 100, 50, nullptr, krw::VolumeGroup::bgm, 0.5f},
        {"effects over 100", 100, 100, 150, nullptr, krw::VolumeGroup::sfx, 1.5f},
        {"music flag off", 50, 80, 100, L"vn_sysBgmVolumeOn", krw::VolumeGroup::bgm, 0.0f},
        {"master flag off", 100, 100, 100, L"vn_sysMasterVolumeOn", krw::VolumeGroup::voice, 0.0f},
        {"another group's flag off", 100, 100, 100, L"vn_sysSfxVolumeOn", krw::VolumeGroup::voice, 1.0f},
    };
    const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/short.wav");
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine.SetGroups(c.master, c.group, c.group, c.group);
        if (c.flagOff != nullptr)
            engine.SetFlag(c.flagOff, false);
        // 77 is a level no row expects: a gain of 0.77 would show that ApplyVolumeGroup had set
        // nothing.
        player->SetVolume(77.0f);
        krw::ApplyVolumeGroup(*player, c.group_kind, c.own);
        EXPECT_FLOAT_EQ(soundtest::Gain(*player), c.gain);
    }
}

// The levels are read as numbers and the flags as booleans: a value of another kind is
// reported and reads as 0 or false, so the sound is silent.
TEST_F(SoundPlayerTest, AGroupValueOfAnotherKindIsReportedAndSilences)
{
    // The rows cover both levels and both flags that the sfx group depends on. Kinds are not
    // converted: true is no level, and neither the number 1 nor the text "on" counts as a flag
    // that is set.
    const struct
    {
        const char* what;
        const wchar_t* name;
        krw::VNVar value;
    } cases[] = {
        {"a level holding text", L"vn_sysSfxVolume", krw::VNVar(L"loud", krw::VNVarRange::SYSTEM)},
        {"a master level holding a flag", L"vn_sysMasterVolume", krw::VNVar(true, krw::VNVarRange::SYSTEM)},
        {"a flag holding a number", L"vn_sysSfxVolumeOn", krw::VNVar(1, krw::VNVarRange::SYSTEM)},
        {"a master flag holding text", L"vn_sysMasterVolumeOn", krw::VNVar(L"on", krw::VNVarRange::SYSTEM)},
    };
    const std::shared_ptr<SoundPlayer> player = Player(L"/sfx/short.wav");
    ASSERT_NE(player, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Good values go in first, so each row has exactly one value of the wrong kind.
        engine.SetGroups(100, 100, 100, 100);
        engine.Sys().variables.pushCurVal()[c.name] = c.value;
        krw::ForgetReportedDataChecks();
        engine.log.Clear();
        player->SetVolume(77.0f);
        krw::ApplyVolumeGroup(*player, krw::VolumeGroup::sfx, 100.0f);
        EXPECT_FLOAT_EQ(soundtest::Gain(*player), 0.0f);
        EXPECT_TRUE(engine.log.Contains(L"FAILED CHECK: value"));
    }
}

// A player given a null audio pointer still creates its source, but with no buffer attached. The
// source's maximum gain is raised to 10, since OpenAL's default of 1 would hold back levels above
// 100 percent.
TEST_F(SoundPlayerTest, AnEmptyAudioPointerIsReportedAndLeavesASourceWithoutAudio)
{
    const auto boxesWith = [this](const char* check) {
        size_t count = 0;
        for (const std::string& box : engine.Harness().app.FatalBoxes())
            count += box.find(check) != std::string::npos ? 1 : 0;
        return count;
    };
    SoundPlayer player(nullptr);
    EXPECT_EQ(boxesWith("FAILED CHECK: buffer "), 1u);
    ASSERT_NE(player.GetSource(), 0u);
    ALfloat maxGain = 0.0f;
    alGetSourcef(player.GetSource(), AL_MAX_GAIN, &maxGain);
    EXPECT_EQ(maxGain, 10.0f);
    ALint attached = -1;
    alGetSourcei(player.GetSource(), AL_BUFFER, &attached);
    EXPECT_EQ(attached, 0);
    // Asking for the missing audio is what raises the second box, so this call has to come before
    // the count of "_buffer".
    EXPECT_EQ(player.getAudioData(), nullptr);
    EXPECT_EQ(boxesWith("FAILED CHECK: _buffer "), 1u);
}

// Unlike a player built with a null pointer, a default-built one has no source at all. Calls on it
// do nothing: the volume of 50 is not kept and reads back as 0, and the state is unknown however
// often it is asked.
TEST_F(SoundPlayerTest, APlayerWithoutASourceIsSilentAndItsStateUnknownSaidOnce)
{
    krw::ForgetReportedDataChecks();
    engine.log.Clear();
    SoundPlayer player;
    player.play();
    player.SetVolume(50.0f);
    // Asked every frame, the state is said to be unknown once, as a line, not a box.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(player.UpdateState(), PlayState::unknown);
    EXPECT_EQ(engine.log.Count(L"FAILED CHECK: false \n"), 1u);
    EXPECT_EQ(engine.log.Count(L"FUNCTION:cur_source_status\n"), 1u);
    EXPECT_TRUE(engine.Harness().app.FatalBoxes().empty());
    EXPECT_EQ(player.GetVolume(), 0.0f);
    EXPECT_EQ(player.getCurAmplitude(0), 0);
    EXPECT_FALSE(player.isLooping());
}

} // namespace
