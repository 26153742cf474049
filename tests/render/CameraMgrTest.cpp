/*
 * Checks how the camera manager turns the scene camera, the free camera and an object's camera
 * relationship into view and projection matrices. The usual path is to change a camera's transform
 * or mode, call UpdateMatrices, then ask for a matrix and see where a point lands in normalised
 * device coordinates, with (-1, 1) at the top left. Other tests cover the shared camera slot,
 * which the manager refills when it is empty, and the effects of a new resolution. The last
 * fixture adds a fake clock and input manager to steer the free camera.
 */
#include "render/CameraMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "components/Transform.h"
#include "expr/VNVar.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/InputMgr.h"
#include "objects/StateObj.h"
#include "render/Camera.h"
#include "render/gl/Matrix.h"
#include "support/EngineHarness.h"
#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace krw;

namespace {

using Vec3 = CoreMath::Vector3<float>;

// Expected points in the tables are built on this size: the screen centre is (640, 360) and the
// bottom right corner (1280, 720).
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A game state of its own (system variables, entity record with an empty camera slot) and
// the camera manager made on that slot at 1280 x 720, as the application makes it.
class CameraMgrTest : public ::testing::Test
{
protected:
    // The order matters: the game state is pushed before its entities' camera slot is handed over,
    // and the size is set last because it also resets the scene camera.
    void SetUp() override
    {
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        // The manager gets the address of the slot, not a camera, so it can put one there and
        // notice later when a test empties it.
        CCameraMgr::CreateInstance(&CoreHelper::Entities().pCamera);
        Mgr().setBackbufferSize({kWidth, kHeight});
    }
    void TearDown() override
    {
        // Taken down in the reverse order, while the core manager that holds the game states still
        // exists.
        CCameraMgr::DestroyInstance();
        CoreMgr::DestroyInstance();
    }

    static CCameraMgr& Mgr() { return CCameraMgr::GetInstance(); }
    static NCamera& Camera() { return *CoreHelper::Entities().pCamera; }
    static CTransform& CameraTransform() { return *Camera().GetState().FindComponent<CTransform>(); }
    // Writes the state directly; the tests call UpdateMatrices afterwards before they read
    // matrices.
    static void SetMode(int type) { Camera().GetState()._mode.type = type; }

    // The point through an object at the world origin (identity world matrix).
    static glm::vec3 Ndc(int32_t relationship, const glm::vec3& point)
    {
        CTransform object;
        return Matrix4::transformPoint(Mgr().GetTransformationProjectionMatrix(object, relationship), point);
    }

    krwtest::ScopedCoreVars _coreVars;
    krwtest::RecordingApp _app;
};

// Row 3 of a matrix that does not divide by depth is (0, 0, 0, 1).
bool IsPerspective(const glm::mat4& m) { return m[0][3] != 0.f || m[1][3] != 0.f || m[2][3] != 0.f; }

// glm indexes the column first, so [c][r] in a failure message is column c, row r.
void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-4f) << what << " [" << c << "][" << r << "]";
}

// The defaults describe an untouched 2D camera, so a table row names just the fields it changes.
// Scale is in percent and mode 1 is 2D.
struct CameraPose
{
    CoreMath::Vector2<float> position{0.f, 0.f};
    Vec3 rotation{0.f, 0.f, 0.f};
    Vec3 scale{100.f, 100.f, 100.f};
    int mode = 1;
};

// Writes all the fields of the pose, defaults included, so nothing set by an earlier row leaks
// into the next one.
void ApplyPose(CTransform& transform, NCamera& camera, const CameraPose& pose)
{
    transform.SetPositionXY(pose.position.x, pose.position.y);
    transform.SetRotation(pose.rotation);
    transform.SetScalePercent(pose.scale);
    camera.GetState()._mode.type = pose.mode;
}

