#include "tilemaps/TilemapBufferImpl.h"

#include "buffers/SpriteBufferImpl.h"
#include "render/FlatGL3D.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Mesh.h"

namespace krw {

CTilemapBufferImpl::CTilemapBufferImpl()
    // The unit sprite quad: (0, 0) samples (0, 1), (1, 1) samples (1, 0).
    : _mesh(CSpriteBufferImpl::MakeQuadMesh(CSpriteBufferImpl::Vertices(1.f, 1.f, false, false))),
      _shader(std::make_shared<FlatGL3D>(FlatGL3D::Textured | FlatGL3D::TextureTransformation))
{
    CheckProgramBuilt(*_shader, ProgramFailurePolicy::EndProcess, "CTilemapBufferImpl");
}

CTilemapBufferImpl::~CTilemapBufferImpl() = default;

void CTilemapBufferImpl::SetColour(const glm::vec4& colour) { _shader->setColor(colour); }

void CTilemapBufferImpl::BindTexture(GL::Texture2D& texture) { _shader->bindTexture(texture); }

bool CTilemapBufferImpl::Draw(const glm::mat3& textureMatrix, const glm::mat4& tileMatrix, float cullBound)
{
    const glm::vec4 centre = tileMatrix * glm::vec4(0.5f, 0.5f, 0.f, 1.f);
    const float x = centre.x / centre.w;
    const float y = centre.y / centre.w;
    if (x < -cullBound || x > cullBound || y < -cullBound || y > cullBound)
        return false;
    _shader->setTextureMatrix(textureMatrix).setTransformationProjectionMatrix(tileMatrix);
    _shader->draw(*_mesh);
    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().CountRenderCall();
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    return true;
}

} // namespace krw
