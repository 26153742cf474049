/*
 * Draws tiles one quad at a time by two routes. A tile whose centre passes the view test is
 * offered to the open quad batch; if there is none, or it declines, the tile is drawn at once with
 * this object's own mesh and program. SetColour and BindTexture store a value and lower a flag,
 * and the direct route hands it to the program at its next draw.
 */
#include "tilemaps/TilemapBufferImpl.h"

#include "buffers/SpriteBufferImpl.h"
#include "render/FlatGL3D.h"
#include "render/QuadBatch.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

namespace krw {

CTilemapBufferImpl::CTilemapBufferImpl()
    // The unit sprite quad: (0, 0) samples (0, 1), (1, 1) samples (1, 0).
    : _vertices(CSpriteBufferImpl::Vertices(1.f, 1.f, false, false)), _mesh(CSpriteBufferImpl::MakeQuadMesh(_vertices)),
      _shader(std::make_shared<FlatGL3D>(FlatGL3D::Textured | FlatGL3D::TextureTransformation))
{
    KRW_CHECK_PROGRAM_BUILT(*_shader);
}

CTilemapBufferImpl::~CTilemapBufferImpl() = default;

void CTilemapBufferImpl::SetColour(const glm::vec4& colour)
{
    _colour = colour;
    _colourSet = false;
}

void CTilemapBufferImpl::BindTexture(GL::Texture2D& texture)
{
    // A bare pointer is kept, so the texture must outlive the draws that follow, until another one
    // is bound.
    _texture = &texture;
    _textureBound = false;
}

bool CTilemapBufferImpl::Draw(const glm::mat3& textureMatrix, const glm::mat4& tileMatrix, float cullBound)
{
    // With a cullBound of 1.2, a tile centred at x = 1.1 is still drawn, as its near edge may be
    // in view; one at 1.3 is skipped.
    const glm::vec4 centre = tileMatrix * glm::vec4(0.5f, 0.5f, 0.f, 1.f);
    const float x = centre.x / centre.w;
    const float y = centre.y / centre.w;
    if (x < -cullBound || x > cullBound || y < -cullBound || y > cullBound)
        return false;
    CQuadBatch* batch = _texture && CRenderMgr::Exists() ? CRenderMgr::GetInstance().OpenQuadBatch() : nullptr;
    if (batch && batch->Add(CQuadBatch::Kind::Tile, *_texture, {&_vertices, tileMatrix, textureMatrix, _colour}))
    {
        // Drawn with the quads around it.
    }
    else
    {
        if (!_colourSet)
        {
            _shader->setColor(_colour);
            _colourSet = true;
        }
        if (_texture && !_textureBound)
        {
            _shader->bindTexture(*_texture);
            _textureBound = true;
        }
        _shader->setTextureMatrix(textureMatrix).setTransformationProjectionMatrix(tileMatrix);
        _shader->draw(*_mesh);
    }
    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().CountRenderCall();
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    return true;
}

} // namespace krw
