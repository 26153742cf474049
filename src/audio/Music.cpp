/*
 * Plays one piece of music through a state object that holds its audio, its player and its own
 * volume. Create loads the file, which starts the player silent, then stores the volume and runs
 * one update to make it audible. Later updates reapply the bgm group level while the piece plays
 * and destroy the object once the player has ended.
 */
#include "audio/Music.h"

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

namespace krw {

// The methods below dereference these components without a null check, so each of the four must be
// present from construction on.
sMusic::sMusic()
{
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CVolume>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::not_started));
    EmplaceComponent(std::make_unique<CSoundPlayer>());
}

sMusic::~sMusic() = default;

NMusic::NMusic(const std::wstring& name) : StateObj(NType::sysBackgroundMusic, name)
{
    InitConnection();
}

NMusic::~NMusic() = default;

std::shared_ptr<NMusic> NMusic::Create(const std::wstring& name, const NFilepath& path, bool repeat, float volume)
{
    auto music = std::make_shared<NMusic>(name);
    if (!music->loadBgmStreamFromFile(path, repeat))
        return nullptr;
    // The volume has to be stored before Update_DFS, since the update reads it to replace the zero
    // level set by the load.
    music->GetState(NStateGetMethod::PUSH).GetComponent<CVolume>()->val = volume;
    music->Update_DFS();
    return music;
}

bool NMusic::loadBgmStreamFromFile(const NFilepath& path, bool repeat)
{
    sMusic& state = GetState(NStateGetMethod::PUSH);
    CSoundPlayer& holder = *state.GetComponent<CSoundPlayer>();
    // Checked before anything is fetched, so a refused second load leaves the current audio and
    // player as they were.
    if (holder.GetPlayer())
    {
        KRW_FAILED_CHECK("!player", "");
        return false;
    }
    if (!CAudioMgr::Exists())
        return false;
    std::shared_ptr<AudioData> audio = CAudioMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
    if (!audio)
        return false;
    // The state takes its own reference first, because the local one is moved into the player on
    // the next line. GetFilepath reads this copy.
    state._audio = audio;
    auto player = std::make_shared<SoundPlayer>(std::move(audio));
    player->SetVolume(0.0f);
    player->playLooped(repeat);
    holder.SetPlayer(std::move(player));
    state.GetComponent<CPlayable>()->SetPlayState(PlayState::playing);
    return true;
}

SoundPlayer* NMusic::GetMusic()
{
    SoundPlayer* player = GetObjSoundPlayer(*this);
    if (player == nullptr)
        KRW_FRAME_DATA_CHECK_FAILED("player", NHelper::toUtf8(GetName()));
    return player;
}

void NMusic::SetLoopRegion(int32_t start_ms, int32_t end_ms)
{
    GetState(NStateGetMethod::PUSH)._loop_region = CoreMath::Vector2<int>(start_ms, end_ms);
    // Just the full pair counts as unset: (-1, 5000) still goes to the player. The region is
    // stored either way, even when there is no player to take it.
    if (start_ms == -1 && end_ms == -1)
        return;
    if (SoundPlayer* player = GetMusic())
        player->setLoopPoints(start_ms, end_ms);
}

NFilepath NMusic::GetFilepath()
{
    const std::shared_ptr<AudioData>& audio = GetState()._audio;
    return audio ? audio->GetFilepath() : NFilepath();
}

bool NMusic::InitConnection()
{
    ConnectPlayableToPlayer(*this, PlayState::not_started);
    return true;
}

void NMusic::Update()
{
    UpdateState();
    SoundPlayer* player = GetMusic();
    if (player == nullptr)
        return;
    sMusic& state = GetState();
    if (state.GetComponent<CPlayable>()->GetPlayState() == PlayState::playing)
        ApplyVolumeGroup(*player, VolumeGroup::bgm, state.GetComponent<CVolume>()->val);
    // The player is polled in any play state. One that has ended is kept while a tween remains,
    // and the test repeats on each update until the tweens are gone.
    if (player->UpdateState() == PlayState::ended && !state.GetComponent<CTweenCtrl>()->HasTweens())
        Destroy();
}

} // namespace krw
