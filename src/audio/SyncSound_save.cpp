/*
 * Writes a synchronised sound into an XML save node and rebuilds it from one. Saving lets the base
 * class write first, then adds a properties child with the file path, the loop flag and the target
 * name. Restoring runs in a fixed order: base data, sound file, target name, connection, and the
 * play state last. A failed step yields null, so the caller never receives a half-restored sound.
 */
#include "audio/SyncSound.h"

#include "audio/AudioData.h"
#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

void NSyncSound::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    SoundPlayer* player = GetObjSoundPlayer(*this);
    // Without a player the record gets an empty path and repeat false, and CreateFromData later
    // returns null for such a record.
    const std::shared_ptr<AudioData> audio = player != nullptr ? player->getAudioData() : nullptr;
    const NFilepath path = audio ? audio->GetFilepath() : NFilepath();
    properties.append_attribute("filepath").set_value(NHelper::toUtf8(path.filepath_from_krw_top()).c_str());
    properties.append_attribute("repeat").set_value(player != nullptr && player->isLooping());
    properties.append_attribute("target_name").set_value(NHelper::toUtf8(_target_name).c_str());
}

std::shared_ptr<NSyncSound> NSyncSound::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const pugi::xml_node properties = obj_node.child("properties");
    // A synchronised sound that does not loop is not restored.
    if (!properties.attribute("repeat").as_bool(false))
        return nullptr;
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    auto sound = std::make_shared<NSyncSound>(name);
    if (!sound->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    CPlayable& playable = *sound->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>();
    // The state that came with the base data is remembered and replaced by stopped while the file
    // is loaded and the connection made.
    const PlayState saved = playable.GetPlayState();
    playable.SetPlayState(PlayState::stopped);
    const NFilepath path(NHelper::fromUtf8(properties.attribute("filepath").as_string()));
    if (!sound->loadSoundFromFile(path, properties.attribute("repeat").as_bool(false)))
    {
        KRW_DATA_CHECK_FAILED("obj->loadSoundFromFile( tstring(properties_node.attribute(L\"filepath\").as_string()), "
                              "properties_node.attribute(L\"repeat\").as_bool() )",
                              "");
        return nullptr;
    }
    sound->_target_name = NHelper::fromUtf8(properties.attribute("target_name").as_string());
    sound->InitConnection();
    // Only playing is put back; another saved state, such as paused, is not reapplied here.
    if (saved == PlayState::playing)
        sound->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->SetPlayState(PlayState::playing);
    return sound;
}

} // namespace krw
