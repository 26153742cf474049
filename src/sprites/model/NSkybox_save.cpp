/*
 * Writes the six face paths of a skybox to XML and builds the skybox again from them. Both
 * directions walk one table of names by index, so the order written is the order handed back to
 * Create. Loading makes the object first and then restores the saved base onto it.
 */
#include "sprites/model/NSkybox.h"

#include "buffers/TextureCube.h"
#include "foundation/HelperXML.h"
#include "sprites/SavedValues.h"

#include <pugixml.hpp>

#include <array>
#include <string>

namespace krw {

namespace {

// Entry 0 belongs to p1 and entry 5 to p6. Renaming an entry would leave the faces of existing
// saves unfound.
constexpr std::array<const char*, TextureCube::kFaces> kFaceAttributes{
    "filepath_0", "filepath_1", "filepath_2", "filepath_3", "filepath_4", "filepath_5",
};

} // namespace

void NSkybox::SaveToData(pugi::xml_node obj_node)
{
    NObj::SaveToData(obj_node);
    pugi::xml_node properties = obj_node.append_child("properties");
    // Without a texture these paths stay default-constructed, and the loop below still runs for
    // each face.
    std::array<NFilepath, TextureCube::kFaces> paths;
    if (_texture_cube)
        paths = _texture_cube->GetFilepaths();
    for (size_t i = 0; i < TextureCube::kFaces; ++i)
        NHelperXML::WriteText(properties, kFaceAttributes[i], paths[i].filepath_from_krw_top());
}

std::shared_ptr<NSkybox> NSkybox::CreateFromData(const pugi::xml_node& obj_node)
{
    if (!SavedValues::CheckObjNode(obj_node))
        return nullptr;
    // The saved paths carry their folder; they go through the same resolution as a
    // script's, which keeps them inside the game's folders.
    const pugi::xml_node properties = obj_node.child("properties");
    std::array<std::wstring, TextureCube::kFaces> faces;
    for (size_t i = 0; i < TextureCube::kFaces; ++i)
        faces[i] = NHelperXML::ReadText(properties, kFaceAttributes[i]);
    std::shared_ptr<NSkybox> obj =
        Create(SavedValues::SavedName(obj_node), faces[0], faces[1], faces[2], faces[3], faces[4], faces[5]);
    if (!obj)
    {
        SavedValues::ReportNoObject();
        return nullptr;
    }
    if (!SavedValues::RestoreBase(*obj, obj_node))
        return nullptr;
    return obj;
}

} // namespace krw
