// Music, sound effects and voices in the running engine (OpenAL's silent back-end, the fake
// clock): when they end themselves, their group levels, their loop regions and what text
// skipping does to them.

#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SoundTestEngine.h"
#include "audio/Voice.h"
#include "components/TweenCtrl.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

#include <AL/alext.h>

#include <functional>

using namespace krwtest;
using krw::NObj;
using krw::PlayState;
using soundtest::PlayerOf;
using soundtest::SoundTestEngine;

namespace {

// Plays music, effects and voices in a started engine and checks what each object does with its
// OpenAL source. The fixture registers a short and a long file for each kind, and Make turns a
// kind into an object in the tree. The tests then change group levels, flags, the play state or
// the reading mode and let a Tick or an Update act on them. The source itself moves in real time,
// so tests that wait for it sleep or poll.
constexpr float kShortMs = 300.0f;

enum class Kind
{
    music,
    effect,
    voice,
};

const char* KindName(Kind kind)
{
    return kind == Kind::music ? "music" : kind == Kind::effect ? "effect" : "voice";
}

class SoundObjectsTest : public ::testing::Test
{
protected:
    // The short files last 300 ms so that a test can see them end. The long ones last 10 s, so
    // they do not run out while a test is still looking.
    SoundObjectsTest()
        : engine({
              {"BGM/short.wav", Encode(Sine(500, 0.5, kShortMs / 1000.0, 8000), Container::wav16)},
              {"BGM/long.wav", Encode(Sine(500, 0.5, 10.0, 8000), Container::wav16)},
              {"SFX/short.wav", Encode(Sine(500, 0.5, kShortMs / 1000.0, 8000), Container::wav16)},
              {"SFX/long.wav", Encode(Sine(500, 0.5, 10.0, 8000), Container::wav16)},
              {"Voices/short.wav", Encode(Sine(500, 0.5, kShortMs / 1000.0, 8000), Container::wav16)},
              {"Voices/long.wav", Encode(Sine(500, 0.5, 10.0, 8000), Container::wav16)},
          })
    {
    }
    // A fatal failure in SetUp keeps the test body from running, so no test works on an engine
    // that did not start.
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    // A playing object of the kind on the short or long file, added under the root.
    std::shared_ptr<NObj> Make(Kind kind, const std::wstring& name, bool repeat, bool longFile = false)
    {
        const std::wstring file = longFile ? L"long.wav" : L"short.wav";
        std::shared_ptr<NObj> obj;
        switch (kind)
        {
        case Kind::music:
            obj = krw::NMusic::Create(name, krw::NFilepath(L"/bgm/" + file), repeat, 100.0f);
            break;
        case Kind::effect:
            obj = krw::NSound::Create(name, file, repeat, 100.0f);
            break;
        case Kind::voice:
            // A voice's factory takes neither a level nor a repeat flag. So repeat is ignored
            // here, the level of 100 is written by hand and one Update runs before the voice joins
            // the tree.
            if (auto voice = krw::NVoice::Create(name, file))
            {
                soundtest::VolumeOf(*voice) = 100.0f;
                voice->Update();
                obj = voice;
            }
            break;
        }
        EXPECT_TRUE(engine.Add(obj)) << NHelper::toUtf8(name);
        return obj;
    }

    // A volume tween of a minute on the object.
    static void AddLongTween(NObj& obj)
    {
        // Sixty seconds are far more than the few frames that follow, so the tween still runs when
        // the test looks.
        krw::TweenInfo::Duration duration;
        duration.type = krw::TweenInfo::total_time_ms;
        duration.time = 60000;
        krw::TweenInfo tween(krw::TweenInfo::Target{}, krw::TweenType::volume, krw::TweenMethod::Linear, duration, {100},
                             {90}, false);
        auto* tweens = obj.GetAbstractState(krw::NStateGetMethod::PUSH).FindComponent<krw::CTweenCtrl>();
        ASSERT_TRUE(tweens->PushTween(tween));
        ASSERT_TRUE(tweens->HasTweens());
    }

