/*
 * Makes, advances and draws a picture that scrolls inside its own rectangle. Create loads the
 * image and sets the bounds, Update moves the pixel offset in the record, and Render turns that
 * offset into texture coordinates and hands them to the shader. The record's offset_px is the link
 * between the last two: Update wraps it by the texture size, and UvOffset relies on that wrap to
 * stay between 0 and 1.
 */
#include "sprites/effects/NFlowCG.h"

#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/Playable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "render/effects/NShader_FlowCGImpl.h"

#include <cmath>

namespace krw {

namespace {

// One axis of the offset moved by the step and wrapped into (-size, size), keeping its sign.
float Flow(float offset, double step, int size)
{
    // With size 640, offset 630 and step 20 make 650, which wraps to 10; -630 and -20 wrap to -10,
    // because std::fmod keeps the sign of its first argument. One call is enough even when a long
    // update moves by several sizes.
    double moved = double(offset) + step;
    if (std::abs(moved) >= double(size))
        moved = std::fmod(moved, double(size));
    return float(moved);
}

} // namespace

NFlowCG::NFlowCG(const std::wstring& name) : StateObj<sFlowCG>(NType::flow_cg, name) {}

NFlowCG::~NFlowCG() = default;

std::shared_ptr<NFlowCG> NFlowCG::Create(const std::wstring& name, const std::wstring& image)
{
    auto obj = std::make_shared<NFlowCG>(name);
    sFlowCG& state = obj->GetState();
    CSpriteAnimationCtrl& picture = *state.FindComponent<CSpriteAnimationCtrl>();
    if (!picture.loadTextureFromFile(NHelper::unquoteString(image)))
    {
        obj->Destroy();
        return nullptr;
    }
    const CoreMath::Vector2<int> size = picture.GetCurrentTextureInfo().render_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    // The speed is still 0 here, so this update leaves the offset at 0.
    obj->Update();
    return obj;
}

CoreMath::Vector2<float> NFlowCG::UvOffset(const CoreMath::Vector2<float>& offsetPx, const CoreMath::Vector2<int>& size)
{
    // Both sides of size must be non-zero. At width 640, x offset 160 gives 0.75 and -160 gives
    // 0.25; at height 480, y offset 120 gives 0.25 and -120 gives 0.75. A negative result is
    // shifted by one whole picture, which shows the same content when the picture repeats.
    const float w = float(size.x);
    const float h = float(size.y);
    const float ox = offsetPx.x;
    const float oy = offsetPx.y;
    return {ox > 0.f ? (w - ox) / w : -ox / w, oy < 0.f ? (h + oy) / h : oy / h};
}

void NFlowCG::Update()
{
    // Runs before the pause test, so a paused object still has its state updated and just its flow
    // stands still.
    UpdateState();
    sFlowCG& state = GetState();
    if (state.FindComponent<CPlayable>()->GetPlayState() == PlayState::paused)
        return;
    // A picture that failed to load (reported where it failed) has nothing to flow in.
    const std::optional<CoreMath::Vector2<int>> size = GetState().TextureSize();
    if (!size)
        return;
    // Without a time manager the elapsed time counts as 0 and the offset stays where it is.
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    // The delta is in milliseconds: 60 pixels per second over 16 ms is a step of 0.96 pixels.
    const double step = double(state.move_units_per_second) * delta / 1000.0;
    if (state.direction == 0)
        state.offset_px.x = Flow(state.offset_px.x, step, size->x);
    else
        state.offset_px.y = Flow(state.offset_px.y, step, size->y);
}

void NFlowCG::Render()
{
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    if (!_shader)
        _shader = std::make_shared<NShader_FlowCGImpl>();
    const std::optional<CoreMath::Vector2<int>> size = GetState().TextureSize();
    if (!size)
        return;
    const CoreMath::Vector2<float> uv = UvOffset(GetState().offset_px, *size);
    _shader->uv_offset = glm::vec2(uv.x, uv.y);
    // The program is shared: this object's offset goes in right before its draw.
    _shader->ApplyUniforms();
    _sprite_buffer->RenderWithTextures(*this, {&_shader->GetProgram()});
}

} // namespace krw
