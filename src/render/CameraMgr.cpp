#include "render/CameraMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "core/TimeMgr.h"
#include "components/Renderable.h"
#include "expr/VNVar.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "render/Camera.h"
#include "render/gl/Matrix.h"

#include <cmath>
#include <optional>

namespace krw {

namespace {

// The near plane of the on-camera space: it shows everything up to r 3000 in front of the
// screen, where the default scene camera sits.
constexpr float kOnCameraNear = -300000.0f;
constexpr float kSkyboxNear = 0.01f;
constexpr float kFreeCameraDepthR = 200.0f;
// The free camera's wheel zoom, in fractions of the scale per second of the update delta.
constexpr double kWheelZoomPerSecond = 15.0;
// Degrees of mouse look per pixel of pointer movement.
constexpr float kMouseLookDegreesPerPixel = 0.2f;
constexpr float kPi = 3.1415927f;

constexpr int32_t kOnCamera = static_cast<int32_t>(CameraRelationship::on_camera);
constexpr int32_t kView2D = static_cast<int32_t>(CameraRelationship::view2D);
constexpr int32_t kView3D = static_cast<int32_t>(CameraRelationship::view3D);
constexpr int32_t kLockY = static_cast<int32_t>(CameraRelationship::lock_y);
constexpr int32_t kLockXY = static_cast<int32_t>(CameraRelationship::lock_xy);
// Set only by the skybox's cube buffer.
constexpr int32_t kSkybox = static_cast<int32_t>(CameraRelationship::system);

float DegreesToRadians(float degrees) { return degrees * kPi / 180.0f; }

glm::vec3 TurnDirection(const glm::mat4& rotation, const glm::vec3& direction)
{
    return glm::vec3(rotation * glm::vec4(direction, 0.0f));
}

double UserNumber(const SysVars::UserVars& vars, const wchar_t* name)
{
    const auto found = vars.find(name);
    return found == vars.end() ? 0.0 : found->second.GetNumber();
}

// The current game state's camera slot; null without a game state.
std::shared_ptr<NCamera>* CurrentCameraSlot()
{
    if (!CoreMgr::Exists())
        return nullptr;
    const auto& states = CoreMgr::GetInstance().GetVNStates();
    if (states.empty() || !states.back() || !states.back()->entities)
        return nullptr;
    return &states.back()->entities->pCamera;
}

} // namespace

CCameraMgr::CCameraMgr(std::shared_ptr<NCamera>* cameraSlot)
{
    ManagerTrace::Created("CCameraMgr");
    _free_camera_transform.SetIsCamera(true);
    if (cameraSlot != nullptr && !*cameraSlot)
        *cameraSlot = NCamera::Create();
    FreeCameraReset();
}

CCameraMgr::~CCameraMgr() { ManagerTrace::Destroyed("CCameraMgr"); }

NCamera* CCameraMgr::SceneCamera()
{
    std::shared_ptr<NCamera>* found = CurrentCameraSlot();
    if (found == nullptr)
        return nullptr;
    std::shared_ptr<NCamera>& slot = *found;
    if (!slot)
    {
        // Whatever emptied the slot, the picture needs a camera: a default one it is.
        Log(LogType::Error, KRW_WITH_LOCATION(L"the game state has no scene camera: a new one is made"));
        slot = NCamera::Create();
    }
    return slot.get();
}

bool CCameraMgr::Is2DMode()
{
    NCamera* camera = SceneCamera();
    return camera == nullptr || camera->GetState()._mode.type == 1;
}

void CCameraMgr::setBackbufferSize(CoreMath::Vector2<int> size)
{
    ManagerTrace::Called("CCameraMgr::setBackbufferSize");
    _backbuffer_size = size;
    CoreHelper::CoreVars().appResolution = size;

    std::shared_ptr<NCamera>* slot = CurrentCameraSlot();
    NCamera* camera = slot != nullptr ? slot->get() : nullptr;
    if (camera == nullptr)
    {
        KRW_FAILED_CHECK("camera", "");
        return;
    }
    camera->Reset();
    _free_camera_transform.SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    // Whatever draws before the next frame's update (a first frame, a thumbnail) already
    // sees the new size.
    UpdateMatrices();
}

void CCameraMgr::FreeCameraReset()
{
    const CoreMath::Vector2<int> viewport_size = CoreHelper::CoreVars().appResolution;
    if (viewport_size.x < 0 || viewport_size.y < 0)
    {
        KRW_FAILED_CHECK("viewport_size.x >= 0 && viewport_size.y >= 0", "");
        return;
    }
    CTransform& transform = _free_camera_transform;
    transform.SetBoundsCentered(static_cast<float>(viewport_size.x), static_cast<float>(viewport_size.y));
    transform.SetPositionXY(0.0f, 0.0f);
    transform.SetRotation({0.0f, 0.0f, 0.0f});
    transform.SetScalePercent({100.0f, 100.0f, 100.0f});
    transform.SetR(kFreeCameraDepthR);
    transform.SetIsCamera(true);
}

void CCameraMgr::UpdateMatrices()
{
    ManagerTrace::Called("CCameraMgr::UpdateMatrices");
    NCamera* camera = SceneCamera();
    CTransform* source = nullptr;
    if (_free_camera_mode != 0)
        source = &_free_camera_transform;
    else if (camera != nullptr)
        source = camera->GetState().FindComponent<CTransform>();
    if (source == nullptr)
    {
        // No game state yet: nothing to look through, the matrices stay as they are.
        return;
    }
    const sCamera::Mode mode = camera != nullptr ? camera->GetState()._mode : sCamera::kDefaultMode;

    const float w = static_cast<float>(_backbuffer_size.x);
    const float h = static_cast<float>(_backbuffer_size.y);
    const CoreMath::Vector2<float> position = source->GetPositionXY();
    const float z = source->GetR() * CTransform::GetZPerR();
    const CoreMath::Vector3<float> rotation = source->GetRotation();
    const CoreMath::Vector3<float> scale = source->GetScalePercent();
    const float nearDistance = -mode._near;
    const float farDistance = -mode._far;

    // 1-3: the screen itself.
    _view_on_camera =
        Matrix4::invertedRigid(Matrix4::lookAt({w / 2, h / 2, 0.0f}, {w / 2, h / 2, -1.0f}, {0.0f, 1.0f, 0.0f}));
    _projection_on_camera = Matrix4::orthographicProjection({w, -h}, kOnCameraNear, farDistance);
    _view_projection_on_camera = _projection_on_camera * _view_on_camera;

    // 4: the camera rectangle's centre at the camera's depth, looking down -z; the camera
    // turns the other way about x and y, as its transform's local moves do.
    const glm::vec3 eye(position.x + w / 2, position.y + h / 2, z);
    const glm::vec3 forward =
        TurnDirection(Matrix4::rotationY(-rotation.y) * Matrix4::rotationX(-rotation.x), {0.0f, 0.0f, -1000.0f});
    const glm::vec3 up = TurnDirection(Matrix4::rotationZ(rotation.z), {0.0f, 1.0f, 0.0f});
    const glm::mat4 cameraView = Matrix4::inverted(Matrix4::lookAt(eye, eye + forward, up));

    // 5: the rotation alone.
    glm::mat4 skyboxView = cameraView;
    skyboxView[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);

    // 6-7: a scale above 100 % shows a smaller part of the world.
    _projection_2d =
        Matrix4::orthographicProjection({w / (scale.x / 100.0f), -h / (scale.y / 100.0f)}, nearDistance, farDistance);
    _view_2d = cameraView;
    _view_projection_2d = _projection_2d * _view_2d;

    // 8-9: a horizontal field of view of 45 degrees at 100 %, narrower for a larger z
    // scale. x keeps pointing right and y grows downwards, as in the 2D space: the x scale
    // stays positive and the y scale is negative whatever signs the inputs carry.
    const float fieldOfView = std::fabs(DegreesToRadians(-45.0f * 100.0f / scale.z));
    const float aspectRatio = -std::fabs((w * 100.0f / scale.x) / (-h * 100.0f / scale.y));
    _projection_3d = Matrix4::perspectiveProjection(fieldOfView, aspectRatio, nearDistance, farDistance);
    _projection_skybox = Matrix4::perspectiveProjection(fieldOfView, aspectRatio, kSkyboxNear, farDistance);

    // 10.
    _view_3d = cameraView;
    _view_projection_3d = _projection_3d * _view_3d;
    _view_skybox = skyboxView;
    _view_projection_skybox = _projection_skybox * _view_skybox;
}

const glm::mat4& CCameraMgr::GetProjectionMatrix(const int32_t& relationship)
{
    switch (relationship)
    {
    case kOnCamera: return _projection_on_camera;
    case kView2D: return _projection_2d;
    case kView3D: return _projection_3d;
    case kSkybox: return _projection_skybox;
    default: return Is2DMode() ? _projection_2d : _projection_3d;
    }
}

const glm::mat4& CCameraMgr::GetViewMatrix(const int32_t& relationship)
{
    switch (relationship)
    {
    case kOnCamera: return _view_on_camera;
    case kView2D: return _view_2d;
    case kSkybox: return _view_skybox;
    default: return Is2DMode() ? _view_2d : _view_3d;
    }
}

const glm::mat4& CCameraMgr::GetViewProjectionMatrix(const int32_t& relationship)
{
    switch (relationship)
    {
    case kOnCamera: return _view_projection_on_camera;
    case kSkybox: return _view_projection_skybox;
    default: return Is2DMode() ? _view_projection_2d : _view_projection_3d;
    }
}

glm::mat4 CCameraMgr::GetTransformationMatrix(CTransform& transform, int32_t relationship)
{
    glm::mat4 world;
    if (relationship == kLockY || relationship == kLockXY)
    {
        // Always the scene camera's rotation, also while the free camera drives the view.
        CoreMath::Vector3<float> cameraRotation{0.0f, 0.0f, 0.0f};
        if (NCamera* camera = SceneCamera())
            if (const CTransform* cameraTransform = camera->GetState().FindComponent<CTransform>())
                cameraRotation = cameraTransform->GetRotation();

        // The turn is written on the transform handed in, never through a new line of the
        // object's history, and is undone before anyone else can read it: the cache is
        // cleared again so picking, children and later readers see the real matrix.
        const CoreMath::Vector3<float> saved = transform.GetRotation();
        CoreMath::Vector3<float> facing = saved;
        facing.y -= cameraRotation.y;
        if (relationship == kLockXY)
            facing.x -= cameraRotation.x;
        transform.SetRotation(facing);
        transform.ClearWorldTransformCache();
        world = transform.GetWorldMatrix();
        transform.SetRotation(saved);
        transform.ClearWorldTransformCache();
    }
    else
    {
        world = transform.GetWorldMatrix();
    }
    return GetViewMatrix(relationship) * world;
}

glm::mat4 CCameraMgr::GetTransformationProjectionMatrix(CTransform& transform, int32_t relationship)
{
    return GetProjectionMatrix(relationship) * GetTransformationMatrix(transform, relationship);
}

void CCameraMgr::UpdateFreeCamera()
{
    ManagerTrace::Called("CCameraMgr::UpdateFreeCamera");
    if (_free_camera_mode != 1 || !CTimeMgr::Exists() || !CInputMgr::Exists())
        return;
    CInputMgr& input = CInputMgr::GetInstance();
    CTransform& transform = _free_camera_transform;
    const double dt = CTimeMgr::GetInstance().GetDeltaUpdateMs();
    const CoreMath::Vector3<float> scale = transform.GetScalePercent();

    // Only a key held past its first ticks counts, so a tap does not jolt the camera.
    const auto pressed = [&input](const wchar_t* name) {
        return input.GetKrwKeyStateInfo(name).state == TriggerKeyState::pressed;
    };
    const bool shift = pressed(L"shift.l") || pressed(L"shift.r");

    if (pressed(L"wheel.click"))
    {
        double dx = 0.0;
        double dy = 0.0;
        if (CoreHelper::SysVars_Exists())
        {
            const SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
            dx = UserNumber(vars, L"vn_mouse_delta_x");
            dy = UserNumber(vars, L"vn_mouse_delta_y");
        }
        if (shift)
        {
            transform.MoveLocal({static_cast<float>(-dx / (scale.x / 100.0)),
                                 static_cast<float>(-dy / (scale.y / 100.0)), 0.0f});
        }
        else
        {
            const CoreMath::Vector3<float> r = transform.GetRotation();
            transform.SetRotation({r.x - kMouseLookDegreesPerPixel * static_cast<float>(dy),
                                   r.y + kMouseLookDegreesPerPixel * static_cast<float>(dx), r.z});
        }
    }

    const float step = static_cast<float>(dt / 1000.0 * _free_camera_speed);
    const float move = 100.0f * step;
    struct KeyMove
    {
        const wchar_t* key;
        CoreMath::Vector3<float> offset;
        // Degrees about z instead of a move.
        std::optional<float> roll;
    };
    const KeyMove keys[] = {
        {L"w", {0.0f, 0.0f, -move}, std::nullopt}, {L"s", {0.0f, 0.0f, move}, std::nullopt},
        {L"a", {-move, 0.0f, 0.0f}, std::nullopt}, {L"d", {move, 0.0f, 0.0f}, std::nullopt},
        {L"r", {0.0f, -move, 0.0f}, std::nullopt}, {L"f", {0.0f, move, 0.0f}, std::nullopt},
        {L"q", {}, -step},                         {L"e", {}, step},
    };
    for (const KeyMove& key : keys)
    {
        if (!pressed(key.key))
            continue;
        if (key.roll)
        {
            const CoreMath::Vector3<float> r = transform.GetRotation();
            transform.SetRotation({r.x, r.y, r.z + *key.roll});
        }
        else
        {
            transform.MoveLocal(key.offset);
        }
        break;
    }

    const int32_t wheel = input.GetWheelDelta();
    const float f = static_cast<float>(dt / 1000.0 * kWheelZoomPerSecond);
    if (wheel < 0)
        transform.SetScalePercent({scale.x - scale.x * f, scale.y - scale.y * f, scale.z});
    else if (wheel > 0)
        transform.SetScalePercent({scale.x + scale.x * f, scale.y + scale.y * f, scale.z});
}

} // namespace krw
