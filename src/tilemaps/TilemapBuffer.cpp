#include "tilemaps/TilemapBuffer.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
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

// A cell of a tile layer: the global id and the flip bits above it. An id is an unsigned
// 32-bit number; a negative one (no editor writes it) is kept as it is, without flips, and
// is refused when drawn. Nothing for anything else.
struct TilemapCellId
{
    int32_t gid = 0;
    uint8_t flips = 0;
};

std::optional<TilemapCellId> ReadTilemapCellId(const json& value)
{
    constexpr uint32_t kIdBits = 0x0FFF'FFFFu;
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
    if (number < 0)
    {
        if (number < kInt32Min)
            return std::nullopt;
        return TilemapCellId{int32_t(number), 0};
    }
    if (number > int64_t(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    const uint32_t bits = uint32_t(number);
    return TilemapCellId{int32_t(bits & kIdBits), uint8_t(bits >> 29)};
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

// A tileset's image path (slashes already forward) relative to the map's folder, with a
// leading "./" taken off; editors write plain relative paths too. Nothing for an empty
// path, "./" alone and absolute paths (a leading "/" or a drive letter).
std::optional<std::wstring_view> ImagePathInMapFolder(std::wstring_view path)
{
    const bool driveLetter = path.size() >= 2 && path[1] == L':' &&
                             ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
    if (path.starts_with(L'/') || driveLetter)
        return std::nullopt;
    if (path.starts_with(L"./"))
        path.remove_prefix(2);
    if (path.empty())
        return std::nullopt;
    return path;
}

// The frames of the tileset's animated tiles. False on a tile with an animation but no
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
            if (!frame.is_object())
                return false;
            const std::optional<int32_t> duration = ReadInt(frame, "duration");
            const std::optional<int32_t> tileid = ReadInt(frame, "tileid");
            if (!duration || !tileid)
                return false;
            animation.frames.push_back({*tileid, float(*duration)});
            animation.total_duration += float(*duration);
        }
    }
    return true;
}

// The geometry and animations of one tileset. Sizes, columns and tile counts must be at
// least 1 (drawing divides by them), margin and spacing at least 0, and the first id at
// least 1, so that a tile's local id (its id minus the first id) stays in range.
std::optional<CTilemapBuffer::TilesetInfo> ReadTilesetInfo(const json& tileset)
{
    const std::optional<int32_t> firstgid = ReadInt(tileset, "firstgid", 1);
    const std::optional<int32_t> tilewidth = ReadInt(tileset, "tilewidth", 1);
    const std::optional<int32_t> tileheight = ReadInt(tileset, "tileheight", 1);
    const std::optional<int32_t> imagewidth = ReadInt(tileset, "imagewidth", 1);
    const std::optional<int32_t> imageheight = ReadInt(tileset, "imageheight", 1);
    const std::optional<int32_t> margin = ReadInt(tileset, "margin", 0);
    const std::optional<int32_t> spacing = ReadInt(tileset, "spacing", 0);
    const std::optional<int32_t> columns = ReadInt(tileset, "columns", 1);
    const std::optional<int32_t> tilecount = ReadInt(tileset, "tilecount", 1);
    if (!firstgid || !tilewidth || !tileheight || !imagewidth || !imageheight || !margin || !spacing || !columns ||
        !tilecount)
        return std::nullopt;
    CTilemapBuffer::TilesetInfo info;
    info.firstgid = *firstgid;
    info.tileheight = *tileheight;
    info.tilewidth = *tilewidth;
    info.imagewidth = *imagewidth;
    info.imageheight = *imageheight;
    info.margin = *margin;
    info.spacing = *spacing;
    info.columns = *columns;
    info.tilecount = *tilecount;
    if (!ReadAnimations(tileset, info))
        return std::nullopt;
    return info;
}

bool SameGrid(const CTilemapBuffer::TilesetInfo& a, const CTilemapBuffer::TilesetInfo& b)
{
    return a.tilewidth == b.tilewidth && a.tileheight == b.tileheight && a.margin == b.margin &&
           a.spacing == b.spacing;
}

} // namespace

