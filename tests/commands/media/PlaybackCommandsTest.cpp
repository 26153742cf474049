// The volume, playback and sound-checker commands run through the dispatcher: volume
// tweens over time, pause and play, a checker that runs its line once its sound has played
// to a position, and the logging of amplitude queries.

#include "commands/media/MediaFixture.h"

#include "audio/SoundChecker.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"

#include <optional>

using namespace krw;
using namespace mediatest;

namespace {

// The tests hand command lines to the engine with Run and then read back the volume, play state,
// recorded lines or log that result. Where a result needs time, Play ticks the engine forward, and
// a sound's position is set directly on its player instead of being waited for. Objects are looked
// up by name but held by shared pointer, so a test can still ask whether an object is alive once
// its name no longer finds it.
class PlaybackCommandsTest : public MediaFixture
{
protected:
    // Ticks of 20 ms for the time.
    void Play(double ms)
    {
        // The time is rounded up to whole ticks: 1000 ms is 50 ticks, while 50 ms would be three
        // ticks, or 60 ms. Zero runs no tick.
        for (double passed = 0.0; passed < ms; passed += 20.0)
            engine.Tick(20.0);
    }
    static float OffsetMsOf(NObj& obj) { return soundtest::PlayerOf(obj).GetPlayingOffsetMs(); }
};

TEST_F(PlaybackCommandsTest, VolumeTweensToThePercentOverTheDuration)
{
    const struct
    {
        const wchar_t* line;
        // Volumes are percentages and fresh music starts at 100. The volume2 lines add to the
        // current value, so -40% over 2000 ms aims at 60 and stands at 80 after one second.
        float afterOneSecond;
        float afterTwoSeconds;
    } cases[] = {
        {L"volume all 0% 2000", 50.0f, 0.0f},
        {L"volume title 50% 1000", 50.0f, 50.0f},
        {L"volume title 30%", 30.0f, 30.0f},
        {L"volume2 title -40% 2000", 80.0f, 60.0f},
        {L"volume2 title 20%", 120.0f, 120.0f},
        // Quadratic easing out: three quarters of the way at half the time.
        {L"volume title 0% 2000 a3", 25.0f, 0.0f},
    };
    // Each case starts its music anew.
    ASSERT_EQ(Run(L"bgmAutoContinue false"), CMD_OK);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
        const std::shared_ptr<NObj> music = Find(L"title");
        ASSERT_EQ(Run(c.line), CMD_OK);
        Play(1000);
        // The tolerance leaves room for one tick: going from 100 to 0 in 2000 ms changes the
        // volume by about one point every 20 ms.
        EXPECT_NEAR(VolumeOf(*music), c.afterOneSecond, 1.5f);
        Play(1000);
        // By now even the longest tween, 2000 ms, must have landed on its target, so the tolerance
        // is tight.
        EXPECT_NEAR(VolumeOf(*music), c.afterTwoSeconds, 0.01f);
        EXPECT_EQ(Find(L"title"), music) << "the music stays when its volume reaches 0";
    }
}

TEST_F(PlaybackCommandsTest, VolumeNeedsAPercentAfterItsTargets)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
    const std::shared_ptr<NObj> music = Find(L"title");
    // The percent sign is what makes a word a volume, so a bare 50 is refused. A surplus word at
    // the end and a target that does not exist are both accepted.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
    } cases[] = {
        {L"volume title 50", CMD_INVALID_TOKENS},
        {L"volume title 50% 2000 a3 x", CMD_OK},
        {L"volume title, all 1000", CMD_INVALID_TOKENS},
        {L"volume ghost 50%", CMD_OK},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
    }
    // The accepted line eases from 100 towards 50 over 2000 ms. After 100 ms it has covered nearly
    // a tenth of that way, so the volume is about 95.
    Play(100);
    EXPECT_LT(VolumeOf(*music), 100.0f) << "only the line with its percent changed the volume";
}

