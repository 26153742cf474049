// The music and sound-effect commands run through the dispatcher: the two forms of bgm,
// the skip of a repeated music line, the wait for a fetch, replacing by name and the
// refusals that leave the older object playing, bad files, loop regions and synchronised
// sounds.

#include "commands/media/MediaFixture.h"

#include "audio/AudioData.h"
#include "audio/BGVoice.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SyncSound.h"
#include "audio/Voice.h"
#include "components/Node.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "objects/ObjMgr.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <functional>
#include <optional>

using namespace krw;
using namespace mediatest;

namespace {

// Adds what only these tests need: emptying the object tree between the cases of a table, and
// reading the play offset and the loop points behind an object's player.
class MediaCommandsTest : public MediaFixture
{
protected:
    static void ClearTree()
    {
        CObjMgr::GetInstance().RemoveEntities();
        CObjMgr::GetInstance().RemoveDead();
    }
    static float OffsetMsOf(NObj& obj) { return soundtest::PlayerOf(obj).GetPlayingOffsetMs(); }
    // The loop points the music's audio holds, in sample frames.
    static std::pair<ALint, ALint> LoopPointsOf(NObj& obj)
    {
        // Neither expected pair below with real loop points holds -1, so a query that writes
        // nothing shows up in the comparison.
        ALint points[2] = {-1, -1};
        // In OpenAL Soft the loop points belong to the buffer and not to the source, which is why
        // they are read through the audio data.
        alGetBufferiv(soundtest::PlayerOf(obj).getAudioData()->GetBuffer(), AL_LOOP_POINTS_SOFT, points);
        return {points[0], points[1]};
    }
};

// Each row gives a line and the music it must leave behind. A first word without a dot is the name
// and the file follows it; with a dot it is the file, and the music gets the name vn_sysBGM.
TEST_F(MediaCommandsTest, BgmWordsNameTheMusicItsFileAndItsLoop)
{
    // The value has dots while the word {{file}} has none, so the row that uses it passes only if
    // the word is evaluated before the dot is looked for. Otherwise {{file}} would be taken for a
    // name and "repeat" for its file.
    engine.Sys().variables.pushCurVal()[L"file"] = VNVar(L"my.theme.wav", VNVarRange::DATA);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* name;
        const wchar_t* file;
        bool looping;
        float volume;
    } cases[] = {
        {L"bgm theme.ogg", CMD_OK, L"vn_sysBGM", L"/bgm/theme.ogg", false, 100.0f},
        {L"bgm theme.ogg repeat", CMD_OK, L"vn_sysBGM", L"/bgm/theme.ogg", true, 100.0f},
        {L"bgm title theme.ogg repeat", CMD_OK, L"title", L"/bgm/theme.ogg", true, 100.0f},
        {L"bgm title theme.ogg", CMD_OK, L"title", L"/bgm/theme.ogg", false, 100.0f},
        // A first word with a dot anywhere is the file; the next is only tested for "repeat".
        {L"bgm my.theme.wav other.ogg", CMD_OK, L"vn_sysBGM", L"/bgm/my.theme.wav", false, 100.0f},
        // The dot is looked for in the evaluated word.
        {L"bgm \"{{file}}\" repeat", CMD_OK, L"vn_sysBGM", L"/bgm/my.theme.wav", true, 100.0f},
        {L"bgm0 title theme.ogg", CMD_OK, L"title", L"/bgm/theme.ogg", false, 0.0f},
        {L"bgm0 theme.ogg", CMD_OK, L"vn_sysBGM", L"/bgm/theme.ogg", false, 0.0f},
        {L"bgm title", CMD_INVALID_TOKENS, nullptr, nullptr, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), c.result);
        // The row "bgm title" has a name but no file, so no music may exist afterwards. The tree
        // was emptied after the row before, so an empty list is proof of that.
        if (c.name == nullptr)
        {
            EXPECT_TRUE(NamesOf(NType::sysBackgroundMusic).empty());
            continue;
        }
        // Comparing the whole list also catches a second music object left beside the expected
        // one.
        EXPECT_EQ(NamesOf(NType::sysBackgroundMusic), std::vector<std::wstring>{c.name});
        const std::shared_ptr<NMusic> music = FindAs<NMusic>(c.name);
        ASSERT_TRUE(music);
        EXPECT_EQ(FileOf(*music), c.file);
        EXPECT_EQ(soundtest::PlayerOf(*music).isLooping(), c.looping);
        EXPECT_EQ(VolumeOf(*music), c.volume);
        EXPECT_EQ(PlayStateOf(*music), PlayState::playing);
        // Needed between rows: auto-continue is on, so a row that repeats the name and file of the
        // one before, such as "bgm theme.ogg repeat" after "bgm theme.ogg", would be skipped
        // instead of run.
        ClearTree();
    }
}

