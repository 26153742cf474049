/*
 * Writes a music object to an XML node and rebuilds one from such a node. The record is the base
 * class's data plus a "properties" child with the file name, the loop flag and the loop region.
 * Rebuilding goes in a fixed order: base data, stream, loop region, connection, play state, then
 * one update. An empty node, base data that does not load or a stream that cannot be opened gives
 * null after a data check report.
 */
#include "audio/Music.h"

#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Playable.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"

#include <pugixml.hpp>

namespace krw {

void NMusic::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    properties.append_attribute("playFilename").set_value(NHelper::toUtf8(GetFilepath().filepath_from_krw_top()).c_str());
    SoundPlayer* player = GetObjSoundPlayer(*this);
    // The flag is read off the live player, so music without one is written as not repeating.
    properties.append_attribute("repeat").set_value(player != nullptr && player->isLooping());
    GetState()._loop_region.SaveToData(properties.append_child("_loop_region"));
}

std::shared_ptr<NMusic> NMusic::CreateFromData(const pugi::xml_node& obj_node)
{
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::wstring name = NHelper::fromUtf8(obj_node.attribute("name").as_string());
    auto music = std::make_shared<NMusic>(name);
    if (!music->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    // Copied before the load and InitConnection, so what gets compared below is the recorded
    // state.
    const PlayState saved = music->GetState().GetComponent<CPlayable>()->GetPlayState();
    const pugi::xml_node properties = obj_node.child("properties");
    const bool repeat = properties.attribute("repeat").as_bool(false);
    const NFilepath path(NHelper::fromUtf8(properties.attribute("playFilename").as_string()));
    if (!music->loadBgmStreamFromFile(path, repeat))
    {
        KRW_DATA_CHECK_FAILED("obj->loadBgmStreamFromFile( tstring(properties_node.attribute(L\"playFilename\").as_string()), "
                              "properties_node.attribute(L\"repeat\").as_bool() )",
                              "");
        return nullptr;
    }
    // A missing element reads as (0, 0), after the vector's own report.
    CoreMath::Vector2<int> region(0, 0);
    region.LoadFromData(properties.child("_loop_region"));
    music->SetLoopRegion(region.x, region.y);
    music->InitConnection();
    if (saved == PlayState::playing)
        music->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->SetPlayState(PlayState::playing);
    music->Update_DFS();
    return music;
}

} // namespace krw