// In the 2D space x becomes 2x / 1280 - 1 and y becomes 1 - 2y / 720, before any camera move, turn
// or scale.
TEST_F(CameraMgrTest, PointsLandWhereTheCameraSpacesPutThem)
{
    // The two poses differ in mode alone, which separates ignoring the camera's transform from
    // ignoring its mode.
    const CameraPose moved{{300.f, 200.f}, {10.f, 20.f, 30.f}, {150.f, 150.f, 150.f}, 1};
    const CameraPose moved3d{{300.f, 200.f}, {10.f, 20.f, 30.f}, {150.f, 150.f, 150.f}, 2};
    // At 200 % the camera shows 640 x 360 units around the centre, so the left edge is 640 - 320 =
    // 320 and the top 360 - 180 = 180. For the turned camera, (640, 1000) lies 640 below the
    // centre; a quarter turn carries it 640 to the side, half the width, which is the right edge.
    const struct
    {
        const char* what;
        CameraPose pose;
        int32_t relationship;
        glm::vec3 point;
        glm::vec2 expected;
    } cases[] = {
        {"2D: the top left corner", {}, 0, {0, 0, 0}, {-1, 1}},
        {"2D: the bottom right corner", {}, 0, {1280, 720, 0}, {1, -1}},
        {"2D: the centre", {}, 0, {640, 360, 0}, {0, 0}},
        {"2D: depth does not move a point", {}, 0, {1280, 0, -50000}, {1, 1}},
        {"2D at 200 %: the visible area's top left", {.scale = {200, 200, 100}}, 0, {320, 180, 0}, {-1, 1}},
        {"2D at 200 %: the visible area's bottom right", {.scale = {200, 200, 100}}, 0, {960, 540, 0}, {1, -1}},
        {"2D: a moved camera shows its own rectangle", {.position = {100, 50}}, 0, {100, 50, 0}, {-1, 1}},
        {"2D: a camera turned about z turns the picture", {.rotation = {0, 0, 90}}, 0, {640, 1000, 0}, {1, 0}},
        {"on-camera ignores the camera: top left", moved, 1, {0, 0, 0}, {-1, 1}},
        {"on-camera ignores the camera: bottom right", moved, 1, {1280, 720, 0}, {1, -1}},
        {"on-camera ignores the camera mode", moved3d, 1, {1280, 720, 0}, {1, -1}},
        {"2DView stays orthographic in 3D mode", {.mode = 2}, 2, {1280, 720, 0}, {1, -1}},
        {"lock_y without camera rotation is the plain space", {}, 4, {1280, 0, 0}, {1, 1}},
        {"an unknown relationship follows the mode", {}, 9, {0, 720, 0}, {-1, -1}},
    };
    for (const auto& c : cases)
    {
        ApplyPose(CameraTransform(), Camera(), c.pose);
        // The new pose reaches the matrices here; without this call Ndc could still read those of
        // the previous row.
        Mgr().UpdateMatrices();
        const glm::vec3 ndc = Ndc(c.relationship, c.point);
        EXPECT_NEAR(ndc.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(ndc.y, c.expected.y, 1e-4f) << c.what;
    }
}

// Just the signs are compared, so the test pins the direction of the axes without depending on the
// field of view or the camera's distance.
TEST_F(CameraMgrTest, InThreeDimensionsXPointsRightAndYDown)
{
    // The points lie 100 units from the centre on both axes. With the camera at (100, 50) the
    // centre moves to (740, 410), so (840, 510) is again right and below.
    const struct
    {
        const char* what;
        CoreMath::Vector2<float> cameraPosition;
        int32_t relationship;
        glm::vec3 point;
        int signX;
        int signY;
    } cases[] = {
        {"right of and below the centre", {0, 0}, 0, {740, 460, 0}, 1, -1},
        {"left of and above the centre", {0, 0}, 0, {540, 260, 0}, -1, 1},
        {"right of and below a moved camera's centre", {100, 50}, 0, {840, 510, 0}, 1, -1},
        {"3DView in 2D mode", {0, 0}, 3, {740, 460, 0}, 1, -1},
        {"a point behind the plane still on the right", {0, 0}, 0, {740, 460, -50000}, 1, -1},
    };
    for (const auto& c : cases)
    {
        CameraTransform().SetPositionXY(c.cameraPosition.x, c.cameraPosition.y);
        // Relationship 3 is tried with the camera in 2D mode, so its perspective must come from
        // the relationship; the other rows follow the camera's 3D mode.
        SetMode(c.relationship == 3 ? 1 : 2);
        Mgr().UpdateMatrices();
        const glm::vec3 ndc = Ndc(c.relationship, c.point);
        EXPECT_EQ(ndc.x > 0 ? 1 : -1, c.signX) << c.what << " x " << ndc.x;
        EXPECT_EQ(ndc.y > 0 ? 1 : -1, c.signY) << c.what << " y " << ndc.y;
    }
}

TEST_F(CameraMgrTest, PerspectiveKeepsXPositiveAndTurnsYDown)
{
    // x scale 1 / tan(fov / 2), y scale -aspect / tan(fov / 2), fov 45 degrees at 100 %
    // (narrower at a larger z scale), aspect the visible width over the visible height;
    // the depth rows of the ordinary form between -_near and -_far.
    const float near = 1.f;
    const float far = 400000.f;
    // At 100 % half the field of view is 22.5 degrees and 1 / tan is 2.4142. A z scale of 200 %
    // leaves 11.25 degrees, giving 5.0273. An x scale of 200 % shows 640 units of width, so the
    // aspect drops from 1280 / 720 to 640 / 720 and only the y scale changes.
    const struct
    {
        const char* what;
        Vec3 scale;
        float xScale;
        float yScale;
    } cases[] = {
        {"100 %", {100, 100, 100}, 2.4142135f, -2.4142135f * 1280.f / 720.f},
        {"z at 200 % halves the field of view", {100, 100, 200}, 5.0273395f, -5.0273395f * 1280.f / 720.f},
        {"x at 200 % halves the visible width", {200, 100, 100}, 2.4142135f, -2.4142135f * 640.f / 720.f},
    };
    for (const auto& c : cases)
    {
        CameraTransform().SetScalePercent(c.scale);
        SetMode(2);
        Mgr().UpdateMatrices();
        // Starting from zero also checks that the entries not set below stay zero, so there is no
        // off-centre shift or skew.
        glm::mat4 expected(0.f);
        expected[0][0] = c.xScale;
        expected[1][1] = c.yScale;
        expected[2][2] = (far + near) / (near - far);
        // Puts -z into w, which makes the later division shrink distant points. With the depth
        // terms around it, z = -1 maps to -1 and z = -400000 maps to 1.
        expected[2][3] = -1.f;
        expected[3][2] = 2.f * far * near / (near - far);
        ExpectMatrixNear(Mgr().GetProjectionMatrix(0), expected, c.what);
    }
}

// The three accessors do not agree on a relationship. Relationship 2 in 3D mode is orthographic
// for the projection but perspective for the view-projection, and 3 in 2D mode is the other way
// round. A change to one accessor's selection must not be copied blindly to the others.
TEST_F(CameraMgrTest, EachRelationshipSelectsItsProjection)
{
    enum class Accessor
    {
        Projection,
        ViewProjection,
        TransformationProjection,
    };
    // Relationships 0, 4, 5 and unknown ones such as -3 follow the camera mode, 1 stays
    // orthographic, and 6 is perspective even in 2D mode.
    const struct
    {
        Accessor accessor;
        int32_t relationship;
        int mode;
        bool perspective;
    } cases[] = {
        {Accessor::Projection, 0, 1, false},
        {Accessor::Projection, 0, 2, true},
        {Accessor::Projection, 0, 5, true}, // any type but 1 is 3D
        {Accessor::Projection, 1, 2, false},
        {Accessor::Projection, 2, 2, false},
        {Accessor::Projection, 3, 1, true},
        {Accessor::Projection, 4, 2, true},
        {Accessor::Projection, 5, 1, false},
        {Accessor::Projection, 6, 1, true},
        {Accessor::Projection, -3, 2, true},
        {Accessor::ViewProjection, 0, 1, false},
        {Accessor::ViewProjection, 1, 2, false},
        {Accessor::ViewProjection, 2, 2, true}, // debug drawing follows the mode
        {Accessor::ViewProjection, 3, 1, false},
        {Accessor::ViewProjection, 6, 1, true},
        {Accessor::TransformationProjection, 2, 2, false},
        {Accessor::TransformationProjection, 3, 1, true},
        {Accessor::TransformationProjection, 1, 2, false},
        {Accessor::TransformationProjection, 0, 2, true},
    };
    for (const auto& c : cases)
    {
        SetMode(c.mode);
        Mgr().UpdateMatrices();
        // An untouched object adds no perspective of its own, so the row tested below can differ
        // from (0, 0, 0, 1) through the projection alone.
        CTransform object;
        const glm::mat4 m = c.accessor == Accessor::Projection       ? Mgr().GetProjectionMatrix(c.relationship)
                            : c.accessor == Accessor::ViewProjection ? Mgr().GetViewProjectionMatrix(c.relationship)
                                                                     : Mgr().GetTransformationProjectionMatrix(
                                                                           object, c.relationship);
        EXPECT_EQ(IsPerspective(m), c.perspective)
            << "accessor " << static_cast<int>(c.accessor) << " relationship " << c.relationship << " mode " << c.mode;
    }
}

TEST_F(CameraMgrTest, ViewsFollowTheCameraExceptOnCameraAndSkybox)
{
    // The views are copied before the camera moves, to serve as the reference for the comparisons
    // below.
    Mgr().UpdateMatrices();
    const glm::mat4 onCamera = Mgr().GetViewMatrix(1);
    const glm::mat4 plain = Mgr().GetViewMatrix(0);
    CameraTransform().SetPositionXY(100.f, 50.f);
    Mgr().UpdateMatrices();
    ExpectMatrixNear(Mgr().GetViewMatrix(1), onCamera, "on-camera view after a camera move");
    // Moving the camera by (100, 50) must show the world shifted by (-100, -50), with depth
    // unchanged.
    ExpectMatrixNear(Mgr().GetViewMatrix(0), Matrix4::translation({-100.f, -50.f, 0.f}) * plain,
                     "by-mode view after a camera move");
    ExpectMatrixNear(Mgr().GetViewMatrix(2), Mgr().GetViewMatrix(3), "2D and 3D views are the same");
    // Relationship 0 follows the mode in its projection; the comparison shows that its view stays
    // equal to the 2D view after the switch to 3D.
    SetMode(2);
    Mgr().UpdateMatrices();
    ExpectMatrixNear(Mgr().GetViewMatrix(0), Mgr().GetViewMatrix(2), "the mode changes only the projection");
}

// A direction the camera looks along must hit the screen centre whatever the field of view, so x
// and y are expected to be 0.
TEST_F(CameraMgrTest, SkyboxIgnoresPositionAndFollowsRotation)
{
    // y points down in the world, so looking up the screen means a negative y: 45 degrees about x
    // gives equal parts of -y and -z, hence (0, -1000, -1000).
    const struct
    {
        const char* what;
        Vec3 positionXYR;
        Vec3 rotation;
        glm::vec3 direction;
    } cases[] = {
        {"straight ahead", {0, 0, 3000}, {0, 0, 0}, {0, 0, -1000}},
        {"a moved camera keeps the sky where it was", {5000, -3000, 10}, {0, 0, 0}, {0, 0, -1000}},
        {"a camera turned 90 degrees about y looks along +x", {0, 0, 3000}, {0, 90, 0}, {1000, 0, 0}},
        {"a camera turned 45 degrees about x looks up the screen", {0, 0, 3000}, {45, 0, 0}, {0, -1000, -1000}},
    };
    for (const auto& c : cases)
    {
        // The third value is the camera's distance. The second row changes all three and still
        // expects the same direction at the centre.
        CameraTransform().SetPositionXYR(c.positionXYR.x, c.positionXYR.y, c.positionXYR.z);
        CameraTransform().SetRotation(c.rotation);
        Mgr().UpdateMatrices();
        const glm::vec3 ndc = Matrix4::transformPoint(Mgr().GetViewProjectionMatrix(6), c.direction);
        EXPECT_NEAR(ndc.x, 0.f, 1e-4f) << c.what;
        EXPECT_NEAR(ndc.y, 0.f, 1e-4f) << c.what;
        // A depth below 1 means the point is in front of the far plane and would not be clipped
        // there.
        EXPECT_LT(ndc.z, 1.f) << c.what;
    }

    // The near plane sits at 0.01: a point 0.02 ahead is drawn by the skybox space and
    // clipped by the 3D one.
    CameraTransform().SetRotation({0, 0, 0});
    Mgr().UpdateMatrices();
    EXPECT_GT(Matrix4::transformPoint(Mgr().GetProjectionMatrix(6), {0, 0, -0.02f}).z, -1.f);
    // With the near plane at 1, a point 0.02 ahead gets a depth of about 1 - 2 * 1 / 0.02 = -99,
    // far outside the visible range that starts at -1.
    EXPECT_LT(Matrix4::transformPoint(Mgr().GetProjectionMatrix(3), {0, 0, -0.02f}).z, -1.f);
}

// A state with no data of its own; the object's behaviour here comes from the component put into
// it.
struct sThing : public NState_Abstract
{
    sThing() = default;
    sThing(const sThing&) = default;
};

// A minimal object with a state history, needed because the lock test checks that drawing adds no
// entry to it.
class NThing : public StateObj<sThing>
{
public:
    explicit NThing(const Vec3& rotation) : StateObj(NType::cg, L"thing")
    {
        auto transform = std::make_unique<CTransform>();
        // The position is the same for all things, so a thing and its twin can differ in rotation
        // alone.
        transform->SetPositionXY(40.f, 60.f);
        transform->SetRotation(rotation);
        GetState(NStateGetMethod::PUSH).EmplaceComponent(std::move(transform));
    }
    CTransform& Transform() { return *GetState().FindComponent<CTransform>(); }
};

// The compensation must last just for the one matrix: the test draws an object, compares it with a
// twin that really has the compensated rotation, then checks that rotation, world matrix and
// history are as before.
TEST_F(CameraMgrTest, LockedObjectsFaceTheCameraOnlyWhileDrawn)
{
    // The camera's rotation is subtracted on the locked axes. With the camera at (5, 15, 0) and
    // the object at (10, 20, 30), lock_y gives y = 20 - 15 = 5, and lock_xy also gives x = 10 - 5
    // = 5. z is left alone.
    const struct
    {
        const char* what;
        int32_t relationship;
        int mode;
        Vec3 drawnAs;
    } cases[] = {
        {"lock_y compensates y", 4, 1, {10, 5, 30}},
        {"lock_xy compensates x and y", 5, 1, {5, 5, 30}},
        {"lock_y in 3D mode", 4, 2, {10, 5, 30}},
        {"other relationships draw the rotation as it is", 0, 1, {10, 20, 30}},
    };
    CameraTransform().SetPositionXY(5.f, 15.f);
    CameraTransform().SetRotation({5.f, 15.f, 0.f});
    for (const auto& c : cases)
    {
        SetMode(c.mode);
        Mgr().UpdateMatrices();
        NThing thing({10.f, 20.f, 30.f});
        CTransform& transform = thing.Transform();
        // Brings the world matrix up to date first, so the copy taken next is a valid reference
        // for the comparison after drawing.
        transform.Update_Last();
        const glm::mat4 worldBefore = transform.GetWorldMatrix();
        const size_t historyBefore = thing.GetStateTrack().History().size();
        // A later script line: writing through the object's history would add an entry.
        CoreHelper::CoreVars().gameplayLineBase += 10;

        const glm::mat4 drawn = Mgr().GetTransformationMatrix(transform, c.relationship);

        NThing twin(c.drawnAs);
        // The view is the same factor on both sides, so a mismatch points to the object's rotation
        // and not to the camera.
        ExpectMatrixNear(drawn, Mgr().GetViewMatrix(c.relationship) * twin.Transform().GetWorldMatrix(), c.what);
        const Vec3 after = transform.GetRotation();
        // Compared exactly: adding the camera's angle back could leave a rounding error, whereas
        // the original value must return unchanged.
        EXPECT_EQ(after.x, 10.f) << c.what;
        EXPECT_EQ(after.y, 20.f) << c.what;
        EXPECT_EQ(after.z, 30.f) << c.what;
        ExpectMatrixNear(transform.GetWorldMatrix(), worldBefore, std::string(c.what) + ": world matrix afterwards");
        EXPECT_EQ(thing.GetStateTrack().History().size(), historyBefore) << c.what;
    }
}

// The two cameras have different y angles to tell the sources apart: the scene camera gives 20 -
// 15 = 5, the twin's rotation, while the free camera would give 20 - 40 = -20.
TEST_F(CameraMgrTest, LockCompensationUsesTheSceneCameraUnderTheFreeCamera)
{
    CameraTransform().SetRotation({0.f, 15.f, 0.f});
    Mgr().SetFreeCameraMode(1);
    Mgr().GetFreeCameraTransform().SetRotation({0.f, 40.f, 0.f});
    Mgr().UpdateMatrices();
    NThing thing({0.f, 20.f, 0.f});
    NThing twin({0.f, 5.f, 0.f});
    ExpectMatrixNear(Mgr().GetTransformationMatrix(thing.Transform(), 4),
                     Mgr().GetViewMatrix(4) * twin.Transform().GetWorldMatrix(), "lock_y under the free camera");
}

// The cameras stand at different places, and the point equal to a camera's position lands at the
// top left in 2D. Which point lands there shows which camera is in use: the scene camera at mode
// 0, the free one at 1 and 2.
TEST_F(CameraMgrTest, TheFreeCameraDrivesTheViewWhileItsModeIsOn)
{
    CameraTransform().SetPositionXY(500.f, 0.f);
    Mgr().GetFreeCameraTransform().SetPositionXY(100.f, 50.f);
    const struct
    {
        int freeMode;
        glm::vec3 topLeft;
    } cases[] = {{0, {500, 0, 0}}, {1, {100, 50, 0}}, {2, {100, 50, 0}}};
    for (const auto& c : cases)
    {
        Mgr().SetFreeCameraMode(c.freeMode);
        Mgr().UpdateMatrices();
        const glm::vec3 ndc = Ndc(0, c.topLeft);
        EXPECT_NEAR(ndc.x, -1.f, 1e-4f) << "free camera mode " << c.freeMode;
        EXPECT_NEAR(ndc.y, 1.f, 1e-4f) << "free camera mode " << c.freeMode;
    }
}

TEST_F(CameraMgrTest, CreationFillsAnEmptySlotAndResetsTheFreeCamera)
{
    // SetUp handed over an empty slot, so the camera found here was made by the manager's
    // creation.
    ASSERT_TRUE(CoreHelper::Entities().pCamera);
    const NCamera* first = CoreHelper::Entities().pCamera.get();
    // Destroying the manager leaves the camera in its slot, and the second creation must adopt it
    // instead of replacing it.
    CCameraMgr::DestroyInstance();
    CCameraMgr::CreateInstance(&CoreHelper::Entities().pCamera);
    EXPECT_EQ(CoreHelper::Entities().pCamera.get(), first) << "a filled slot keeps its camera";

    // This second manager gets no setBackbufferSize call, yet its free camera has the full bounds;
    // FreeCameraReset works from appResolution, which SetUp's call had stored.
    CTransform& free = Mgr().GetFreeCameraTransform();
    EXPECT_TRUE(free.IsCamera());
    EXPECT_EQ(free.GetR(), 200.f);
    EXPECT_EQ(free.GetBounds().x, float(kWidth));
    EXPECT_EQ(free.GetBounds().y, float(kHeight));
    EXPECT_EQ(Mgr().GetFreeCameraMode(), 0);
    EXPECT_EQ(Mgr().GetFreeCameraSpeed(), 15.f);
}

// A resolution change treats the cameras differently: the scene camera loses its position,
// distance and mode, while the free camera keeps its place and takes just the new bounds.
TEST_F(CameraMgrTest, ANewResolutionResetsTheSceneCameraAndResizesTheFreeOne)
{
    // Values away from the defaults come first, otherwise a missing reset would go unnoticed.
    CameraTransform().SetPositionXY(300.f, 200.f);
    CameraTransform().SetR(12.f);
    Camera().GetState()._mode.type = 2;
    CTransform& free = Mgr().GetFreeCameraTransform();
    free.SetPositionXY(7.f, 8.f);

    Mgr().setBackbufferSize({800, 600});

    EXPECT_EQ(Mgr().GetBackbufferSize(), (CoreMath::Vector2<int>{800, 600}));
    EXPECT_EQ(CoreHelper::CoreVars().appResolution, (CoreMath::Vector2<int>{800, 600}));
    EXPECT_EQ(CameraTransform().GetBounds().x, 800.f);
    EXPECT_EQ(CameraTransform().GetPositionXYR(), (Vec3{0.f, 0.f, 3000.f}));
    EXPECT_EQ(Camera().GetState()._mode, sCamera::kDefaultMode);
    EXPECT_EQ(free.GetBounds().x, 800.f);
    EXPECT_EQ(free.GetBounds().y, 600.f);
    EXPECT_EQ(free.GetPositionXY(), (CoreMath::Vector2<float>{7.f, 8.f})) << "only the free camera's size changes";

    // The matrices follow at once, before the next frame's update.
    const glm::vec3 bottomRight = Ndc(0, {800.f, 600.f, 0.f});
    // UpdateMatrices is not called here. With the old 1280 x 720 matrices the point (800, 600)
    // would land at about (0.25, -0.67) instead of the corner.
    EXPECT_NEAR(bottomRight.x, 1.f, 1e-4f);
    EXPECT_NEAR(bottomRight.y, -1.f, 1e-4f);
}

TEST_F(CameraMgrTest, FailedChecksKeepWhatTheyCannotChange)
{
    {
        // No scene camera: the size is still stored.
        krwtest::FailedCheckRecorder checks;
        // The recorder already exists at this point, so the failed check raised by the next call
        // is caught. The slot stays empty for the rest of the test, which goes on with the free
        // camera alone.
        CoreHelper::Entities().pCamera.reset();
        Mgr().setBackbufferSize({640, 480});
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: camera"), std::wstring::npos);
        EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:setBackbufferSize"), std::wstring::npos);
        EXPECT_EQ(Mgr().GetBackbufferSize(), (CoreMath::Vector2<int>{640, 480}));
        EXPECT_EQ(CoreHelper::CoreVars().appResolution, (CoreMath::Vector2<int>{640, 480}));
    }
    {
        krwtest::FailedCheckRecorder checks;
        CTransform& free = Mgr().GetFreeCameraTransform();
        free.SetPositionXY(7.f, 8.f);
        // A negative width makes the reset stop at its check. The position (7, 8) set before must
        // survive, which shows that the check comes before any change.
        CoreHelper::CoreVars().appResolution = {-1, 480};
        Mgr().FreeCameraReset();
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"FAILED CHECK: viewport_size.x >= 0 && viewport_size.y >= 0"),
                  std::wstring::npos);
        EXPECT_NE(checks.Texts()[0].find(L"FUNCTION:FreeCameraReset"), std::wstring::npos);
        EXPECT_EQ(free.GetPositionXY(), (CoreMath::Vector2<float>{7.f, 8.f}));
    }
}

