/*
 * Builds sound objects and runs their per-frame rules: when one ends and how loud its player is.
 * The constructor connects the playable component to the player and leaves it stopped, which the
 * later load requires; loading then starts the player silent. Each update refreshes the state,
 * looks up the player, decides on destruction and last sets the level, with the voice types
 * leaving early. The player belongs to the CSoundPlayer component and is fetched anew by each
 * operation.
 */
#include "audio/Sound.h"

#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "components/SoundPlayerComponent.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "core/CommandWords.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krw {

sSound::sSound()
{
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CVolume>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::not_started));
    EmplaceComponent(std::make_unique<CSoundPlayer>());
}

sSound::~sSound() = default;

NSound::NSound(const std::wstring& name, NType type) : StateObj(type, name)
{
    InitConnection();
}

NSound::~NSound() = default;

std::shared_ptr<NSound> NSound::Create(const std::wstring& name, const std::wstring& path, bool repeat, float volume)
{
    auto sound = std::make_shared<NSound>(name, NType::sound_effect);
    // A failed load drops the new object here, before any volume is set or update run.
    if (!sound->loadSoundFromFile(NFilepath::EvalKrwPath(L"SFX/", NHelper::unquoteString(path)), repeat, LIFETIME_DEFAULT))
        return nullptr;
    sound->GetState(NStateGetMethod::PUSH).GetComponent<CVolume>()->val = volume;
    sound->Update_DFS();
    return sound;
}

bool NSound::loadSoundFromFile(const NFilepath& path, bool repeat, StreamLifetime lifetime)
{
    return LoadAndStartPlayer(*this, path, repeat, lifetime, /*noneIsSilence=*/true);
}

bool NSound::InitConnection()
{
    // Until a player is set, the play state query answers stopped.
    ConnectPlayableToPlayer(*this, PlayState::stopped);
    return true;
}

SoundPlayer* NSound::PlayerOrReport(std::string_view function)
{
    SoundPlayer* player = GetObjSoundPlayer(*this);
    // One line per object: whichever operation meets the missing player first names it.
    if (player == nullptr)
        ReportFrameDataCheck("player", __FILE__, __LINE__, function, NHelper::toUtf8(GetName()));
    return player;
}

void NSound::SetSfxVolume(float own)
{
    if (SoundPlayer* player = PlayerOrReport(__func__))
        player->SetVolume(VolumeGroupPercent(VolumeGroup::sfx, own));
}

void NSound::SetVoiceVolume(float own)
{
    if (SoundPlayer* player = PlayerOrReport(__func__))
        player->SetVolume(VolumeGroupPercent(VolumeGroup::voice, own));
}

int NSound::GetCurAmplitude(int32_t offset_ms)
{
    SoundPlayer* player = PlayerOrReport(__func__);
    return player != nullptr ? player->getCurAmplitude(offset_ms) : 0;
}

// Without system variables or a running parser there is nothing to skip, so the answer is false.
// Of the parser's states, the three listed count as reading.
bool NSound::SkipReadsOn()
{
    if (!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().sysTextReadMethod != TextReadMethod::skip)
        return false;
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return false;
    const std::shared_ptr<Parser> top = CParserMgr::GetInstance().TopMostParser();
    if (!top)
        return false;
    const ParserState state = top->getParserState();
    return state == ParserState::PARSE_CONT || state == ParserState::PARSE_FIN || state == ParserState::PARSE_SCRIPT_FIN;
}

void NSound::Update()
{
    UpdateState();
    SoundPlayer* player = PlayerOrReport(__func__);
    if (player == nullptr)
        return;
    const sSound& state = GetState();
    const PlayState playState = state.GetComponent<CPlayable>()->GetPlayState();
    // A background voice goes no further: neither its end nor skipping destroys it here.
    if (GetNType() == NType::sound_bgvoice)
        return;
    const bool skipping = SkipReadsOn();
    // Two separate reasons to end. A sound that has ended but still has a tween stays until the
    // tween is gone. Skipping removes a sound that does not loop at once, even in mid-play; a
    // looping one survives and is muted below.
    if ((playState == PlayState::ended && !state.GetComponent<CTweenCtrl>()->HasTweens()) ||
        (skipping && !player->isLooping()))
    {
        Destroy();
        return;
    }
    if (GetNType() == NType::sound_voice)
        return;
    // Muting comes before the play state test, so a paused sound is silenced too.
    if (skipping || !VolumeGroupIsOn(VolumeGroup::sfx))
    {
        player->SetVolume(0.0f);
        return;
    }
    if (playState != PlayState::playing)
        return;
    SetSfxVolume(state.GetComponent<CVolume>()->val);
}

} // namespace krw
