#pragma once
// CTilemapBuffer: one tile-map file (a JSON map under Maps/) in loaded form: the tileset
// textures and their grid geometry, the animation clocks of animated tiles and the global
// tile ids of every tile layer. It is a resource of CTilemapBufferMgr, cached by the map's
// path and shared by every tile-map and tile-layer object made from that file, so all of
// them show the same animation phase.
//
// What a map may hold: an orthogonal, finite map; embedded tilesets of one image each (its
// path relative to the map's folder, beginning with "./"), all with the same tile size,
// margin and spacing; tile layers listing global tile ids row by row from the top-left
// cell (0 an empty cell) as a JSON array of numbers. A non-zero global id g belongs to the
// tileset with the greatest "firstgid" not above g, as local id g - firstgid; a local id l
// lies in image column l % columns and image row l / columns, counted from the top.
// Ids are used as they are: no bit of an id is a flag. An id the editor wrote for a tile it
// flipped or turned (its top bits set) is read as a negative number, which no tileset holds.
//
// It is a component so that it is copied (Clone) and ticked (Update) through the component
// interface, but it lives in the resource cache, never in an object's state.
//
// Where the members are defined: TilemapBuffer.cpp (loading, clocks), TilemapBuffer_render.cpp
// (drawing a layer). Core thread.

#include "components/Component.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {

class CTilemapBufferImpl;
class NObj;
class NStream;
class Texture;

class CTilemapBuffer : public CComponent
{
public:
    struct TileAnimationFrame
    {
        int32_t tileid = 0;
        float duration = 0.0f;
    };

    struct TileAnimation
    {
        // Milliseconds: the sum of the frame durations, and the clock's position in it.
        float total_duration = 0.0f;
        float time = 0.0f;
        std::vector<TileAnimationFrame> frames;

        // The local id shown at the clock's position: the first frame whose running sum of
        // durations reaches the position; the tile's own id when none does, and when the
        // frames add up to nothing (or less).
        int32_t ShownTileId(int32_t ownTileId) const;
        // Moves the clock on by deltaMs, wrapping at the total. A clock whose frames add up
        // to nothing (or less) stays at 0, so its tile shows its own image.
        void Advance(double deltaMs);
    };

    struct TilesetInfo
    {
        int32_t firstgid = 0;
        int32_t tileheight = 0;
        int32_t tilewidth = 0;
        int32_t imagewidth = 0;
        int32_t imageheight = 0;
        int32_t margin = 0;
        int32_t spacing = 0;
        int32_t columns = 0;
        int32_t tilecount = 0;
        // By local tile id.
        std::unordered_map<int32_t, TileAnimation> animations;
    };

    struct LayerInfo
    {
        // The global id of every cell.
        std::vector<int32_t> data;
        bool visible = true;
    };

    CTilemapBuffer();
    CTilemapBuffer(const CTilemapBuffer& other);
    CTilemapBuffer& operator=(const CTilemapBuffer&) = delete;
    ~CTilemapBuffer() override;

    // Fills this empty buffer from the map file. False when the file is not a map this
    // engine draws. Invalid JSON is the line "invalid json. filepath: '…'", a tileset image
    // path without the leading "./" is "relative_filepath: '…' does not start with './'",
    // tilesets of different grids are "embedded tilsets cannot have varying properties";
    // a picture that does not load is the texture manager's line; anything else missing,
    // mistyped or not read fails without a line here. The manager's line after it names
    // the file. Textures loaded before a failure stay in the texture cache until they are
    // released as unused.
    bool loadFromStream(const std::shared_ptr<NStream>& stream);
    // Bounds checked before the map is parsed or while it is read, before anything past
    // them is stored, each refused with an error line naming the bound: the
    // file's size, its nesting (foundation/HelperJson.h), the cells of the map (width x
    // height), the cells of each layer (cells past the map's rows are drawn below it), the
    // cells of all layers together (four bytes each once read) and the JSON values kept
    // besides the cells (a parsed value takes sixteen bytes and more).
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;
    static constexpr int64_t kMaxCells = int64_t(1) << 22;
    static constexpr int64_t kMaxMapCells = kMaxCells * 4;
    static constexpr size_t kMaxJsonValues = size_t(1) << 20;

    // A copy sharing the textures and the GL side.
    std::unique_ptr<CComponent> Clone() const override;
    // Advances every animation clock by the update delta; once per update tick for every
    // cached buffer, whether or not any of its layers is drawn.
    void Update() override;

    // Draws the named layer for the object: its transform, camera space and colour, always
    // with plain alpha blending whatever the object's blend mode. A layer name the map does
    // not have, or a tile id below every tileset's first id, is one error line per object
    // and cause; drawing stops there for the frame.
    void RenderLayer(NObj& layer, const std::wstring& name);

    // The map's pixel size: tile width x width by tile height x height.
    int32_t GetPixelWidth() const { return _tile_width * _width; }
    int32_t GetPixelHeight() const { return _tile_height * _height; }

    // In tiles, and the map-level tile size in pixels.
    int32_t _width = 0;
    int32_t _height = 0;
    int32_t _tile_height = 0;
    int32_t _tile_width = 0;
    // Per tileset, in tileset order: the resolved image path, geometry and animations, and
    // the texture (shared with the texture cache).
    std::vector<NFilepath> _tileset_filepaths;
    // "firstgid" -> tileset index, ascending, so one lower-bound search finds a tile's tileset.
    std::map<int32_t, int32_t> _firstgid_to_tileset_filepath;
    std::vector<TilesetInfo> _tileset_infos;
    std::vector<std::shared_ptr<Texture>> _tileset_textures;
    // The tile layers by name; layers of one name share an entry.
    std::unordered_map<std::wstring, LayerInfo> _layer_info;
    // One entry per tile layer of the file, in file order, repeated names included.
    std::vector<std::wstring> _layer_names;
    NFilepath _filepath;
    // The quad and program; made by the first draw of any layer.
    std::shared_ptr<CTilemapBufferImpl> _impl;

private:
    void RenderLayer_Actual(NObj& layer, const std::wstring& name);
};

} // namespace krw
