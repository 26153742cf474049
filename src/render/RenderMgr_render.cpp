#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "buffers/SpriteBuffer.h"
#include "buffers/SquareColouredImpl.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "render/Camera.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "foundation/LogClock.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NAxes.h"
#include "objects/NGrid.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "input/Cursor.h"
#include "render/RenderMgrImpl.h"
#include "render/RendererStatus.h"
#include "render/NShader.h"
#include "render/QuadBatch.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Context.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Matrix.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Texture2D.h"
#include "text/Backlog.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <array>
#include <cmath>

namespace krw {

namespace {

// What a frame reads of the system variables; their defaults before the first game state.
struct FrameSettings
{
    bool allow_render = true;
    CoreMath::Colour clear{0.f, 0.f, 0.f, 255.f};
    CoreMath::Colour windowClearColour{0.f, 0.f, 0.f, 255.f};
    bool highQuality = true;
};

FrameSettings ReadFrameSettings()
{
    FrameSettings settings;
    if (!CoreHelper::SysVars_Exists())
        return settings;
    SysVars& vars = CoreHelper::SysVars();
    settings.allow_render = vars.allow_render.getCurVal();
    settings.clear = vars.clear.getCurVal();
    settings.windowClearColour = vars.windowClearColour.getCurVal();
    settings.highQuality = vars.imageDefaultQuality.getCurVal() == ImageQuality::high;
    return settings;
}

glm::vec4 Unit(const CoreMath::Colour& colour)
{
    return {colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, colour.a / 255.f};
}

// Whether the backing of the game area would only paint again what the window's clear left:
// the same opaque colour of whole channel values, which a clear and an alpha-blended draw
// both store exactly. A full-window blended pass is not free on a software rasteriser.
bool BackingRepaintsClear(const FrameSettings& settings)
{
    const CoreMath::Colour& backing = settings.clear;
    for (const float channel : {backing.r, backing.g, backing.b})
        if (channel < 0.f || channel > 255.f || channel != std::floor(channel))
            return false;
    return backing.a == 255.f && backing == settings.windowClearColour;
}

// Both the read and the draw completeness of the framebuffer; each incomplete one is
// described on the library debug output.
bool check_framebuffer_status(GL::Framebuffer& framebuffer)
{
    const GL::FramebufferStatus read = framebuffer.checkStatus(GL::FramebufferTarget::Read);
    if (read != GL::FramebufferStatus::Complete)
        LibraryOutput::PrintLine(LibraryOutput::Stream::Debug,
                                 "framebuffer status read error: " + GL::FramebufferStatusName(read));
    const GL::FramebufferStatus draw = framebuffer.checkStatus(GL::FramebufferTarget::Draw);
    if (draw != GL::FramebufferStatus::Complete)
        LibraryOutput::PrintLine(LibraryOutput::Stream::Debug,
                                 "framebuffer status draw error: " + GL::FramebufferStatusName(draw));
    return read == GL::FramebufferStatus::Complete && draw == GL::FramebufferStatus::Complete;
}

void SetDepthWrites(bool enable)
{
    GL::SendPendingDraws();
    glDepthMask(enable ? GL_TRUE : GL_FALSE);
}

void DrawIfPresent(const std::shared_ptr<NObj>& obj)
{
    if (obj)
        obj->RenderIfAlive();
}

} // namespace

// ---- Targets ------------------------------------------------------------------------------

bool CRenderMgr::Init(int32_t width, int32_t height)
{
    ManagerTrace::Called("CRenderMgr::Init");
    if (!GL::HasCurrentContext())
    {
        if (width <= 0 || height <= 0)
            return false;
        _sceneSize = {width, height};
        return true;
    }
    KRW_CHECK_RENDERER_STATUS();
    const CoreMath::Vector2<int> size{width, height};

    // The targets are made aside and stored only once both are complete: stored as they
    // are made, a size GL refuses would leave the scene texture without storage behind the
    // previous framebuffer, and every later frame would show black.
    auto rendertex = std::make_shared<GL::Texture2D>();
    rendertex->setStorage(GL::TextureFormat::RGBA8, size).setWrapping(GL::SamplerWrapping::ClampToEdge);
    auto depth = std::make_shared<GL::Renderbuffer>();
    depth->setStorage(GL::RenderbufferFormat::DepthComponent32F, size);
    auto frameBuffer = std::make_shared<GL::Framebuffer>(CoreMath::RectI{0, 0, width, height});
    frameBuffer->attachColorTexture(0, *rendertex).attachDepthRenderbuffer(*depth);
    if (!check_framebuffer_status(*frameBuffer))
    {
        KRW_FAILED_CHECK("check_framebuffer_status(*frame_buffer)", "");
        return false;
    }
    KRW_CHECK_RENDERER_STATUS();

    auto rendertexAuto = std::make_shared<GL::Texture2D>();
    rendertexAuto->setStorage(GL::TextureFormat::RGBA8, size).setWrapping(GL::SamplerWrapping::ClampToEdge);
    auto frameBufferAuto = std::make_shared<GL::Framebuffer>(CoreMath::RectI{0, 0, width, height});
    frameBufferAuto->attachColorTexture(0, *rendertexAuto);
    if (!check_framebuffer_status(*frameBufferAuto))
    {
        KRW_FAILED_CHECK("check_framebuffer_status(*frame_buffer)", "");
        return false;
    }
    KRW_CHECK_RENDERER_STATUS();

    _rendertex = std::move(rendertex);
    _depth_renderbuffer = std::move(depth);
    _frame_buffer = std::move(frameBuffer);
    _rendertex_shader_auto = std::move(rendertexAuto);
    _frame_buffer_shader_auto = std::move(frameBufferAuto);
    _draw_calls_at_depth_clear.reset();
    _screen_quad = std::make_shared<BufferImpl>(size);
    // A new resolution ends the screen's effects; a script waiting for one reads on.
    DropPostShaders(_post_shader_ctrl);
    _post_shader_ctrl = std::make_shared<CShaderCtrl>();
    _sceneSize = size;
    _defaultFramebuffer.bind();
    return true;
}

// ---- The frame --------------------------------------------------------------------------

bool CRenderMgr::Render()
{
    ManagerTrace::Called("CRenderMgr::Render");
    if (!GL::HasCurrentContext())
        return false;
    KRW_CHECK_RENDERER_STATUS();
    // Before a successful Init there is nothing to draw into, nor a quad to blit with.
    if (!_frame_buffer || !_rendertex || !_screen_quad)
    {
        KRW_FAILED_CHECK("_frame_buffer && _rendertex", "");
        return false;
    }
    // Draws ask for their pictures every frame.
    const CTextureMgr::FrameRequest everyFrame;
    const uint64_t drawCallsBefore = GL::DrawCallCount();
    const FrameSettings settings = ReadFrameSettings();
    // Whether every pixel of the scene target is opaque: cleared to an opaque colour and
    // drawn over only in blend modes that keep it so.
    bool sceneOpaque = false;
    if (settings.allow_render)
    {
        ClearRender();
        WatchOpaqueKeeping();
        SetDepthTest(true);
        RenderEntities();
        sceneOpaque = _frame_shortcuts && settings.clear.a == 255.f && OpaqueKeptSinceWatch();
    }
    KRW_CHECK_RENDERER_STATUS();
    SetDepthTest(false);

    const bool repaintsClear = BackingRepaintsClear(settings);
    // An opaque scene copied over the whole window leaves nothing of the window's colour.
    const bool fillsWindow = sceneOpaque && !HasActivePostShaders() && repaintsClear &&
                             _screen_quad->Fills(_defaultFramebuffer.viewport());
    if (fillsWindow)
        _defaultFramebuffer.clearDepth();
    else
        _defaultFramebuffer.clear(Unit(settings.windowClearColour));
    _blit_copied = false;
    _window_cleared_as_scene = false;
    // At scale one the unblended quad takes each texel to the pixel at the same place
    // (nearest, tint one): a framebuffer copy gives the very same pixels without running a
    // fragment program for each. A scene nothing was drawn into since its clear holds its
    // clear colour everywhere, and the window cleared to that colour gets them too.
    if (fillsWindow && _defaultFramebuffer.viewport().w == _sceneSize.x &&
        _defaultFramebuffer.viewport().h == _sceneSize.y &&
        ((_window_cleared_as_scene = SceneUndrawnSinceClear() && ClearWindowAsScene()) || CopyScene()))
    {
        // The scene texture keeps the filtering a drawn blit at scale one gives it.
        _rendertex->setMagnificationFilter(GL::SamplerFilter::Nearest)
            .setMinificationFilter(GL::SamplerFilter::Nearest, GL::SamplerMipmap::Nearest);
        _blit_unblended = true;
        _blit_copied = !_window_cleared_as_scene;
        KRW_CHECK_RENDERER_STATUS();
        _frame_draw_calls = int32_t(GL::DrawCallCount() - drawCallsBefore);
        return settings.allow_render;
    }
    if (!_coloured_quad)
        _coloured_quad = std::make_shared<CSquareColouredImpl>();
    ApplyBlendMode(BlendModes::BlendAlpha);

    NShader_SpriteImpl* program = nullptr;
    if (_post_shader_ctrl)
    {
        const std::vector<NShader*> active = _post_shader_ctrl->GetActiveShaders();
        if (!active.empty())
        {
            active.front()->UpdateShaderVars();
            program = active.front()->GetImpl();
        }
    }
    _screen_quad->Draw(repaintsClear ? nullptr : &settings.clear, *_coloured_quad, *_rendertex,
                       _defaultFramebuffer.viewport(), program, settings.highQuality, sceneOpaque);
    _blit_unblended = sceneOpaque && !program;
    KRW_CHECK_RENDERER_STATUS();
    _frame_draw_calls = int32_t(GL::DrawCallCount() - drawCallsBefore);
    return settings.allow_render;
}

bool CRenderMgr::CopyScene()
{
    // A multisampled window takes no copy from a single-sampled target.
    GL::SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLint windowSamples = 0;
    glGetIntegerv(GL_SAMPLES, &windowSamples);
    if (windowSamples != 0)
        return false;
    const CoreMath::RectI& viewport = _defaultFramebuffer.viewport();
    GLint previousRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _frame_buffer->id());
    glBlitFramebuffer(0, 0, _sceneSize.x, _sceneSize.y, viewport.x, viewport.y, viewport.x + viewport.w,
                      viewport.y + viewport.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    return true;
}

bool CRenderMgr::SceneUndrawnSinceClear() const
{
    return _draw_calls_at_depth_clear && *_draw_calls_at_depth_clear == GL::DrawCallCount();
}

bool CRenderMgr::ClearWindowAsScene()
{
    GL::SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The copy stores the scene's bytes as they are: a window of other channel sizes, with
    // samples, or a scissor box the copy would keep to, takes the copy.
    std::array<GLint, 5> window{};
    for (size_t i = 0; i < window.size(); ++i)
        glGetIntegerv(std::array<GLenum, 5>{GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS, GL_SAMPLES}[i],
                      &window[i]);
    if (window[0] != 8 || window[1] != 8 || window[2] != 8 || (window[3] != 0 && window[3] != 8) || window[4] != 0 ||
        glIsEnabled(GL_SCISSOR_TEST))
        return false;
    const CoreMath::RectI& viewport = _defaultFramebuffer.viewport();
    std::array<GLboolean, 4> mask{};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask.data());
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_SCISSOR_BOX, box.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, viewport.y, viewport.w, viewport.h);
    // The very values the scene was cleared with, turned into bytes the same way.
    glClearBufferfv(GL_COLOR, 0, &_scene_clear_colour[0]);
    glScissor(box[0], box[1], box[2], box[3]);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
    return true;
}

