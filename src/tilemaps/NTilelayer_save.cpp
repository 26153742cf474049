#include "tilemaps/NTilelayer.h"

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "tilemaps/TilemapBuffer.h"

#include <pugixml.hpp>

namespace krw {

void NTilelayer::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    NHelperXML::WriteText(properties, "filepathFromKrwTop", _buffer ? _buffer->_filepath.filepath_from_krw_top() : L"");
    NHelperXML::WriteText(properties, "_layer_name", _layer_name);
}

std::shared_ptr<NTilelayer> NTilelayer::CreateFromData(const pugi::xml_node& obj_node)
{
    // Saves come from outside: a broken element is an error line and no object, and the
    // rest of the load goes on.
    if (obj_node.empty())
    {
        KRW_DATA_CHECK_FAILED("obj_node", "");
        return nullptr;
    }
    const std::string name = obj_node.attribute("name").value();
    const pugi::xml_node properties = obj_node.child("properties");
    // The stored path names its folder from the top ("/maps/town.json"); a path that
    // climbs out of Maps/ is refused by the file layer and the map does not load.
    std::shared_ptr<NTilelayer> obj = Create(NHelper::fromUtf8(name), NHelperXML::ReadText(properties, "filepathFromKrwTop"),
                                             NHelperXML::ReadText(properties, "_layer_name"));
    if (!obj)
    {
        KRW_DATA_CHECK_FAILED("obj", "");
        return nullptr;
    }
    if (!obj->InitFromData(obj_node))
    {
        KRW_DATA_CHECK_FAILED("obj->InitFromData(obj_node)", "");
        return nullptr;
    }
    return obj;
}

} // namespace krw