    SoundTestEngine engine;
};

// An object whose source ran out goes away by itself, unless a tween still runs on it: then it
// stays alive in the state ended. A repeating one stays in the state playing. The table has no
// repeating voice because Make cannot create one.
TEST_F(SoundObjectsTest, APieceThatPlaysOutEndsItselfUnlessATweenRunsOrItRepeats)
{
    struct Case
    {
        Kind kind;
        bool repeat;
        bool tween;
        bool destroyed;
    };
    const Case cases[] = {
        {Kind::music, false, false, true},  {Kind::music, false, true, false}, {Kind::music, true, false, false},
        {Kind::effect, false, false, true}, {Kind::effect, false, true, false}, {Kind::effect, true, false, false},
        {Kind::voice, false, false, true},  {Kind::voice, false, true, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << KindName(c.kind) << (c.repeat ? " repeating" : "")
                                        << (c.tween ? " with a tween" : ""));
        // The shared pointer keeps the object in memory after the tree has let go of it, so
        // IsAlive can still be asked below.
        const std::shared_ptr<NObj> obj = Make(c.kind, L"end" + std::to_wstring(n++), c.repeat);
        ASSERT_NE(obj, nullptr);
        if (c.tween)
            AddLongTween(*obj);
        engine.Tick();
        krw::SoundPlayer& player = PlayerOf(*obj);
        if (c.repeat)
        {
            // A looping source wraps instead of stopping.
            player.SetPlayingOffsetMs(kShortMs - 20.0f);
            // The position was set to 280 ms of 300, so the end is 20 ms away and a sleep of 60 ms
            // passes it. A source that did not loop would be AL_STOPPED by then.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_EQ(soundtest::SourceState(player), AL_PLAYING);
        }
        else
        {
            ASSERT_TRUE(soundtest::RunOut(player, kShortMs));
        }
        engine.Tick();
        engine.Tick();
        EXPECT_EQ(obj->IsAlive(), !c.destroyed);
        if (!c.destroyed)
        {
            EXPECT_EQ(soundtest::PlayableOf(*obj).GetPlayState(), c.repeat ? PlayState::playing : PlayState::ended);
        }
    }
}

TEST_F(SoundObjectsTest, EachKindPlaysAtItsGroupLevel)
{
    struct Case
    {
        Kind kind;
        double master;
        double group;
        float own;
        const wchar_t* flagOff; // null: every flag on
        float gain;
    };
    const Case cases[] = {
        {Kind::music, 50, 80, 100, nullptr, 0.4f},
        {Kind::effect, 80, 50, 100, nullptr, 0.4f},
        {Kind::voice, 100, 60, 50, nullptr, 0.3f},
        {Kind::music, 50, 80, 100, L"vn_sysBgmVolumeOn", 0.0f},
        {Kind::effect, 100, 100, 100, L"vn_sysSfxVolumeOn", 0.0f},
        {Kind::voice, 100, 100, 100, L"vn_sysMasterVolumeOn", 0.0f},
        {Kind::voice, 100, 100, 100, L"vn_sysBgmVolumeOn", 1.0f},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << KindName(c.kind) << " master " << c.master << " group " << c.group
                                        << " own " << c.own << " off: " << (c.flagOff ? NHelper::toUtf8(c.flagOff) : ""));
        // All three groups get the same level, so the flag rows are what tells them apart. The
        // call must also switch the flags on again: the last row expects 1.0 right after a row
        // that turned the master flag off.
        engine.SetGroups(c.master, c.group, c.group, c.group);
        if (c.flagOff != nullptr)
            engine.SetFlag(c.flagOff, false);
        const std::shared_ptr<NObj> obj = Make(c.kind, L"level" + std::to_wstring(n++), true, true);
        ASSERT_NE(obj, nullptr);
        soundtest::VolumeOf(*obj) = c.own;
        engine.Tick();
        EXPECT_FLOAT_EQ(soundtest::Gain(PlayerOf(*obj)), c.gain);
        // Silenced or not, the sound goes on.
        EXPECT_EQ(soundtest::SourceState(PlayerOf(*obj)), AL_PLAYING);
    }
}

