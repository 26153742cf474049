/*
 * Draws an object's picture from the components of its current state. Render collects the programs
 * of the object's shader effects and RenderWithTextures takes them from its caller; both end in
 * RenderActual, which works out the matrix and colour and hands them to the shared quad in _impl.
 * The depth test is renderer-wide state that RenderActual may switch off around that draw and sets
 * again afterwards.
 */
#include "buffers/SpriteBuffer.h"

#include "core/CoreHelper.h"
#include "buffers/BufferMgr.h"
#include "buffers/SpriteBufferImpl.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/NShader.h"
#include "render/gl/Matrix.h"

namespace krw {

namespace {

constexpr int32_t kOnCamera = 1;

// Without system variables the depth test counts as wanted.
bool UseDepthTest()
{
    return !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.getCurVal();
}

} // namespace

CSpriteBuffer::~CSpriteBuffer() = default;

std::unique_ptr<CComponent> CSpriteBuffer::Clone() const
{
    return std::unique_ptr<CComponent>(new CSpriteBuffer(*this));
}

void CSpriteBuffer::Render(NObj& obj)
{
    NState_Abstract& state = obj.GetAbstractState();
    // The two lists grow together, so effects[i] owns programs[i]. CSpriteBufferImpl::Render
    // relies on that pairing when it prepares an effect before its draw.
    std::vector<NShader_SpriteImpl*> programs;
    std::vector<NShader*> effects;
    if (const CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>())
    {
        bool complete = true;
        for (const std::shared_ptr<NShader>& shader : shaders->GetShaders())
        {
            if (shader->HasImpl())
            {
                programs.push_back(shader->GetImpl());
                effects.push_back(shader.get());
                continue;
            }
            // Met on every frame while the effect lasts: one line, not a box per frame.
            ReportFrameDataCheck("shader_impl", __FILE__, __LINE__, "Render");
            // The loop goes on, so each effect lacking a program is reported, not just the first.
            complete = false;
        }
        if (!complete)
            return;
    }
    RenderActual(obj, programs, effects);
}

void CSpriteBuffer::RenderWithTextures(NObj& obj, std::vector<NShader_SpriteImpl*> programs)
{
    RenderActual(obj, programs);
}

void CSpriteBuffer::RenderActual(NObj& obj, const std::vector<NShader_SpriteImpl*>& programs,
                                 const std::vector<NShader*>& effects)
{
    NState_Abstract& state = obj.GetAbstractState();
    CTransform* transform = state.FindComponent<CTransform>();
    if (!transform)
    {
        KRW_FAILED_CHECK("state.HasComponent<CTransform>()", "");
        return;
    }
    CSpriteAnimationCtrl* animation = state.FindComponent<CSpriteAnimationCtrl>();
    if (!animation)
    {
        KRW_FAILED_CHECK("state.HasComponent<CSpriteAnimationCtrl>()", "");
        return;
    }
    // No image (none loaded, or its load failed and was reported then): nothing to draw.
    const std::optional<TextureInfo> info = animation->GetCurrentTextureInfo_Optional();
    if (!info || !info->texture)
        return;
    // Without a buffer manager _impl stays null and the next draw tries again.
    if (!_impl)
    {
        if (!CBufferMgr::Exists())
            return;
        _impl = CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1);
    }

    const CRenderable* renderable = state.FindComponent<CRenderable>();
    // An object without a CRenderable gets relationship 0, which differs from kOnCamera, so its
    // depth test is left alone.
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    const glm::mat4 tp = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, relationship);
    const CColour* colourComponent = state.FindComponent<CColour>();
    const CoreMath::Colour colour =
        colourComponent ? colourComponent->GetColourWorld() : CoreMath::Colour(255.f, 255.f, 255.f, 255.f);

    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    const bool onCamera = relationship == kOnCamera;
    // From here to the matching SetDepthTest below there must be no return, or the depth test
    // would stay off for whatever is drawn next.
    if (onCamera && render)
        render->SetDepthTest(false);
    // The unit quad grows to the frame's size before the object's transform applies: with a
    // render_size of 200 x 100 its corner (1, 1) goes into tp as (200, 100).
    const glm::mat4 matrix =
        tp * Matrix4::scaling({float(info->render_size.x), float(info->render_size.y), 1.f});
    _impl->Render(state, matrix, colour, programs, effects);
    // The value comes from the setting, not from what was in force before the draw.
    if (onCamera && render)
        render->SetDepthTest(UseDepthTest());
}

bool CSpriteBuffer::RenderIfPresent(NObj& obj)
{
    CSpriteBuffer* buffer = obj.GetAbstractState().FindComponent<CSpriteBuffer>();
    if (!buffer)
        return false;
    buffer->Render(obj);
    return true;
}

} // namespace krw