bool CRenderMgr::ClearRender()
{
    if (!_frame_buffer || !_rendertex)
    {
        KRW_FAILED_CHECK("_frame_buffer && _rendertex", "");
        return false;
    }
    SetDepthTestForced(true);
    SetDepthWrites(true);
    GL::SendPendingDraws();
    glDepthFunc(GL_LEQUAL);
    const CoreMath::Colour clear = ReadFrameSettings().clear;
    const bool whole = !glIsEnabled(GL_SCISSOR_TEST);
    _scene_clear_colour = Unit(clear);
    _frame_buffer->clearColor(0, _scene_clear_colour).clearDepth(1.0f);
    _frame_buffer->bind();
    _draw_calls_at_depth_clear.reset();
    if (whole)
        _draw_calls_at_depth_clear = GL::DrawCallCount();
    return true;
}

void CRenderMgr::BindForRendering()
{
    if (!_frame_buffer || !_rendertex)
    {
        KRW_FAILED_CHECK("_frame_buffer && _rendertex", "");
        return;
    }
    _frame_buffer->bind();
}

// ---- The object pass ----------------------------------------------------------------------

void CRenderMgr::RenderEntities()
{
    LogClock clock(L"RenderEntities", 1000.f);
    _render_call_count = 0;
    _render_call_count_by_name.clear();
    CollectRenderList();
    if (!CoreHelper::SysVars_Exists())
        return;
    Entities& entities = CoreHelper::Entities();
    // The backlog's window text reaches its textbox before anything is drawn.
    if (entities.pBacklog)
        entities.pBacklog->ApplyPendingText();
    SortRenderList();

    SetDepthWrites(false);
    DrawIfPresent(entities.pAxes);
    DrawIfPresent(entities.pGrid);
    DrawIfPresent(CObjHelper::getObjWithNType(NType::sysSkybox));
    SetDepthWrites(true);

    // An object that holds a sprite buffer is drawn through it; any other draws itself.
    // Objects whose layer lies in the layer shader's range are drawn into the auto-shader
    // target, which goes into the scene at the first object above the range (or after the
    // walk) at the highest layer drawn into it.
    const SysVars::AutoShader& autoShader = CoreHelper::SysVars().shader_auto_applied.getCurVal();
    const float layerMin = static_cast<float>(autoShader.layer_min);
    const float layerMax = static_cast<float>(autoShader.layer_max);
    std::optional<float> last_rendered_layer;
    bool bound = false;
    _auto_shader_advanced = false;
    const auto draw = [](NObj& obj) {
        if (!CSpriteBuffer::RenderIfPresent(obj))
            obj.Render();
    };
    // Consecutive quads of one program and texture go to GL together from here to the end
    // of the pass.
    _quad_batch_open = _draw_batching;
    for (NObj* obj : _render_list)
    {
        if (!obj->IsAlive())
            continue;
        // Without a layer shader the layers decide nothing here: no world centre is
        // computed only to be dropped.
        if (!autoShader.shader)
        {
            draw(*obj);
            continue;
        }
        CTransform* transform = obj->GetAbstractState().FindComponent<CTransform>();
        if (!transform)
        {
            draw(*obj);
            continue;
        }
        const float r = transform->GetWorldCenterR();
        if (layerMin <= r && r <= layerMax)
        {
            last_rendered_layer = last_rendered_layer ? std::max(*last_rendered_layer, r) : r;
            if (!bound && autoShader.shader)
            {
                bound = true;
                BindAutoShaderForRendering();
            }
        }
        else if (r > layerMax && bound)
        {
            FinishAutoShaderForRendering(last_rendered_layer);
            bound = false;
        }
        draw(*obj);
    }
    if (bound)
        FinishAutoShaderForRendering(last_rendered_layer);

    SetDepthTest(false);
    RenderColliderOutlines();
    DrawIfPresent(entities.pMouseCursor);
    CloseQuadBatch();
    SetDepthTest(true);
}

