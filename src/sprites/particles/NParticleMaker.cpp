/*
 * Emits particles as children of the maker's own node. Create checks the lifetimes and the picture
 * and fills the record. Update gathers playing time against a drawn delay and turns it into a
 * number of spawn attempts. SpawnParticle clears out dead particles, checks the limit, attaches
 * one new particle and draws its values from the record's ranges. Its result steers Update: a full
 * node ends the burst, while a failed attempt does not.
 */
#include "sprites/particles/NParticleMaker.h"

#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TruncateToInt.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "render/effects/NShader_AlphaMask.h"
#include "sprites/particles/NParticle.h"

#include <typeinfo>

namespace krw {

namespace {

using Vector3 = CoreMath::Vector3<float>;
using Colour = CoreMath::Colour;

// A whole number between the bounds, each cut toward zero first.
float Random(float a, float b) { return static_cast<float>(NHelper::randomInt(TruncateToInt(a), TruncateToInt(b))); }

// Each axis gets its own draw. As the bounds are cut to whole numbers, a range of 0.2 to 0.9 gives
// 0.
Vector3 RandomVector(const Vector3& min, const Vector3& max)
{
    return {Random(min.x, max.x), Random(min.y, max.y), Random(min.z, max.z)};
}

// The channels are drawn separately, so a range from black to white gives mixed hues and not just
// greys.
Colour RandomColour(const Colour& min, const Colour& max)
{
    return Colour(Random(min.r, max.r), Random(min.g, max.g), Random(min.b, max.b), Random(min.a, max.a));
}

// Equal x and y bounds share one drawn value, so the zoom keeps the picture's shape.
Vector3 RandomZoom(const Vector3& m, const Vector3& M)
{
    // With three equal lower bounds, one draw between the x bounds serves all axes: (50, 50, 50)
    // to (100, 100, 100) may give 73 for each.
    if (m.x == m.y && m.y == m.z)
    {
        const float v = Random(m.x, M.x);
        return {v, v, v};
    }
    // Here z has a lower bound of its own and so gets a separate draw.
    if (m.x == m.y)
    {
        const float v = Random(m.x, M.x);
        return {v, v, Random(m.z, M.z)};
    }
    return RandomVector(m, M);
}

} // namespace

NParticleMaker::NParticleMaker(const std::wstring& name) : StateObj<sParticleMaker>(NType::particle_maker, name) {}

NParticleMaker::~NParticleMaker() = default;

std::shared_ptr<NParticleMaker> NParticleMaker::Create(const std::wstring& name, const std::wstring& path, int32_t x,
                                                       int32_t y, int32_t r, int32_t lifetimeMinMs,
                                                       int32_t lifetimeMaxMs, int32_t countMax)
{
    // A particle ends once its age reaches its lifetime, so a lifetime of 0 would end it at its
    // first playing update.
    if (lifetimeMinMs <= 0 || lifetimeMaxMs <= 0)
    {
        Log(LogType::Error, L"lifetime_min_ms <= 0 || lifetime_max_ms <= 0");
        return nullptr;
    }
    auto maker = std::make_shared<NParticleMaker>(name);
    sParticleMaker& state = maker->GetState();
    // Loaded here only to show that every particle will have its picture.
    if (!state.FindComponent<CSpriteAnimationCtrl>()->loadTextureFromFile(path))
        return nullptr;
    CTransform& transform = *state.FindComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(static_cast<float>(x), static_cast<float>(y));
    transform.SetR(static_cast<float>(r));
    state.filepath_or_anim_name = path;
    state.lifetime_min_ms = static_cast<float>(lifetimeMinMs);
    state.lifetime_max_ms = static_cast<float>(lifetimeMaxMs);
    // Taken as given. With 0 or less, the limit test in SpawnParticle is met at once and nothing
    // is spawned.
    state.count_max = countMax;
    return maker;
}

void NParticleMaker::Update()
{
    // Runs before the play state is read, so the record is updated while paused or stopped as
    // well.
    UpdateState();
    sParticleMaker& state = GetState();
    const PlayState play = state.FindComponent<CPlayable>()->GetPlayState();
    if (play != PlayState::playing)
    {
        // The drawn delay is kept, so a maker that plays again after a stop waits that whole delay
        // once more.
        if (play == PlayState::stopped)
            _time_since_spawn_ms = 0.f;
        return;
    }
    // The maker's own alpha, not the world's: a maker made fully transparent gathers no time.
    if (state.FindComponent<CColour>()->GetColour().a == 0.f)
        return;
    const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
    _time_since_spawn_ms += static_cast<float>(delta);
    if (_time_since_spawn_ms < _spawn_delay_ms)
        return;
    // A negative delay gives a count of 0 or less: nothing this frame, and a new delay.
    const float due = _spawn_delay_ms == 0.f ? 1.f : _time_since_spawn_ms / _spawn_delay_ms;
    // With 250 ms gathered and a delay of 100 ms, due is 2.5 and count is 2; the reset below drops
    // the other 50 ms. A delay of 0 gives one attempt per update.
    const int64_t count = due >= 1.f ? static_cast<int64_t>(due) : 0;
    for (int64_t i = 0; i < count; ++i)
        if (SpawnParticle() == Spawn::Full)
            break;
    _time_since_spawn_ms = 0.f;
    // Drawn once per burst, not per particle, and also when the attempts failed or the node was
    // full.
    _spawn_delay_ms = Random(state.spawn_delay_min_ms, state.spawn_delay_max_ms);
}

NParticleMaker::Spawn NParticleMaker::SpawnParticle()
{
    sParticleMaker& state = GetState();
    CNode& mynode = *state.FindComponent<CNode>();
    // Has to come before the count, or dead particles would keep taking up places under count_max.
    // Dead children of other types are left alone.
    mynode.RemoveChildrenIf([](const std::shared_ptr<NObj>& child) {
        return child && child->GetNType() == NType::particle && !child->IsAlive();
    });
    // Children of every type count.
    if (int64_t{state.count_max} <= static_cast<int64_t>(mynode.GetChildren().size()))
        return Spawn::Full;

    std::shared_ptr<NParticle> particle = NParticle::Create(state.filepath_or_anim_name);
    if (!particle)
    {
        if (_reports.First(kNoParticle))
            ReportOnce::Check("particle", KRW_SITE);
        return Spawn::Failed;
    }
    // A maker masked by an alpha-mask effect gives each particle a mask effect of its own.
    for (const std::shared_ptr<NShader>& shader : state.FindComponent<CShaderCtrl>()->GetShaders())
    {
        // The shader list may hold null entries, and the typeid below needs a real object.
        if (!shader)
            continue;
        const NShader& effect = *shader;
        // Compares the exact type, so a class derived from NShader_AlphaMask does not match. A
        // match is what makes the static_cast below valid.
        if (typeid(effect) != typeid(NShader_AlphaMask))
            continue;
        const auto& mask = static_cast<const NShader_AlphaMask&>(effect);
        // The new effect is made for this particle but takes over the maker's mask object and
        // apply type. If it cannot be made, the particle goes on without it.
        if (std::shared_ptr<NShader_AlphaMask> own = NShader_AlphaMask::Create(particle.get(), mask.mask_obj, mask.apply_type))
            particle->FindComponent<CShaderCtrl>()->SetShader(own, {});
        // The first mask effect found settles it, even when the copy could not be made.
        break;
    }
    // The particle's lifetime is still 0 here, so adding a child must not run its playing update,
    // which would destroy it.
    if (!mynode.AddChild(particle))
    {
        if (_reports.First(kNotAdded))
            ReportOnce::Check("mynode.AddChild(particle)", KRW_SITE);
        return Spawn::Failed;
    }
    // Copied once at spawning, so a later change on the maker does not reach particles already
    // alive.
    particle->FindComponent<CRenderable>()->_camera_relationship =
        state.FindComponent<CRenderable>()->_camera_relationship;

    // The draw is in whole milliseconds: bounds of 100.9 and 200.9 act as 100 and 200.
    particle->lifetime_ms = Random(state.lifetime_min_ms, state.lifetime_max_ms);
    particle->velocity = RandomVector(state.velocity_range_min, state.velocity_range_max);
    particle->acceleration = state.acceleration;

    // An end range equal to its start range keeps the drawn start value for the whole life.
    particle->colour_start = RandomColour(state.colour_range_start_min, state.colour_range_start_max);
    // Both bounds have to match. A second draw from the same range would usually give another
    // colour, and the particle would drift between the two.
    const bool colourKept = state.colour_range_end_min == state.colour_range_start_min &&
                            state.colour_range_end_max == state.colour_range_start_max;
    particle->colour_end = colourKept ? particle->colour_start
                                      : RandomColour(state.colour_range_end_min, state.colour_range_end_max);

    particle->rotation_start = RandomVector(state.rotation_range_min, state.rotation_range_max);
    // The same rule for rotation: without the copy, equal ranges would still make most particles
    // turn.
    const bool rotationKept = state.rotation_range_end_min == state.rotation_range_min &&
                              state.rotation_range_end_max == state.rotation_range_max;
    particle->rotation_end = rotationKept ? particle->rotation_start
                                          : RandomVector(state.rotation_range_end_min, state.rotation_range_end_max);

    particle->zoom_start = RandomZoom(state.zoom_range_min, state.zoom_range_max);
    // Likewise for zoom, where a second draw would make particles grow or shrink.
    const bool zoomKept = state.zoom_range_end_min == state.zoom_range_min &&
                          state.zoom_range_end_max == state.zoom_range_max;
    particle->zoom_end = zoomKept ? particle->zoom_start : RandomZoom(state.zoom_range_end_min, state.zoom_range_end_max);

    CTransform& transform = *particle->FindComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(Random(state.pos_range_min.x, state.pos_range_max.x),
                                          Random(state.pos_range_min.y, state.pos_range_max.y));
    // The z bounds of the position range serve as the depth r.
    transform.SetR(Random(state.pos_range_min.z, state.pos_range_max.z));
    return Spawn::Made;
}

} // namespace krw
