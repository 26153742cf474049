#include "render/RenderMgr.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"
#include "buffers/SquareColouredImpl.h"
#include "components/ShaderCtrl.h"
#include "core/TimeMgr.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "render/QuadBatch.h"
#include "render/RenderMgrImpl.h"
#include "render/gl/Context.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <string_view>

namespace krw {

namespace {

// The blend state last written to GL. A GL context keeps one blend state, and the engine
// has one context, so the cache is process-wide; a new context starts from GL's defaults,
// which the generation tells apart.
struct BlendCache
{
    BlendMode mode = BlendModes::BlendAlpha;
    bool applied = false;
    uint64_t contextGeneration = 0;
    uint64_t applications = 0;
    // A mode asked for while quads of the batch wait under the applied one: it reaches GL
    // once they are drawn.
    BlendMode wanted = BlendModes::BlendAlpha;
    bool deferred = false;
    // Whether every mode asked for since the scene target was cleared keeps an opaque
    // destination opaque.
    bool keptOpaque = false;
};

// The depth test as last written to GL, and one asked for while quads wait.
struct DepthTestCache
{
    bool enabled = false;
    bool applied = false;
    uint64_t contextGeneration = 0;
    bool wanted = false;
    bool deferred = false;
};

DepthTestCache& DepthCache()
{
    static DepthTestCache s_depth;
    return s_depth;
}

BlendCache& Cache()
{
    static BlendCache s_cache;
    return s_cache;
}

} // namespace

CRenderMgr::CRenderMgr()
{
    ManagerTrace::Created("CRenderMgr");
    ApplyBlendMode(BlendModes::BlendAlpha);
}

CRenderMgr::~CRenderMgr()
{
    if (_quad_batch)
        _quad_batch->Send();
    ManagerTrace::Destroyed("CRenderMgr");
}

CQuadBatch* CRenderMgr::OpenQuadBatch()
{
    if (!_quad_batch_open)
        return nullptr;
    if (!_quad_batch)
        _quad_batch = std::make_unique<CQuadBatch>();
    return _quad_batch.get();
}

void CRenderMgr::CloseQuadBatch()
{
    _depth_test_left_out = false;
    if (_quad_batch)
    {
        // Quads that make the whole pass into the scene target, whose depth still holds the
        // far plane everywhere, pass the LEQUAL test at every fragment when each is flat and
        // no farther than the one before; nothing reads the depths they would leave before
        // the next frame clears them.
        if (_frame_shortcuts && _quad_batch->HasQuads() && _quad_batch->IsFlatAndNearing() && SceneDepthUntouched())
        {
            _quad_batch->SendWithoutDepthTest();
            _depth_test_left_out = true;
        }
        else
            _quad_batch->Send();
    }
    _quad_batch_open = false;
}

bool CRenderMgr::SceneDepthUntouched() const
{
    if (!_frame_buffer || !_draw_calls_at_depth_clear || *_draw_calls_at_depth_clear != GL::DrawCallCount())
        return false;
    GLint framebuffer = 0;
    GLint function = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    return GLuint(framebuffer) == _frame_buffer->id() && glIsEnabled(GL_DEPTH_TEST) && function == GL_LEQUAL &&
           !glIsEnabled(GL_POLYGON_OFFSET_FILL);
}

void CRenderMgr::ApplyBlendMode(const BlendMode& mode)
{
    if (!GL::HasCurrentContext())
        return;
    BlendCache& cache = Cache();
    if (!mode.KeepsOpaqueDestination())
        cache.keptOpaque = false;
    const uint64_t generation = GL::ContextGeneration();
    const bool current = cache.applied && cache.contextGeneration == generation && cache.mode == mode;
    if (GL::HasPendingDraws())
    {
        // The waiting quads keep the applied mode; the new one follows them, unless the
        // applied one is asked for again first.
        cache.wanted = mode;
        cache.deferred = !current;
        return;
    }
    cache.deferred = false;
    if (current)
        return;
    glEnable(GL_BLEND);
    glBlendFuncSeparate(static_cast<GLenum>(mode.rgbSrcFactor), static_cast<GLenum>(mode.rgbDstFactor),
                        static_cast<GLenum>(mode.alphaSrcFactor), static_cast<GLenum>(mode.alphaDstFactor));
    glBlendEquationSeparate(static_cast<GLenum>(mode.rgbEquation), static_cast<GLenum>(mode.alphaEquation));
    cache.mode = mode;
    cache.applied = true;
    cache.contextGeneration = generation;
    ++cache.applications;
}

uint64_t CRenderMgr::GetBlendModeApplications() { return Cache().applications; }

void CRenderMgr::ResetBlendModeCache()
{
    Cache().applied = false;
    Cache().keptOpaque = false;
}

void CRenderMgr::WatchOpaqueKeeping()
{
    const BlendCache& cache = Cache();
    Cache().keptOpaque = GL::HasCurrentContext() && cache.applied &&
                         cache.contextGeneration == GL::ContextGeneration() && cache.mode.KeepsOpaqueDestination() &&
                         (!cache.deferred || cache.wanted.KeepsOpaqueDestination());
}

bool CRenderMgr::OpaqueKeptSinceWatch() { return Cache().keptOpaque; }

void CRenderMgr::SetDepthTest(bool enable)
{
    const bool useDepthTest =
        !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.getCurVal();
    SetDepthTestForced(enable && useDepthTest);
}

namespace {

void WriteDepthTestState(bool enable)
{
    DepthTestCache& depth = DepthCache();
    const uint64_t generation = GL::ContextGeneration();
    if (GL::HasPendingDraws())
    {
        depth.wanted = enable;
        depth.deferred = !(depth.applied && depth.contextGeneration == generation && depth.enabled == enable);
        return;
    }
    depth.deferred = false;
    if (enable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    depth.enabled = enable;
    depth.applied = true;
    depth.contextGeneration = generation;
}

} // namespace

void CRenderMgr::SetDepthTestForced(bool enable)
{
    if (GL::HasCurrentContext())
        WriteDepthTestState(enable);
}

bool CRenderMgr::HasDeferredDrawState() { return Cache().deferred || DepthCache().deferred; }

void CRenderMgr::ApplyDeferredDrawState()
{
    if (GL::HasPendingDraws())
        return;
    if (Cache().deferred)
        ApplyBlendMode(Cache().wanted);
    if (DepthCache().deferred)
        WriteDepthTestState(DepthCache().wanted);
}

void CRenderMgr::CountRenderCall(const std::wstring& name)
{
    ++_render_call_count;
    ++_render_call_count_by_name[name];
}

bool CRenderMgr::AddPostShader(const std::shared_ptr<NShader>& shader, std::function<void()> onChange)
{
    if (!shader)
    {
        Log(LogType::Error, L"AddPostShader: shader is null");
        return false;
    }
    if (!_post_shader_ctrl)
        _post_shader_ctrl = std::make_shared<CShaderCtrl>();
    return _post_shader_ctrl->SetShader(shader, std::move(onChange));
}

bool CRenderMgr::HasActivePostShaders() const
{
    return _post_shader_ctrl && !_post_shader_ctrl->GetActiveShaders().empty();
}

bool CRenderMgr::UpdatePostShaders()
{
    ManagerTrace::Called("CRenderMgr::UpdatePostShaders");
    if (HasActivePostShaders())
        _post_shader_ctrl->UpdateShaders(CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0);
    return HasActivePostShaders();
}

void CRenderMgr::DropPostShaders(const std::shared_ptr<CShaderCtrl>& ctrl)
{
    if (ctrl)
        ctrl->ClearShaders();
}

void CRenderMgr::ClearPostShaders()
{
    DropPostShaders(_post_shader_ctrl);
    _post_shader_ctrl.reset();
}

} // namespace krw