int32_t CTilemapBuffer::TileAnimation::ShownTileId(int32_t ownTileId) const
{
    // Frames that last no time at all never show.
    if (!(total_duration > 0.0f))
        return ownTileId;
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
    // fmod by a zero total would make the clock NaN.
    if (!(total_duration > 0.0f))
    {
        time = 0.0f;
        return;
    }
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

    // A bound the map passes: one line naming the file and the bound, at this function.
    const std::string where = KRW_LOCATION;
    const auto refuse = [&mapPath, &where](const std::wstring& why) {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"tile map '{}': {}", mapPath, why), where));
        return false;
    };
    if (stream->data().size() > kMaxFileBytes)
        return refuse(fmt::format(L"the file of {} bytes exceeds the bound of {} bytes", stream->data().size(),
                                  kMaxFileBytes));
    // No exceptions, no comments: a syntax error comes back as a discarded value.
    const json document = json::parse(stream->data(), nullptr, false, false);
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
        if (!tileset.is_object())
            return false;
        std::optional<std::wstring> image = ReadText(tileset, "image");
        if (!image)
            return false;
        std::replace(image->begin(), image->end(), L'\\', L'/');
        const std::optional<std::wstring_view> relative = ImagePathInMapFolder(*image);
        if (!relative)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"relative_filepath: '{}' does not start with './'", *image)));
            return false;
        }
        // The file layer refuses a path that climbs out with "..": the texture then fails
        // to load as a missing file would.
        const NFilepath imagePath(mapFolder + L"/" + std::wstring(*relative));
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

    // Cells are placed by index / width, and the map's pixel size must be an int32.
    const std::optional<int32_t> width = ReadInt(document, "width", 1);
    const std::optional<int32_t> height = ReadInt(document, "height", 1);
    const std::optional<int32_t> tilewidth = ReadInt(document, "tilewidth", 1);
    const std::optional<int32_t> tileheight = ReadInt(document, "tileheight", 1);
    if (!width || !height || !tilewidth || !tileheight)
        return false;
    if (int64_t(*width) * *tilewidth > kInt32Max || int64_t(*height) * *tileheight > kInt32Max)
        return false;
    if (int64_t(*width) * *height > kMaxCells)
        return refuse(fmt::format(L"{} x {} cells exceed the bound of {} cells", *width, *height, kMaxCells));
    _width = *width;
    _height = *height;
    _tile_width = *tilewidth;
    _tile_height = *tileheight;

    const auto layers = document.find("layers");
    if (layers == document.end() || !layers->is_array())
        return false;
    for (const json& layer : *layers)
    {
        if (!layer.is_object())
            return false;
        const std::optional<std::wstring> name = ReadText(layer, "name");
        const auto type = layer.find("type");
        if (!name || type == layer.end() || !type->is_string())
            return false;
        if (type->get_ref<const std::string&>() != "tilelayer")
            continue;
        const auto visible = layer.find("visible");
        const auto data = layer.find("data");
        if (visible == layer.end() || !visible->is_boolean() || data == layer.end() || !data->is_array())
            return false;
        // Layers of one name share an entry: the later visible flag, the ids of both.
        // Cells past the map's rows are drawn below it: a layer is bounded on its own.
        if (int64_t(data->size()) > kMaxCells)
            return refuse(fmt::format(L"layer '{}' holds {} cells, more than the bound of {} cells", *name, data->size(),
                                      kMaxCells));
        LayerInfo& info = _layer_info[*name];
        info.visible = visible->get<bool>();
        info.data.reserve(info.data.size() + data->size());
        for (const json& id : *data)
        {
            const std::optional<TilemapCellId> tile = ReadTilemapCellId(id);
            if (!tile)
                return false;
            info.data.push_back(tile->gid);
            if (tile->flips != 0 || !info.flips.empty())
            {
                info.flips.resize(info.data.size(), 0);
                info.flips.back() = tile->flips;
            }
        }
        _layer_names.push_back(*name);
    }

    _tileset_infos.shrink_to_fit();
    _tileset_textures.shrink_to_fit();
    return true;
}

} // namespace krw
