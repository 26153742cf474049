// The voice commands run through the dispatcher: what a voice line sets, the fade-out of
// sounding voices under play method 2 and on a replay, the replay of the last recorded
// voice, the backlog's replay voice, automatic voices numbered per type, and background
// voices.

#include "commands/media/MediaFixture.h"

#include "audio/BGVoice.h"
#include "audio/Voice.h"
#include "commands/Command.h"
#include "commands/CommandMgr.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/VoiceReplay.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"

#include <optional>

using namespace krw;
using namespace mediatest;

namespace {

// Voice lines are run one at a time, and the objects, the play configuration and the backlog they
// leave behind are then inspected. The first fixture swaps the fadeout command for a recorder, so
// a voice that would fade is renamed but keeps sounding, and the requested fades gather in a list
// that tests empty between steps. The play method and its time are set in the current value of the
// configuration, while the last recorded voice is read from its initial value. The second fixture
// keeps the normal command and advances frames to watch volumes fall.
class VoiceCommandsTest : public MediaFixture
{
protected:
    void SetUp() override
    {
        MediaFixture::SetUp();
        // The fadeout lines the voices run are recorded here instead of fading.
        const std::shared_ptr<NCommand> recorder = createCommand(
            L"fadeout",
            [this](const ParseInfo& info) {
                // The tokens include the command word itself, which is why FadeOf begins with
                // "fadeout".
                fades.push_back(info.tokens);
                return CMD_OK;
            },
            {}, -1, -1, 0);
        // Assigning to the map entry replaces the command under that word. The recorder holds this
        // fixture's pointer, so no fadeout line may run through it once the fixture is gone.
        CCommandMgr::GetInstance().GetData().cmdNameMap[L"fadeout"] = recorder;
        // These are the variables that the lines name as their third and fourth words. VolumeOf
        // still gives 100 for a voice tied to vol, so the 80 here is not part of the volume it
        // reports.
        engine.SetNumber(L"vol", 80);
        engine.SetFlag(L"von", true);
    }

    void SetPlayMethod(int8_t method, int32_t fadeoutMs)
    {
        // Replaces the whole current value, which empties the fields after the time. Tests that
        // need the recorded voice ask Recorded(), which reads the initial value.
        engine.Sys().sysVoicePlayConfig.setCurVal({method, fadeoutMs, {}, {}, {}});
    }
    const SysVars::VoicePlayConfig& Recorded() { return engine.Sys().sysVoicePlayConfig.Initial(); }
    static NBacklog& Backlog() { return *CoreHelper::Entities().pBacklog; }
    // at() throws for a type that has no record, so a setAutoVoice line for the type has to
    // succeed first.
    int32_t NextNumber(const std::wstring& type) { return engine.Sys().voiceAutoRes.getCurVal().at(type).next_number; }

    // The second token is a pattern over names, so a single line reaches all voices that carry the
    // suffix. One voice line therefore gives one entry in fades, however many voices are sounding.
    static std::vector<std::wstring> FadeOf(int32_t ms) { return {L"fadeout", L".*_auto_destroyed_voice", std::to_wstring(ms)}; }