TEST_F(MediaCommandsTest, ALaterBgmLineReplacesTheMusicOfItsName)
{
    ASSERT_EQ(Run(L"bgm theme.ogg"), CMD_OK);
    // The shared pointer keeps the object in memory after its replacement, so that IsAlive can
    // still be asked of it.
    const std::shared_ptr<NObj> first = Find(L"vn_sysBGM");
    // The file differs from the first one; with the same file the line would be skipped and
    // nothing replaced.
    ASSERT_EQ(Run(L"bgm other.ogg"), CMD_OK);
    const std::shared_ptr<NObj> second = Find(L"vn_sysBGM");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->IsAlive());
    EXPECT_EQ(FileOf(*second), L"/bgm/other.ogg");
    EXPECT_EQ(NamesOf(NType::sysBackgroundMusic), std::vector<std::wstring>{L"vn_sysBGM"});
}

// A line is skipped only when both the name and the file match the music that plays. The test
// walks through the same file, another file, and the same file again with the switch off.
TEST_F(MediaCommandsTest, WithAutoContinueTheSameFileIsSkippedAndPlaysOn)
{
    const std::wstring skipLine = L"[Execute_bgm] bgmAutoWait. skipping command since same file: theme.ogg";
    ASSERT_TRUE(engine.Sys().bgmAutoContinue.getCurVal()) << "on from the start";
    ASSERT_EQ(Run(L"bgm title theme.ogg"), CMD_OK);
    const std::shared_ptr<NObj> playing = Find(L"title");
    // Moves well into the file, so that a restart would show as an offset below 2000.
    soundtest::PlayerOf(*playing).SetPlayingOffsetMs(2000.0f);

    EXPECT_EQ(Run(L"bgm title theme.ogg"), CommandResult(5)) << "the command chose to do nothing";
    EXPECT_EQ(engine.log.Count(skipLine), 1u);
    EXPECT_EQ(Find(L"title"), playing);
    EXPECT_GE(OffsetMsOf(*playing), 2000.0f) << "not restarted";

    ASSERT_EQ(Run(L"bgm title other.ogg"), CMD_OK);
    const std::shared_ptr<NObj> other = Find(L"title");
    EXPECT_NE(other, playing);
    EXPECT_EQ(FileOf(*other), L"/bgm/other.ogg");

    // With the switch off, the same name and file no longer protect the music: the line below must
    // build a new object.
    ASSERT_EQ(Run(L"bgmAutoContinue false"), CMD_OK);
    soundtest::PlayerOf(*other).SetPlayingOffsetMs(2000.0f);
    // The skip above left its message in the log, which would make the last check fail.
    engine.log.Clear();
    ASSERT_EQ(Run(L"bgm title other.ogg"), CMD_OK);
    const std::shared_ptr<NObj> restarted = Find(L"title");
    EXPECT_NE(restarted, other);
    EXPECT_FALSE(other->IsAlive());
    // The limit is loose because the new music already plays while the test reads it; a
    // carried-over offset would still be 2000 or more.
    EXPECT_LT(OffsetMsOf(*restarted), 1000.0f);
    EXPECT_FALSE(engine.log.Contains(L"bgmAutoWait"));
}