// A silenced group sets the gain to 0 but neither pauses nor stops the source. The sound therefore
// comes back at the place it has reached meanwhile, not where it fell silent.
TEST_F(SoundObjectsTest, ASilencedGroupKeepsThePositionAndComesBackAtOnce)
{
    for (const Kind kind : {Kind::music, Kind::effect})
    {
        SCOPED_TRACE(KindName(kind));
        const wchar_t* flag = kind == Kind::music ? L"vn_sysBgmVolumeOn" : L"vn_sysSfxVolumeOn";
        engine.SetGroups(100, 100, 100, 100);
        const std::shared_ptr<NObj> obj = Make(kind, std::wstring(L"quiet_") + wchar_t(KindName(kind)[0]), true, true);
        ASSERT_NE(obj, nullptr);
        krw::SoundPlayer& player = PlayerOf(*obj);
        engine.SetFlag(flag, false);
        engine.Tick();
        EXPECT_FLOAT_EQ(soundtest::Gain(player), 0.0f);
        // Silent, it plays on: its position moves (in real time, checked until a long while).
        const float before = player.GetPlayingOffsetMs();
        const soundtest::Stopwatch silent;
        // The loop ends as soon as the source has moved; the time limit matters only if it stands
        // still. The ticks keep the object updating with its flag off.
        while (player.GetPlayingOffsetMs() <= before && !silent.Expired())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine.Tick();
        }
        EXPECT_GT(player.GetPlayingOffsetMs(), before);
        engine.SetFlag(flag, true);
        engine.Tick();
        EXPECT_FLOAT_EQ(soundtest::Gain(player), 1.0f);
    }
}

// New group levels do not reach the source of a paused object: its gain stays 1.0 although master
// and group dropped to 50. The first tick after the return to playing sets 0.5 * 0.5 * 1.0 = 0.25.
TEST_F(SoundObjectsTest, APausedSoundKeepsItsGainUntilItPlaysAgain)
{
    for (const Kind kind : {Kind::music, Kind::effect, Kind::voice})
    {
        SCOPED_TRACE(KindName(kind));
        engine.SetGroups(100, 100, 100, 100);
        const std::shared_ptr<NObj> obj = Make(kind, std::wstring(L"paused_") + wchar_t(KindName(kind)[0]), false, true);
        ASSERT_NE(obj, nullptr);
        krw::SoundPlayer& player = PlayerOf(*obj);
        soundtest::PlayableOf(*obj).SetPlayState(PlayState::paused);
        engine.Tick();
        EXPECT_EQ(soundtest::SourceState(player), AL_PAUSED);
        engine.SetGroups(50, 50, 50, 50);
        engine.Tick();
        EXPECT_FLOAT_EQ(soundtest::Gain(player), 1.0f);
        soundtest::PlayableOf(*obj).SetPlayState(PlayState::playing);
        engine.Tick();
        EXPECT_EQ(soundtest::SourceState(player), AL_PLAYING);
        EXPECT_FLOAT_EQ(soundtest::Gain(player), 0.25f);
    }
}

// SetLoopRegion takes milliseconds, while the buffer's loop points are sample frames: at 8000 Hz,
// 2000 to 8000 ms become 16000 to 64000. With -1 and -1 there is no region, so the points span the
// whole 10 s, 80000 frames, and playback goes on where it was.
TEST_F(SoundObjectsTest, TheLoopRegionOfMusicRestartsItWithLoopPoints)
{
    struct Case
    {
        int32_t start;
        int32_t end;
        // A restart goes to the start of the file, not of the region: the position is then below
        // 1000 ms although the region begins at 2000.
        bool restarted;
        ALint startFrame; // the buffer's loop points afterwards
        ALint endFrame;
    };
    const Case cases[] = {
        {-1, -1, false, 0, 80000},
        {2000, 8000, true, 16000, 64000},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
        // The music is not added to the tree and no tick runs, so what is checked below is the
        // work of Create and SetLoopRegion alone.
        auto music = krw::NMusic::Create(L"theme" + std::to_wstring(n++), krw::NFilepath(L"/bgm/long.wav"), true, 100);
        ASSERT_NE(music, nullptr);
        krw::SoundPlayer& player = PlayerOf(*music);
        player.SetPlayingOffsetMs(5000.0f);
        music->SetLoopRegion(c.start, c.end);
        EXPECT_EQ(soundtest::SourceState(player), AL_PLAYING);
        EXPECT_EQ(player.GetPlayingOffsetMs() < 1000.0f, c.restarted);
        EXPECT_EQ(music->GetState()._loop_region, CoreMath::Vector2<int>(c.start, c.end));
        // The -1 values are no valid loop points, so a query that wrote nothing would show.
        ALint points[2] = {-1, -1};
        alGetBufferiv(player.getAudioData()->GetBuffer(), AL_LOOP_POINTS_SOFT, points);
        EXPECT_EQ(points[0], c.startFrame);
        EXPECT_EQ(points[1], c.endFrame);
    }
}

