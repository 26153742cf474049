/*
 * Creates voices from files and recomputes their volume on each update. Update applies its tests
 * in order: the on-variable, then skip reading and the voice group, then the play state, and only
 * then the scaled level. The first two can mute the voice; a reference that gives no value is
 * reported and leaves the volume as it was.
 */
#include "audio/Voice.h"

#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "components/Volume.h"
#include "expr/Token.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

namespace krw {

namespace {

// The value a reference stands for; null when it gives none.
Calc::TokenPtr LookUp(const std::wstring& reference)
{
    // Without a variable manager every non-empty reference counts as having no value.
    if (!CVarParserMgr::Exists())
        return nullptr;
    return CVarParserMgr::GetInstance().getVariableValue(reference, false);
}

} // namespace

std::optional<float> VolumeVarFactor(const std::wstring& volume_var)
{
    if (volume_var.empty())
        return 1.0f;
    const Calc::TokenPtr value = LookUp(volume_var);
    if (!value)
        return std::nullopt;
    // A value of 50 gives 0.5. Nothing is clamped, so 150 gives 1.5.
    return value->IsNumber() ? float(value->number / 100.0) : 1.0f;
}

NVoice::NVoice(const std::wstring& name) : NSound(name, NType::sound_voice) {}

NVoice::~NVoice() = default;

std::shared_ptr<NVoice> NVoice::Create(const std::wstring& name, const std::wstring& path)
{
    auto voice = std::make_shared<NVoice>(name);
    if (!voice->loadSoundFromFile(NFilepath::EvalKrwPath(L"Voices/", NHelper::unquoteString(path)), false,
                                  LIFETIME_NO_CACHE))
        return nullptr;
    return voice;
}

void NVoice::Update()
{
    NSound::Update();
    if (!volume_on_var.empty())
    {
        const Calc::TokenPtr on = LookUp(volume_on_var);
        if (!on)
        {
            KRW_FRAME_DATA_CHECK_FAILED("var_on_val", NHelper::toUtf8(GetName()));
            return;
        }
        // Only the true token passes; a number such as 1 mutes the voice too.
        if (on->type != Calc::TokenType::BTRUE)
        {
            SetVoiceVolume(0.0f);
            return;
        }
    }
    if (SkipReadsOn() || !VolumeGroupIsOn(VolumeGroup::voice))
    {
        SetVoiceVolume(0.0f);
        return;
    }
    const sSound& state = GetState();
    // Muting above also reaches a voice that is not playing; the level below does not.
    if (state.GetComponent<CPlayable>()->GetPlayState() != PlayState::playing)
        return;
    const std::optional<float> factor = VolumeVarFactor(volume_var);
    if (!factor)
    {
        KRW_FRAME_DATA_CHECK_FAILED("var_val", NHelper::toUtf8(GetName()));
        return;
    }
    // With a factor of 0.5 and a component volume of 0.8 the voice is set to 0.4.
    SetVoiceVolume(*factor * state.GetComponent<CVolume>()->val);
}

} // namespace krw
