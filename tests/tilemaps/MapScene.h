#pragma once
// Fixture of the tile-map tests: the sprite scene (an offscreen 1280 x 720 GL window, the
// engine started on a temporary game folder, the scene read back with row 0 at the top)
// with map files under Data/Maps/ and tileset pictures of solid 8 x 8 tiles, one colour
// per local tile id:
//
//   Data/Maps/tiles.png   2 x 2 tiles (ids 0 to 3)
//   Data/Maps/tall.png    2 x 3 tiles (ids 0 to 5)
//
// Maps are written from JSON documents; TinyMap is a 2 x 2 map of 8-pixel tiles on
// tiles.png with one layer "ground" holding the ids 1, 2, 3, 4.

#include "buffers/SpriteScene.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace krw {
class CTilemapBuffer;
class NTilemap;
} // namespace krw

namespace tilemaptest {

using spritetest::Rgba;
using json = nlohmann::json;

inline constexpr int kTile = 8;

// The colour of local tile id 0 to 5 in the fixture's pictures.
Rgba TileColour(int localId);
// A PNG of columns x rows solid tiles of the given size, coloured by local id.
std::string TilesPng(int columns, int rows, int tile = kTile);

class MapScene : public spritetest::SpriteScene
{
protected:
    void SetUp() override;

    // A tileset object for the picture (columns, rows and tile count from its grid).
    static json Tileset(const std::string& image, int columns, int rows, int firstgid = 1, int tile = kTile);
    // 2 x 2 cells of 8 pixels, tileset tiles.png, layer "ground" with 1, 2, 3, 4.
    static json TinyMap();
    static json Layer(const std::string& name, std::vector<int> data, bool visible = true);
    // A "tiles" entry: the tile's local id animated through the frames {tile id, ms}.
    static json Animated(int id, const std::vector<std::pair<int, int>>& frames);

    // Writes Data/Maps/<name>.
    void MapFile(const std::string& name, const json& map);
    void MapText(const std::string& name, const std::string& text);
    // The map through the manager (pooled).
    std::shared_ptr<krw::CTilemapBuffer> Load(const std::string& name);
    // A tile map made from Maps/<name> under the root, placed at (x, y).
    std::shared_ptr<krw::NTilemap> Show(const std::wstring& objName, const std::string& name, float x, float y,
                                        int layerStep = 1);

    // The pixel at the centre of cell (column, row) of a map of 8-pixel tiles whose
    // top-left corner is at (x, y).
    Rgba CellAt(float x, float y, int column, int row);
    // The error lines logged so far, and those containing the text.
    std::vector<std::wstring> Errors() const;
    size_t ErrorsWith(std::wstring_view text) const;
};

} // namespace tilemaptest