// While text is skipped and the parser state is PARSE_CONT, a sound that does not loop is
// destroyed and a looping one lives on at gain 0. In WAIT_TIME skipping leaves both alone, at full
// gain.
TEST_F(SoundObjectsTest, SkippingRemovesWhatDoesNotLoopWhileTheScriptReads)
{
    struct Case
    {
        Kind kind;
        bool repeat;
        krw::ParserState parser;
        bool destroyed;
        float gain; // of a survivor
    };
    const Case cases[] = {
        {Kind::voice, false, krw::ParserState::PARSE_CONT, true, 0.0f},
        {Kind::voice, false, krw::ParserState::WAIT_TIME, false, 1.0f},
        {Kind::effect, false, krw::ParserState::PARSE_CONT, true, 0.0f},
        {Kind::effect, true, krw::ParserState::PARSE_CONT, false, 0.0f},
        {Kind::effect, true, krw::ParserState::WAIT_TIME, false, 1.0f},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << KindName(c.kind) << (c.repeat ? " looping" : "") << " parser state "
                                        << int(c.parser));
        engine.Sys().sysTextReadMethod = krw::TextReadMethod::normal;
        const std::shared_ptr<NObj> obj = Make(c.kind, L"skip" + std::to_wstring(n++), c.repeat, true);
        ASSERT_NE(obj, nullptr);
        // Skipping is switched on after the object was made, for this one Update, and off again
        // before the checks. What happens is therefore the update's doing and not the creation's.
        engine.Sys().sysTextReadMethod = krw::TextReadMethod::skip;
        ASSERT_TRUE(engine.SetMainParserState(c.parser));
        obj->Update();
        engine.Sys().sysTextReadMethod = krw::TextReadMethod::normal;
        EXPECT_EQ(obj->IsAlive(), !c.destroyed);
        if (!c.destroyed)
        {
            EXPECT_FLOAT_EQ(soundtest::Gain(PlayerOf(*obj)), c.gain);
        }
    }
}

// A voice can take its on-flag and its level from variables named in volume_on_var and volume_var;
// an empty name leaves that part out. Only a boolean true keeps it audible, so the number 1
// silences it. A level of 50 halves the gain and a text leaves it full. A name that is itself a
// number, here 25, is used as the level, and the 50 in "v" is not.
TEST_F(SoundObjectsTest, AVoiceFollowsItsScriptValues)
{
    struct Case
    {
        const char* what;
        std::wstring volume_on_var;
        std::wstring volume_var;
        krw::VNVar value; // of the variable "v"
        float gain;
    };
    const Case cases[] = {
        {"on: true", L"v", L"", krw::VNVar(true, krw::VNVarRange::DATA), 1.0f},
        {"on: false", L"v", L"", krw::VNVar(false, krw::VNVarRange::DATA), 0.0f},
        {"on: a number", L"v", L"", krw::VNVar(1, krw::VNVarRange::DATA), 0.0f},
        {"level: 50", L"", L"v", krw::VNVar(50, krw::VNVarRange::DATA), 0.5f},
        {"level: a text", L"", L"v", krw::VNVar(L"loud", krw::VNVarRange::DATA), 1.0f},
        {"level: the number 25", L"", L"25", krw::VNVar(50, krw::VNVarRange::DATA), 0.25f},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine.Sys().variables.pushCurVal()[L"v"] = c.value;
        auto voice = krw::NVoice::Create(L"said" + std::to_wstring(n++), L"long.wav");
        ASSERT_NE(voice, nullptr);
        ASSERT_TRUE(engine.Add(voice));
        voice->volume_on_var = c.volume_on_var;
        voice->volume_var = c.volume_var;
        soundtest::VolumeOf(*voice) = 100.0f;
        engine.Tick();
        EXPECT_FLOAT_EQ(soundtest::Gain(PlayerOf(*voice)), c.gain);
    }
}

