/*
 * Ages, blends, moves and finally destroys one particle. Create loads the picture and centres the
 * bounds, while the lifetime and the start and end values are filled in afterwards. Each playing
 * update adds the elapsed time, works out colour, zoom and rotation from the age alone, and
 * carries velocity and position on from the previous update.
 */
#include "sprites/particles/NParticle.h"

#include "buffers/SpriteBuffer.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"

#include <algorithm>

namespace krw {

NParticle::NParticle() : NObj(NType::particle, L"vn_particle"), _sprite_buffer(std::make_shared<CSpriteBuffer>())
{
    // Object and state record are one here, so the record's owner is the object itself.
    SetOwnerObj(this);
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CMask>());
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

// Runs while the components still exist, since the base classes are destroyed after this body.
NParticle::~NParticle() { UnlinkChildren(*this); }

NState_Abstract& NParticle::GetAbstractState(const NStateGetMethod&) { return *this; }

std::shared_ptr<NParticle> NParticle::Create(const std::wstring& path)
{
    auto particle = std::make_shared<NParticle>();
    CSpriteAnimationCtrl& picture = *particle->FindComponent<CSpriteAnimationCtrl>();
    if (!picture.loadTextureFromFile(NHelper::unquoteString(path)))
        return nullptr;
    const CoreMath::Vector2<int> size = picture.GetCurrentTextureInfo().render_size;
    particle->FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    return particle;
}

void NParticle::Update()
{
    // Both bases are updated before the play state is looked at, so this happens for paused and
    // stopped particles too.
    CComponentContainer::Update();
    NObj::Update();
    const PlayState play = FindComponent<CPlayable>()->GetPlayState();
    if (play != PlayState::playing)
    {
        if (play == PlayState::stopped)
            time_passed_ms = 0.f;
        return;
    }
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    time_passed_ms += static_cast<float>(delta);
    // Written as a negated less-than so that a NaN age or lifetime also ends the particle. A
    // lifetime left at 0 ends it at the first playing update.
    if (!(time_passed_ms < lifetime_ms))
    {
        Destroy();
        return;
    }
    // The lifetime is above the age here, so the division is sound. At 500 of 2000 ms t is 0.25,
    // and a zoom from 100 to 200 percent stands at 125.
    const float t = std::min(time_passed_ms / lifetime_ms, 1.f);
    const auto lerp = [t](float start, float end) { return start + t * (end - start); };
    FindComponent<CColour>()->SetColour(Colour(lerp(colour_start.r, colour_end.r), lerp(colour_start.g, colour_end.g),
                                               lerp(colour_start.b, colour_end.b), lerp(colour_start.a, colour_end.a)));
    CTransform& transform = *FindComponent<CTransform>();
    transform.SetScalePercent({lerp(zoom_start.x, zoom_end.x), lerp(zoom_start.y, zoom_end.y), 100.f});
    transform.SetRotation({0.f, 0.f, lerp(rotation_start.x, rotation_end.x)});

    // The mean of the old and the new velocity: exact under a constant acceleration, however
    // the time is split into frames.
    const float dt = static_cast<float>(delta / 1000.0);
    // The old velocity is kept for the mean below. With u = 10, an acceleration of 4 and dt = 0.5,
    // the velocity becomes 12 and the position moves by 11 * 0.5 = 5.5.
    const Vector3 u = velocity;
    velocity = {u.x + acceleration.x * dt, u.y + acceleration.y * dt, u.z + acceleration.z * dt};
    const Vector3 p = transform.GetPositionXYR();
    transform.SetPositionXYR(p.x + (u.x + (velocity.x - u.x) / 2.f) * dt, p.y + (u.y + (velocity.y - u.y) / 2.f) * dt,
                             p.z + (u.z + (velocity.z - u.z) / 2.f) * dt);
}

void NParticle::Render() { _sprite_buffer->Render(*this); }

} // namespace krw
