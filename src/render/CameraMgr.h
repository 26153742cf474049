#pragma once
// CCameraMgr: the camera matrices of every camera space and the free (debug) camera. The
// application creates it when it first sets the application resolution, handing it the
// camera object of the current entity record. The matrices and the free camera arrive
// with the rendering core.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <memory>

namespace krw {

class NCamera;

class CCameraMgr : public CoreUtility::Singleton<CCameraMgr>
{
public:
    explicit CCameraMgr(std::shared_ptr<NCamera> camera);
    virtual ~CCameraMgr();

    // The application (design) resolution; also published as CoreVars.appResolution.
    void setBackbufferSize(CoreMath::Vector2<int> size);
    CoreMath::Vector2<int> GetBackbufferSize() const { return _backbufferSize; }

    // Once per update (also at a breakpoint): moves the free camera when its mode is on.
    void UpdateFreeCamera();
    // The debug free camera: 0 off. While it is not 0 key triggers do not run and every
    // clickable rests in idle.
    int32_t GetFreeCameraMode() const { return _free_camera_mode; }
    void SetFreeCameraMode(int32_t mode) { _free_camera_mode = mode; }
    // Once per drawn frame: recomputes the view and projection matrices.
    void UpdateMatrices();

private:
    std::shared_ptr<NCamera> _camera;
    CoreMath::Vector2<int> _backbufferSize{0, 0};
    int32_t _free_camera_mode = 0;
};

} // namespace krw
