/*
 * Keeps a sound in step with a target sound object. Create finds the target, loads and starts the
 * file, sets the volume and calls Update_DFS; Update compares the two players and copies state,
 * position and gain from the target's to its own. State changes go through the CPlayable, position
 * and gain straight to the player. _synced records that the position has been copied since the
 * target was last found not playing.
 */
#include "audio/SyncSound.h"

#include "audio/AudioData.h"
#include "audio/AudioMgr.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "components/SoundPlayerComponent.h"
#include "components/TweenCtrl.h"
#include "components/Volume.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <cmath>

namespace krw {

sSyncSound::sSyncSound()
{
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CVolume>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::not_started));
    EmplaceComponent(std::make_unique<CSoundPlayer>());
}

sSyncSound::~sSyncSound() = default;

// Connecting here also turns the CPlayable from not_started to stopped, which the load in Create
// requires.
NSyncSound::NSyncSound(const std::wstring& name) : StateObj(NType::sound_sync, name)
{
    InitConnection();
}

NSyncSound::~NSyncSound() = default;

std::shared_ptr<NSyncSound> NSyncSound::Create(const std::wstring& name, const std::wstring& path,
                                               const std::wstring& target_name, float volume)
{
    auto sound = std::make_shared<NSyncSound>(name);
    sound->_target_name = target_name;
    sound->_target = FindSoundTarget(target_name);
    if (!sound->_target)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not find proper target: {}", target_name)));
        return nullptr;
    }
    if (!sound->loadSoundFromFile(NFilepath(NHelper::unquoteString(path)), true))
        return nullptr;
    sound->GetState(NStateGetMethod::PUSH).GetComponent<CVolume>()->val = volume;
    sound->Update_DFS();
    return sound;
}

bool NSyncSound::loadSoundFromFile(const NFilepath& path, bool repeat)
{
    return LoadAndStartPlayer(*this, path, repeat, LIFETIME_DEFAULT, /*noneIsSilence=*/false);
}

bool NSyncSound::InitConnection()
{
    ConnectPlayableToPlayer(*this, PlayState::stopped);
    return true;
}

void NSyncSound::Update()
{
    UpdateState();
    if (!_target)
    {
        if (_target_name.empty())
        {
            // Only a record that names no target gets here: the step ends without touching
            // the player.
            KRW_FRAME_DATA_CHECK_FAILED("!_target_name.empty()", NHelper::toUtf8(GetName()));
            return;
        }
        _target = FindSoundTarget(_target_name);
        if (!_target)
        {
            KRW_FRAME_DATA_CHECK_FAILED("result.is_valid_search && result.foundEntity",
                                  NHelper::toUtf8(fmt::format(L"{} (target: {})", GetName(), _target_name)));
            return;
        }
    }
    // The rest of the step still runs: _target shares ownership, so the dead object can still be
    // read.
    if (!_target->IsAlive())
        Destroy();

    SoundPlayer* own = GetObjSoundPlayer(*this);
    SoundPlayer* target = GetObjSoundPlayer(*_target);
    if (own == nullptr || target == nullptr)
        return;
    const PlayState targetState = target->UpdateState();
    if (targetState != PlayState::playing)
        _synced = false;
    if (targetState != own->UpdateState())
        GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->SetPlayState(targetState);
    // With the target at 5000 ms and this sound at 0 it jumps to 5000, and later updates leave the
    // position alone while the target plays. Equal positions leave the flag unset, so the next
    // update compares again.
    if (!_synced)
    {
        const float targetMs = target->GetPlayingOffsetMs();
        const float ownMs = own->GetPlayingOffsetMs();
        if (!(targetMs == ownMs))
        {
            own->SetPlayingOffsetMs(targetMs);
            _synced = true;
        }
    }
    float gain = target->GetVolume();
    const sSyncSound& state = GetState();
    const CTweenCtrl* targetTweens = _target->GetAbstractState().FindComponent<CTweenCtrl>();
    // While both objects have tweens the target's gain is taken as it is; otherwise a target at 60
    // percent and an own volume of 50 give 30. A target without a CTweenCtrl counts as not
    // tweening.
    const bool bothTween = state.GetComponent<CTweenCtrl>()->HasTweens() && targetTweens != nullptr && targetTweens->HasTweens();
    if (!bothTween)
        gain = gain * (state.GetComponent<CVolume>()->val / 100.0f);
    own->SetVolume(gain);
}

} // namespace krw