// Uses late.ogg, which the fixture does not load in advance. The first run may only ask for the
// file, and the replacement has to happen in the run that finds it loaded.
TEST_F(MediaCommandsTest, ALineThatMustWaitLeavesTheOlderMusicPlayingUntilItsRerun)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg"), CMD_OK);
    const std::shared_ptr<NObj> older = Find(L"title");
    // Run and not RunFetched, since the state between the two runs is what the next checks look
    // at.
    EXPECT_EQ(Run(L"bgm title late.ogg"), CMD_WAIT_FETCH);
    EXPECT_EQ(Find(L"title"), older);
    EXPECT_EQ(PlayStateOf(*older), PlayState::playing);
    WaitFetchIdle();
    ASSERT_EQ(Run(L"bgm title late.ogg"), CMD_OK);
    const std::shared_ptr<NObj> newer = Find(L"title");
    ASSERT_TRUE(newer);
    EXPECT_NE(newer, older);
    EXPECT_FALSE(older->IsAlive());
    EXPECT_EQ(FileOf(*newer), L"/bgm/late.ogg");
}

// Every kind of sound object is replaced by name, so each must be refused before the older one is
// stopped. The files in the lines are loaded in advance, so the name is the only thing that can
// fail.
TEST_F(MediaCommandsTest, ANameTheTreeRefusesLeavesTheOlderObjectPlaying)
{
    // A saved game may hold an object whose name no command could give.
    const struct
    {
        const char* what;
        // Builds the older object directly, because a command line with the name 1a would be
        // refused.
        std::function<std::shared_ptr<NObj>()> make;
        const wchar_t* line;
    } cases[] = {
        {"music", [] { return NMusic::Create(L"1a", NFilepath(L"/bgm/theme.ogg"), true, 100.0f); },
         L"bgm 1a other.ogg"},
        {"sound effect", [] { return NSound::Create(L"1a", L"beep.wav", true, 100.0f); }, L"soundEffect 1a step.wav"},
        {"voice", [] { return NVoice::Create(L"1a", L"v1.wav"); }, L"voice 1a v2.wav"},
        {"background voice", [] { return NBGVoice::Create(L"1a", L"murmur.wav"); }, L"bgvoice 1a v2.wav"},
        {"synchronised sound", [] { return NSyncSound::Create(L"1a", L"SFX/beep.wav", L"hero", 100.0f); },
         L"syncSound 1a SFX/step.wav hero"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The synchronised sound needs a living target called hero. It is made anew in each pass
        // because ClearTree removes it at the end.
        ASSERT_EQ(Run(L"soundEffect hero beep.wav repeat"), CMD_OK);
        const std::shared_ptr<NObj> older = c.make();
        ASSERT_TRUE(older);
        // Hangs the object on the root node itself, past the name check that the command runs
        // into.
        ASSERT_TRUE(CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(
            older));
        // Cleared so that the count of one below belongs to this line alone.
        engine.log.Clear();
        EXPECT_EQ(Run(c.line), CMD_ERROR);
        EXPECT_EQ(engine.log.Count(L"(AddToEntities) name:1a is not a valid object name"), 1u);
        EXPECT_TRUE(older->IsAlive());
        EXPECT_EQ(Find(L"1a"), older);
        EXPECT_EQ(PlayStateOf(*older), PlayState::playing);
        ClearTree();
    }
}

// Names are shared by all object types, so a sound may not take the name of a music object. Target
// and files in the lines exist and t_rec is a registered command, which leaves the type as the
// reason for the refusal.
TEST_F(MediaCommandsTest, ANameOfAnotherTypeIsRefusedAndItsOwnerPlaysOn)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg"), CMD_OK);
    const std::shared_ptr<NObj> music = Find(L"title");
    for (const wchar_t* line : {L"soundEffect title beep.wav", L"voice title v1.wav", L"bgvoice title v1.wav",
                                L"syncSound title SFX/beep.wav title", L"soundChecker title title 100 t_rec x"})
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        engine.log.Clear();
        EXPECT_EQ(Run(line), CMD_ERROR);
        EXPECT_TRUE(engine.log.Contains(L"name:'title' is being used by different ntype! (actual: "));
        EXPECT_EQ(Find(L"title"), music);
        EXPECT_EQ(PlayStateOf(*music), PlayState::playing);
    }
}

