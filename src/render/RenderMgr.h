#pragma once
// CRenderMgr: draws the frame. Every render frame the living objects of the current game
// state are drawn, in draw order, into an off-screen scene target of the application
// resolution, which is then drawn letterboxed (scaled uniformly, centred, bars around it)
// into the window, through the first active screen post shader when there is one. It also
// holds the render services the object renderers share: binding the scene target again,
// the depth test, blend modes through a process-wide cache, render-call counts, debug
// wireframes and the screenshot of the scene.
//
// The engine core creates it second (the application creates it earlier when it first
// sets the application resolution); Init (re)makes the targets for a resolution. Core
// thread only. Without a current GL context (headless runs) Init only keeps the size and
// Render draws nothing.
//
// Where the members are defined:
//   RenderMgr.cpp            construction, blend modes, depth test, counts, post-shader state
//   RenderMgr_render.cpp     Init, the frame, the object pass, the blit, the screenshot
//   RenderMgr_order.cpp      which objects are drawn and in what order
//   RenderMgr_wireframe.cpp  wireframes, collider outlines, the script-hold flag
//   RenderMgr_stamp.cpp      the stamp that tells an unchanged scene from a changed one

#include "foundation/Colour.h"
#include "foundation/Rect.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/SysVars.h"
#include "render/BlendMode.h"
#include "render/RenderOrder.h"
#include "render/gl/DefaultFramebuffer.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {

class CQuadBatch;
class CShaderCtrl;
class CSquareColouredImpl;
class NObj;
class NShader;
class NShader_SpriteImpl;
class Texture;

namespace GL {
class Framebuffer;
class Renderbuffer;
class Texture2D;
} // namespace GL

class CRenderMgr : public CoreUtility::Singleton<CRenderMgr>
{
public:
    class BufferImpl;
    class CWireBufferImpl;

    // Where the scene lands in the window: scale m and the offset of its top left corner
    // (the bars' width or height).
    struct Letterbox
    {
        float m = 1.f;
        int32_t ox = 0;
        int32_t oy = 0;
    };
    static Letterbox ComputeLetterbox(float windowWidth, float windowHeight, float appWidth, float appHeight);

    // Applies "BlendAlpha".
    CRenderMgr();
    virtual ~CRenderMgr();

    // Sets a new application resolution: the scene target (RGBA8 colour, 32-bit float
    // depth), the auto-shader target and the screen quad are made at that size and the post
    // shaders are dropped. A target GL does not complete (the failed check
    // "check_framebuffer_status(*frame_buffer)") or a screen quad that does not build keeps
    // the previous targets and post shaders and answers false.
    bool Init(int32_t width, int32_t height);
    // One render frame: the scene target cleared and redrawn while allow_render holds, then
    // the window cleared to windowClearColour and the scene blitted into it. Answers
    // allow_render; false (the failed check "_frame_buffer && _rendertex") before any
    // successful Init.
    bool Render();
    // Binds the scene target and clears it to the clear colour and depth 1.
    bool ClearRender();
    // The object pass.
    void RenderEntities();
    // Binds the scene target for drawing again (after a renderer drew elsewhere).
    void BindForRendering();
    // The depth test on when asked and use_depth_test holds; the forced form ignores it.
    void SetDepthTest(bool enable);
    void SetDepthTestForced(bool enable);

    GL::DefaultFramebuffer& GetDefaultFramebuffer() { return _defaultFramebuffer; }

