#pragma once
// NTilelayer: one layer of a tile map, drawn from the map file's shared CTilemapBuffer. It
// is also the object the path finder reads walkable cells from when it is the walk area;
// destroying it then clears the walk area.
//
// Where the members are defined: NTilelayer.cpp, NTilelayer_save.cpp (the writer and the
// loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "tilemaps/sTilemap.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CTilemapBuffer;

class NTilelayer : public StateObj<sTilelayer>
{
public:
    NTilelayer(const std::wstring& name, const std::wstring& layerName);
    ~NTilelayer() override;

    // Loads "Maps/" + mapFile (a path from the top, "/maps/town.json", is taken as it is)
    // for the named layer. None when the map does not load; whether the map has that layer
    // is not checked here, and neither depth nor bounds are set.
    static std::shared_ptr<NTilelayer> Create(const std::wstring& name, const std::wstring& mapFile,
                                              const std::wstring& layerName);
    // The layer saved in an "obj" element with its "properties" ("filepathFromKrwTop" and
    // "_layer_name"). None after an error line when the path is missing, the map no longer
    // loads (a path outside Maps/ included) or the components do not restore.
    static std::shared_ptr<NTilelayer> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    // Draws the layer through the map's buffer (Draw).
    void Render() override { Draw(); }
    // Clears the path finder's walk area first when this layer is it.
    void Release() override;
    // The default "obj_properties", then "properties" with the map's path and the layer.
    void SaveToData(pugi::xml_node obj_node) override;

    // The map's buffer; a failed check "_buffer" when there is none.
    CTilemapBuffer* Buffer();
    const std::wstring& GetLayerName() const { return _layer_name; }

private:
    // A layer without a buffer is the failed check "_buffer" and draws nothing.
    void Draw();

    std::wstring _layer_name;
    std::shared_ptr<CTilemapBuffer> _buffer;
};

} // namespace krw