// A reader called on an empty slot creates a default camera and logs it. The second call finds
// that camera and must stay silent, hence one line for two calls.
TEST_F(CameraMgrTest, AnEmptyCameraSlotIsFilledWithOneErrorLine)
{
    const std::function<void()> readers[] = {
        [] { Mgr().UpdateMatrices(); },
        [] { Mgr().GetProjectionMatrix(0); },
        [] { Mgr().GetViewMatrix(4); },
        [] { Mgr().GetViewProjectionMatrix(0); },
        [] {
            CTransform object;
            Mgr().GetTransformationProjectionMatrix(object, 5);
        },
    };
    for (size_t i = 0; i < std::size(readers); ++i)
    {
        // A new capture per reader keeps the counts apart, and emptying the slot again gives the
        // next reader the same starting point.
        krwtest::LogCapture log;
        CoreHelper::Entities().pCamera.reset();
        readers[i]();
        readers[i]();
        ASSERT_TRUE(CoreHelper::Entities().pCamera) << "reader " << i;
        EXPECT_EQ(log.Count(L"no scene camera"), 1u) << "reader " << i;
        EXPECT_EQ(Camera().GetState()._mode, sCamera::kDefaultMode) << "reader " << i;
    }
}

// The free camera with an update of 20 ms: a step of 0.3 (degrees for q and e), a move of
// 30 units, a wheel factor of 0.3.
class FreeCameraTest : public CameraMgrTest
{
protected:
    void SetUp() override
    {
        CameraMgrTest::SetUp();
        // The time manager is created before the clock moves on, so the first update frame
        // measures the full 20 ms that the step sizes in the tables depend on.
        CTimeMgr::CreateInstance(_clock);
        _clock.AdvanceMs(20);
        CTimeMgr::GetInstance().AddUpdateFrame();
        ASSERT_DOUBLE_EQ(CTimeMgr::GetInstance().GetDeltaUpdateMs(), 20.0);
        CInputMgr::CreateInstance();
    }
    void TearDown() override
    {
        // The managers go before the fixture's members, so the time manager is gone by the time
        // the clock it was given is destroyed.
        CInputMgr::DestroyInstance();
        CTimeMgr::DestroyInstance();
        CameraMgrTest::TearDown();
    }

