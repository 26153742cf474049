#pragma once
// A game state with a scene camera at 1280 x 720 and objects to follow, for the camera
// tests:
//
//   CameraFixture: Camera() is the entity record's camera; AddTarget(L"hero", {x, y, r})
//   puts an object with a transform (a point: no bounds) under the root, AddBare one without; Frame(ms) lets ms
//   pass on the render clock and runs the camera's last phase.

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "components/Node.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "objects/NRoot.h"
#include "objects/StateObj.h"
#include "render/Camera.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace cameratest {

struct sTarget : public krw::NState_Abstract
{
    sTarget() { EmplaceComponent(std::make_unique<krw::CTransform>()); }
    sTarget(const sTarget&) = default;
};

// An object the camera can follow.
class NTarget : public krw::StateObj<sTarget>
{
public:
    explicit NTarget(const std::wstring& name) : StateObj<sTarget>(krw::NType::cg, name) {}
    void Update() override { UpdateState(); }

    krw::CTransform& Transform() { return *GetState().GetComponent<krw::CTransform>(); }
};

// An object without a transform, which the camera cannot follow.
struct sBare : public krw::NState_Abstract
{
};

class NBare : public krw::StateObj<sBare>
{
public:
    explicit NBare(const std::wstring& name) : StateObj<sBare>(krw::NType::cg, name) {}
};

using Vec3 = CoreMath::Vector3<float>;

inline Vec3 CameraCentre(krw::NCamera& camera)
{
    krw::CTransform& t = *camera.GetState().GetComponent<krw::CTransform>();
    const Vec3 p = t.GetPositionXYR();
    const Vec3 b = t.GetBounds();
    return {p.x + b.x / 2.0f, p.y + b.y / 2.0f, p.z};
}

inline void SetCameraCentre(krw::NCamera& camera, const Vec3& centre)
{
    krw::CTransform& t = *camera.GetState().GetComponent<krw::CTransform>();
    const Vec3 b = t.GetBounds();
    t.SetPositionXYR(centre.x - b.x / 2.0f, centre.y - b.y / 2.0f, centre.z);
}

class CameraFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        krw::ForgetReportedDataChecks();
        coreVars->appResolution = {1280, 720};
        krw::CoreMgr::CreateInstance(&app);
        krw::CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<krw::VNState>());
        krw::CTimeMgr::CreateInstance(static_cast<const krw::ISteadyClock&>(clock));
        krw::NCamera::SmoothVelocity() = {0.0f, 0.0f, 0.0f};
        camera = krw::NCamera::Create();
        ASSERT_TRUE(camera);
        Entities().pCamera = camera;
        log.Clear();
    }
    void TearDown() override
    {
        krw::NCamera::SmoothVelocity() = {0.0f, 0.0f, 0.0f};
        camera.reset();
        krw::CTimeMgr::DestroyInstance();
        krw::CoreMgr::GetInstance().GetVNStates().clear();
        krw::CoreMgr::DestroyInstance();
    }

    krw::Entities& Entities() { return krw::CoreHelper::Entities(); }
    krw::NCamera& Camera() { return *camera; }
    krw::sCamera& State() { return camera->GetState(); }
    krw::CTransform& CameraTransform() { return *State().GetComponent<krw::CTransform>(); }

    // An object under the root whose world centre is the given point (x, y, r).
    std::shared_ptr<NTarget> AddTarget(const std::wstring& name, const Vec3& centre = {0, 0, 0})
    {
        auto target = std::make_shared<NTarget>(name);
        MoveTarget(*target, centre);
        Attach(target);
        return target;
    }
    std::shared_ptr<NBare> AddBare(const std::wstring& name)
    {
        auto bare = std::make_shared<NBare>(name);
        Attach(bare);
        return bare;
    }
    void Attach(const std::shared_ptr<krw::NObj>& obj)
    {
        EXPECT_TRUE(Entities().pRoot->GetAbstractState(krw::NStateGetMethod::PUSH)
                        .FindComponent<krw::CNode>()
                        ->AddChild(obj));
    }
    static void MoveTarget(NTarget& target, const Vec3& centre)
    {
        target.Transform().SetPositionXYR(centre.x, centre.y, centre.z);
        target.Transform().ClearWorldTransformCache();
    }

    // One drawn frame ms after the previous one: the camera's last phase.
    void Frame(double ms)
    {
        clock.AdvanceMs(ms);
        krw::CTimeMgr::GetInstance().AddRenderFrame();
        camera->Update_Last();
    }

    krwtest::ScopedCoreVars coreVars;
    krwtest::FakeClock clock;
    krwtest::RecordingApp app;
    krwtest::LogCapture log;
    std::shared_ptr<krw::NCamera> camera;
};

} // namespace cameratest