void CRenderMgr::BindAutoShaderForRendering()
{
    if (!_frame_buffer_shader_auto)
    {
        KRW_FAILED_CHECK("_frame_buffer_shader_auto", "");
        return;
    }
    _frame_buffer_shader_auto->clearColor(0, {1.f, 1.f, 1.f, 0.f}).bind();
}

void CRenderMgr::FinishAutoShaderForRendering(std::optional<float> layer)
{
    BindForRendering();
    if (!layer)
    {
        KRW_FAILED_CHECK("last_rendered_layer", "");
        return;
    }
    const SysVars::AutoShader& autoShader = CoreHelper::SysVars().shader_auto_applied.getCurVal();
    if (!_rendertex_shader_auto || !autoShader.shader || !_screen_quad)
    {
        KRW_FAILED_CHECK("_rendertex_shader_auto && auto_shader_info.shader", "");
        return;
    }
    NShader& shader = *autoShader.shader;
    // A second run of objects in the range within one pass draws without advancing, so the
    // effect's time runs at the frame's pace.
    if (!_auto_shader_advanced)
    {
        _auto_shader_advanced = true;
        shader.Update(CTimeMgr::Exists() ? static_cast<float>(CTimeMgr::GetInstance().GetDeltaRenderMs()) : 0.f);
    }
    NShader_SpriteImpl* program = shader.GetImpl();
    if (program && !shader.PrepareForDraw())
        return;
    _screen_quad->DrawAtLayer(*_rendertex_shader_auto, *layer, program);
}