    krwtest::FakeClock _clock;
};

TEST_F(FreeCameraTest, KeysWheelAndPointerSteerIt)
{
    using S = TriggerKeyState;
    struct Key
    {
        const wchar_t* name;
        S state;
    };
    // Angles wrap into 0 to 360, so q's -0.3 reads 359.7. The wheel counts by direction and not by
    // amount: 1 gives 130 and -2 gives 70, not 40. Looking around turns 0.2 degrees per pointer
    // unit, x into y and y into negative x: (10, 5) gives (359, 2, 0). Panning moves the camera
    // against the pointer, to (-10, -5).
    const struct
    {
        const char* what;
        int mode;
        std::vector<Key> keys;
        int wheel;
        CoreMath::Vector2<float> mouseDelta;
        Vec3 positionXYR;
        Vec3 rotation;
        Vec3 scale;
    } cases[] = {
        {"mode 0 changes nothing", 0, {{L"w", S::pressed}, {L"q", S::pressed}}, 1, {}, {0, 0, 200}, {}, {100, 100, 100}},
        {"the controls run only at mode 1", 2, {{L"w", S::pressed}}, 1, {}, {0, 0, 200}, {}, {100, 100, 100}},
        {"w moves forward", 1, {{L"w", S::pressed}}, 0, {}, {0, 0, 199.7f}, {}, {100, 100, 100}},
        {"w and s together move forward only", 1, {{L"w", S::pressed}, {L"s", S::pressed}}, 0, {}, {0, 0, 199.7f},
         {}, {100, 100, 100}},
        {"s moves back", 1, {{L"s", S::pressed}}, 0, {}, {0, 0, 200.3f}, {}, {100, 100, 100}},
        {"a before d", 1, {{L"d", S::pressed}, {L"a", S::pressed}}, 0, {}, {-30, 0, 200}, {}, {100, 100, 100}},
        {"d moves right", 1, {{L"d", S::pressed}}, 0, {}, {30, 0, 200}, {}, {100, 100, 100}},
        {"r moves up", 1, {{L"r", S::pressed}}, 0, {}, {0, -30, 200}, {}, {100, 100, 100}},
        {"f moves down", 1, {{L"f", S::pressed}}, 0, {}, {0, 30, 200}, {}, {100, 100, 100}},
        {"q rolls left", 1, {{L"q", S::pressed}}, 0, {}, {0, 0, 200}, {0, 0, 359.7f}, {100, 100, 100}},
        {"e rolls right", 1, {{L"e", S::pressed}}, 0, {}, {0, 0, 200}, {0, 0, 0.3f}, {100, 100, 100}},
        {"q before e", 1, {{L"e", S::pressed}, {L"q", S::pressed}}, 0, {}, {0, 0, 200}, {0, 0, 359.7f},
         {100, 100, 100}},
        {"a key just down does not move it", 1, {{L"w", S::down}}, 0, {}, {0, 0, 200}, {}, {100, 100, 100}},
        {"a key in its second tick does not move it", 1, {{L"w", S::pressed_start}}, 0, {}, {0, 0, 200}, {},
         {100, 100, 100}},
        {"a released key does not move it", 1, {{L"w", S::up}}, 0, {}, {0, 0, 200}, {}, {100, 100, 100}},
        {"the wheel up zooms x and y in", 1, {}, 1, {}, {0, 0, 200}, {}, {130, 130, 100}},
        {"the wheel down zooms x and y out", 1, {}, -2, {}, {0, 0, 200}, {}, {70, 70, 100}},
        {"a held wheel button looks around", 1, {{L"wheel.click", S::pressed}}, 0, {10, 5}, {0, 0, 200},
         {359, 2, 0}, {100, 100, 100}},
        {"with shift it pans", 1, {{L"wheel.click", S::pressed}, {L"shift.r", S::pressed}}, 0, {10, 5},
         {-10, -5, 200}, {}, {100, 100, 100}},
        {"the pointer counts only with the wheel button held", 1, {{L"shift.l", S::pressed}}, 0, {10, 5},
         {0, 0, 200}, {}, {100, 100, 100}},
    };
    for (const auto& c : cases)
    {
        // The reset and the cleared keys make the rows independent; without them the steps would
        // add up and a key would stay held in the next row.
        Mgr().FreeCameraReset();
        Mgr().SetFreeCameraMode(c.mode);
        CInputMgr::GetInstance().ResetAllKeyStates();
        for (const Key& key : c.keys)
            CInputMgr::GetInstance().GetKrwKeyStateInfo(key.name).state = key.state;
        CInputMgr::GetInstance().SetWheelDelta(c.wheel);
        // Pointer movement arrives through these two system variables and not through the input
        // manager. They are written in every row, zeros included, so an old delta cannot remain.
        SysVars::UserVars& vars = CoreHelper::SysVars().variables.getCurVal();
        vars[L"vn_mouse_delta_x"] = VNVar(c.mouseDelta.x, VNVarRange::SYSTEM_NON_MODIFIABLE);
        vars[L"vn_mouse_delta_y"] = VNVar(c.mouseDelta.y, VNVarRange::SYSTEM_NON_MODIFIABLE);
        const Vec3 sceneBefore = CameraTransform().GetPositionXYR();

        Mgr().UpdateFreeCamera();

        const CTransform& free = Mgr().GetFreeCameraTransform();
        const Vec3 position = free.GetPositionXYR();
        EXPECT_NEAR(position.x, c.positionXYR.x, 1e-3f) << c.what;
        EXPECT_NEAR(position.y, c.positionXYR.y, 1e-3f) << c.what;
        EXPECT_NEAR(position.z, c.positionXYR.z, 1e-3f) << c.what;
        EXPECT_NEAR(free.GetRotation().x, c.rotation.x, 1e-3f) << c.what;
        EXPECT_NEAR(free.GetRotation().y, c.rotation.y, 1e-3f) << c.what;
        EXPECT_NEAR(free.GetRotation().z, c.rotation.z, 1e-3f) << c.what;
        const Vec3 scale = free.GetScalePercent();
        EXPECT_NEAR(scale.x, c.scale.x, 1e-3f) << c.what;
        EXPECT_NEAR(scale.y, c.scale.y, 1e-3f) << c.what;
        EXPECT_NEAR(scale.z, c.scale.z, 1e-3f) << c.what;
        // The free camera has its own transform, so steering it must leave the scene camera's
        // position exactly as it was.
        EXPECT_EQ(CameraTransform().GetPositionXYR(), sceneBefore) << c.what << ": the scene camera stays";
    }
}

// The table above steers an unturned camera, where local and world axes coincide; this turn shows
// that the step follows the camera's own axes.
TEST_F(FreeCameraTest, MovesFollowItsOwnTurnedAxes)
{
    // Turned 90 degrees about y, the camera's forward (-z) is world +x: the camera flag
    // turns its local axes the other way, as the view does.
    Mgr().SetFreeCameraMode(1);
    Mgr().GetFreeCameraTransform().SetRotation({0.f, 90.f, 0.f});
    CInputMgr::GetInstance().GetKrwKeyStateInfo(L"w").state = TriggerKeyState::pressed;
    Mgr().UpdateFreeCamera();
    const Vec3 position = Mgr().GetFreeCameraTransform().GetPositionXYR();
    // The same key that takes 0.3 off the distance of an unturned camera here moves it 30 units
    // along x, and the distance stays at 200.
    EXPECT_NEAR(position.x, 30.f, 1e-3f);
    EXPECT_NEAR(position.y, 0.f, 1e-3f);
    EXPECT_NEAR(position.z, 200.f, 1e-3f);
}

} // namespace
