/*
 * Draws one textbox per Render call, with a per-letter alpha worked out from the elapsed time.
 * Render brackets the work with a depth-test switch, RenderTextbox walks the glyphs and asks
 * CalcAlphaLetter how visible each one is, and RenderBoundingBox adds the debug outline. The
 * textbox's state supplies the components, lines and flow settings, so no reveal progress is
 * stored here: the caller passes it in, and the end of the reveal is reported back through
 * CompleteTextReveal.
 */
#include "buffers/TextboxBuffer.h"

#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "text/NFace.h"
#include "text/NTextbox.h"

#include <glm/gtc/matrix_transform.hpp>

namespace krw {

namespace {

constexpr int32_t kTextboxOnCamera = 1;
constexpr int32_t kApplicationMode = 1;

} // namespace

uint8_t CalcAlphaLetter(int32_t i, int32_t count, uint8_t alpha, int32_t start, int32_t step, int32_t elapsed,
                        int32_t strength, int32_t speed)
{
    // Widened to 64 bits so that neither this subtraction nor the product with speed below can
    // overflow.
    const int64_t k = int64_t(i) - start;
    if (k < 0)
        return alpha;
    // A complete text arrives with start -1, which makes k equal i + 1, so the test above does not
    // catch it; this one returns before the checks and the timing.
    if (step == -1)
        return alpha;
    if (count < start)
        KRW_FRAME_DATA_CHECK_FAILED("flow_letter_idx >= 0 && flow_text_length >= 0", "");
    if (strength < 0)
        KRW_FRAME_DATA_CHECK_FAILED("flow_text_strength >= 0", "");
    // Each letter starts speed milliseconds after the one before it. With start 0, speed 50 and
    // elapsed 200, letter 2 has t = 200 - 100 = 100; with strength 4 the span is 200, so an alpha
    // of 255 gives 127.
    const int64_t t = int64_t(elapsed) - k * int64_t(speed);
    if (t <= 0)
        return 0;
    if (strength == 0)
        return alpha;
    const int64_t span = int64_t(speed) * int64_t(strength);
    // A speed of 0 makes the span 0 and also returns here, so the division below always has a
    // positive span.
    if (t >= span)
        return alpha;
    return uint8_t(double(alpha) * (double(t) / double(span)));
}

CTextboxBuffer::~CTextboxBuffer() = default;

std::unique_ptr<CComponent> CTextboxBuffer::Clone() const { return std::make_unique<CTextboxBuffer>(*this); }

void CTextboxBuffer::Render(NTextbox& textbox, int32_t start, int32_t step, int32_t elapsed)
{
    CRenderable* renderable = textbox.GetState().GetComponent<CRenderable>();
    const bool onCamera = renderable && renderable->_camera_relationship == kTextboxOnCamera;
    CRenderMgr* renderMgr = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    if (onCamera && renderMgr)
        renderMgr->SetDepthTest(false);
    RenderTextbox(textbox, start, step, elapsed);
    const CoreVars& vars = CoreHelper::CoreVars();
    if (vars.runMode.load() != kApplicationMode && vars.debugDrawOutlines)
        RenderBoundingBox(textbox);
    // Puts back the configured setting, or on when there are no system variables, rather than the
    // state found on entry.
    if (onCamera && renderMgr)
        renderMgr->SetDepthTest(!CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.getCurVal());
}

void CTextboxBuffer::RenderTextbox(NTextbox& textbox, int32_t start, int32_t step, int32_t elapsed)
{
    sTextbox& state = textbox.GetState();
    LogClock clock(fmt::format(L"RenderTextbox. name: '{}'", textbox.GetName()), 1000.f);
    CTransform* transform = state.GetComponent<CTransform>();
    CRenderable* renderable = state.GetComponent<CRenderable>();
    CColour* colour = state.GetComponent<CColour>();
    if (!transform || !renderable || !colour || !CCameraMgr::Exists())
        return;
    const glm::mat4 tp =
        CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, renderable->_camera_relationship);
    const CoreMath::Colour world = colour->GetColourWorld();
    // Clamped before the cast, because converting a float outside the byte's range is undefined.
    const float worldAlpha = world.a < 0.f ? 0.f : (world.a > 255.f ? 255.f : world.a);
    const uint8_t alpha = uint8_t(worldAlpha);
    const int32_t speed = state.GetTextSpeed();
    const int32_t count = int32_t(state.text.size());
    const int32_t strength = state.textFlowStrength;
    if (state.lines.empty() || world.a == 0.f)
        return;

