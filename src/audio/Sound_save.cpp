/*
 * Writes looping sounds into XML and builds them again from it. SaveToData lets the base object
 * write itself and adds a properties node with the path and loop flag, to which a background voice
 * appends its own fields; a sound that does not loop writes nothing. The CreateFromData functions
 * share one template, which creates the object, restores its record, loads the file, connects it
 * and puts a playing state back, in that order. A record that is missing or cannot be loaded
 * yields null.
 */
#include "audio/BGVoice.h"
#include "audio/Sound.h"
#include "audio/Voice.h"

#include "audio/AudioData.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cmath>
#include <type_traits>

namespace krw {

namespace {

const char* LifetimeName(StreamLifetime lifetime)
{
    return lifetime == LIFETIME_NO_CACHE ? "StreamLifetime::dont_cache" : "StreamLifetime::temporary";
}

} // namespace

// Also the guard for SaveToData: past a true answer the player is known to exist, so it is used
// there without a null test.
bool should_create_sound(NSound& sound)
{
    SoundPlayer* player = GetObjSoundPlayer(sound);
    if (player == nullptr)
    {
        KRW_DATA_CHECK_FAILED("player", "");
        return false;
    }
    return player->isLooping();
}

void NSound::SaveToData(pugi::xml_node obj_node)
{
    if (!should_create_sound(*this))
        return;
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    SoundPlayer* player = GetObjSoundPlayer(*this);
    const std::shared_ptr<AudioData>& audio = player->getAudioData();
    const NFilepath path = audio ? audio->GetFilepath() : NFilepath();
    properties.append_attribute("m_filepath_from_root").set_value(NHelper::toUtf8(path.filepath_from_krw_top()).c_str());
    properties.append_attribute("repeat").set_value(player->isLooping());
}

void NBGVoice::SaveToData(pugi::xml_node obj_node)
{
    NSound::SaveToData(obj_node);
    // The base returns early for a sound that does not loop, so a missing properties node here
    // means nothing was saved and nothing may be added.
    pugi::xml_node properties = obj_node.child("properties");
    if (!properties)
        return;
    properties.append_attribute("volume_var").set_value(NHelper::toUtf8(volume_var).c_str());
    properties.append_attribute("pause_on_voice_with_prefix").set_value(NHelper::toUtf8(pause_on_voice_with_prefix).c_str());
    properties.append_attribute("fade_total_ms").set_value(fade_total_ms);
}

template <class T>
std::shared_ptr<T> NSound::CreateSoundFromData(const pugi::xml_node& obj_node, StreamLifetime lifetime)
{
    if (obj_node.empty())
    {
        ReportDataCheck("obj_node", __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    // Only looping sounds are restored.
    if (!properties || !properties.attribute("repeat").as_bool(false))
        return nullptr;
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    std::shared_ptr<T> sound;
    // The NSound constructor also takes the type; the other classes are made from the name alone.
    if constexpr (std::is_same_v<T, NSound>)
        sound = std::make_shared<NSound>(name, NType::sound_effect);
    else
        sound = std::make_shared<T>(name);
    if (!sound->InitFromData(obj_node))
    {
        ReportDataCheck("obj->InitFromData(obj_node)", __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    CPlayable& playable = *sound->GetState(NStateGetMethod::PUSH).template GetComponent<CPlayable>();
    // The restored state is kept aside and replaced by stopped, because loading, as
    // LoadAndStartPlayer defines it, is refused while the object is not stopped.
    const PlayState saved = playable.GetPlayState();
    playable.SetPlayState(PlayState::stopped);
    // True whenever this line is reached, since a false or missing repeat has already returned
    // above.
    const bool repeat = properties.attribute("repeat").as_bool(false);
    const NFilepath path(NHelper::fromUtf8(properties.attribute("m_filepath_from_root").as_string()));
    if (!sound->loadSoundFromFile(path, repeat, lifetime))
    {
        ReportDataCheck(fmt::format("obj->loadSoundFromFile( tstring(properties_node.attribute(L\"m_filepath_from_root\")"
                                    ".as_string()), properties_node.attribute(L\"repeat\").as_bool(), {} )",
                                    LifetimeName(lifetime)),
                        __FILE__, __LINE__, "CreateFromData");
        return nullptr;
    }
    if constexpr (std::is_same_v<T, NBGVoice>)
    {
        sound->volume_var = NHelper::fromUtf8(properties.attribute("volume_var").as_string());
        sound->pause_on_voice_with_prefix = NHelper::fromUtf8(properties.attribute("pause_on_voice_with_prefix").as_string());
        // A record without the length keeps the length of a new background voice.
        const float fade = properties.attribute("fade_total_ms").as_float(sound->fade_total_ms);
        // A negative, infinite or NaN length is reported but does not fail the restore: the
        // default length stays.
        if (std::isfinite(fade) && fade >= 0.0f)
            sound->fade_total_ms = fade;
        else
            KRW_DATA_CHECK_FAILED("fade_total_ms >= 0", NHelper::toUtf8(name));
    }
    sound->InitConnection();
    // ConnectPlayableToPlayer ends by setting the CPlayable to stopped, so a connection made that
    // way needs the saved playing state put back afterwards. Other saved states are not put back
    // here.
    if (saved == PlayState::playing)
        sound->GetState(NStateGetMethod::PUSH).template GetComponent<CPlayable>()->SetPlayState(PlayState::playing);
    return sound;
}

std::shared_ptr<NSound> NSound::CreateFromData(const pugi::xml_node& obj_node)
{
    return CreateSoundFromData<NSound>(obj_node, LIFETIME_DEFAULT);
}

std::shared_ptr<NVoice> NVoice::CreateFromData(const pugi::xml_node& obj_node)
{
    return CreateSoundFromData<NVoice>(obj_node, LIFETIME_NO_CACHE);
}

std::shared_ptr<NBGVoice> NBGVoice::CreateFromData(const pugi::xml_node& obj_node)
{
    return CreateSoundFromData<NBGVoice>(obj_node, LIFETIME_DEFAULT);
}

} // namespace krw