    std::vector<std::vector<std::wstring>> fades;
};

TEST_F(VoiceCommandsTest, AVoiceLineNamesItsFileAndItsVariables)
{
    // Lets the last case show that {{who}} inside a quoted name is replaced before the voice is
    // named: the object is called b.
    engine.Sys().variables.pushCurVal()[L"who"] = VNVar(L"b", VNVarRange::DATA);
    const struct
    {
        const wchar_t* line;
        const wchar_t* name;
        const wchar_t* file;
        const wchar_t* volumeVar;
        const wchar_t* volumeOnVar;
        float volume;
    } cases[] = {
        {L"voice a v1.wav", L"a", L"/voices/v1.wav", L"", L"", 100.0f},
        {L"voice a v2.wav vol", L"a", L"/voices/v2.wav", L"vol", L"", 100.0f},
        {L"voice a v1.wav vol von", L"a", L"/voices/v1.wav", L"vol", L"von", 100.0f},
        {L"voice a v1.wav vol von noBacklogAddition", L"a", L"/voices/v1.wav", L"vol", L"von", 100.0f},
        {L"voice0 a v1.wav", L"a", L"/voices/v1.wav", L"", L"", 0.0f},
        {L"voice \"{{who}}\" \"a b|c.wav\"", L"b", L"/voices/a b|c.wav", L"", L"", 100.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NVoice> voice = FindAs<NVoice>(c.name);
        ASSERT_TRUE(voice);
        EXPECT_EQ(FileOf(*voice), c.file);
        EXPECT_EQ(voice->volume_var, c.volumeVar);
        EXPECT_EQ(voice->volume_on_var, c.volumeOnVar);
        EXPECT_EQ(VolumeOf(*voice), c.volume);
        EXPECT_EQ(PlayStateOf(*voice), PlayState::playing);
        // The lines for a replace one another, so one voice is listed after each of them. The last
        // line adds b beside a, which makes two.
        EXPECT_EQ(NamesOf(NType::sound_voice).size(), 1u + (c.name == std::wstring(L"b") ? 1u : 0u));
    }
    EXPECT_TRUE(fades.empty()) << "the play method the game starts with fades nothing";
}

TEST_F(VoiceCommandsTest, MethodTwoFadesEverySoundingVoiceAndReplacesTheOneOfTheSameName)
{
    SetPlayMethod(2, 400);
    // Two lines give two fades: the line for a asks for one as well, although no voice is sounding
    // yet.
    ASSERT_EQ(Run(L"voice a v1.wav"), CMD_OK);
    ASSERT_EQ(Run(L"voice b v2.wav"), CMD_OK);
    const std::shared_ptr<NObj> olderB = Find(L"b");
    // b's line already faded a.
    EXPECT_EQ(fades, (std::vector<std::vector<std::wstring>>{FadeOf(400), FadeOf(400)}));
    EXPECT_TRUE(Find(L"a_auto_destroyed_voice"));
    fades.clear();

    ASSERT_EQ(Run(L"voice b v3.wav"), CMD_OK);
    EXPECT_EQ(fades, std::vector<std::vector<std::wstring>>{FadeOf(400)});
    // The older b is renamed and then destroyed, so its name is free for the new one. The pointer
    // held here keeps the object readable after that.
    EXPECT_FALSE(olderB->IsAlive()) << "the voice of the same name stops at once";
    EXPECT_EQ(olderB->GetName(), L"b_auto_destroyed_voice");
    // The leading .* of the fade pattern still matches a name with the suffix twice, so renaming a
    // voice that is already fading does not take it out of reach of the next fade.
    const std::shared_ptr<NObj> fading = Find(L"a_auto_destroyed_voice_auto_destroyed_voice");
    ASSERT_TRUE(fading) << "a voice with the suffix gets it once more";
    EXPECT_EQ(PlayStateOf(*fading), PlayState::playing);
    const std::shared_ptr<NObj> newer = Find(L"b");
    ASSERT_TRUE(newer);
    EXPECT_EQ(FileOf(*newer), L"/voices/v3.wav");
}

TEST_F(VoiceCommandsTest, OtherMethodsLeaveVoicesOfOtherNamesPlaying)
{
    for (const int8_t method : {int8_t(0), int8_t(1), int8_t(3)})
    {
        // Without the trace a failure would not tell which of the three methods it came from.
        SCOPED_TRACE(method);
        SetPlayMethod(method, 400);
        ASSERT_EQ(Run(L"voice a v1.wav"), CMD_OK);
        ASSERT_EQ(Run(L"voice b v2.wav"), CMD_OK);
        const std::shared_ptr<NObj> olderA = Find(L"a");
        const std::shared_ptr<NObj> b = Find(L"b");
        ASSERT_EQ(Run(L"voice a v3.wav"), CMD_OK);
        // Replacing a voice of the same name does not depend on the method; what method 2 adds is
        // the fading of the others.
        EXPECT_FALSE(olderA->IsAlive());
        EXPECT_EQ(Find(L"b"), b);
        EXPECT_EQ(PlayStateOf(*b), PlayState::playing);
        EXPECT_TRUE(fades.empty());
        Find(L"a")->Destroy();
        b->Destroy();
        // The next method starts the names a and b again, so both voices are destroyed and a frame
        // is run before it.
        engine.Tick();
    }
}

TEST_F(VoiceCommandsTest, AVoiceThatWaitsForItsFileHasAlreadyGivenTheOlderOneTheSuffix)
{
    SetPlayMethod(2, 400);
    ASSERT_EQ(Run(L"voice a v1.wav"), CMD_OK);
    const std::shared_ptr<NObj> older = Find(L"a");
    // Drops the fade from the first line, so the two expected at the end come from the two runs of
    // the waiting line.
    fades.clear();
    // The renaming and the fade happen before the file is found to be absent, so this run already
    // has effects although it starts no voice.
    EXPECT_EQ(Run(L"voice a late007.wav"), CMD_WAIT_FETCH);
    EXPECT_EQ(older->GetName(), L"a_auto_destroyed_voice");
    EXPECT_TRUE(older->IsAlive());
    WaitFetchIdle();
    // The line runs again from its beginning. The older voice no longer bears the name a, so it is
    // not stopped at once, but it is renamed a second time and a second fade is asked for.
    ASSERT_EQ(Run(L"voice a late007.wav"), CMD_OK);
    EXPECT_TRUE(older->IsAlive()) << "it fades like the others";
    EXPECT_EQ(older->GetName(), L"a_auto_destroyed_voice_auto_destroyed_voice");
    EXPECT_EQ(fades, (std::vector<std::vector<std::wstring>>{FadeOf(400), FadeOf(400)}));
    EXPECT_EQ(FileOf(*Find(L"a")), L"/voices/late007.wav");
}

TEST_F(VoiceCommandsTest, TheBacklogRecordsAVoiceUnlessTheLineSaysOtherwise)
{
    // Counts are compared with this starting size, so the test does not rely on an empty queue.
    const size_t queued = Backlog()._pending_voices.size();
    // The option is recognised here in the fourth word's place, where the name of the on/off
    // variable could stand.
    ASSERT_EQ(Run(L"voice a v1.wav vol noBacklogAddition"), CMD_OK);
    EXPECT_TRUE(Recorded().last_voice_file.empty());
    EXPECT_EQ(Backlog()._pending_voices.size(), queued);

    ASSERT_EQ(Run(L"voice a v2.wav vol von"), CMD_OK);
    // The record keeps the file as the line wrote it, without the /voices/ folder that FileOf
    // shows.
    const BacklogVoice expected{L"v2.wav", L"vol", L"von"};
    EXPECT_EQ(Backlog()._pending_voices.size(), queued + 1);
    EXPECT_EQ(Backlog()._pending_voices.back(), expected);
    EXPECT_EQ((BacklogVoice{Recorded().last_voice_file, Recorded().last_voice_extra1, Recorded().last_voice_extra2}),
              expected);
    EXPECT_TRUE(engine.Sys().sysVoicePlayConfig.History().empty() ||
                engine.Sys().sysVoicePlayConfig.getCurVal().last_voice_file.empty())
        << "kept in the initial value, outside the line history";
}

TEST_F(VoiceCommandsTest, VoiceReplayPlaysTheRecordedVoiceAfterFadingEveryVoice)
{
    SetPlayMethod(1, 400);
    // With no voice recorded yet the command reports a handled failure and creates no object.
    EXPECT_EQ(Run(L"voiceReplay"), CMD_FAILED_HANDLED);
    EXPECT_FALSE(Find(L"vn_replay_voice"));

    ASSERT_EQ(Run(L"voice a \"a b|c.wav\" vol von"), CMD_OK);
    const std::shared_ptr<NObj> a = Find(L"a");
    const size_t queued = Backlog()._pending_voices.size();
    ASSERT_EQ(Run(L"voiceReplay"), CMD_OK);
    // The voice line faded nothing under method 1, so this one entry is the replay's. Its time is
    // 200 ms and not the 400 ms of the configuration.
    EXPECT_EQ(fades, std::vector<std::vector<std::wstring>>{FadeOf(200)});
    EXPECT_EQ(a->GetName(), L"a_auto_destroyed_voice");
    const std::shared_ptr<NVoice> replay = FindAs<NVoice>(L"vn_replay_voice");
    ASSERT_TRUE(replay);
    EXPECT_EQ(FileOf(*replay), L"/voices/a b|c.wav");
    EXPECT_EQ(replay->volume_var, L"vol");
    EXPECT_EQ(replay->volume_on_var, L"von");
    EXPECT_EQ(Backlog()._pending_voices.size(), queued) << "a replay adds nothing to the backlog";
    EXPECT_EQ(Recorded().last_voice_file, L"a b|c.wav");

    // Played again: the earlier replay fades with the rest.
    ASSERT_EQ(Run(L"voiceReplay"), CMD_OK);
    // The earlier replay has the same name as the new one but is given the suffix like other
    // voices, which frees the name before the new object takes it.
    EXPECT_EQ(replay->GetName(), L"vn_replay_voice_auto_destroyed_voice");
    EXPECT_TRUE(Find(L"vn_replay_voice"));
}

TEST_F(VoiceCommandsTest, AnyOtherVoiceStopsTheBacklogReplayVoice)
{
    // Calls the handler directly instead of running a script line. The fade of 200 ms comes
    // although the play method is the starting one, under which ordinary voice lines fade nothing.
    ASSERT_TRUE(krw::Handle_voice(L"voice vn_sysVoice_backlogReplay \"v1.wav\" vol", false, true));
    const std::shared_ptr<NVoice> backlogVoice = FindAs<NVoice>(L"vn_sysVoice_backlogReplay");
    ASSERT_TRUE(backlogVoice);
    EXPECT_EQ(backlogVoice->volume_var, L"vol");
    EXPECT_EQ(PlayStateOf(*backlogVoice), PlayState::playing);
    EXPECT_EQ(fades, std::vector<std::vector<std::wstring>>{FadeOf(200)});
    EXPECT_TRUE(Recorded().last_voice_file.empty());

    ASSERT_EQ(Run(L"voice a v2.wav"), CMD_OK);
    // The names differ and the play method fades nothing, yet the backlog's voice stops. This rule
    // is separate from both the name and the method.
    EXPECT_EQ(PlayStateOf(*backlogVoice), PlayState::stopped);
    EXPECT_EQ(PlayStateOf(*Find(L"a")), PlayState::playing);
}

// A voice button pressed before its voice was ever loaded: the replay plays once the file
// has been fetched, and stays out of the backlog's record.
TEST_F(VoiceCommandsTest, ABacklogReplayOfAVoiceStillFetchedPlaysOnceItIsThere)
{
    // The call reports success even though the file is still to be fetched, so the absent object
    // below is the sign that nothing plays yet.
    ASSERT_TRUE(krw::Handle_voice(L"voice vn_sysVoice_backlogReplay \"late007.wav\" vol", false, true));
    EXPECT_FALSE(Find(L"vn_sysVoice_backlogReplay"));
    std::shared_ptr<NVoice> voice;
    // A fetched file alone does not start the voice; the parsers must also get a turn to run the
    // line again. The limit of 20 turns ends the test with a failure instead of a hang if that
    // never happens.
    for (int i = 0; i < 20 && !voice; ++i)
    {
        WaitFetchIdle();
        CParserMgr::GetInstance().Continue(16);
        voice = FindAs<NVoice>(L"vn_sysVoice_backlogReplay");
    }
    ASSERT_TRUE(voice);
    EXPECT_EQ(FileOf(*voice), L"/voices/late007.wav");
    EXPECT_EQ(voice->volume_var, L"vol");
    EXPECT_EQ(PlayStateOf(*voice), PlayState::playing);
    EXPECT_TRUE(Recorded().last_voice_file.empty());
}

TEST_F(VoiceCommandsTest, AutomaticVoicesNumberTheirFiles)
{
    // 7 is the first number to be used, and {:03} pads it to three digits, giving line007.wav.
    ASSERT_EQ(Run(L"setAutoVoice t line{:03}.wav 7 vol"), CMD_OK);
    const SysVars::VoiceAuto& record = engine.Sys().voiceAutoRes.getCurVal().at(L"t");
    EXPECT_EQ(record.format, L"line{:03}.wav");
    EXPECT_EQ(record.volume_var, L"vol");
    EXPECT_EQ(record.volume_on_var, L"");

    ASSERT_EQ(Run(L"autoVoice a t"), CMD_OK);
    EXPECT_EQ(FileOf(*Find(L"a")), L"/voices/line007.wav");
    EXPECT_EQ(FindAs<NVoice>(L"a")->volume_var, L"vol");
    EXPECT_EQ(NextNumber(L"t"), 8);
    // Keeping the voice out of the backlog does not keep it out of the count: 8 is used for
    // line008.wav and the next number becomes 9.
    ASSERT_EQ(Run(L"autoVoice0 a t noBacklogAddition"), CMD_OK);
    EXPECT_EQ(FileOf(*Find(L"a")), L"/voices/line008.wav");
    EXPECT_EQ(VolumeOf(*Find(L"a")), 0.0f);
    EXPECT_EQ(Recorded().last_voice_file, L"line007.wav") << "the unquoted file, from the line without the option";
    EXPECT_EQ(NextNumber(L"t"), 9);
    // No file 009: the number stays.
    EXPECT_EQ(RunFetched(L"autoVoice a t"), CMD_ERROR);
    EXPECT_EQ(NextNumber(L"t"), 9);
}

TEST_F(VoiceCommandsTest, AnAutomaticVoiceThatWaitsKeepsItsNumberUntilItStarts)
{
    ASSERT_EQ(Run(L"setAutoVoice late late{:03}.wav 7"), CMD_OK);
    EXPECT_EQ(Run(L"autoVoice b late"), CMD_WAIT_FETCH);
    // The number moves on when the voice starts, not when the line is first read. Had it become 8
    // here, the second run would ask for late008.wav instead of the file just fetched.
    EXPECT_EQ(NextNumber(L"late"), 7);
    WaitFetchIdle();
    ASSERT_EQ(Run(L"autoVoice b late"), CMD_OK);
    EXPECT_EQ(NextNumber(L"late"), 8);
    EXPECT_EQ(FileOf(*Find(L"b")), L"/voices/late007.wav");
}

TEST_F(VoiceCommandsTest, AutomaticVoiceFailures)
{
    // The definition is accepted although {:q} cannot format a number; the error appears when a
    // voice is made from it.
    ASSERT_EQ(Run(L"setAutoVoice bad line{:q}.wav 1"), CMD_OK);
    const struct
    {
        // A null error or function means that this part of the log is not checked for the case.
        const wchar_t* line;
        CommandResult result;
        const wchar_t* error;
        const wchar_t* function;
    } cases[] = {
        {L"setAutoVoice t line{}.wav seven", CMD_INVALID_TOKENS, nullptr, nullptr},
        {L"autoVoice a ghost", CMD_ERROR, L"voice auto play type:'ghost', does not exist", L"Execute_autoVoice"},
        // The format text itself is tried as the file.
        {L"autoVoice a bad", CMD_ERROR, L"could not format: 'line{:q}.wav'", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        engine.log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(engine.log.Contains(c.error));
        }
        if (c.function != nullptr)
        {
            EXPECT_TRUE(engine.log.ErrorsLoggedIn(c.error, c.function));
        }
        EXPECT_FALSE(Find(L"a"));
    }
    // The line with "seven" for a number is refused before it makes a record.
    EXPECT_EQ(engine.Sys().voiceAutoRes.getCurVal().count(L"t"), 0u);
    // A failed voice does not use up its number, so the type still stands at the 1 it was defined
    // with.
    EXPECT_EQ(NextNumber(L"bad"), 1);
}

TEST_F(VoiceCommandsTest, BackgroundVoiceWords)
{
    // The rows cover the defaults: "none" gives an empty volume variable, and the fade is 300 ms
    // both when the time is left out and when it is no number, like x.
    const struct
    {
        const wchar_t* line;
        const wchar_t* volumeVar;
        const wchar_t* prefix;
        float fadeMs;
        float volume;
    } cases[] = {
        {L"bgvoice m murmur.wav", L"", L"", 300.0f, 100.0f},
        {L"bgvoice m murmur.wav none p x", L"", L"p", 300.0f, 100.0f},
        {L"bgvoice m murmur.wav vol p 500", L"vol", L"p", 500.0f, 100.0f},
        {L"bgvoice0 m murmur.wav vol", L"vol", L"", 300.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        const std::shared_ptr<NBGVoice> voice = FindAs<NBGVoice>(L"m");
        ASSERT_TRUE(voice);
        EXPECT_EQ(FileOf(*voice), L"/voices/murmur.wav");
        EXPECT_EQ(voice->volume_var, c.volumeVar);
        EXPECT_EQ(voice->pause_on_voice_with_prefix, c.prefix);
        EXPECT_EQ(voice->fade_total_ms, c.fadeMs);
        EXPECT_EQ(VolumeOf(*voice), c.volume);
        // All rows use the name m, so one background voice must remain after each line.
        EXPECT_EQ(NamesOf(NType::sound_bgvoice), std::vector<std::wstring>{L"m"});
    }
    CoreHelper::CoreVars().gameplaymode = false;
    EXPECT_EQ(Run(L"bgvoice n murmur.wav"), CMD_PLAY_MODE_ONLY);
    CoreHelper::CoreVars().gameplaymode = true;
    EXPECT_FALSE(Find(L"n"));
}

// With the fadeout command itself: the renamed voices fade over the method's time and go.
class VoiceFadeOutTest : public MediaFixture
{
};

TEST_F(VoiceFadeOutTest, OlderVoicesFadeOverTheMethodsTimeWhileTheOneOfTheSameNameStopsAtOnce)
{
    // Method 1 lets both voices start without a fade. Method 2 is set just before the third line,
    // so that line alone begins the fade of a.
    engine.Sys().sysVoicePlayConfig.setCurVal({1, 400, {}, {}, {}});
    ASSERT_EQ(Run(L"voice a v1.wav"), CMD_OK);
    ASSERT_EQ(Run(L"voice b v2.wav"), CMD_OK);
    const std::shared_ptr<NObj> a = Find(L"a");
    const std::shared_ptr<NObj> olderB = Find(L"b");
    engine.Sys().sysVoicePlayConfig.setCurVal({2, 400, {}, {}, {}});
    ASSERT_EQ(Run(L"voice b v3.wav"), CMD_OK);
    EXPECT_FALSE(olderB->IsAlive());
    // Ten frames of 20 ms are 200 of the 400 ms, so the volume is near half of 100. One frame
    // changes it by 5, and the tolerance of 6 allows for being one frame off.
    for (int i = 0; i < 10; ++i)
        engine.Tick(20.0);
    EXPECT_TRUE(a->IsAlive());
    EXPECT_NEAR(VolumeOf(*a), 50.0f, 6.0f);
    // Fifteen more frames bring the total to 500 ms, past the end of the fade, and the faded voice
    // is destroyed.
    for (int i = 0; i < 15; ++i)
        engine.Tick(20.0);
    EXPECT_FALSE(a->IsAlive());
    const std::shared_ptr<NObj> b = Find(L"b");
    ASSERT_TRUE(b);
    EXPECT_EQ(VolumeOf(*b), 100.0f);
    EXPECT_EQ(PlayStateOf(*b), PlayState::playing);
}

} // namespace