    // The quad batch while the object pass is open and batching is on; null otherwise (the
    // caller then draws on its own). See QuadBatch.h.
    CQuadBatch* OpenQuadBatch();
    // Whether the object pass batches its quads (on from the start; tests and benchmarks
    // turn it off to compare). Either way every pixel is the same.
    void SetDrawBatching(bool enable) { _draw_batching = enable; }
    bool IsDrawBatching() const { return _draw_batching; }
    // Whether a frame takes the shortcuts that leave every pixel as the general way draws
    // it (on; off draws everything the general way, to compare the two): a scene that stayed
    // opaque is copied into the window without blending; quads that make the whole object
    // pass, flat and each no farther than the one before, are drawn without the depth test
    // every fragment of theirs would pass.
    void SetFrameShortcuts(bool enable) { _frame_shortcuts = enable; }
    // Whether the last object pass drew its quads without the depth test.
    bool WasDepthTestLeftOut() const { return _depth_test_left_out; }
    // Whether the last Render copied the scene into the window without blending.
    bool WasBlitUnblended() const { return _blit_unblended; }
    // Whether the last Render copied the scene into the window as a framebuffer copy.
    bool WasBlitCopied() const { return _blit_copied; }
    // Whether the last Render cleared the window to the scene's clear colour in place of the
    // copy of a scene nothing was drawn into.
    bool WasWindowClearedAsScene() const { return _window_cleared_as_scene; }
    // GL draw calls of the last Render.
    int32_t GetFrameDrawCallCount() const { return _frame_draw_calls; }
    // Whether a blend mode or depth test asked for while quads waited has yet to reach GL;
    // Apply makes it reach GL when no quads wait.
    static bool HasDeferredDrawState();
    static void ApplyDeferredDrawState();

    void CountRenderCall(const std::wstring& name);
    void CountRenderCall() { ++_render_call_count; }
    int32_t GetRenderCallCount() const { return _render_call_count; }
    const std::unordered_map<std::wstring, int32_t>& GetRenderCallCountByName() const
    {
        return _render_call_count_by_name;
    }

    // The last rendered scene, read back as RGBA8 into a new texture of the application
    // resolution (no bars, no post shader); rows bottom-up, so the last row is the top.
    std::shared_ptr<Texture> GetScreenshot();

    // Makes the mode GL's blend state unless it is the state already applied in this
    // context. Every blend change goes through here.
    static void ApplyBlendMode(const BlendMode& mode);
    // Times ApplyBlendMode reached GL (for tests and diagnostics).
    static uint64_t GetBlendModeApplications();
    // Forgets the applied mode, so the next ApplyBlendMode reaches GL.
    static void ResetBlendModeCache();
    // From here on, whether every blend mode in force kept an opaque destination opaque
    // (see BlendMode::KeepsOpaqueDestination): the mode GL holds now and each one asked for
    // since. Blending is never switched off, so this tells whether a target cleared to an
    // opaque colour is still opaque everywhere.
    static void WatchOpaqueKeeping();
    static bool OpaqueKeptSinceWatch();
    const BlendMode& GetDefaultBlendMode() const { return _blend_mode; }

    // The screen post shaders. The first active effect's program draws the blit.
    const std::shared_ptr<CShaderCtrl>& GetPostShaderCtrl() const { return _post_shader_ctrl; }
    std::shared_ptr<CShaderCtrl>& GetPostShaderCtrl() { return _post_shader_ctrl; }
    // The screen's effects become this one (the others are dropped, a parser one of them
    // held reads on), with the callback for its end. A null shader is the error line
    // "AddPostShader: shader is null" and false, the effects staying as they were.
    bool AddPostShader(const std::shared_ptr<NShader>& shader, std::function<void()> onChange = {});
    // Whether a post shader with a program is there.
    bool HasActivePostShaders() const;
    // Advances the post shaders by the render delta before each unforced frame; finished
    // ones are dropped with their callback. Answers HasActivePostShaders afterwards.
    bool UpdatePostShaders();
    // Drops every post shader (a parser one of them held reads on).
    void ClearPostShaders();

    // The layer shader (the system variable shader_auto_applied): the objects whose layer
    // lies in its range are drawn into the auto-shader target, which is then drawn into the
    // scene at the highest layer drawn, through the effect's program. Bind clears the
    // target to transparent white and draws into it; Finish binds the scene again, advances
    // the effect (once per object pass) and draws the target at the layer.
    void BindAutoShaderForRendering();
    void FinishAutoShaderForRendering(std::optional<float> layer);

    // Debug outline of the unit box centred at the origin, transformed by `matrix`. Without
    // `force` nothing is drawn in the application run mode or with the outline flag off.
    void RenderWireframe(const glm::mat4& matrix, const CoreMath::Colour& colour, bool force);
    // Collider outlines in magenta; nothing in the application run mode or with the
    // collider flag off. The quad form turns the depth test off and back to use_depth_test.
    void RenderColliderQuadWireframe(const glm::mat4& matrix);
    void RenderColliderSphereWireframe(const glm::mat4& matrix);

