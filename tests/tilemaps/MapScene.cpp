/*
 * Writes small tile maps and their pictures into the temporary game folder, brings them into the
 * engine and reads back what was drawn or logged. A test builds a JSON document from the tileset,
 * layer and animation pieces, saves it, and then either loads its buffer or shows it as an object
 * under the root. The file has to be written before it is asked for. The same colour table paints
 * the pictures and serves the tests as the expected value, so a pixel read back tells which tile
 * was drawn.
 */
#include "tilemaps/MapScene.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "resources/NFilepath.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <array>

namespace tilemaptest {

using namespace krw;

// The colours all differ, so that a pixel identifies its tile. An id outside 0 to 5 throws from
// at(), a negative one too, since it turns into a huge size_t; a picture can therefore have six
// tiles at most.
Rgba TileColour(int localId)
{
    static const std::array<Rgba, 6> colours = {Rgba(255, 0, 0, 255),   Rgba(0, 255, 0, 255),
                                                Rgba(0, 0, 255, 255),   Rgba(255, 255, 0, 255),
                                                Rgba(255, 0, 255, 255), Rgba(0, 128, 255, 255)};
    return colours.at(size_t(localId));
}

std::string TilesPng(int columns, int rows, int tile)
{
    const int width = columns * tile;
    const int height = rows * tile;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Integer division finds the tile of a pixel, and ids count along the rows. With 2
            // columns of 8-pixel tiles, pixel (9, 17) is in row 2, column 1, which is id 2 * 2 + 1
            // = 5.
            const Rgba c = TileColour((y / tile) * columns + x / tile);
            pixels.insert(pixels.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])});
        }
    return spritetest::EncodePng(width, height, 4, pixels.data());
}

void MapScene::SetUp()
{
    // The base class goes first because it prepares the game folder that the pictures are written
    // to.
    SpriteScene::SetUp();
    _engine.Game().Data("Maps/tiles.png", TilesPng(2, 2)).Data("Maps/tall.png", TilesPng(2, 3));
}

// The image size is worked out from the grid, so columns, rows and tile must match the picture.
// The path needs its leading "./", or the loader refuses the map. In a layer's data, firstgid
// stands for local id 0.
json MapScene::Tileset(const std::string& image, int columns, int rows, int firstgid, int tile)
{
    return json{{"image", image},          {"firstgid", firstgid},      {"tilewidth", tile},
                {"tileheight", tile},      {"imagewidth", columns * tile}, {"imageheight", rows * tile},
                {"margin", 0},             {"spacing", 0},              {"columns", columns},
                {"tilecount", columns * rows}};
}

json MapScene::Layer(const std::string& name, std::vector<int> data, bool visible)
{
    return json{{"name", name}, {"type", "tilelayer"}, {"visible", visible}, {"data", std::move(data)}};
}

json MapScene::Animated(int id, const std::vector<std::pair<int, int>>& frames)
{
    // Made as an array from the start, so that an empty frame list is saved as [] and not as null.
    json animation = json::array();
    for (const auto& [tileid, duration] : frames)
        animation.push_back(json{{"tileid", tileid}, {"duration", duration}});
    return json{{"id", id}, {"animation", std::move(animation)}};
}

// With firstgid 1 the cells 1, 2, 3, 4 show the local ids 0, 1, 2, 3.
json MapScene::TinyMap()
{
    return json{{"tilesets", json::array({Tileset("./tiles.png", 2, 2)})},
                {"infinite", false},
                {"orientation", "orthogonal"},
                {"width", 2},
                {"height", 2},
                {"tilewidth", kTile},
                {"tileheight", kTile},
                {"layers", json::array({Layer("ground", {1, 2, 3, 4})})}};
}

void MapScene::MapFile(const std::string& name, const json& map) { MapText(name, map.dump()); }

// Takes any text, so a test can also write a map that is not valid JSON.
void MapScene::MapText(const std::string& name, const std::string& text) { _engine.Game().Data("Maps/" + name, text); }

std::shared_ptr<CTilemapBuffer> MapScene::Load(const std::string& name)
{
    return CTilemapBufferMgr::GetInstance().GetResource(NFilepath(L"/maps/" + NHelper::fromUtf8(name)),
                                                        LIFETIME_DEFAULT);
}

std::shared_ptr<NTilemap> MapScene::Show(const std::wstring& objName, const std::string& name, float x, float y,
                                         int layerStep)
{
    // Takes the bare file name, while Load puts the folder in front itself. When no map can be
    // made the result is null and nothing joins the root, so callers have to test it.
    std::shared_ptr<NTilemap> map = NTilemap::Create(objName, NHelper::fromUtf8(name), layerStep);
    if (!map)
        return nullptr;
    map->GetState(NStateGetMethod::PUSH).FindComponent<CTransform>()->SetPositionXY(x, y);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(map);
    return map;
}

// Reads the middle of the cell, away from its borders: with x = 100, column 3 is read at 100 + 24
// + 4 = 128. This holds for a map drawn at its natural size, not for a scaled one.
Rgba MapScene::CellAt(float x, float y, int column, int row)
{
    return At(int(x) + column * kTile + kTile / 2, int(y) + row * kTile + kTile / 2);
}

std::vector<std::wstring> MapScene::Errors() const
{
    std::vector<std::wstring> errors;
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        if (line.type == LogType::Error)
            errors.push_back(line.text);
    return errors;
}

// Counts lines, not occurrences: a line holding the text twice counts once, and an empty text
// matches every error line.
size_t MapScene::ErrorsWith(std::wstring_view text) const
{
    size_t count = 0;
    for (const std::wstring& line : Errors())
        count += line.find(text) != std::wstring::npos ? 1 : 0;
    return count;
}

} // namespace tilemaptest
