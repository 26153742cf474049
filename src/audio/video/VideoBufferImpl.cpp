/*
 * The planes of a movie picture are converted by a shader on a quad, either straight into the
 * scene or first into an offscreen pair of targets that the object's effects pass back and forth.
 * Draw chooses the route and sets the blend mode around it; both routes share DrawPicture for the
 * conversion. Its check of the plain program comes first and guards the mesh and programs that the
 * other methods use unchecked.
 */
#include "audio/video/VideoBufferImpl.h"

#include "audio/video/Shader_VideoBuffer.h"
#include "audio/video/sMovie.h"
#include "buffers/BufferMgr.h"
#include "buffers/RenderResource.h"
#include "buffers/SpriteBufferImpl.h"
#include "buffers/Texture.h"
#include "components/Renderable.h"
#include "render/BlendMode.h"
#include "render/NShader.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/gl/Context.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

namespace krw {

namespace {

const CoreMath::Colour kOutlineColour(220.f, 220.f, 220.f, 255.f);

} // namespace

VideoBuffer::BufferImpl::BufferImpl(float width, float height, bool flip_x, bool flip_y)
    : _width(width), _height(height), _flip_x(flip_x), _flip_y(flip_y)
{
    // Returning here leaves _shader null, which Draw takes as its sign to do nothing.
    if (!GL::HasCurrentContext())
        return;
    // The sprite quad's layout: with flip_y, v runs with y.
    _mesh = CSpriteBufferImpl::MakeQuadMesh(CSpriteBufferImpl::Vertices(width, height, flip_x, flip_y));
    _shader = std::make_unique<Shader_VideoBuffer>(false);
    KRW_CHECK_PROGRAM_BUILT(*_shader);
}

// The result is dereferenced without a test, which holds because Draw has already returned when
// there is no plain program. Both programs are kept once built, so switching the key on and off
// does not build them again.
Shader_VideoBuffer* VideoBuffer::BufferImpl::ProgramFor(const sMovie& state)
{
    if (!state.chromakey_use)
        return _shader.get();
    // The keyed program is built when a key is first asked for.
    if (!_keyed_shader)
    {
        _keyed_shader = std::make_unique<Shader_VideoBuffer>(true);
        KRW_CHECK_PROGRAM_BUILT(*_keyed_shader);
    }
    return _keyed_shader.get();
}

// Defined here because the header only forward-declares Shader_VideoBuffer, and deleting through
// unique_ptr needs the complete type.
VideoBuffer::BufferImpl::~BufferImpl() = default;

bool VideoBuffer::BufferImpl::DrawPicture(sMovie& state, const glm::mat4& matrix, CoreMath::Vector2<uint32_t> size,
                                          Texture& y, Texture& chroma, const glm::vec4& colour)
{
    // Both textures are checked before either is bound. The false result tells DrawThroughEffects
    // that its target received no picture.
    GL::Texture2D* yGl = y.GetGLTexture();
    GL::Texture2D* chromaGl = chroma.GetGLTexture();
    if (!yGl || !chromaGl)
        return false;
    // Luma goes to unit 0 and chroma to unit 1; the shader's samplers must use the same numbers.
    yGl->bind(0);
    chromaGl->bind(1);
    Shader_VideoBuffer& program = *ProgramFor(state);
    // The key values are set at every draw, so a change in the movie's state shows in its next
    // picture. Key colours go from 0 to 255 down to 0 to 1.
    program.SetChromaKey(state.chromakey_use, int32_t(size.x), int32_t(size.y), state.chromakey.r / 255.f,
                         state.chromakey.g / 255.f, state.chromakey.b / 255.f, state.similarity, state.smoothness,
                         state.spill, state.chromakey_debug);
    program.setUniform(program._colourUniform, colour);
    program.setUniform(program._transformationProjectionMatrixUniform, matrix);
    program.draw(*_mesh);
    return true;
}

// The effects list must not be empty, since size() - 1 would wrap and front() would be invalid;
// Draw calls this only with effects. With effects A, B and C the picture goes into target 0, C
// draws 0 into 1, B draws 1 into 0, and A draws 0 into the scene.
void VideoBuffer::BufferImpl::DrawThroughEffects(sMovie& state, const glm::mat4& matrix,
                                                 CoreMath::Vector2<uint32_t> size, Texture& y, Texture& chroma,
                                                 const glm::vec4& colour,
                                                 const std::vector<NShader*>& effects)
{
    if (!CBufferMgr::Exists() || !CRenderMgr::Exists())
        return;
    CRenderMgr& render = CRenderMgr::GetInstance();
    const int width = int(size.x);
    const int height = int(size.y);
    const std::shared_ptr<CBufferMgr::RenderResource> resource =
        CBufferMgr::GetInstance().GetRenderResource(width, height);
    GL::Mesh& quad = CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1)->GetMesh();
    const glm::mat4 scale = Matrix4::scaling({float(width), float(height), 1.f});
    // The shared quad is 1 by 1, so scaling it by the picture's size makes it cover the whole
    // target.
    const glm::mat4 whole = resource->matrix * scale;