// The lines fail in different ways: a file that is not there, bytes that are no sound, and paths
// that lead out of the command's folder. ../BGM/theme.ogg does exist, so that line shows that the
// path itself is refused.
TEST_F(MediaCommandsTest, FilesThatCannotBeHadAnswer12AndWhatPlaysPlaysOn)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
    const std::shared_ptr<NObj> music = Find(L"title");
    for (const wchar_t* line : {
             L"soundEffect s missing.wav",
             L"soundEffect s bad.wav",
             L"soundEffect s ../BGM/theme.ogg",
             L"soundEffect s /etc/passwd",
             L"bgm title missing.ogg",
             L"voice s missing.wav",
             L"syncSound s SFX/missing.wav title",
             // From the top: no folder is put in front of a synchronised sound's file.
             L"syncSound s step.wav title",
         })
    {
        SCOPED_TRACE(NHelper::toUtf8(line));
        // A file that is not loaded yet may first answer CMD_WAIT_FETCH; only the answer after the
        // fetch counts here.
        EXPECT_EQ(RunFetched(line), CMD_ERROR);
        EXPECT_FALSE(Find(L"s"));
        EXPECT_EQ(Find(L"title"), music);
        EXPECT_EQ(PlayStateOf(*music), PlayState::playing);
    }
}

// Covers the looping form and the "0" form, which starts silent. The second line takes over the
// name but neither the loop nor the volume of the first.
TEST_F(MediaCommandsTest, SoundEffectWords)
{
    ASSERT_EQ(Run(L"soundEffect s beep.wav repeat"), CMD_OK);
    const std::shared_ptr<NObj> looping = Find(L"s");
    ASSERT_TRUE(looping);
    EXPECT_EQ(looping->GetNType(), NType::sound_effect);
    EXPECT_EQ(FileOf(*looping), L"/sfx/beep.wav");
    EXPECT_TRUE(soundtest::PlayerOf(*looping).isLooping());
    EXPECT_EQ(VolumeOf(*looping), 100.0f);

    ASSERT_EQ(Run(L"soundEffect0 s step.wav"), CMD_OK);
    const std::shared_ptr<NObj> silent = Find(L"s");
    ASSERT_TRUE(silent);
    EXPECT_NE(silent, looping);
    EXPECT_FALSE(looping->IsAlive());
    EXPECT_EQ(FileOf(*silent), L"/sfx/step.wav");
    EXPECT_FALSE(soundtest::PlayerOf(*silent).isLooping());
    EXPECT_EQ(VolumeOf(*silent), 0.0f);
}

TEST_F(MediaCommandsTest, ASynchronisedSoundTakesItsFileFromTheTopAndNeedsItsTarget)
{
    ASSERT_EQ(Run(L"soundEffect hero beep.wav repeat"), CMD_OK);
    // The target is quoted here and bare further down; the stored name must come without the
    // quotes.
    ASSERT_EQ(Run(L"syncSound s SFX/step.wav \"hero\""), CMD_OK);
    const std::shared_ptr<NSyncSound> sync = FindAs<NSyncSound>(L"s");
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->GetTargetName(), L"hero");
    EXPECT_EQ(FileOf(*sync), L"/sfx/step.wav");
    EXPECT_EQ(VolumeOf(*sync), 100.0f);

    // Same name and same file as before, yet the volume drops from 100 to 0: the line replaced the
    // sound and was not skipped as a bgm line would be.
    ASSERT_EQ(Run(L"syncSound0 s SFX/step.wav hero"), CMD_OK);
    EXPECT_EQ(VolumeOf(*Find(L"s")), 0.0f);

    engine.log.Clear();
    // Uses a fresh name, so that finding nothing under it proves no object was made.
    EXPECT_EQ(Run(L"syncSound s2 SFX/step.wav ghost"), CMD_ERROR);
    EXPECT_TRUE(engine.log.Contains(L"could not find proper target: ghost"));
    EXPECT_FALSE(Find(L"s2"));
}

