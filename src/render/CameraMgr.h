#pragma once
// CCameraMgr: turns the scene camera into the matrices everything is drawn through. It
// keeps four camera spaces, each a projection, a view and their product, recomputed once
// per drawn frame:
//   2D        orthographic, from the scene camera's rectangle, depth, rotation and scale;
//   3D        perspective, same view as 2D (the camera mode only picks the projection);
//   on-camera fixed to the screen: application pixels, y downwards, no camera at all;
//   skybox    the camera's rotation without its position, perspective with a near plane
//             close to the eye.
// An object's CRenderable camera relationship (CameraRelationship) selects the space:
//   0 by mode, 1 on-camera, 2 2D, 3 3D, 4 by mode facing the camera about y ("lock_y"),
//   5 by mode facing the camera about x and y ("lock_xy"), 6 skybox, anything else by mode.
// "By mode" is 2D while the scene camera's mode type is 1 and 3D for any other type.
//
// The manager does not own the scene camera: it reads the current game state's camera slot
// every time, so a loaded game's camera is picked up without notice. A slot found empty
// receives a new camera (with an error line) rather than leaving the picture undefined.
//
// It also owns a free camera: a transform of its own that replaces the scene camera as the
// source of the view while the free-camera mode is not 0, steered by keys, the wheel and
// the pointer while the mode is 1. Nothing in the engine switches that mode on.

#include "components/Transform.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>

namespace krw {

class NCamera;

class CCameraMgr : public CoreUtility::Singleton<CCameraMgr>
{
public:
    // cameraSlot: the current game state's camera slot; an empty slot receives a new scene
    // camera. Null when there is no slot to fill. Then the free camera is reset.
    explicit CCameraMgr(std::shared_ptr<NCamera>* cameraSlot);
    virtual ~CCameraMgr();

    // The application resolution (W, H); also published as CoreVars.appResolution. Resets
    // the scene camera to it, resizes the free camera and recomputes the matrices; without
    // a scene camera only the size is stored (failed check "camera").
    void setBackbufferSize(CoreMath::Vector2<int> size);
    CoreMath::Vector2<int> GetBackbufferSize() const { return _backbuffer_size; }

    // The free camera back to the application resolution at depth r 200, unturned, 100 %.
    // A negative resolution leaves it as it is (failed check).
    void FreeCameraReset();

    // Once per drawn frame, after the objects' world transforms: all twelve matrices.
    void UpdateMatrices();

    // Once per update (also at a breakpoint): the free-camera controls, while its mode is 1.
    void UpdateFreeCamera();

    // The stored matrices of the space a relationship selects.
    const glm::mat4& GetProjectionMatrix(const int32_t& relationship);
    const glm::mat4& GetViewMatrix(const int32_t& relationship);
    // For world-space debug drawing: relationships 2 and 3 follow the mode here.
    const glm::mat4& GetViewProjectionMatrix(const int32_t& relationship);

    // view x world of one object. For lock_y / lock_xy the object's rotation is compensated
    // by the scene camera's for the duration of the call; the transform reads as before
    // afterwards, its world cache cleared.
    glm::mat4 GetTransformationMatrix(CTransform& transform, int32_t relationship);
    // projection x view x world of one object: the matrix every render buffer draws with.
    glm::mat4 GetTransformationProjectionMatrix(CTransform& transform, int32_t relationship);

    // The debug free camera: 0 off. While it is not 0 the view comes from the free camera,
    // key triggers do not run and every clickable rests in idle; the controls act at 1.
    int32_t GetFreeCameraMode() const { return _free_camera_mode; }
    void SetFreeCameraMode(int32_t mode) { _free_camera_mode = mode; }
    CTransform& GetFreeCameraTransform() { return _free_camera_transform; }
    float GetFreeCameraSpeed() const { return _free_camera_speed; }

private:
    // The current game state's scene camera; an empty slot is filled first. Null without a
    // game state or when no camera can be made.
    NCamera* SceneCamera();
    // True while the scene camera's mode is two-dimensional (also without a scene camera).
    bool Is2DMode();

    CoreMath::Vector2<int> _backbuffer_size{0, 0};
    glm::mat4 _view_projection_2d{1.0f};
    glm::mat4 _view_projection_on_camera{1.0f};
    glm::mat4 _view_projection_3d{1.0f};
    glm::mat4 _view_projection_skybox{1.0f};
    glm::mat4 _view_2d{1.0f};
    glm::mat4 _view_on_camera{1.0f};
    glm::mat4 _view_3d{1.0f};
    glm::mat4 _view_skybox{1.0f};
    glm::mat4 _projection_2d{1.0f};
    glm::mat4 _projection_on_camera{1.0f};
    glm::mat4 _projection_3d{1.0f};
    glm::mat4 _projection_skybox{1.0f};
    int32_t _free_camera_mode = 0;
    CTransform _free_camera_transform;
    float _free_camera_speed = 15.0f;
};

} // namespace krw