    // The plain picture, replacing what the target held, into target 0.
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const BlendMode objectMode = renderable ? renderable->blendMode : render.GetDefaultBlendMode();
    resource->framebuffers[0]->clearColor(0, {0.f, 0.f, 0.f, 0.f}).bind();
    CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);
    // Drawn in white because the object's colour is applied by the last draw into the scene.
    // Applying it here too would count it twice: an alpha of 0.5 would end as 0.25.
    const bool drawn = DrawPicture(state, resource->matrix, size, y, chroma, glm::vec4(1.f));
    CRenderMgr::ApplyBlendMode(objectMode);
    size_t current = 0;
    // The effects from the last to the second, each from the current target into the other.
    for (size_t i = effects.size() - 1; drawn && i >= 1; --i)
    {
        const size_t target = 1 - current;
        resource->framebuffers[target]->clearColor(0, {1.f, 1.f, 1.f, 0.f}).bind();
        // An effect that declines here is skipped: current stays the same, so the next one reads
        // the same picture and clears this target again.
        if (!effects[i]->PrepareForDraw())
            continue;
        NShader_SpriteImpl& program = *effects[i]->GetImpl();
        program.setUniform(program._colourUniform, glm::vec4(1.f));
        program.setUniform(program._transformationProjectionMatrixUniform, whole);
        program.bindTexture(*resource->textures[current]);
        program.draw(quad);
        current = target;
    }
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    // The scene's target is bound again before the early return, so later drawing does not land in
    // the offscreen one.
    render.BindForRendering();
    // The first effect is the one that draws into the scene, so if it declines the movie does not
    // appear.
    if (!drawn || !effects.front()->PrepareForDraw())
        return;
    NShader_SpriteImpl& first = *effects.front()->GetImpl();
    first.setUniform(first._colourUniform, colour);
    // The object's own matrix is used here, where the offscreen passes used the resource's, so
    // position and rotation are applied once.
    first.setUniform(first._transformationProjectionMatrixUniform, matrix * scale);
    first.bindTexture(*resource->textures[current]);
    first.draw(quad);
}

void VideoBuffer::BufferImpl::Draw(sMovie& state, const glm::mat4& matrix, CoreMath::Vector2<uint32_t> size,
                                   Texture& y, Texture& chroma, const glm::vec4& colour,
                                   const std::vector<NShader*>& effects)
{
    // A program that did not link skips everything, the outline included.
    if (!_shader || !_shader->IsLinked())
        return;
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    if (colour.a > 0.f)
    {
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
        const CRenderable* renderable = state.FindComponent<CRenderable>();
        const BlendMode defaultMode = render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha;
        CRenderMgr::ApplyBlendMode(renderable ? renderable->blendMode : defaultMode);
        if (effects.empty())
            DrawPicture(state, matrix, size, y, chroma, colour);
        else
            DrawThroughEffects(state, matrix, size, y, chroma, colour, effects);
        // The default mode is put back whichever route drew, including when that route returned
        // early.
        CRenderMgr::ApplyBlendMode(defaultMode);
        // Counted once for the movie, however many effect passes it took.
        if (render)
            render->CountRenderCall();
        KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    }
    // For a 640 by 360 movie the outline is centred at (320, 180) and scaled to the full size,
    // matching a quad that starts at (0, 0).
    if (render)
        render->RenderWireframe(matrix * Matrix4::translation({_width / 2.f, _height / 2.f, 0.f}) *
                                    Matrix4::scaling({_width, _height, 0.f}),
                                kOutlineColour, false);
}

} // namespace krw