    for (const auto& line : state.lines)
        for (const std::shared_ptr<NFace>& glyph : line)
            glyph->Update();

    // No alpha equals -1, so lines without glyphs cannot complete the reveal.
    int32_t lastAlpha = -1;
    auto pass = [&](bool outline) {
        int32_t i = 0;
        for (const auto& line : state.lines)
            for (const std::shared_ptr<NFace>& glyph : line)
            {
                const uint8_t m = CalcAlphaLetter(i, count, alpha, start, step, elapsed, strength, speed);
                if (!outline)
                    lastAlpha = m;
                // This leaves only the current line, but i is not advanced, so the next line's
                // first glyph gets the same index and 0 again. Nothing after the first hidden
                // letter is drawn, and lastAlpha stays 0.
                if (m == 0)
                    break;
                if (outline)
                    glyph->DrawOutline(state, tp, m);
                else
                    glyph->DrawFill(state, tp, m);
                ++i;
            }
    };
    // Finishing the outlines first keeps a letter's outline from covering its neighbour's fill.
    if (state.textShadow == 1)
        pass(true);
    pass(false);

    // The world alpha is compared as the whole number the letters are drawn with, so a
    // fading parent (a world alpha with a fraction) still lets the reveal complete. Below 1
    // every letter, shown or not yet due, comes out 0: that would end the reveal at once.
    if (step > 0 && alpha > 0 && lastAlpha == int32_t(alpha))
        textbox.CompleteTextReveal();
}

void CTextboxBuffer::RenderBoundingBox(NTextbox& textbox)
{
    sTextbox& state = textbox.GetState();
    if (!_impl)
    {
        if (textbox.GetNType() == NType::text)
            _impl = std::make_shared<BoundingBoxBufferImpl>(int(state.text_bounds.w), int(state.text_bounds.h));
        else
            _impl = std::make_shared<BoundingBoxBufferImpl>(state.width, state.height);
    }
    CTransform* transform = state.GetComponent<CTransform>();
    CRenderable* renderable = state.GetComponent<CRenderable>();
    if (transform && renderable)
        _impl->Render(transform->GetWorldMatrix(), renderable->_camera_relationship);
}

CTextboxBuffer::BoundingBoxBufferImpl::BoundingBoxBufferImpl(int width, int height)
    : _width(float(width)), _height(float(height))
{
}

void CTextboxBuffer::BoundingBoxBufferImpl::Render(const glm::mat4& world, int32_t cameraRelationship)
{
    if (!CCameraMgr::Exists() || !CRenderMgr::Exists())
        return;
    const glm::mat4& vp = CCameraMgr::GetInstance().GetViewProjectionMatrix(cameraRelationship);
    glm::mat4 box = glm::scale(glm::mat4(1.f), glm::vec3(_width, _height, 0.f));
    // The shift applies before the scale, so it is in units of the box: at width 200, 0.5 becomes
    // 100, and x from -0.5 to 0.5 lands on 0 to 200.
    box = glm::translate(box, glm::vec3(0.5f, 0.5f, 0.f));
    CRenderMgr::GetInstance().RenderWireframe(vp * world * box, CoreMath::Colour(153.f, 50.f, 204.f, 255.f), false);
}

} // namespace krw
