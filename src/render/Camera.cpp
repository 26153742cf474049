/*
 * Sets up the scene camera's state and switches it between standing still, following an object in
 * 2D and following one in 3D. Create hands out a camera only after Reset has fitted it to the
 * application resolution. Both follow starters pass through FindStartTarget before they touch the
 * state, then store their settings, empty the other kind's target name and cache the object found.
 * An empty name is what turns a kind of following off, so a successful start leaves just one kind
 * active.
 */
#include "render/Camera.h"

#include "core/CoreHelper.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/ObjHelper.h"

#include <cmath>

namespace krw {

namespace {

// A negative smoothing time has no meaning; one that is not finite would turn the camera
// position into NaN on the next step.
bool IsValidSmoothTime(float ms) { return std::isfinite(ms) && ms >= 0.0f; }

} // namespace

// The camera manager negates both distances, so these give a near plane at 1 and a far plane at
// 400000. With 100 z units per r, a camera at Reset's depth of r 3000 sees as far as r -1000.
const sCamera::Mode sCamera::kDefaultMode{1, -1.0f, -400000.0f};

sCamera::sCamera()
{
    EmplaceComponent_CNonDestroyable(*this);
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    auto transform = std::make_unique<CTransform>();
    transform->SetIsCamera(true);
    EmplaceComponent(std::move(transform));
}

sCamera::~sCamera() = default;

NCamera::NCamera(const std::wstring& name) : StateObj<sCamera>(NType::sysCamera, name)
{
    // The camera exists at every script line: no creation line to go back before.
    MakeRunStatePermanent();
}

NCamera::~NCamera() = default;

std::shared_ptr<NCamera> NCamera::Create()
{
    auto camera = std::make_shared<NCamera>();
    if (!camera->Reset())
        return nullptr;
    return camera;
}

bool NCamera::Reset()
{
    sCamera& state = GetState(NStateGetMethod::PUSH);
    CTransform* transform = state.GetComponent<CTransform>();

    const CoreMath::Vector2<int> viewport_size = CoreHelper::CoreVars().appResolution;
    if (viewport_size.x < 0 || viewport_size.y < 0)
    {
        KRW_FAILED_CHECK("viewport_size.x >= 0 && viewport_size.y >= 0", "");
        return false;
    }
    if (transform == nullptr)
        return false;

    transform->SetBoundsCentered(static_cast<float>(viewport_size.x), static_cast<float>(viewport_size.y));
    transform->SetPositionXY(0.0f, 0.0f);
    transform->SetRotation({0.0f, 0.0f, 0.0f});
    transform->SetScalePercent({100.0f, 100.0f, 100.0f});
    transform->SetR(3000.0f);

    state._mode = sCamera::kDefaultMode;
    state._follow_settings = sCamera::FollowSettings{};
    state._range_x.reset();
    state._range_y.reset();
    state._range_r.reset();

    // The fresh 2D settings above do not end 3D following; this call empties that target name too
    // and releases the cached object.
    ClearFollowTarget();
    return true;
}

void NCamera::ClearFollowTarget()
{
    sCamera& state = GetState(NStateGetMethod::PUSH);
    state._follow_settings.target_name.clear();
    state._follow_settings3d.target_name.clear();
    _follow_target.reset();
}

std::shared_ptr<NObj> NCamera::FindStartTarget(const std::wstring& name, float approxTimeToTargetMs,
                                               const char* location)
{
    std::shared_ptr<NObj> target = CObjHelper::getObjWithName(name);
    if (!target || !target->GetAbstractState().HasComponent<CTransform>())
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"invalid follow target: {}", name), location));
        return nullptr;
    }
    if (!IsValidSmoothTime(approxTimeToTargetMs))
    {
        Log(LogType::Error,
            AppendSourceLocation(fmt::format(L"invalid approx_time_to_target_ms: {}", approxTimeToTargetMs), location));
        return nullptr;
    }
    return target;
}

bool NCamera::FollowTarget(const sCamera::FollowSettings& settings)
{
    // Taken here so that an error names this method and not the shared helper; the local string
    // keeps the pointer valid during the call.
    const std::string location = KRW_LOCATION;
    std::shared_ptr<NObj> target =
        FindStartTarget(settings.target_name, settings.approx_time_to_target_ms, location.c_str());
    if (!target)
        return false;

    sCamera& state = GetState(NStateGetMethod::PUSH);
    state._follow_settings = settings;
    state._follow_settings3d.target_name.clear();
    // The cache is an owning pointer: the object stays in memory until the cache is cleared or
    // replaced.
    _follow_target = std::move(target);
    return true;
}

bool NCamera::FollowTarget3D(const sCamera::FollowSettings3D& settings)
{
    const std::string location = KRW_LOCATION;
    std::shared_ptr<NObj> target =
        FindStartTarget(settings.target_name, settings.approx_time_to_target_ms, location.c_str());
    if (!target)
        return false;

    sCamera& state = GetState(NStateGetMethod::PUSH);
    state._follow_settings3d = settings;
    state._follow_settings.target_name.clear();
    // Read before the move below, which leaves target empty. FindStartTarget has already confirmed
    // that the object has a transform, so the component is used without another check.
    _last_target_rotation = target->GetAbstractState().GetComponent<CTransform>()->GetRotation();
    _follow_target = std::move(target);
    return true;
}

} // namespace krw
