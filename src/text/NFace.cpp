/*
 * Runs the per-frame and drawing side of one glyph object. A read transition is stored by
 * SetReadTransition and set running by StartReadTransition; from then on Update adds to its
 * elapsed time, and GetDrawAlpha multiplies its factor into the alpha used by both the fill and
 * the outline pass.
 */
#include "text/NFace.h"

#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"

#include <algorithm>

namespace krw {

float NFace::ReadTransition::GetAlphaFactor() const
{
    // Also keeps the division below away from a zero length.
    if (!(transition_ms > 0.f))
        return float(dest_alpha) / 255.f;
    const float progress = std::min(1.f, time_passed_ms / transition_ms);
    // With dest_alpha 55, a length of 400 ms and 100 ms passed, progress is 0.25, so 0.25 * (55 -
    // 255) + 255 gives 205, a factor of about 0.80.
    return (progress * float(dest_alpha - 255) + 255.f) / 255.f;
}

NFace::NFace() : NObj(NType::face, L"")
{
    EmplaceComponent(std::make_unique<CTransform>());
    SetOwnerObj(this);
}

NFace::~NFace() { _faceBuffer.ReleaseRenderBuffers(); }

std::shared_ptr<NFace> NFace::Create() { return std::make_shared<NFace>(); }

CTransform& NFace::GetTransform() { return *FindComponent<CTransform>(); }

void NFace::Update()
{
    CComponentContainer::Update();
    NObj::Update();
    if (!CoreHelper::CoreVars().gameplaymode)
    {
        _read_transition.reset();
        _started_read_transition = false;
        return;
    }
    if (_started_read_transition && _read_transition && CTimeMgr::Exists())
    {
        ReadTransition& t = *_read_transition;
        const double passed = double(t.time_passed_ms) + CTimeMgr::GetInstance().GetDeltaUpdateMs();
        // Capped at the full length, so the stored time stops growing once the fade is over.
        t.time_passed_ms = float(std::min(double(t.transition_ms), passed));
    }
}

float NFace::GetDrawAlpha(int32_t alpha) const
{
    float a = float(alpha) / 255.f;
    if (_started_read_transition && _read_transition)
        a *= _read_transition->GetAlphaFactor();
    return a;
}

void NFace::DrawFill(CComponentContainer& textboxState, const glm::mat4& matrix, int32_t alpha)
{
    _faceBuffer.Render(textboxState, *this, matrix * GetTransform().GetWorldMatrix(), GetDrawAlpha(alpha));
}

void NFace::DrawOutline(CComponentContainer& textboxState, const glm::mat4& matrix, int32_t alpha)
{
    _faceBuffer.RenderOutline(textboxState, *this, matrix * GetTransform().GetWorldMatrix(), GetDrawAlpha(alpha));
}

void NFace::SetReadTransition(const ReadTransition& transition)
{
    if (!_read_transition)
        _read_transition = transition;
}

void NFace::StartReadTransition()
{
    if (_read_transition)
        _started_read_transition = true;
}

} // namespace krw
