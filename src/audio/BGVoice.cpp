/*
 * Sets the loudness of a looping voice on each update so that it gives way to other voices. Update
 * first needs a player, the bgm group switched on and a playing state. UpdateFadeState then
 * compares the present answer of NoPausingVoicePlaying with the last one seen and picks the ramp,
 * which Update advances and multiplies into the volume.
 */
#include "audio/BGVoice.h"

#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "audio/Voice.h"
#include "components/Playable.h"
#include "components/Volume.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "objects/ObjHelper.h"

#include <algorithm>

namespace krw {

NBGVoice::NBGVoice(const std::wstring& name) : NSound(name, NType::sound_bgvoice) {}

NBGVoice::~NBGVoice() = default;

std::shared_ptr<NBGVoice> NBGVoice::Create(const std::wstring& name, const std::wstring& path)
{
    auto voice = std::make_shared<NBGVoice>(name);
    if (!voice->loadSoundFromFile(NFilepath::EvalKrwPath(L"Voices/", NHelper::unquoteString(path)), true,
                                  LIFETIME_DEFAULT))
        return nullptr;
    return voice;
}

bool NBGVoice::NoPausingVoicePlaying() const
{
    for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice))
    {
        const CPlayable* playable = voice->GetAbstractState().FindComponent<CPlayable>();
        if (playable == nullptr || playable->GetPlayState() != PlayState::playing)
            continue;
        if (pause_on_voice_with_prefix.empty() || voice->GetName().starts_with(pause_on_voice_with_prefix))
            return false;
    }
    return true;
}

void NBGVoice::UpdateFadeState()
{
    const bool current = NoPausingVoicePlaying();
    // The stored answer starts as false, so when nothing mutes the sound the first call already
    // counts as a change and fades it in from silence.
    if (current == _no_pausing_voice)
        return;
    _no_pausing_voice = current;
    const BGVoiceFade mode = current ? BGVoiceFade::fade_in : BGVoiceFade::fade_out;
    // Turning midway mirrors the elapsed time so that the gain does not jump: 100 ms into a 300 ms
    // fade-out the gain is 1 - 100/300 = 0.67, and the time becomes 200, where a fade-in also
    // gives 200/300 = 0.67.
    if (_fade_mode == BGVoiceFade::none)
        _fade_passed_ms = 0.0f;
    else if (_fade_mode != mode)
        _fade_passed_ms = std::max(fade_total_ms - _fade_passed_ms, 0.0f);
    _fade_mode = mode;
}

void NBGVoice::Update()
{
    NSound::Update();
    SoundPlayer* player = PlayerOrReport(__func__);
    if (player == nullptr)
        return;
    if (!VolumeGroupIsOn(VolumeGroup::bgm))
    {
        player->SetVolume(0.0f);
        return;
    }
    const sSound& state = GetState();
    if (state.GetComponent<CPlayable>()->GetPlayState() != PlayState::playing)
        return;
    UpdateFadeState();
    // Full silence waits for the end of the fade-out: in the frame a muting voice starts,
    // UpdateFadeState has already set fade_out, so the code goes on to the ramp.
    if (!NoPausingVoicePlaying() && _fade_mode == BGVoiceFade::none)
    {
        player->SetVolume(0.0f);
        return;
    }
    std::optional<float> factor = VolumeVarFactor(volume_var);
    if (!factor)
    {
        KRW_FRAME_DATA_CHECK_FAILED("var_val", NHelper::toUtf8(GetName()));
        return;
    }
    if (_fade_mode != BGVoiceFade::none)
    {
        const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
        _fade_passed_ms = float(double(_fade_passed_ms) + delta);
        // A fade_total_ms of 0 ends here, ahead of the division below.
        if (_fade_passed_ms >= fade_total_ms)
        {
            // This frame keeps its gain; the next writes the full or the muted level.
            _fade_mode = BGVoiceFade::none;
            return;
        }
        const float t = std::min(1.0f, _fade_passed_ms / fade_total_ms);
        *factor *= _fade_mode == BGVoiceFade::fade_out ? 1.0f - t : t;
    }
    SetVoiceVolume(*factor * state.GetComponent<CVolume>()->val);
}

} // namespace krw
