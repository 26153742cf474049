#include "tilemaps/TilemapBuffer.h"

#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "render/gl/Matrix.h"
#include "tilemaps/TilemapBufferImpl.h"

#include <glm/geometric.hpp>

#include <optional>
#include <vector>

namespace krw {

namespace {

// What every tile of one tileset shares in one draw of a layer.
struct TilesetDrawInfo
{
    // Maps the quad's texture coordinates onto the tile in column 0 of the grid's bottom
    // row.
    glm::mat3 texture_matrix{1.0f};
    // Transformation-projection of the cell in column 0, row 0.
    glm::mat4 base_matrix{1.0f};
    // 1 plus one cell's diagonal in normalised device coordinates, so partly visible
    // cells are kept.
    float cull_bound = 0.0f;
};

glm::mat3 Translation2D(float x, float y)
{
    glm::mat3 matrix(1.0f);
    matrix[2] = glm::vec3(x, y, 1.0f);
    return matrix;
}

glm::mat3 Scaling2D(float x, float y)
{
    glm::mat3 matrix(1.0f);
    matrix[0][0] = x;
    matrix[1][1] = y;
    return matrix;
}

glm::vec2 DeviceXY(const glm::mat4& matrix, const glm::vec4& point)
{
    const glm::vec4 clip = matrix * point;
    return {clip.x / clip.w, clip.y / clip.w};
}

// matrix x translation(x, y, 0), without a full product per cell.
glm::mat4 Translated(const glm::mat4& matrix, float x, float y)
{
    glm::mat4 moved = matrix;
    moved[3] = matrix[0] * x + matrix[1] * y + matrix[3];
    return moved;
}

TilesetDrawInfo MakeDrawInfo(const CTilemapBuffer::TilesetInfo& tileset, const glm::mat4& transformationProjection)
{
    const float tw = float(tileset.tilewidth);
    const float th = float(tileset.tileheight);
    const float iw = float(tileset.imagewidth);
    const float ih = float(tileset.imageheight);
    const int64_t rows = tileset.tilecount / tileset.columns;
    // The grid starts at the image's top edge; rows below it are never shown.
    const int64_t rowsBelowGrid = int64_t(tileset.imageheight) - int64_t(tileset.tileheight) * rows;
    TilesetDrawInfo info;
    info.texture_matrix = Translation2D(0.0f, float(rowsBelowGrid) / ih) * Scaling2D(tw / iw, th / ih);
    info.base_matrix = transformationProjection * Matrix4::translation({-0.5f / iw, -0.5f / ih, 0.0f}) *
                       Matrix4::scaling({tw, th, 1.0f});
    info.cull_bound = glm::distance(DeviceXY(info.base_matrix, {0.f, 0.f, 0.f, 1.f}),
                                    DeviceXY(info.base_matrix, {1.f, 1.f, 0.f, 1.f})) +
                      1.0f;
    return info;
}

} // namespace

void CTilemapBuffer::RenderLayer(NObj& layer, const std::wstring& name)
{
    // A tile layer is always drawn with plain alpha blending, whatever its blend mode.
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
    RenderLayer_Actual(layer, name);
    CRenderMgr::ApplyBlendMode(CRenderMgr::Exists() ? CRenderMgr::GetInstance().GetDefaultBlendMode()
                                                    : BlendModes::BlendAlpha);
}

void CTilemapBuffer::RenderLayer_Actual(NObj& layer, const std::wstring& name)
{
    if (!GL::HasCurrentContext() || !CCameraMgr::Exists())
        return;
    NState_Abstract& state = layer.GetAbstractState(NStateGetMethod::GET);
    // A layer state holds a CTransform; GetComponent reports a missing one.
    CTransform* transform = state.GetComponent<CTransform>();
    if (!transform)
        return;
    if (!_impl)
        _impl = std::make_shared<CTilemapBufferImpl>();

    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const glm::mat4 transformationProjection = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(
        *transform, renderable ? renderable->_camera_relationship : 0);
    // Multiplies every texel; an alpha of 0 still draws.
    const CColour* colourComponent = state.FindComponent<CColour>();
    const CoreMath::Colour colour =
        colourComponent ? colourComponent->GetColourWorld() : CoreMath::Colour(255.f, 255.f, 255.f, 255.f);
    _impl->SetColour(glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f);

    // Map data and saves can name a layer the file lacks, or hold ids below every
    // tileset: one error line per cause, not one per frame.
    const auto layer_iter = _layer_info.find(name);
    if (layer_iter == _layer_info.end())
    {
        KRW_FRAME_DATA_CHECK_FAILED("layer_iter != _layer_info.end()", "");
        return;
    }
    if (!layer_iter->second.visible)
        return;
    const int32_t tilesetCount = int32_t(_tileset_infos.size());
    for (const auto& [firstgid, tileset_index] : _firstgid_to_tileset_filepath)
        if (tileset_index < 0 || tilesetCount <= tileset_index || int32_t(_tileset_textures.size()) <= tileset_index)
        {
            KRW_FAILED_CHECK("static_cast<int>(_tileset_infos.size()) > tileset_index && "
                             "static_cast<int>(_tileset_textures.size()) > tileset_index",
                             fmt::format("tileset_index: {} _tileset_infos.size(): {}, _tileset_textures.size(): {}",
                                         tileset_index, _tileset_infos.size(), _tileset_textures.size()));
            return;
        }

    std::vector<std::optional<TilesetDrawInfo>> drawInfos(_tileset_infos.size());
    int32_t boundTileset = -1;
    const std::vector<int32_t>& data = layer_iter->second.data;
    const size_t width = size_t(std::max(_width, 1));
    for (size_t i = 0; i < data.size(); ++i)
    {
        const int32_t tile_info = data[i];
        if (tile_info == 0)
            continue;
        // The tileset with the greatest first id not above the tile's id.
        auto iter = _firstgid_to_tileset_filepath.upper_bound(tile_info);
        if (iter == _firstgid_to_tileset_filepath.begin())
        {
            KRW_FRAME_DATA_CHECK_FAILED("iter != _firstgid_to_tileset_filepath.begin()",
                                  fmt::format("tile_info: {}, _firstgid_to_tileset_filepath.size(): {}", tile_info,
                                              _firstgid_to_tileset_filepath.size()));
            return;
        }
        --iter;
        const int32_t tileset_index = iter->second;
        if (tileset_index < 0 || tileset_index >= tilesetCount)
        {
            KRW_FAILED_CHECK("tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_infos.size())",
                             fmt::format("tileset_index: {}", tileset_index));
            return;
        }
        const TilesetInfo& tileset = _tileset_infos[size_t(tileset_index)];
        int64_t localId = int64_t(tile_info) - iter->first;
        if (!tileset.animations.empty())
        {
            const auto animation = tileset.animations.find(int32_t(localId));
            if (animation != tileset.animations.end() && !animation->second.frames.empty())
                localId = animation->second.ShownTileId(int32_t(localId));
        }

        std::optional<TilesetDrawInfo>& drawInfo = drawInfos[size_t(tileset_index)];
        if (!drawInfo)
            drawInfo = MakeDrawInfo(tileset, transformationProjection);
        // The tile's column, and its row counted from the bottom of the grid.
        const int64_t rows = tileset.tilecount / tileset.columns;
        const glm::mat3 tileTextureMatrix =
            drawInfo->texture_matrix *
            Translation2D(float(localId % tileset.columns), float(rows - localId / tileset.columns - 1));
        const glm::mat4 tileMatrix = Translated(drawInfo->base_matrix, float(i % width), float(i / width));

        if (tileset_index >= int32_t(_tileset_textures.size()))
        {
            KRW_FAILED_CHECK("tileset_index >= 0 && tileset_index < static_cast<int>(_tileset_textures.size())", "");
            return;
        }
        if (tileset_index != boundTileset)
        {
            const std::shared_ptr<Texture>& texture = _tileset_textures[size_t(tileset_index)];
            GL::Texture2D* glTexture = texture ? texture->GetGLTexture() : nullptr;
            if (!glTexture)
                continue;
            _impl->BindTexture(*glTexture);
            boundTileset = tileset_index;
        }
        _impl->Draw(tileTextureMatrix, tileMatrix, drawInfo->cull_bound);
    }

    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().RenderWireframe(
            transformationProjection *
                Matrix4::scaling({float(_tile_width) * float(_width), float(_tile_height) * float(_height), 1.0f}) *
                Matrix4::translation({0.5f, 0.5f, 0.0f}),
            CoreMath::Colour(0.f, 255.f, 255.f, 255.f), false);
}

} // namespace krw
