#include "tilemaps/TilemapBuffer.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperJson.h"
#include "foundation/Log.h"
#include "resources/NStream.h"
#include "tilemaps/TilemapBufferImpl.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

namespace krw {

namespace {

using json = nlohmann::json;

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// A JSON number as int32, a floating value truncated toward zero. Nothing for anything else
// and for a number outside the int32 range, whose conversion would be undefined.
std::optional<int32_t> ToInt32(const json& value)
{
    if (value.is_number_unsigned())
    {
        const uint64_t number = value.get<uint64_t>();
        if (number > uint64_t(kInt32Max))
            return std::nullopt;
        return int32_t(number);
    }
    if (value.is_number_integer())
    {
        const int64_t number = value.get<int64_t>();
        if (number < kInt32Min || number > kInt32Max)
            return std::nullopt;
        return int32_t(number);
    }
    if (value.is_number_float())
    {
        const double number = std::trunc(value.get<double>());
        if (!std::isfinite(number) || number < double(kInt32Min) || number > double(kInt32Max))
            return std::nullopt;
        return int32_t(number);
    }
    return std::nullopt;
}

// A cell of a tile layer: its global id as a 32-bit signed number. The editor writes ids
// as unsigned 32-bit numbers, whose top bits say how it turned the tile; those are kept as
// they are, so such an id is negative and no tileset holds it. Nothing for anything else
// and for a number past 32 bits.
std::optional<int32_t> ReadTilemapCellId(const json& value)
{
    int64_t number = 0;
    if (value.is_number_unsigned())
    {
        const uint64_t unsignedNumber = value.get<uint64_t>();
        if (unsignedNumber > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        number = int64_t(unsignedNumber);
    }
    else if (value.is_number_integer())
        number = value.get<int64_t>();
    else if (value.is_number_float())
    {
        const double truncated = std::trunc(value.get<double>());
        if (!std::isfinite(truncated) || truncated < double(kInt32Min) ||
            truncated > double(std::numeric_limits<uint32_t>::max()))
            return std::nullopt;
        number = int64_t(truncated);
    }
    else
        return std::nullopt;
    if (number < kInt32Min || number > int64_t(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return int32_t(uint32_t(number));
}

// The member as int32, when it is there, is a number and is not below the minimum.
std::optional<int32_t> ReadInt(const json& object, const char* key, int32_t minimum = kInt32Min)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    const std::optional<int32_t> number = ToInt32(*found);
    if (!number || *number < minimum)
        return std::nullopt;
    return number;
}

// The string member converted to wide text, when it is there and a string.
std::optional<std::wstring> ReadText(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return NHelper::fromUtf8(found->get_ref<const std::string&>());
}

// The rule a tileset's image path (slashes already forward) is held to: a path relative to
// the map's own folder, written with a leading "./" and naming something after it.
bool IsMapRelativeImagePath(std::wstring_view path) { return path.size() >= 3 && path.starts_with(L"./"); }

// The frames of the tileset's animated tiles. False for a tile with an animation but no
// "id", or a frame without "duration" or "tileid"; tiles without animation are skipped.
bool ReadAnimations(const json& tileset, CTilemapBuffer::TilesetInfo& info)
{
    const auto tiles = tileset.find("tiles");
    if (tiles == tileset.end())
        return true;
    if (!tiles->is_array())
        return false;
    for (const json& tile : *tiles)
    {
        if (!tile.is_object())
            continue;
        const auto frames = tile.find("animation");
        if (frames == tile.end())
            continue;
        const std::optional<int32_t> id = ReadInt(tile, "id");
        if (!id || !frames->is_array())
            return false;
        // A repeated id adds its frames after the earlier ones.
        CTilemapBuffer::TileAnimation& animation = info.animations[*id];
        for (const json& frame : *frames)
        {
            const std::optional<int32_t> duration = frame.is_object() ? ReadInt(frame, "duration") : std::nullopt;
            const std::optional<int32_t> tileid = frame.is_object() ? ReadInt(frame, "tileid") : std::nullopt;
            if (!duration || !tileid)
                return false;
            animation.frames.push_back({*tileid, float(*duration)});
            animation.total_duration += float(*duration);
        }
    }
    return true;
}

// The geometry and animations of one tileset; nothing when a key is missing or is no
// number. "columns" must be at least 1: drawing divides tile ids and counts by it (a
// division by zero ends the program).
std::optional<CTilemapBuffer::TilesetInfo> ReadTilesetInfo(const json& tileset)
{
    CTilemapBuffer::TilesetInfo info;
    const struct
    {
        const char* key;
        int32_t minimum;
        int32_t* member;
    } fields[] = {
        {"firstgid", kInt32Min, &info.firstgid},     {"tilewidth", kInt32Min, &info.tilewidth},
        {"tileheight", kInt32Min, &info.tileheight}, {"imagewidth", kInt32Min, &info.imagewidth},
        {"imageheight", kInt32Min, &info.imageheight}, {"margin", kInt32Min, &info.margin},
        {"spacing", kInt32Min, &info.spacing},       {"columns", 1, &info.columns},
        {"tilecount", kInt32Min, &info.tilecount},
    };
    for (const auto& field : fields)
    {
        const std::optional<int32_t> value = ReadInt(tileset, field.key, field.minimum);
        if (!value)
            return std::nullopt;
        *field.member = *value;
    }
    if (!ReadAnimations(tileset, info))
        return std::nullopt;
    return info;
}

// A value the streaming read stops at: the map is refused before it is built further.
struct MapPastBound
{
    std::string why;
};

// Reads the cells of each tile layer's "data" array as they stream past the parser, into
// ids, instead of keeping them as JSON values (sixteen bytes each and more while
// the array grows), and counts what the document keeps besides: past the bounds the parse
// stops (by throwing MapPastBound), so a large file is refused before it is built. The
// cells of layer i (the ith element of the top-level "layers" array) are Cells(i); its
// "data" array stays empty in the document.
class LayerCellStream
{
public:
    struct Cells
    {
        std::vector<int32_t> gids;
        // The first element that is no cell id (from 1); 0 when every one is.
        size_t firstBad = 0;
        bool present = false;
        // The cells of the array, also those past the bound (not stored).
        size_t count = 0;
    };

    json::parser_callback_t Callback()
    {
        return [this](int depth, json::parse_event_t event, json& parsed) { return OnEvent(depth, event, parsed); };
    }

    // The cells of every layer streamed so far.
    size_t CellCount() const { return _cells; }

    const Cells* LayerCells(size_t layer) const
    {
        const auto found = _layers.find(layer);
        return found == _layers.end() || !found->second.present ? nullptr : &found->second;
    }

private:
    struct Open
    {
        bool array = false;
        std::string key; // an object's current key
        size_t elements = 0;
    };

    bool OnEvent(int depth, json::parse_event_t event, json& parsed)
    {
        const size_t level = size_t(std::max(depth, 0));
        switch (event)
        {
        case json::parse_event_t::key:
            _open.resize(std::min(_open.size(), level));
            if (!_open.empty())
                _open.back().key = parsed.get_ref<const std::string&>();
            return true;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            _open.resize(std::min(_open.size(), level));
            return true;
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
        case json::parse_event_t::value:
            break;
        }
        _open.resize(std::min(_open.size(), level));
        const bool start = event != json::parse_event_t::value;
        if (InLayersArray(level) && _open.size() == 2)
            ++_open[1].elements;
        if (IsDataElement(level))
        {
            Cells& cells = _layers[_open[1].elements - 1];
            const std::optional<int32_t> cell = start ? std::nullopt : ReadTilemapCellId(parsed);
            if (!cell && cells.firstBad == 0)
                cells.firstBad = cells.count + 1;
            if (cells.firstBad == 0)
                Store(cells, *cell);
            if (start)
                _open.push_back({event == json::parse_event_t::array_start, {}, 0});
            return false;
        }
        if (start && level == 3 && InLayersArray(2) && _open[2].key == "data" && !_open[2].array &&
            event == json::parse_event_t::array_start)
            _layers[_open[1].elements - 1] = Cells{{}, 0, true, 0};
        if (start && level == 1 && !_open.empty() && _open[0].key == "layers")
            _layers.clear();
        if (++_kept > CTilemapBuffer::kMaxJsonValues)
            throw MapPastBound{fmt::format("the file holds more than {} values besides the cells of its layers",
                                           CTilemapBuffer::kMaxJsonValues)};
        if (start)
            _open.push_back({event == json::parse_event_t::array_start, {}, 0});
        return true;
    }

    // Whether the containers open below level hold the top-level "layers" array there.
    bool InLayersArray(size_t level) const
    {
        return level >= 2 && _open.size() >= 2 && !_open[0].array && _open[0].key == "layers" && _open[1].array;
    }

    // An element of the "data" array of an object in the "layers" array.
    bool IsDataElement(size_t level) const
    {
        return level == 4 && _open.size() == 4 && InLayersArray(2) && !_open[2].array && _open[2].key == "data" &&
               _open[3].array && _open[1].elements > 0;
    }

    // A layer past its bound stores nothing more; it is refused by its name once read.
    void Store(Cells& cells, int32_t cell)
    {
        if (++cells.count > size_t(CTilemapBuffer::kMaxCells))
            return;
        if (++_cells > size_t(CTilemapBuffer::kMaxMapCells))
            throw MapPastBound{fmt::format("the layers hold more than the bound of {} cells together",
                                           CTilemapBuffer::kMaxMapCells)};
        cells.gids.push_back(cell);
    }

    std::vector<Open> _open;
    std::unordered_map<size_t, Cells> _layers;
    size_t _kept = 0;
    size_t _cells = 0;
};

bool SameGrid(const CTilemapBuffer::TilesetInfo& a, const CTilemapBuffer::TilesetInfo& b)
{
    return a.tilewidth == b.tilewidth && a.tileheight == b.tileheight && a.margin == b.margin &&
           a.spacing == b.spacing;
}

} // namespace

int32_t CTilemapBuffer::TileAnimation::ShownTileId(int32_t ownTileId) const
{
    // A clock that is not a number (frames of no time at all) shows no frame.
    float sum = 0.0f;
    for (const TileAnimationFrame& frame : frames)
    {
        sum += frame.duration;
        if (sum >= time)
            return frame.tileid;
    }
    return ownTileId;
}

void CTilemapBuffer::TileAnimation::Advance(double deltaMs)
{
    // Frames adding up to no time make the clock not a number, and the tile shows itself.
    time = std::fmod(static_cast<float>(static_cast<double>(time) + deltaMs), total_duration);
}

CTilemapBuffer::CTilemapBuffer() = default;

CTilemapBuffer::CTilemapBuffer(const CTilemapBuffer& other) = default;

CTilemapBuffer::~CTilemapBuffer() = default;

std::unique_ptr<CComponent> CTilemapBuffer::Clone() const { return std::make_unique<CTilemapBuffer>(*this); }

void CTilemapBuffer::Update()
{
    if (!CTimeMgr::Exists())
        return;
    const double deltaMs = CTimeMgr::GetInstance().GetDeltaUpdateMs();
    for (TilesetInfo& tileset : _tileset_infos)
        for (auto& [id, animation] : tileset.animations)
            animation.Advance(deltaMs);
}

bool CTilemapBuffer::loadFromStream(const std::shared_ptr<NStream>& stream)
{
    if (!stream)
        return false;
    _filepath = stream->filepath();
    const std::wstring& mapPath = _filepath.filepath_from_krw_top();

    // A map past one of the bounds is refused with a line naming the bound, at this
    // function; any other map this loader cannot use fails without a line of its own, and
    // the tile-map manager's line after it names the file.
    const std::string where = KRW_LOCATION;
    const auto refuseAtBound = [&where](std::string_view bound) {
        Log(LogType::Error, AppendSourceLocation(NHelper::fromUtf8(bound), where));
        return false;
    };
    const std::string& text = stream->data();
    if (text.size() > kMaxFileBytes)
        return refuseAtBound(
            fmt::format("the file of {} bytes exceeds the bound of {} bytes", text.size(), kMaxFileBytes));
    if (const std::optional<std::string> deep = NHelperJson::NestingError(text, "the file"))
        return refuseAtBound(*deep);
    // No exceptions, no comments: a syntax error comes back as a discarded value.
    LayerCellStream cells;
    json document;
    try
    {
        document = json::parse(text, cells.Callback(), false, false);
    }
    catch (const MapPastBound& bound)
    {
        return refuseAtBound(bound.why);
    }
    if (document.is_discarded())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid json. filepath: '{}'", mapPath)));
        return false;
    }
    if (!document.is_object())
        return false;

    const auto tilesets = document.find("tilesets");
    if (tilesets == document.end() || !tilesets->is_array())
        return false;
    // Image paths are relative to the map's own folder.
    const std::wstring mapFolder = mapPath.substr(0, mapPath.rfind(L'/'));
    for (const json& tileset : *tilesets)
    {
        // A tileset kept in a file of its own has a "source" and no "image".
        if (!tileset.is_object())
            return false;
        std::optional<std::wstring> image = ReadText(tileset, "image");
        if (!image)
            return false;
        std::replace(image->begin(), image->end(), L'\\', L'/');
        if (!IsMapRelativeImagePath(*image))
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"relative_filepath: '{}' does not start with './'", *image)));
            return false;
        }
        // The file layer refuses a path that climbs out with "..": the texture then fails
        // to load as a missing file would.
        const NFilepath imagePath(mapFolder + L"/" + image->substr(2));
        // The texture manager logs a picture that does not load.
        std::shared_ptr<Texture> texture =
            CTextureMgr::Exists() ? CTextureMgr::GetInstance().GetResource(imagePath, LIFETIME_DEFAULT) : nullptr;
        if (!texture)
            return false;
        _tileset_filepaths.push_back(imagePath);
        // Tiles are pixel art: nearest filtering, wherever else the image is shown too.
        texture->setSmooth(false);
        _tileset_textures.push_back(std::move(texture));

        std::optional<TilesetInfo> info = ReadTilesetInfo(tileset);
        if (!info)
            return false;
        const int32_t firstgid = info->firstgid;
        _tileset_infos.push_back(std::move(*info));
        _firstgid_to_tileset_filepath[firstgid] = int32_t(_tileset_infos.size() - 1);
        if (!SameGrid(_tileset_infos.back(), _tileset_infos.front()))
        {
            Log(LogType::Error, L"embedded tilsets cannot have varying properties");
            return false;
        }
    }
    std::unordered_set<std::wstring> imagePaths;
    for (const NFilepath& path : _tileset_filepaths)
        if (!imagePaths.insert(path.filepath_from_krw_top()).second)
            return false;

    const auto infinite = document.find("infinite");
    if (infinite == document.end() || !infinite->is_boolean() || infinite->get<bool>())
        return false;
    const auto orientation = document.find("orientation");
    if (orientation == document.end() || !orientation->is_string() ||
        orientation->get_ref<const std::string&>() != "orthogonal")
        return false;

    // Cells are placed by index / width: a width below 1 would divide by zero (ending the
    // program) or place no cell. The map's pixel size must be an int32.
    const std::optional<int32_t> width = ReadInt(document, "width", 1);
    const std::optional<int32_t> height = ReadInt(document, "height");
    const std::optional<int32_t> tilewidth = ReadInt(document, "tilewidth");
    const std::optional<int32_t> tileheight = ReadInt(document, "tileheight");
    if (!width || !height || !tilewidth || !tileheight)
        return false;
    const auto outsideInt32 = [](int64_t pixels) { return pixels > kInt32Max || pixels < kInt32Min; };
    if (outsideInt32(int64_t(*width) * *tilewidth) || outsideInt32(int64_t(*height) * *tileheight))
        return refuseAtBound(fmt::format("{} x {} tiles of {} x {} pixels exceed 2147483647 pixels a side", *width,
                                         *height, *tilewidth, *tileheight));
    if (int64_t(*width) * *height > kMaxCells)
        return refuseAtBound(fmt::format("{} x {} cells exceed the bound of {} cells", *width, *height, kMaxCells));
    _width = *width;
    _height = *height;
    _tile_width = *tilewidth;
    _tile_height = *tileheight;

    const auto layers = document.find("layers");
    if (layers == document.end() || !layers->is_array())
        return false;
    for (size_t index = 0; index < layers->size(); ++index)
    {
        const json& layer = (*layers)[index];
        if (!layer.is_object())
            return false;
        const std::optional<std::wstring> name = ReadText(layer, "name");
        const auto type = layer.find("type");
        if (!name || type == layer.end() || !type->is_string())
            return false;
        if (type->get_ref<const std::string&>() != "tilelayer")
            continue;
        const auto visible = layer.find("visible");
        if (visible == layer.end() || !visible->is_boolean())
            return false;
        // "data" is an array of numbers: a layer stored as text (base64) or in chunks (an
        // infinite map) has none.
        const LayerCellStream::Cells* read = cells.LayerCells(index);
        if (!read || read->firstBad != 0)
            return false;
        if (read->count > size_t(kMaxCells))
            return refuseAtBound(fmt::format("layer '{}' holds {} cells, more than the bound of {} cells",
                                             NHelper::toUtf8(*name), read->count, kMaxCells));
        // Layers of one name share an entry: the later visible flag, the ids of both.
        // Cells past the map's rows are drawn below it: a layer is bounded on its own.
        LayerInfo& info = _layer_info[*name];
        info.visible = visible->get<bool>();
        info.data.insert(info.data.end(), read->gids.begin(), read->gids.end());
        _layer_names.push_back(*name);
    }

    _tileset_infos.shrink_to_fit();
    _tileset_textures.shrink_to_fit();
    return true;
}

} // namespace krw
