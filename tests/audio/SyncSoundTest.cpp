// Synchronised sounds follow their target's play state, position and gain, and end with it.

#include "audio/Music.h"
#include "audio/SoundTestEngine.h"
#include "audio/SyncSound.h"
#include "components/TweenCtrl.h"
#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace krwtest;
using krw::NMusic;
using krw::NSyncSound;
using krw::PlayState;
using soundtest::Gain;
using soundtest::PlayerOf;
using soundtest::SoundTestEngine;
using soundtest::SourceState;

namespace {

// Runs a looping piece of music and a second sound tied to it by name on a live engine, and checks
// how the second one answers. A test changes a play state, volume, group level or lifetime, ticks
// the engine so that the change reaches the OpenAL sources, then reads the source or the object.
// The last test needs an object that carries a name but is no sound.
struct PlainState : krw::NState_Abstract
{
};

// An object of another kind bearing a name (a picture).
class Picture : public krw::StateObj<PlainState>
{
public:
    explicit Picture(const std::wstring& name) : StateObj(krw::NType::cg, name) {}
    void Update() override { UpdateState(); }
};

void AddLongTween(krw::NObj& obj, float from)
{
    krw::TweenInfo::Duration duration;
    duration.type = krw::TweenInfo::total_time_ms;
    duration.time = 60000;
    krw::TweenInfo tween(krw::TweenInfo::Target{}, krw::TweenType::volume, krw::TweenMethod::Linear, duration,
                         {from}, {0}, false);
    auto* tweens = obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CTweenCtrl>();
    // A failed ASSERT leaves only this helper, so the calling test carries on.
    ASSERT_TRUE(tweens->PushTween(tween));
}

class SyncSoundTest : public ::testing::Test
{
protected:
    SyncSoundTest()
        : engine({
              {"BGM/theme.wav", Encode(Sine(300, 0.5, 10.0, 8000), Container::wav16)},
              {"SFX/drums.wav", Encode(Sine(600, 0.5, 10.0, 8000), Container::wav16)},
          })
    {
    }
    // The target goes into the tree first, because creating the synchronised sound looks it up by
    // name and yields null when none is found.
    void SetUp() override
    {
        ASSERT_TRUE(engine.Started());
        target = NMusic::Create(L"theme", krw::NFilepath(L"/bgm/theme.wav"), true, 100.0f);
        ASSERT_TRUE(engine.Add(target));
        sync = NSyncSound::Create(L"drums", L"\"/sfx/drums.wav\"", L"theme", 50.0f);
        ASSERT_TRUE(engine.Add(sync));
    }

    // Declared first and so destroyed last: the two sound pointers are released while the engine
    // still exists.
    SoundTestEngine engine;
    std::shared_ptr<NMusic> target;
    std::shared_ptr<NSyncSound> sync;
};

TEST_F(SyncSoundTest, ItFollowsPauseResumeAndStop)
{
    krw::SoundPlayer& own = PlayerOf(*sync);
    krw::SoundPlayer& followed = PlayerOf(*target);
    EXPECT_EQ(SourceState(own), AL_PLAYING);
    EXPECT_TRUE(own.isLooping());

    soundtest::PlayableOf(*target).SetPlayState(PlayState::paused);
    engine.Tick();
    EXPECT_EQ(SourceState(own), AL_PAUSED);

    // Moved while paused: the position follows in every frame it differs.
    followed.SetPlayingOffsetMs(4000.0f);
    engine.Tick();
    // A paused source does not advance, so the tolerance can be tight; once both play in real time
    // it widens to 50 ms.
    EXPECT_NEAR(own.GetPlayingOffsetMs(), 4000.0f, 1.0f);

    soundtest::PlayableOf(*target).SetPlayState(PlayState::playing);
    engine.Tick();
    EXPECT_EQ(SourceState(own), AL_PLAYING);
    EXPECT_NEAR(own.GetPlayingOffsetMs(), followed.GetPlayingOffsetMs(), 50.0f);
    // Aligned once: a jump of the target while it plays is not followed.
    followed.SetPlayingOffsetMs(8000.0f);
    engine.Tick();
    // The sound resumed near 4000 ms, so staying under 7000 proves it ignored the jump to 8000 and
    // leaves about three seconds for a slow machine.
    EXPECT_LT(own.GetPlayingOffsetMs(), 7000.0f);

    soundtest::PlayableOf(*target).SetPlayState(PlayState::stopped);
    engine.Tick();
    EXPECT_EQ(SourceState(own), AL_STOPPED);
    EXPECT_EQ(soundtest::PlayableOf(*sync).GetPlayState(), PlayState::stopped);
}

TEST_F(SyncSoundTest, ItTakesTheTargetsGainTimesItsOwnVolume)
{
    engine.SetGroups(100, 80, 100, 100);
    engine.Tick();
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*target)), 0.8f);
    // The target's 0.8 times its own 50 / 100 gives 0.4; following the sfx level of 100 would give
    // 0.5.
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*sync)), 0.4f);
    // Only one of them tweening: still scaled.
    AddLongTween(*sync, 50.0f);
    engine.Tick();
    // The volume is read back because the tween has already moved it slightly below 50.
    EXPECT_NEAR(Gain(PlayerOf(*sync)), 0.8f * soundtest::VolumeOf(*sync) / 100.0f, 1e-5);
    // Both tweening: the target's gain unchanged.
    AddLongTween(*target, 100.0f);
    engine.Tick();
    EXPECT_FLOAT_EQ(Gain(PlayerOf(*sync)), Gain(PlayerOf(*target)));
}

TEST_F(SyncSoundTest, ItEndsWithItsTarget)
{
    target->Destroy();
    engine.Tick();
    // The fixture's own pointer keeps the object readable after the engine drops it.
    EXPECT_FALSE(sync->IsAlive());
}

TEST_F(SyncSoundTest, OnlyASoundObjectIsATarget)
{
    ASSERT_TRUE(engine.Add(std::make_shared<Picture>(L"pic")));
    engine.log.Clear();
    EXPECT_EQ(NSyncSound::Create(L"drums2", L"/sfx/drums.wav", L"pic", 100.0f), nullptr);
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"could not find proper target: pic", L"Create"));
    EXPECT_EQ(NSyncSound::Create(L"drums3", L"/sfx/drums.wav", L"nobody", 100.0f), nullptr);
    EXPECT_TRUE(engine.log.Contains(L"could not find proper target: nobody"));
}

} // namespace
