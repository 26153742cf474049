/*
 * Holds the rules the sound classes share: volume from system variables, the link between a play
 * state and a player, loading, and target lookup. ConnectPlayableToPlayer comes first and leaves
 * the object stopped; LoadAndStartPlayer insists on that state, then installs a player and
 * switches to playing. Both link callbacks look the player up at each call, so they follow
 * whichever one the component holds at that moment. Volume functions read the variables afresh and
 * keep nothing.
 */
#include "audio/SoundObjectRules.h"

#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "components/SoundPlayerComponent.h"
#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"

#include <string_view>

namespace krw {

namespace {

struct GroupNames
{
    std::wstring_view level;
    std::wstring_view on;
};

constexpr GroupNames kMaster{L"vn_sysMasterVolume", L"vn_sysMasterVolumeOn"};

constexpr GroupNames NamesOf(VolumeGroup group)
{
    switch (group)
    {
    case VolumeGroup::bgm:
        return {L"vn_sysBgmVolume", L"vn_sysBgmVolumeOn"};
    case VolumeGroup::sfx:
        return {L"vn_sysSfxVolume", L"vn_sysSfxVolumeOn"};
    case VolumeGroup::voice:
        // Voice leaves the switch for the return at the end, which also gives the function a value
        // on every path.
        break;
    }
    return {L"vn_sysVoiceVolume", L"vn_sysVoiceVolumeOn"};
}

// The system variable of the name; a missing one reads as an undefined value, which the
// typed getters report and answer as 0 or false.
const VNVar& FindVar(std::wstring_view name)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const VNVar kMissing;
    if (!CoreHelper::SysVars_Exists())
        return kMissing;
    const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
    const auto found = vars.find(std::wstring(name));
    return found == vars.end() ? kMissing : found->second;
}

float ReadLevel(std::wstring_view name) { return float(FindVar(name).GetNumber()); }

bool ReadFlag(std::wstring_view name) { return FindVar(name).GetBool(); }

} // namespace

bool VolumeGroupIsOn(VolumeGroup group)
{
    // Both switches must be on; the master alone silences every group.
    return ReadFlag(kMaster.on) && ReadFlag(NamesOf(group).on);
}

// Group level, master level and own volume are all percentages, so two divisions by 100 bring the
// product back to one. Group 80, master 50 and own 50 give 80 * 50 / 100 = 40, then 40 * 50 / 100
// = 20.
float VolumeGroupPercent(VolumeGroup group, float own)
{
    float percent = ReadLevel(NamesOf(group).level) * ReadLevel(kMaster.level);
    percent = percent / 100.0f;
    percent = percent * own;
    percent = percent / 100.0f;
    return percent;
}

bool MasterVolumeIsOn() { return ReadFlag(kMaster.on); }

float MasterVolumePercent(float own) { return own / 100.0f * ReadLevel(kMaster.level); }

void ApplyVolumeGroup(SoundPlayer& player, VolumeGroup group, float own)
{
    player.SetVolume(VolumeGroupIsOn(group) ? VolumeGroupPercent(group, own) : 0.0f);
}

SoundPlayer* GetObjSoundPlayer(NObj& obj)
{
    // Looks with GET, so asking for the player does not push a new state. The pointer returned is
    // not owning: it lasts only as long as something holds the player.
    const CSoundPlayer* holder = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CSoundPlayer>();
    return holder != nullptr ? holder->GetPlayer().get() : nullptr;
}

void ConnectPlayableToPlayer(NObj& obj, PlayState withoutPlayer)
{
    // Every sound state holds a CPlayable; GetComponent reports a missing one.
    CPlayable* playable = obj.GetAbstractState(NStateGetMethod::PUSH).GetComponent<CPlayable>();
    if (playable == nullptr)
        return;
    // The component lives in the object's record, so the object outlives both callables.
    NObj* owner = &obj;
    // The player's own state is the answer while there is one. Unknown and not_started are let
    // through only while HasSingleRunStateEntry holds; otherwise they are reported and read as
    // stopped.
    playable->SetPlayStateQuery([owner, withoutPlayer]() {
        SoundPlayer* player = GetObjSoundPlayer(*owner);
        if (player == nullptr)
            return withoutPlayer;
        const PlayState state = player->UpdateState();
        if ((state == PlayState::unknown || state == PlayState::not_started) && !owner->HasSingleRunStateEntry())
        {
            KRW_FAILED_CHECK("src_status != PlayState::unknown && src_status != PlayState::not_started", "");
            return PlayState::stopped;
        }
        return state;
    });
    // Carries a state change over to the player. States other than stopped, paused and playing,
    // such as ended, ask nothing of it.
    playable->SetOnPlayStateChanged([owner](const PlayState& state, const PlayState&) {
        SoundPlayer* player = GetObjSoundPlayer(*owner);
        if (player == nullptr)
            return;
        switch (state)
        {
        case PlayState::stopped:
            player->stop();
            break;
        case PlayState::paused:
            player->pause();
            break;
        case PlayState::playing:
            player->play();
            break;
        default:
            break;
        }
    });
    playable->SetPlayState(PlayState::stopped);
}

bool LoadAndStartPlayer(NObj& obj, const NFilepath& path, bool repeat, StreamLifetime lifetime, bool noneIsSilence)
{
    NState_Abstract& state = obj.GetAbstractState(NStateGetMethod::PUSH);
    // Every sound state holds both; GetComponent reports a missing one.
    CPlayable* playable = state.GetComponent<CPlayable>();
    CSoundPlayer* holder = state.GetComponent<CSoundPlayer>();
    if (playable == nullptr || holder == nullptr)
        return false;
    // Tested before anything is loaded, so a refused call leaves the current player in place.
    if (playable->GetPlayState() != PlayState::stopped)
    {
        ReportFailedCheck("playable.GetPlayState() == PlayState::stopped", __FILE__, __LINE__, "loadSoundFromFile");
        DebugBreakIfAttached();
        return false;
    }
    const std::wstring relative[] = {path.GetRelativePath()};
    // Success without a player: the component keeps its stopped state and the holder is not
    // touched.
    if (noneIsSilence && CommandWords::IsOptionAt(relative, 0, L"none"))
        return true;
    if (!CAudioMgr::Exists())
        return false;
    std::shared_ptr<AudioData> audio = CAudioMgr::GetInstance().GetResource(path, lifetime);
    if (!audio)
        return false;
    auto player = std::make_shared<SoundPlayer>(std::move(audio));
    // Silent before playback starts, so nothing is heard until the owner sets the real level.
    player->SetVolume(0.0f);
    player->playLooped(repeat);
    // The player must be in the holder before the state changes, because the callbacks find it
    // through the holder.
    holder->SetPlayer(std::move(player));
    playable->SetPlayState(PlayState::playing);
    return true;
}

std::shared_ptr<NObj> FindSoundTarget(const std::wstring& name)
{
    static const CObjHelper::TypeSet kTargetTypes = {NType::sysBackgroundMusic, NType::sound_effect, NType::sound_voice,
                                                     NType::sound_bgvoice};
    // Only the four listed types qualify, so another kind of object bearing the name is not taken
    // as a target.
    const std::optional<std::shared_ptr<NObj>> found = CObjHelper::getObjWithName_andOfType(name, kTargetTypes, true);
    return found ? *found : nullptr;
}

} // namespace krw
