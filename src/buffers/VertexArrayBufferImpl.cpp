/*
 * Draws the mesh that CVertexArrayBuffer::Render has just filled, using a sprite program shared
 * with other drawing. Control runs from the mask lookup through blend mode, uniforms and draw call
 * to the resets that put shared state back. The mesh must therefore hold the command's vertices
 * and indices before Render is called, and a new uniform set for one command needs a matching
 * reset.
 */
#include "buffers/VertexArrayBufferImpl.h"

#include "buffers/Texture.h"
#include "buffers/VertexArrayBuffer.h"
#include "components/Mask.h"
#include "foundation/FailedCheck.h"
#include "objects/NState_Abstract.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderMgr.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

#include <glm/mat3x3.hpp>

namespace krw {

// Starts without vertex or index buffers; CVertexArrayBuffer::Render sees a buffer count other
// than 2 and puts its own mesh in place before the first draw.
CVertexArrayBufferImpl::CVertexArrayBufferImpl() : _mesh(std::make_shared<GL::Mesh>(GL::MeshPrimitive::Triangles)) {}

CVertexArrayBufferImpl::~CVertexArrayBufferImpl() = default;

void CVertexArrayBufferImpl::Render(NState_Abstract& state, const glm::mat4& transformationProjectionMatrix,
                                    const CoreMath::Colour& colour, const VertexArrayCommand& command)
{
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    const glm::vec4 c(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f);
    // A fully transparent object skips the mask check and the draw, yet still reaches the
    // wireframe request at the end.
    if (c.a > 0.0f)
    {
        CMask* mask = state.FindComponent<CMask>();
        if (!mask)
        {
            // Leaves before the blend mode is touched, so there is nothing to put back.
            KRW_FAILED_CHECK("state.HasComponent<CMask>()", "");
            return;
        }
        KRW_CHECK_RENDERER_STATUS();
        CRenderMgr::ApplyBlendMode(command.blendMode);
        static const std::wstring s_program = L"vn_NShader_SpriteAnimationImpl";
        // The shader manager makes this name as the sprite animation program and nothing else.
        auto* sprite = CShaderMgr::Exists()
                           ? static_cast<NShader_SpriteAnimationImpl*>(CShaderMgr::GetInstance().loadShader(s_program).get())
                           : nullptr;
        NObj* owner = state.GetOwnerObj();
        GL::Texture2D* texture = command.texture ? command.texture->GetGLTexture() : nullptr;
        // set_mask_variables comes last so that short-circuiting leaves the mask uniforms alone
        // when program, owner or texture is absent.
        if (sprite && owner && texture && sprite->set_mask_variables(*owner, *mask))
        {
            if (!sprite->IsMaskActive())
                sprite->setUniform(sprite->texture_use_alpha_mask, int32_t(0));
            // The program is shared with the picture sprites: a rule-image change one of
            // them left switched on must not wipe the skeleton.
            sprite->setUniform(sprite->texture_use_alpha_transition, false);
            // The same page goes to both units with identity matrices, so either sampler finds the
            // same texels at the mesh's own coordinates.
            texture->bind(NShader_SpriteAnimationImpl::kUnitFirst);
            texture->bind(NShader_SpriteAnimationImpl::kUnitNext);
            sprite->setUniform(sprite->textureMatrix_texture_first, glm::mat3(1.0f));
            sprite->setUniform(sprite->textureMatrix_texture_next, glm::mat3(1.0f));
            sprite->setUniform(sprite->_colourUniform, c);
            sprite->setUniform(sprite->_transformationProjectionMatrixUniform, transformationProjectionMatrix);
            const glm::vec4 dark(command.dark[0], command.dark[1], command.dark[2], command.dark[3]);
            if (dark.a > 0.0f)
                sprite->setUniform(sprite->dark_colour, dark);
            // A premultiplied texture takes precedence: with both flags set the value is 2, with
            // drawPremultiplied alone 1, otherwise 0.
            const int32_t premultiplied =
                command.texturePremultiplied ? 2 : command.drawPremultiplied ? 1 : 0;
            if (premultiplied != 0)
                sprite->setUniform(sprite->premultiplied, premultiplied);
            sprite->draw(*_mesh);
            // The program is shared with the picture sprites, which have no dark colour and
            // draw straight colours.
            if (dark.a > 0.0f)
                sprite->setUniform(sprite->dark_colour, glm::vec4(0.0f));
            if (premultiplied != 0)
                sprite->setUniform(sprite->premultiplied, int32_t(0));
            if (render)
                render->CountRenderCall();
        }
        // Stands outside the inner condition because the blend mode was changed even when nothing
        // could be drawn.
        CRenderMgr::ApplyBlendMode(render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha);
        KRW_CHECK_RENDERER_STATUS();
    }
    // The scaling is the right-hand factor, so it applies first: a local point (1, 1) becomes (2,
    // 2) before the object's transform.
    if (render)
        render->RenderWireframe(transformationProjectionMatrix * Matrix4::scaling({2.0f, 2.0f, 2.0f}),
                                CoreMath::Colour(0.f, 0.f, 255.f, 255.f), false);
}

} // namespace krw