    // The scene target's colour texture and framebuffer (empty before Init).
    const std::shared_ptr<GL::Texture2D>& GetRenderTexture() const { return _rendertex; }
    const std::shared_ptr<GL::Framebuffer>& GetFrameBuffer() const { return _frame_buffer; }
    CoreMath::Vector2<int> GetSceneSize() const { return _sceneSize; }
    const std::vector<NObj*>& GetRenderList() const { return _render_list; }
    const std::shared_ptr<NObj>& GetRenderFilterObj() const { return _render_filter_obj; }

    // The first half of the object pass: refreshes the render distance filter (a filter
    // naming no object switches itself off at the current line) and collects the drawable
    // objects of the current game state into the render list, in tree order.
    void CollectRenderList();
    // The second half: sorts the render list into draw order around the scene camera.
    void SortRenderList();
    // Appends the drawable objects of one subtree, parents before children. A dead object,
    // or one without a CRenderable or not renderable now, hides its whole subtree; the root
    // is not collected itself. An object farther from the filter object than the filter
    // allows is left out, but its children are still visited; objects fixed to the camera
    // are never filtered.
    static void CollectRenderObjects(const std::shared_ptr<NObj>& node, const SysVars::DistanceFilterObj& filter,
                                     const std::shared_ptr<NObj>& filter_obj, std::vector<NObj*>& list);

private:
    void RenderColliderOutlines();
    CWireBufferImpl& WireBuffer();
    // Drops the post-shader controller's effects, telling each it was dropped.
    static void DropPostShaders(const std::shared_ptr<CShaderCtrl>& ctrl);

    std::shared_ptr<GL::Framebuffer> _frame_buffer;
    std::shared_ptr<GL::Texture2D> _rendertex;
    std::shared_ptr<GL::Renderbuffer> _depth_renderbuffer;
    std::shared_ptr<CShaderCtrl> _post_shader_ctrl;
    std::shared_ptr<GL::Framebuffer> _frame_buffer_shader_auto;
    std::shared_ptr<GL::Texture2D> _rendertex_shader_auto;
    std::shared_ptr<BufferImpl> _screen_quad;
    // Whether the layer shader advanced in the current object pass: a second run of objects
    // in its range draws it again without advancing it.
    bool _auto_shader_advanced = false;
    std::vector<NObj*> _render_list;
    // The sort keys of the render list, kept so their storage serves every pass.
    std::vector<RenderSortKey> _render_sort_keys;
    BlendMode _blend_mode = BlendModes::BlendAlpha;
    std::shared_ptr<CSquareColouredImpl> _coloured_quad;
    std::shared_ptr<CWireBufferImpl> _wire_buffer;
    std::shared_ptr<NObj> _render_filter_obj;
    int32_t _render_call_count = 0;
    std::unordered_map<std::wstring, int32_t> _render_call_count_by_name;

    GL::DefaultFramebuffer _defaultFramebuffer;
    CoreMath::Vector2<int> _sceneSize{0, 0};

    void CloseQuadBatch();
    // Whether the scene target is bound and its depth was cleared, with nothing drawn since,
    // and tested LEQUAL without offset.
    bool SceneDepthUntouched() const;
    // Whether the whole scene target was cleared and nothing drawn since.
    bool SceneUndrawnSinceClear() const;
    // Clears the window's viewport to the scene's clear colour; false (nothing done) when the
    // window would not store the bytes the copy of that scene stores.
    bool ClearWindowAsScene();
    // Copies the scene target into the window's viewport as it is; false (nothing done) when
    // the window cannot take the copy.
    bool CopyScene();
    std::unique_ptr<CQuadBatch> _quad_batch;
    bool _quad_batch_open = false;
    bool _draw_batching = true;
    bool _frame_shortcuts = true;
    bool _blit_unblended = false;
    bool _blit_copied = false;
    bool _depth_test_left_out = false;
    bool _window_cleared_as_scene = false;
    glm::vec4 _scene_clear_colour{0.f};
    // GL's draw call count when the scene target's depth was last cleared.
    std::optional<uint64_t> _draw_calls_at_depth_clear;
    int32_t _frame_draw_calls = 0;
};

} // namespace krw
