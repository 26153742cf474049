/*
 * Draws one glyph as a unit quad scaled to the glyph's pixel size. Render first tries to add the
 * quad to the open batch, using the atlas page or the glyph's own texture, and otherwise draws it
 * at once through the glyph program and this object's mesh. Both routes use the same placement and
 * colours, so they differ only in texture, vertices and mask handling. The blend mode is set
 * before the draw and put back to the default after it.
 */
#include "buffers/FaceBufferImpl.h"

#include "buffers/GlyphAtlas.h"
#include "buffers/SpriteBufferImpl.h"
#include "buffers/Texture.h"
#include "components/Container.h"
#include "components/Mask.h"
#include "foundation/FailedCheck.h"
#include "render/QuadBatch.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderGlyphImpl.h"
#include "render/ShaderMgr.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"
#include "text/Glyph.h"

namespace krw {

// Each row is one corner: position x, y, z, then texture u, v. Position and texture coordinates
// agree, so scaling by width and height stretches the whole texture over the glyph's rectangle.
const std::array<float, 20>& CFaceBufferImpl::Vertices()
{
    static const std::array<float, 20> s_vertices{
        0, 0, 0, 0, 0, //
        0, 1, 0, 0, 1, //
        1, 0, 0, 1, 0, //
        1, 1, 0, 1, 1, //
    };
    return s_vertices;
}

CFaceBufferImpl::CFaceBufferImpl() : _mesh(CSpriteBufferImpl::MakeQuadMesh(Vertices())) {}

CFaceBufferImpl::~CFaceBufferImpl() = default;

namespace {

// Answers null without a shader manager; Render then opens no batch and skips the direct draw as
// well.
NShader_GlyphImpl* GlyphProgram()
{
    static const std::wstring s_name = L"vn_NShader_GlyphImpl";
    if (!CShaderMgr::Exists())
        return nullptr;
    // The shader manager makes this name as the glyph program and nothing else.
    return static_cast<NShader_GlyphImpl*>(CShaderMgr::GetInstance().loadShader(s_name).get());
}

glm::vec4 Normalised(const CoreMath::Colour& c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

// Governs only the use of atlas pages: when off, a glyph can still join a batch with its own
// texture.
bool g_faceAtlasDrawing = true;

} // namespace

void CFaceBufferImpl::SetAtlasDrawing(bool on) { g_faceAtlasDrawing = on; }

bool CFaceBufferImpl::AtlasDrawing() { return g_faceAtlasDrawing; }

void CFaceBufferImpl::Render(const std::wstring& key, CComponentContainer& state, const Glyph* glyph,
                             const glm::mat4& matrix, const CoreMath::Colour& colour0, float colour0_stop,
                             const CoreMath::Colour& colour1, int32_t thickness)
{
    if (!glyph)
    {
        KRW_FAILED_CHECK("_glyph", "");
        return;
    }
    if (!glyph->texture)
        return;
    // The margin around the glyph inside its texture. With thickness 2 and border 1 the quad
    // starts at (-3, -3), which puts the glyph's origin 3 pixels inside it.
    const float v = float(thickness + glyph->border);
    const float w = float(glyph->textureRect.w);
    const float h = float(glyph->textureRect.h);
    const glm::mat4 placed = matrix * Matrix4::translation({-v, -v, 0.f});
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    if (colour0.a > 0.f)
    {
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
        CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
        NShader_GlyphImpl* program = GlyphProgram();
        CMask* mask = state.FindComponent<CMask>();
        if (!mask)
        {
            KRW_FAILED_CHECK("parent_state.HasComponent<CMask>()", "");
            return;
        }
        // A glyph without mask reference can be drawn with the quads around it.
        CQuadBatch* batch = program && render && !mask->mask_obj && mask->mask_name.empty() ? render->OpenQuadBatch()
                                                                                           : nullptr;
        GL::Texture2D* batchTexture = nullptr;
        // Texture and vertices must change together: the atlas vertices fit only the page, the
        // unit quad only the glyph's own texture.
        const std::array<float, 20>* vertices = &Vertices();
        // The fill's stop is compared with v, which is the glyph's own only in its own
        // texture; below a stop of 1 the page's v would move the gradient.
        if (batch && glyph->atlasPage && g_faceAtlasDrawing && !(colour0_stop < 1.f))
            if ((batchTexture = glyph->atlasPage->GetGLTexture()))
                vertices = &glyph->atlasVertices;
        // Reached when the page was ruled out or has no GL texture; the vertices are then still
        // the unit quad.
        if (batch && !batchTexture)
            batchTexture = glyph->texture->GetGLTexture();
        // The texture is set only when a batch exists, so testing it also guards the call on the
        // batch. If Add refuses the quad, the direct draw below takes over.
        if (batchTexture && batch->Add(CQuadBatch::Kind::Glyph, *batchTexture,
                                       {vertices, placed * Matrix4::scaling({w, h, 1.f}), glm::mat3(1.f),
                                        Normalised(colour0), Normalised(colour1), colour0_stop}))
        {
            // Drawn with the quads around it.
        }
        else if (program && program->set_mask_variables(*glyph, matrix, *mask))
        {
            // The texture and uniforms have to be in place before the draw call, which uses
            // whatever the program holds at that moment.
            if (GL::Texture2D* texture = glyph->texture->GetGLTexture())
            {
                texture->bind(NShader_GlyphImpl::kUnitFont);
                program->setUniform(program->colour1, Normalised(colour1));
                program->setUniform(program->colour0_stop, colour0_stop);
                program->setUniform(program->_colourUniform, Normalised(colour0));
                program->setUniform(program->_transformationProjectionMatrixUniform,
                                    placed * Matrix4::scaling({w, h, 1.f}));
                program->draw(*_mesh);
            }
        }
        CRenderMgr::ApplyBlendMode(render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha);
        if (render)
            render->CountRenderCall(key);
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    }
    // Asked for even when the glyph is fully clear. The outline is centred on its origin, so the
    // half-unit shift moves it onto the quad, which starts at its corner: for a 10 by 20 glyph the
    // centre lands at (5, 10).
    if (render)
        render->RenderWireframe(placed * Matrix4::scaling({w, h, 0.f}) * Matrix4::translation({0.5f, 0.5f, 0.f}),
                                CoreMath::Colour(225.f, 225.f, 0.f, 255.f), false);
}

} // namespace krw