// The words are checked before the music is looked for: with no music at all, a bad number still
// answers CMD_INVALID_TOKENS and logs no error about missing music. A number as the first word
// means the form without a name.
TEST_F(MediaCommandsTest, LoopRegionWithoutMusicNamesWhatIsMissing)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* error;
    } cases[] = {
        {L"loopRegion 1000 5000", CMD_ERROR, L"[Execute_loopRegion] no bgm currently playing"},
        {L"loopRegion ghost 1000 5000", CMD_ERROR, L"[Execute_loopRegion] no bgm with name: 'ghost' currently playing"},
        {L"loopRegion 1000 x", CMD_INVALID_TOKENS, nullptr},
        {L"loopRegion ghost 1000 x", CMD_INVALID_TOKENS, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        engine.log.Clear();
        EXPECT_EQ(Run(c.line), c.result);
        if (c.error != nullptr)
        {
            EXPECT_EQ(engine.log.Count(c.error), 1u);
        }
        else
        {
            EXPECT_FALSE(engine.log.Contains(L"[Execute_loopRegion]"));
        }
    }
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"no bgm with name:", L"Execute_loopRegion"));
}

// The region is given in milliseconds and the loop points are in sample frames. At a rate of 8000,
// 1000 to 5000 ms becomes 8000 to 40000 frames.
TEST_F(MediaCommandsTest, LoopRegionSetsTheLoopPointsOfTheMusic)
{
    ASSERT_EQ(Run(L"bgm title theme.ogg repeat"), CMD_OK);
    const std::shared_ptr<NMusic> music = FindAs<NMusic>(L"title");
    const struct
    {
        const wchar_t* line;
        CoreMath::Vector2<int> region;
        std::pair<ALint, ALint> points;
    } cases[] = {
        {L"loopRegion 1000 5000", {1000, 5000}, {kRate, 5 * kRate}},
        {L"loopRegion title 2000 3000.9", {2000, 3000}, {2 * kRate, 3 * kRate}},
        // Stored, and the player keeps the loop points it had.
        {L"loopRegion -1 -1", {-1, -1}, {2 * kRate, 3 * kRate}},
    };
    // The rows build on each other and must stay in order: 3000.9 is cut to 3000, which gives
    // 16000 to 24000 frames, and the row with -1 then expects those same points.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(music->GetState()._loop_region, c.region);
        EXPECT_EQ(LoopPointsOf(*music), c.points);
    }
}

// Only the words true and false are taken; "yes" and "0" are refused and leave the switch as it
// was. Each row checks both switches, so a line that touched the wrong one would be seen.
TEST_F(MediaCommandsTest, SwitchesTakeTrueOrFalse)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        bool bgmAutoContinue;
        bool logAmplitude;
    } cases[] = {
        {L"bgmAutoContinue false", CMD_OK, false, false},
        {L"logAmplitude true", CMD_OK, false, true},
        {L"bgmAutoContinue yes", CMD_INVALID_TOKENS, false, true},
        {L"logAmplitude 0", CMD_INVALID_TOKENS, false, true},
        {L"bgmAutoContinue true", CMD_OK, true, true},
        {L"logAmplitude false", CMD_OK, true, false},
    };
    // The switches keep their values from row to row, so each expected pair depends on the rows
    // above it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        EXPECT_EQ(engine.Sys().bgmAutoContinue.getCurVal(), c.bgmAutoContinue);
        EXPECT_EQ(engine.Sys().logAmplitude.getCurVal(), c.logAmplitude);
    }
}

} // namespace
