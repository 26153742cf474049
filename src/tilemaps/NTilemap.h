#pragma once
// NTilemap: a tile map shown by a game: one loaded map file (a CTilemapBuffer) and, as its
// children, one tile layer (NTilelayer) per layer of the file, each drawing its own layer.
// The map itself draws nothing; it carries the map's pixel size as its centred bounds and
// holds the resource. A tile map restored from a save holds no resource and is only the
// parent of its restored layers.
//
// Where the members are defined: NTilemap.cpp, NTilemap_save.cpp (the loader).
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

class NTilemap : public StateObj<sTilemap>
{
public:
    explicit NTilemap(const std::wstring& name);
    ~NTilemap() override;

    // Loads "Maps/" + mapFile and makes one layer per tile layer of the file, in file
    // order, named name + "_" + layer name, at depth r = i x layerStep, each with the map's
    // pixel size as centred bounds (as the map itself gets). None when the map does not
    // load or a layer cannot be made. Adding the map to the scene is the caller's task.
    static std::shared_ptr<NTilemap> Create(const std::wstring& name, const std::wstring& mapFile, int32_t layerStep);
    // The map saved in an "obj" element: base fields and components restored, no
    // resource. None after an error line naming the failed check.
    static std::shared_ptr<NTilemap> CreateFromData(const pugi::xml_node& obj_node);

    // The record's update and nothing more.
    void Update() override;
    // The layers draw; the map does not.
    void Render() override {}

    // Empty for a map restored from a save.
    const std::shared_ptr<CTilemapBuffer>& GetBuffer() const { return _buffer; }

private:
    std::shared_ptr<CTilemapBuffer> _buffer;
};

} // namespace krw