TEST_F(PlaybackCommandsTest, PauseAndPlayChangeOnlyWhatHasAPlayState)
{
    ASSERT_EQ(Run(L"soundEffect s beep.wav repeat"), CMD_OK);
    ASSERT_EQ(Run(L"soundEffect t step.wav repeat"), CMD_OK);
    ASSERT_EQ(Run(L"empty e 0 0 0"), CMD_OK);
    const std::shared_ptr<NObj> s = Find(L"s");
    const std::shared_ptr<NObj> t = Find(L"t");
    // A start away from zero makes a restart visible: playing from the beginning again would put
    // the offset below 1000.
    soundtest::PlayerOf(*s).SetPlayingOffsetMs(1000.0f);
    // The rows share the same sounds and build on each other, so their order matters. Pausing e
    // must succeed and leave s paused by the row before, and the pattern [st] reaches both sounds.
    const struct
    {
        const wchar_t* line;
        PlayState s;
        PlayState t;
    } cases[] = {
        {L"pause s", PlayState::paused, PlayState::playing},
        {L"pause e", PlayState::paused, PlayState::playing},
        {L"play s, t", PlayState::playing, PlayState::playing},
        {L"pause [st]", PlayState::paused, PlayState::paused},
        {L"play all", PlayState::playing, PlayState::playing},
        {L"play s", PlayState::playing, PlayState::playing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(PlayStateOf(*s), c.s);
        EXPECT_EQ(PlayStateOf(*t), c.t);
        // Resumed where it was, never restarted.
        EXPECT_GE(OffsetMsOf(*s), 1000.0f);
    }
    EXPECT_TRUE(Find(L"e")->IsAlive());
}

TEST_F(PlaybackCommandsTest, ASoundCheckerRunsItsLineOnceWhenItsVoiceReachesThePosition)
{
    ASSERT_EQ(Run(L"voice v v1.wav"), CMD_OK);
    const std::shared_ptr<NObj> voice = Find(L"v");
    ASSERT_EQ(Run(L"soundChecker c v 1500 t_rec reached {{n}}"), CMD_OK);
    const std::shared_ptr<NSoundChecker> checker = FindAs<NSoundChecker>(L"c");
    ASSERT_TRUE(checker);
    EXPECT_EQ(checker->GetCommand(), L"t_rec reached {{n}}") << "kept as written";

    // The variable gets its value only after the checker was made. Recording "late" therefore
    // shows that {{n}} is replaced when the line runs, not when the checker is created.
    engine.Sys().variables.pushCurVal()[L"n"] = VNVar(L"late", VNVarRange::DATA);
    // Even with the 60 ms of ticks that follow, the voice would only be at 1460 ms, short of the
    // 1500 ms trigger.
    soundtest::PlayerOf(*voice).SetPlayingOffsetMs(1400.0f);
    Play(60);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(checker->IsAlive());

    soundtest::PlayerOf(*voice).SetPlayingOffsetMs(1500.0f);
    Play(60);
    EXPECT_EQ(recorded, std::vector<std::wstring>{L"t_rec reached late"});
    EXPECT_FALSE(checker->IsAlive());
    EXPECT_FALSE(Find(L"c"));
    // The voice is still past the trigger position during these ten ticks, so a checker that had
    // survived would record a second line.
    Play(200);
    EXPECT_EQ(recorded.size(), 1u);
}

TEST_F(PlaybackCommandsTest, ASoundCheckerGoesWithItsVoice)
{
    ASSERT_EQ(Run(L"voice v v1.wav"), CMD_OK);
    ASSERT_EQ(Run(L"soundChecker c v 1500 t_rec never"), CMD_OK);
    const std::shared_ptr<NObj> checker = Find(L"c");
    Find(L"v")->Destroy();
    Play(60);
    EXPECT_FALSE(checker->IsAlive());
    // The new voice has the old name and is put past 1500 ms. A checker that looked its voice up
    // by name, or outlived the first one, would fire here.
    ASSERT_EQ(Run(L"voice v v1.wav"), CMD_OK);
    soundtest::PlayerOf(*Find(L"v")).SetPlayingOffsetMs(2000.0f);
    Play(100);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(PlaybackCommandsTest, SoundCheckerLines)
{
    ASSERT_EQ(Run(L"voice v v1.wav"), CMD_OK);
    ASSERT_EQ(Run(L"soundChecker c v 2500 t_rec first"), CMD_OK);
    const std::shared_ptr<NObj> first = Find(L"c");
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // Null means that the row does not check the log.
        const wchar_t* error;
    } cases[] = {
        {L"soundChecker c v later t_rec x", CMD_INVALID_TOKENS, nullptr},
        {L"soundChecker c ghost 100 t_rec x", CMD_ERROR, L"could not find proper target: ghost"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Cleared for each row, so a message logged earlier cannot satisfy the check.
        engine.log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(engine.log.Contains(c.error));
        }
        EXPECT_EQ(Find(L"c"), first) << "the checker of that name stays";
    }
    // A valid line replaces the checker of the same name, unlike the refused ones above. The
    // position loses its fraction: 100.7 becomes 100.
    ASSERT_EQ(Run(L"soundChecker c v 100.7 t_rec second"), CMD_OK);
    const std::shared_ptr<NSoundChecker> second = FindAs<NSoundChecker>(L"c");
    ASSERT_TRUE(second);
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(second->GetTriggerMs(), 100.0f);
}

TEST_F(PlaybackCommandsTest, LogAmplitudeMakesAmplitudeQueriesLogTheirValue)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
    SoundPlayer& player = soundtest::PlayerOf(*Find(L"title"));
    player.getCurAmplitude(0);
    EXPECT_FALSE(engine.log.Contains(L"amplitude: "));
    ASSERT_EQ(Run(L"logAmplitude true"), CMD_OK);
    // The returned value is kept so that the log can be searched for exactly that number, logged
    // once for one query.
    const int amplitude = player.getCurAmplitude(0);
    EXPECT_EQ(engine.log.Count(L"amplitude: " + std::to_wstring(amplitude)), 1u);
    ASSERT_EQ(Run(L"logAmplitude false"), CMD_OK);
    // The line logged while the switch was on would still be found, so the log is emptied before
    // the last query.
    engine.log.Clear();
    player.getCurAmplitude(0);
    EXPECT_FALSE(engine.log.Contains(L"amplitude: "));
}

} // namespace