// loadSoundFromFile requires a stopped playable. On an object that still plays it returns false,
// raises one box that gives loadSoundFromFile as the function, and keeps the present player.
TEST_F(SoundObjectsTest, ALoadIntoASoundThatIsNotStoppedIsRefusedInTheLoadersName)
{
    auto effect = std::dynamic_pointer_cast<krw::NSound>(Make(Kind::effect, L"fx", true, true));
    ASSERT_NE(effect, nullptr);
    const krw::SoundPlayer* playing = &PlayerOf(*effect);
    const size_t before = engine.Harness().app.FatalBoxes().size();
    EXPECT_FALSE(effect->loadSoundFromFile(krw::NFilepath(L"/sfx/short.wav"), false, krw::LIFETIME_DEFAULT));
    const std::vector<std::string> boxes = engine.Harness().app.FatalBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    const std::string& text = boxes.back();
    // The space and line break after the expression belong to the search, so a longer expression
    // that only begins like this would not match.
    EXPECT_NE(text.find("FAILED CHECK: playable.GetPlayState() == PlayState::stopped \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nFUNCTION:loadSoundFromFile\n"), std::string::npos) << text;
    EXPECT_EQ(&PlayerOf(*effect), playing) << "the playing player stays";
}

// Each factory returns null when its file is missing, and each failed load logs one line, which
// makes the three counted at the end.
TEST_F(SoundObjectsTest, AFileThatCannotBeHadMakesNoObject)
{
    EXPECT_EQ(krw::NMusic::Create(L"none1", krw::NFilepath(L"/bgm/missing.wav"), true, 100), nullptr);
    EXPECT_EQ(krw::NSound::Create(L"none2", L"missing.wav", true, 100), nullptr);
    EXPECT_EQ(krw::NVoice::Create(L"none3", L"missing.wav"), nullptr);
    EXPECT_EQ(engine.log.Count(L"[GetResource] loadFromStream FAILED"), 3u);
}

} // namespace

namespace {

TEST_F(SoundObjectsTest, MoreSoundsThanSourcesSayItOnceAndTheOthersPlayOn)
{
    // 300 looping effects: the device has fewer sources, so the last ones get none.
    krw::ForgetReportedDataChecks();
    engine.log.Clear();
    std::vector<std::shared_ptr<NObj>> sounds;
    for (int i = 0; i < 300; ++i)
        sounds.push_back(Make(Kind::effect, L"many" + std::to_wstring(i), true, true));
    // One frame could not show that the report is not repeated. If 44 sounds had no source, five
    // frames would ask 220 times, and still one line is expected.
    for (int frame = 0; frame < 5; ++frame)
        engine.Tick();
    size_t sourceless = 0;
    for (const std::shared_ptr<NObj>& sound : sounds)
    {
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->IsAlive());
        if (PlayerOf(*sound).GetSource() == 0)
            ++sourceless;
        else
            EXPECT_EQ(soundtest::SourceState(PlayerOf(*sound)), AL_PLAYING);
    }
    // If every sound had a source, the counts below would prove nothing, so the test stops here.
    ASSERT_GT(sourceless, 0u) << "the device gave every sound a source";
    // Asked every frame, the sources' lack is one line, and no box.
    EXPECT_EQ(engine.log.Count(L"FUNCTION:cur_source_status\n"), 1u);
    EXPECT_EQ(engine.log.Count(L"FAILED CHECK: false \n"), 1u);
    EXPECT_TRUE(engine.Harness().app.FatalBoxes().empty());
}

// The object comes from its constructor instead of Create, so no file is loaded and it has no
// player. Three ticks and two calls must get by without one and together leave a single report,
// which carries the object's name.
TEST_F(SoundObjectsTest, ASoundWithoutAPlayerSaysSoOnceAndStaysSilent)
{
    // One-time reports are forgotten and the log is emptied first, since a report already made
    // earlier would not appear again and the count would be 0.
    krw::ForgetReportedDataChecks();
    engine.log.Clear();
    auto mute = std::make_shared<krw::NSound>(L"mute", krw::NType::sound_effect);
    ASSERT_TRUE(engine.Add(mute));
    for (int i = 0; i < 3; ++i)
        engine.Tick();
    mute->SetSfxVolume(100.0f);
    EXPECT_EQ(mute->GetCurAmplitude(0), 0);
    EXPECT_EQ(engine.log.Count(L"FAILED CHECK: player"), 1u);
    EXPECT_TRUE(engine.log.Contains(L"INFO: mute"));
    EXPECT_TRUE(mute->IsAlive());
}

} // namespace
