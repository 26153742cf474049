/*
 * Draws one sprite on a four-vertex quad, straight into the scene or through a chain of programs.
 * Render takes the current and next frames from the animation, sets the blend mode, picks the path
 * by the number of programs and puts the default blend mode back. Blend mode, bound framebuffer,
 * texture units and uniforms outlive a draw, so each path sets what it needs just before drawing,
 * and a new early return has to restore the blend mode first.
 */
#include "buffers/SpriteBufferImpl.h"

#include "core/CoreHelper.h"
#include "buffers/BufferMgr.h"
#include "buffers/RenderResource.h"
#include "buffers/Texture.h"
#include "components/Container.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "foundation/FailedCheck.h"
#include "render/NShader.h"
#include "render/QuadBatch.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/ShaderMgr.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

#include <span>

namespace krw {

namespace {

// What one draw samples: the shown frame, the frame it blends towards and their GPU
// textures. Empty when the shown frame has no image on the GPU.
struct Frames
{
    TextureInfo cur;
    TextureInfo next;
    GL::Texture2D* curGl = nullptr;
    GL::Texture2D* nextGl = nullptr;
};

// In a filled result both GL pointers are non-null, so Render uses them without checking.
std::optional<Frames> TakeFrames(CSpriteAnimationCtrl& animation)
{
    std::optional<TextureInfo> cur = animation.GetCurrentTextureInfo_Optional();
    if (!cur || !cur->texture)
        return std::nullopt;
    Frames frames;
    frames.curGl = cur->texture->GetGLTexture();
    if (!frames.curGl)
        return std::nullopt;
    frames.cur = std::move(*cur);
    // A next frame that cannot be had (its image failed) leaves the shown one standing.
    std::optional<TextureInfo> next = animation.GetNextTransitionTextureInfo_Optional();
    GL::Texture2D* nextGl = next && next->texture ? next->texture->GetGLTexture() : nullptr;
    if (nextGl)
    {
        frames.next = std::move(*next);
        frames.nextGl = nextGl;
    }
    else
    {
        // With the same texture and rectangle on both sides, Render's one-frame test holds and no
        // blend towards a missing picture is tried.
        frames.next = frames.cur;
        frames.nextGl = frames.curGl;
    }
    return frames;
}

// Null when there is no shader manager or it returns no program; Render then draws nothing on the
// built-in path.
NShader_SpriteAnimationImpl* BuiltinSpriteProgram()
{
    static const std::wstring s_name = L"vn_NShader_SpriteAnimationImpl";
    if (!CShaderMgr::Exists())
        return nullptr;
    // The shader manager makes this name as the sprite animation program and nothing else.
    return static_cast<NShader_SpriteAnimationImpl*>(CShaderMgr::GetInstance().loadShader(s_name).get());
}

} // namespace

// _mesh is built from _vertices, so _vertices must stay declared before it in the class: members
// are initialised in declaration order.
CSpriteBufferImpl::CSpriteBufferImpl(float width, float height, bool flipU, bool flipV)
    : _width(width), _height(height), _flipU(flipU), _flipV(flipV),
      _vertices(Vertices(width, height, flipU, flipV)), _mesh(MakeQuadMesh(_vertices))
{
}

CSpriteBufferImpl::~CSpriteBufferImpl() = default;

std::array<float, 20> CSpriteBufferImpl::Vertices(float width, float height, bool flipU, bool flipV)
{
    // Without flips the left edge samples u = 0 and the top edge v = 1. Flipping U gives u0 = 1
    // and u1 = 0, which mirrors the picture while the positions stay put.
    const float u0 = flipU ? 1.f : 0.f;
    const float u1 = 1.f - u0;
    const float vTop = flipV ? 0.f : 1.f;
    const float vBottom = 1.f - vTop;
    // The order is top left, bottom left, top right, bottom right. A strip makes two triangles of
    // it that share the diagonal from bottom left to top right; any other order could leave part
    // of the quad uncovered.
    return {
        0.f,   0.f,    0.f, u0, vTop,    //
        0.f,   height, 0.f, u0, vBottom, //
        width, 0.f,    0.f, u1, vTop,    //
        width, height, 0.f, u1, vBottom, //
    };
}

std::shared_ptr<GL::Mesh> CSpriteBufferImpl::MakeQuadMesh(const std::array<float, 20>& vertices)
{
    auto mesh = std::make_shared<GL::Mesh>(GL::MeshPrimitive::TriangleStrip);
    GL::Buffer buffer;
    buffer.setData(std::span<const float>(vertices), GL::BufferUsage::StaticDraw);
    // Five floats make the 20-byte stride, and the texture coordinates start at byte 12, after the
    // three position floats. A change to the layout of Vertices has to be matched here.
    mesh->addVertexBuffer(std::move(buffer), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(4);
    return mesh;
}

glm::mat3 CSpriteBufferImpl::TextureMatrix(const TextureInfo& info)
{
    const CoreMath::RectF& rect = info.texture_rect;
    return glm::mat3(glm::vec3(rect.w, 0.f, 0.f), glm::vec3(0.f, rect.h, 0.f), glm::vec3(rect.x, rect.y, 1.f));
}

void CSpriteBufferImpl::Render(CComponentContainer& state, const glm::mat4& matrix, const CoreMath::Colour& colour,
                               const std::vector<NShader_SpriteImpl*>& programs, const std::vector<NShader*>& effects)
{
    // Texture units and uniforms are shared GL state: an effect sets its own right before
    // its program draws.
    const auto prepare = [&effects](size_t i) { return i >= effects.size() || effects[i]->PrepareForDraw(); };
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    // A fully transparent sprite skips the component checks and all drawing but still reaches the
    // wireframe at the end.
    if (colour.a > 0.f)
    {
        CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>();
        CMask* mask = state.FindComponent<CMask>();
        if (!animation || !mask)
        {
            KRW_FAILED_CHECK("state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>()", "");
            return;
        }
        std::optional<Frames> frames = TakeFrames(*animation);
        if (!frames)
            return;
        const float progress = animation->GetFrameProgress();
        // Two identical frames blend to that frame at any progress, as a finished change does.
        const bool oneFrame = progress >= 1.0f || (frames->curGl == frames->nextGl &&
                                                   frames->cur.texture_rect == frames->next.texture_rect);
        // This is the size of the whole texture, not of the frame's rectangle; the chain's targets
        // are made to match it.
        const CoreMath::Vector2<int> size = frames->cur.texture->GetSize();
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();

        const CRenderable* renderable = state.FindComponent<CRenderable>();
        const BlendMode defaultMode = render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha;
        CRenderMgr::ApplyBlendMode(renderable ? renderable->blendMode : defaultMode);
        const glm::vec4 c(colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f);

        if (programs.empty())
        {
            NShader_SpriteAnimationImpl* sprite = BuiltinSpriteProgram();
            NObj* owner = state.GetOwnerObj();
            // The mask values go in first, and IsMaskActive is consulted only when this succeeds.
            // If the program, the owner or the mask setup is missing, drawn is false and no quad
            // is drawn.
            const bool drawn = sprite && owner && sprite->set_mask_variables(*owner, *mask);
            const std::shared_ptr<Texture>& rule = animation->GetTransitionTexture();
            GL::Texture2D* ruleGl = drawn && rule ? rule->GetGLTexture() : nullptr;
            // The plain program samples a single texture, so it serves only when no blend, rule
            // image or active mask is needed. It takes the next frame, because at progress 1 that
            // is the one fully shown, and otherwise both frames are the same.
            NShader_SpriteAnimationImpl::Plain* plain =
                drawn && oneFrame && !ruleGl && !sprite->IsMaskActive() ? sprite->GetPlain() : nullptr;
            CQuadBatch* batch = plain && render ? render->OpenQuadBatch() : nullptr;
            // When Add answers false, the same quad is drawn on its own by the branch below.
            if (batch && batch->Add(CQuadBatch::Kind::Sprite, *frames->nextGl,
                                    {&_vertices, matrix, TextureMatrix(frames->next), c}))
            {
                // Drawn with the quads around it.
            }
            else if (plain)
            {
                frames->nextGl->bind(NShader_SpriteAnimationImpl::kUnitNext);
                plain->setUniform(plain->textureMatrix_texture_next, TextureMatrix(frames->next));
                plain->setUniform(plain->_colourUniform, c);
                plain->setUniform(plain->_transformationProjectionMatrixUniform, matrix);
                plain->draw(*_mesh);
            }
            else if (drawn)
            {
                // A uniform keeps its value in the program between draws, so the switch is cleared
                // here lest an earlier masked sprite's setting carry over.
                if (!sprite->IsMaskActive())
                    sprite->setUniform(sprite->texture_use_alpha_mask, int32_t(0));
                frames->curGl->bind(NShader_SpriteAnimationImpl::kUnitFirst);
                frames->nextGl->bind(NShader_SpriteAnimationImpl::kUnitNext);
                if (ruleGl)
                    ruleGl->bind(NShader_SpriteAnimationImpl::kUnitAlphaTransition);
                // Set on every draw, with or without a rule image, for the same reason.
                sprite->setUniform(sprite->texture_use_alpha_transition, ruleGl != nullptr);
                sprite->setUniform(sprite->textureMatrix_texture_first, TextureMatrix(frames->cur));
                sprite->setUniform(sprite->textureMatrix_texture_next, TextureMatrix(frames->next));
                sprite->setUniform(sprite->time_passed_fraction, progress);
                sprite->setUniform(sprite->_colourUniform, c);
                sprite->setUniform(sprite->_transformationProjectionMatrixUniform, matrix);
                sprite->draw(*_mesh);
            }
        }
        else if (programs.size() == 1)
        {
            // A refusal leaves before the render call count and the wireframe, so the blend mode
            // has to be restored here.
            if (!prepare(0))
            {
                CRenderMgr::ApplyBlendMode(defaultMode);
                return;
            }
            NShader_SpriteImpl& program = *programs.front();
            program.setUniform(program._colourUniform, c);
            program.setUniform(program._transformationProjectionMatrixUniform, matrix);
            program.bindTexture(*frames->curGl);
            program.draw(*_mesh);
        }
        else if (render && CBufferMgr::Exists())
        {
            const std::shared_ptr<CBufferMgr::RenderResource> resource =
                CBufferMgr::GetInstance().GetRenderResource(size.x, size.y);
            // Stretches the unit quad over the whole target: (0, 0) lands on clip (-1, 1) and (1,
            // 1) on (1, -1), whatever the size.
            const glm::mat4 whole = resource->matrix * Matrix4::scaling({float(size.x), float(size.y), 1.f});
            const size_t n = programs.size();
            // With three programs, i = 2 draws the sprite's texture into target 0, then i = 1
            // draws texture 0 into target 1. With two, only i = 1 runs, from the sprite's texture.
            // Either way the loop ends on target 1, and a pass never samples the target it draws
            // into.
            for (size_t i = n - 1; i >= 1; --i)
            {
                const size_t k = i % 2;
                // The clear comes before prepare, so if the effect refuses, the next pass reads
                // transparent white and not the leftovers of another sprite.
                resource->framebuffers[k]->clearColor(0, {1.f, 1.f, 1.f, 0.f}).bind();
                if (!prepare(i))
                    continue;
                NShader_SpriteImpl& program = *programs[i];
                program.setUniform(program._colourUniform, c);
                program.setUniform(program._transformationProjectionMatrixUniform, whole);
                program.bindTexture(i == n - 1 ? *frames->curGl : *resource->textures[1 - k]);
                program.draw(*_mesh);
            }
            KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
            // The passes above left an off-screen framebuffer bound; without this call program 0
            // would draw into target 1 while sampling it.
            render->BindForRendering();
            if (!prepare(0))
            {
                CRenderMgr::ApplyBlendMode(defaultMode);
                return;
            }
            NShader_SpriteImpl& first = *programs.front();
            first.setUniform(first._colourUniform, c);
            first.setUniform(first._transformationProjectionMatrixUniform, matrix);
            first.bindTexture(*resource->textures[1]);
            first.draw(*_mesh);
            KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
        }

        CRenderMgr::ApplyBlendMode(defaultMode);
        // Counts one call for the sprite, however many passes its chain took.
        if (render)
            render->CountRenderCall();
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    }
    // The shift puts the outline's origin at the middle of the unit quad, before the scaling by
    // the quad's own width and height.
    if (render)
        render->RenderWireframe(matrix * Matrix4::translation({0.5f, 0.5f, 0.f}) *
                                    Matrix4::scaling({_width, _height, 0.f}),
                                CoreMath::Colour(0.f, 255.f, 0.f, 255.f), false);
}

} // namespace krw