// ---- The blit ---------------------------------------------------------------------------

CRenderMgr::Letterbox CRenderMgr::ComputeLetterbox(float windowWidth, float windowHeight, float appWidth,
                                                    float appHeight)
{
    Letterbox box;
    const float rx = windowWidth / appWidth;
    const float ry = windowHeight / appHeight;
    box.m = std::min(rx, ry);
    if (rx > ry)
        box.ox = static_cast<int32_t>(std::trunc((windowWidth - box.m * appWidth) * 0.5f));
    else
        box.oy = static_cast<int32_t>(std::trunc((windowHeight - box.m * appHeight) * 0.5f));
    return box;
}

CRenderMgr::BufferImpl::BufferImpl(CoreMath::Vector2<int> size)
    : _size(size), _mesh(GL::MeshPrimitive::Triangles), _program(FlatGL3D::Textured)
{
    const float w = static_cast<float>(size.x);
    const float h = static_cast<float>(size.y);
    const std::array<float, 30> vertices{
        0, 0, 0, 0, 1, //
        w, 0, 0, 1, 1, //
        w, h, 0, 1, 0, //
        0, 0, 0, 0, 1, //
        w, h, 0, 1, 0, //
        0, h, 0, 0, 0, //
    };
    GL::Buffer buffer;
    buffer.setData(std::span<const float>(vertices), GL::BufferUsage::StaticDraw);
    _mesh.addVertexBuffer(std::move(buffer), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(6);
    KRW_CHECK_PROGRAM_BUILT(_program);
}

bool CRenderMgr::BufferImpl::Fills(const CoreMath::RectI& viewport) const
{
    const float w = static_cast<float>(viewport.w);
    const float h = static_cast<float>(viewport.h);
    const Letterbox box = ComputeLetterbox(w, h, static_cast<float>(_size.x), static_cast<float>(_size.y));
    return box.ox == 0 && box.oy == 0 && box.m * static_cast<float>(_size.x) == w &&
           box.m * static_cast<float>(_size.y) == h;
}

void CRenderMgr::BufferImpl::Draw(const CoreMath::Colour* backing, CSquareColouredImpl& quad, GL::Texture2D& texture,
                                  const CoreMath::RectI& viewport, NShader_SpriteImpl* program, bool highQuality,
                                  bool opaque)
{
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    const float w = static_cast<float>(viewport.w);
    const float h = static_cast<float>(viewport.h);
    const float aw = static_cast<float>(_size.x);
    const float ah = static_cast<float>(_size.y);

    // Window pixels, origin top left and y downwards, to clip space.
    const glm::mat4 projection = Matrix4::orthographicProjection({w, -h}, 0.f, 1000.f);
    const glm::mat4 view =
        Matrix4::invertedRigid(Matrix4::lookAt({w / 2, h / 2, 1.f}, {w / 2, h / 2, -1000.f}, {0.f, 1.f, 0.f}));
    const Letterbox box = ComputeLetterbox(w, h, aw, ah);
    const glm::mat4 mvp = projection * view * Matrix4::translation({float(box.ox), float(box.oy), 0.f}) *
                          Matrix4::scaling({box.m, box.m, 1.f});

    if (backing)
        quad.Draw(mvp * Matrix4::scaling({aw, ah, 1.f}), *backing);

    const bool linear = box.m != 1.f && highQuality;
    const GL::SamplerFilter filter = linear ? GL::SamplerFilter::Linear : GL::SamplerFilter::Nearest;
    texture.setMagnificationFilter(filter).setMinificationFilter(
        filter, linear ? GL::SamplerMipmap::Linear : GL::SamplerMipmap::Nearest);

    if (program)
    {
        program->setUniform(program->_colourUniform, glm::vec4(1.f));
        program->setUniform(program->_transformationProjectionMatrixUniform, mvp);
        program->bindTexture(texture);
        program->draw(_mesh);
    }
    else
    {
        // An opaque texture blended in alpha mode takes each source pixel whole (times one,
        // plus the destination times zero): drawn without blending, the window gets the
        // same pixels without the rasteriser reading it back.
        if (opaque)
        {
            GL::SendPendingDraws();
            glDisable(GL_BLEND);
        }
        _program.setColor(glm::vec4(1.f)).setTransformationProjectionMatrix(mvp).bindTexture(texture);
        _program.draw(_mesh);
        if (opaque)
            glEnable(GL_BLEND);
    }
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
}

void CRenderMgr::BufferImpl::DrawAtLayer(GL::Texture2D& texture, float layer, NShader_SpriteImpl* program)
{
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
    float c = 0.f;
    sCamera::Mode mode = sCamera::kDefaultMode;
    if (CoreHelper::SysVars_Exists())
        if (const std::shared_ptr<NCamera>& camera = CoreHelper::Entities().pCamera)
        {
            sCamera& state = camera->GetState();
            mode = state._mode;
            if (CTransform* transform = state.FindComponent<CTransform>())
                c = transform->GetWorldCenterR();
        }
    const float aw = static_cast<float>(_size.x);
    const float ah = static_cast<float>(_size.y);
    // A layer at or above the camera's would put the target at or behind the near plane,
    // where it is clipped whole, taking the visible objects drawn into it along: it is held
    // one near distance in front of that plane.
    const float nearest = c + 2.f * mode._near / CTransform::GetZPerR();
    CTransform placement;
    placement.SetPositionXYR(-aw / 2.f, -ah / 2.f, std::min(layer, nearest) - c);
    const glm::mat4 mvp =
        Matrix4::orthographicProjection({aw, -ah}, -mode._near, -mode._far) * placement.GetWorldMatrix();
    if (program)
    {
        program->setUniform(program->_colourUniform, glm::vec4(1.f));
        program->setUniform(program->_transformationProjectionMatrixUniform, mvp);
        program->bindTexture(texture);
        program->draw(_mesh);
    }
    else
    {
        _program.setColor(glm::vec4(1.f)).setTransformationProjectionMatrix(mvp).bindTexture(texture);
        _program.draw(_mesh);
    }
    KRW_CHECK_RENDERER_STATUS_IF_ENABLED();
}

// ---- Screenshot -------------------------------------------------------------------------

std::shared_ptr<Texture> CRenderMgr::GetScreenshot()
{
    auto ret = std::make_shared<Texture>();
    // Before Init there is no scene target to read: the picture is empty, and loading it fails.
    GL::Image2D image =
        _frame_buffer ? _frame_buffer->read(_frame_buffer->viewport(), GL::PixelFormat::RGBA8Unorm) : GL::Image2D();
    if (!ret->loadFromData(std::move(image)))
        KRW_FAILED_CHECK("ret.loadFromData(std::move(image))", "");
    return ret;
}

} // namespace krw
