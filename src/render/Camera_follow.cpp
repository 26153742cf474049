// The camera's per-frame motion: following a target in 2D or 3D with a critically damped
// smoothing step, then the ranges that confine the camera centre.

#include "render/Camera.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "foundation/TransformMath.h"
#include "gamestate/LineTrackVar.h"
#include "objects/ObjHelper.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

using Vec3 = CoreMath::Vector3<float>;

// The step runs on plain component vectors; the z component holds depth r in the 2D and 3D follow
// steps alike.
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(const Vec3& a, float f) { return {a.x * f, a.y * f, a.z * f}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The centre of the camera rectangle from its position and bounds (the smoothing works on
// the centre, the transform stores the corner).
Vec3 CameraCentre(const CTransform& transform)
{
    const Vec3 position = transform.GetPositionXYR();
    const Vec3 bounds = transform.GetBounds();
    return {position.x + bounds.x / 2.0f, position.y + bounds.y / 2.0f, position.z};
}

// Inverse of CameraCentre: half the bounds come off x and y, and depth passes through. A centre x
// of 960 with bounds 1920 wide stores corner 0.
void SetCameraCentre(CTransform& transform, const Vec3& centre)
{
    const Vec3 bounds = transform.GetBounds();
    transform.SetPositionXYR(centre.x - bounds.x / 2.0f, centre.y - bounds.y / 2.0f, centre.z);
}

// Without a time manager no time passes, so a smoothed step leaves the camera where it is, while a
// step with smoothing time 0 still jumps to its goal.
double RenderDeltaMs() { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0; }

CTransform* TransformOf(NObj& obj) { return obj.GetAbstractState().FindComponent<CTransform>(); }

// Clamps a value into a present range: above the maximum gives the maximum, else below
// the minimum gives the minimum.
float Clamp(float value, const std::optional<CoreMath::Vector2<float>>& range)
{
    if (!range)
        return value;
    // The maximum is tested first, which decides the result for an inverted range: with x 10 and y
    // 5, the value 7 gives 5 and 3 gives 10.
    if (value > range->y)
        return range->y;
    if (value < range->x)
        return range->x;
    return value;
}

} // namespace

// The velocity is a function-level static, so it outlives each step and is shared by the 2D and
// the 3D follow and by all cameras. It is in units per second.
Vec3& NCamera::SmoothVelocity()
{
    static Vec3 s_velocity{0.0f, 0.0f, 0.0f};
    return s_velocity;
}

// One step of a critically damped spring. From rest at 0 with goal 100, 200 ms smoothing and a 20
// ms frame: omega is 10, u 0.2 and k about 0.819; change is -100 and temp -20, so the result is
// 100 - 120 * 0.819, about 1.7, and the velocity becomes about 164.
Vec3 NCamera::SmoothFollowStep(const Vec3& current, const Vec3& goal, double dt_ms, float smooth_time_ms)
{
    // An immediate jump leaves the stored velocity untouched; the next smoothed step starts from
    // it.
    if (smooth_time_ms == 0.0f)
        return goal;

    Vec3& velocity = SmoothVelocity();
    const float dt = static_cast<float>(dt_ms) / 1000.0f;
    // The floor keeps omega finite, at most 20000, and also catches a negative smoothing time.
    const float smooth_time = std::max(smooth_time_ms / 1000.0f, 0.0001f);
    const float omega = 2.0f / smooth_time;
    const float u = omega * dt;
    const float k = 1.0f / (1.0f + u + 0.48f * u * u + 0.235f * u * u * u);

    Vec3 change = Sub(current, goal);
    // The length in double: a far-off camera's squared distance would overflow a float.
    const double max_length = 1.8446743e19 * static_cast<double>(smooth_time);
    const double length = std::sqrt(static_cast<double>(change.x) * change.x +
                                     static_cast<double>(change.y) * change.y +
                                     static_cast<double>(change.z) * change.z);
    if (length > max_length)
        change = Scale(change, static_cast<float>(max_length / length));
    // Equals the goal unless change was shortened above; then it is a nearer point on the same
    // line.
    const Vec3 target = Sub(current, change);

    const Vec3 temp = Scale(Add(velocity, Scale(change, omega)), dt);
    velocity = Scale(Sub(velocity, Scale(temp, omega)), k);
    Vec3 out = Add(target, Scale(Add(change, temp), k));

    // Passing the goal ends on it at rest. The velocity is set outright: dividing the
    // (zero) remaining distance by dt would give NaN on a frame without time.
    if (Dot(Sub(goal, current), Sub(out, goal)) > 0.0f)
    {
        out = goal;
        velocity = {0.0f, 0.0f, 0.0f};
    }
    return out;
}

// Returns the cached target, looking it up by name only while the cache is empty. On failure the
// name is cleared, so Update_Last skips this follow from then on and a bad name is logged once
// instead of every frame. The returned pointer is kept alive by _follow_target and holds only
// until that is reset.
NObj* NCamera::FindStepTarget(FollowKind kind, const char* location)
{
    // Only the clearing of the name asks for the PUSH state; the lookup reads through the plain
    // GetState().
    auto targetName = [this, kind]() -> std::wstring& {
        sCamera& state = GetState(NStateGetMethod::PUSH);
        return kind == FollowKind::Follow2D ? state._follow_settings.target_name : state._follow_settings3d.target_name;
    };

    if (!_follow_target)
    {
        const std::wstring name = kind == FollowKind::Follow2D ? GetState()._follow_settings.target_name
                                                                : GetState()._follow_settings3d.target_name;
        std::shared_ptr<NObj> found = CObjHelper::getObjWithName(name);
        if (!found || TransformOf(*found) == nullptr)
        {
            Log(LogType::Error, AppendSourceLocation(fmt::format(L"invalid follow target: {}", name), location));
            targetName().clear();
            return nullptr;
        }
        _follow_target = std::move(found);
    }

    // A target that lost its transform since it was cached cannot be followed either.
    if (_follow_target->GetRunState() != NRunState::active || TransformOf(*_follow_target) == nullptr)
    {
        _follow_target.reset();
        targetName().clear();
        return nullptr;
    }
    return _follow_target.get();
}

// Builds a goal per axis and hands all three to one smoothing step. An axis that is not followed
// takes the camera's own centre as its goal. A smoothing time of 0 or less puts the followed axes
// on the target at once.
void NCamera::UpdateFollowTarget(float smooth_time_ms, double dt_ms)
{
    const std::string location = KRW_LOCATION;
    NObj* target = FindStepTarget(FollowKind::Follow2D, location.c_str());
    if (target == nullptr)
        return;

    CTransform& targetTransform = *TransformOf(*target);
    // Drops a world transform cached before the target moved, so that the centre is computed from
    // where it is now.
    targetTransform.ClearWorldTransformCache();
    const Vec3 targetCentre = targetTransform.GetWorldCenterXYR();

    CTransform& transform = *GetState().GetComponent<CTransform>();
    const sCamera::FollowSettings& settings = GetState()._follow_settings;
    Vec3 centre = CameraCentre(transform);
    Vec3 goal = centre;

    if (settings.follow_xyr.x)
    {
        const float e = static_cast<float>(settings.offset_xyr.x) + targetCentre.x;
        goal.x = e;
        // Within one unit the axis starts the step on its goal: with e 100, a centre of 99.5
        // becomes 100 and no slow last fraction remains.
        if (smooth_time_ms <= 0.0f || std::fabs(e - centre.x) <= 1.0f)
            centre.x = e;
    }
    if (settings.follow_xyr.y)
    {
        const float e = static_cast<float>(settings.offset_xyr.y) + targetCentre.y;
        goal.y = e;
        if (smooth_time_ms <= 0.0f || std::fabs(e - centre.y) <= 1.0f)
            centre.y = e;
    }
    // Depth never snaps within a unit: a unit of r is a hundred scene units.
    if (settings.follow_xyr.z)
    {
        const float e = static_cast<float>(settings.offset_xyr.z) + targetCentre.z;
        goal.z = e;
        if (smooth_time_ms <= 0.0f)
            centre.z = e;
    }

    SetCameraCentre(transform, SmoothFollowStep(centre, goal, dt_ms, smooth_time_ms));
}

// Places the camera at an offset that turns with the target, its rotation plus the extra one. Only
// the position is smoothed; the rotation is set in full each time.
void NCamera::UpdateFollowTarget3D(double dt_ms, bool immediate)
{
    const std::string location = KRW_LOCATION;
    NObj* target = FindStepTarget(FollowKind::Follow3D, location.c_str());
    if (target == nullptr)
        return;

    const bool gameplay = IsGameplayMode();
    const sCamera::FollowSettings3D& settings = GetState()._follow_settings3d;
    const float smooth_time = gameplay && !immediate ? settings.approx_time_to_target_ms : 0.0f;

    CTransform& targetTransform = *TransformOf(*target);
    const Vec3 targetCentre = targetTransform.GetWorldCenterXYR();
    const Vec3 targetRotation = targetTransform.GetRotation();
    CTransform& transform = *GetState().GetComponent<CTransform>();
    const Vec3 centre = CameraCentre(transform);

    const Vec3 rotation = Add(targetRotation, settings.extra_rotation);
    // The offset is turned in scene units, so the distance is converted from r before the turn and
    // the resulting z back to r after it.
    const glm::mat4 turn = TransformMath::RotationYXZ({rotation.x, rotation.y, rotation.z});
    const glm::vec3 d = TransformMath::TransformDirection(
        turn, {settings.offset.x, settings.offset.y, settings.distance * CTransform::GetZPerR()});
    const Vec3 goal{targetCentre.x + d.x, targetCentre.y + d.y, targetCentre.z + d.z * CTransform::GetRPerZ()};

    transform.SetRotation({-rotation.x, -rotation.y, rotation.z});

    // Once arrived, the camera stays glued to a target that turns, instead of swinging
    // round behind it with the smoothing lag.
    float used = smooth_time;
    if (gameplay)
    {
        // Depth is scaled to scene units so that the arrival distance weighs all axes alike: 0.02
        // of r counts as 2 units, which is not yet arrived.
        const Vec3 from{centre.x, centre.y, centre.z * CTransform::GetZPerR()};
        const Vec3 to{goal.x, goal.y, goal.z * CTransform::GetZPerR()};
        const Vec3 between = Sub(to, from);
        const bool changed = !(targetRotation == _last_target_rotation);
        if (Dot(between, between) <= 1.0f)
        {
            _arrived = true;
            used = 0.0f;
        }
        else if (changed)
        {
            // _arrived is left as it is, so a target turning frame after frame keeps the camera
            // glued. If the target moves off without turning, the branch below ends the arrival
            // and smoothing resumes.
            used = _arrived ? 0.0f : smooth_time;
        }
        else
        {
            _arrived = false;
        }
    }
    else
    {
        _arrived = false;
    }

    SetCameraCentre(transform, SmoothFollowStep(centre, goal, dt_ms, used));
    // Stored after the comparison above, which needs the rotation of the previous step.
    _last_target_rotation = targetRotation;
}

// The ranges limit the world centre while the transform stores a corner position, so the
// correction is applied as a shift. With x range 0 to 100, centre 130 and position 80, the shift
// is -30 and the position becomes 50.
void NCamera::ApplyRanges()
{
    sCamera& state = GetState();
    if (!state._range_x && !state._range_y && !state._range_r)
        return;
    CTransform& transform = *state.GetComponent<CTransform>();
    const Vec3 position = transform.GetPositionXYR();
    // The follow step may have moved the camera this frame.
    transform.ClearWorldTransformCache();
    const Vec3 centre = transform.GetWorldCenterXYR();
    const Vec3 clamped{Clamp(centre.x, state._range_x), Clamp(centre.y, state._range_y),
                       Clamp(centre.z, state._range_r)};
    const Vec3 moved = Add(position, Sub(clamped, centre));
    transform.SetPositionXYR(moved.x, moved.y, moved.z);
}

// Jumps to the 2D target outside the frame update, without applying the ranges. An empty name
// releases the cached target instead.
void NCamera::UpdateFollowTargetNow()
{
    if (GetState()._follow_settings.target_name.empty())
    {
        _follow_target.reset();
        return;
    }
    UpdateFollowTarget(0.0f, 0.0);
}

void NCamera::UpdateFollowTarget3DNow()
{
    if (!GetState()._follow_settings3d.target_name.empty())
        UpdateFollowTarget3D(0.0, true);
}

// With both names set, the 3D step starts from where the 2D step left the camera. The ranges come
// after both, so that following cannot carry the centre out of them.
void NCamera::Update_Last()
{
    const double dt = RenderDeltaMs();
    const float smooth_time_2d = IsGameplayMode() ? GetState()._follow_settings.approx_time_to_target_ms : 0.0f;

    if (!GetState()._follow_settings.target_name.empty())
        UpdateFollowTarget(smooth_time_2d, dt);
    if (!GetState()._follow_settings3d.target_name.empty())
        UpdateFollowTarget3D(dt);
    ApplyRanges();

    // Later readers of the world transform must see the position reached in this frame.
    if (CTransform* transform = GetState().FindComponent<CTransform>())
        transform->ClearWorldTransformCache();
    StateObj<sCamera>::Update_Last();
}

} // namespace krw
