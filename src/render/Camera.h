#pragma once
// NCamera: the scene camera of a game state (type sysCamera, name "vn_sys_camera"). It lives
// outside the object tree, in the entity record; the object manager runs its phases beside
// the tree's, and name lookups answer it before searching the tree. It is never destroyed
// and never drawn.
//
// Its state record holds a transform (the camera rectangle: position, depth, rotation and
// scale, from which the camera manager builds the view and projections), the camera mode,
// the settings for following an object in 2D or in 3D, and optional ranges that confine
// the camera centre. Once per drawn frame (Update_Last) the camera moves towards its
// follow target with a critically damped step and is then pushed back inside its ranges.

#include "foundation/Vector.h"
#include "objects/StateObj.h"

#include <memory>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

struct sCamera : public NState_Abstract
{
    struct Mode
    {
        // 1 two-dimensional (orthographic); any other value acts as three-dimensional.
        int type = 1;
        // The camera manager uses -_near and -_far as near and far distances.
        float _near = -1.0f;
        float _far = -400000.0f;

        friend bool operator==(const Mode&, const Mode&) = default;
    };
    // The one default mode, shared by construction and NCamera::Reset.
    static const Mode kDefaultMode;

    // Following in 2D: an empty name means no 2D following.
    struct FollowSettings
    {
        std::wstring target_name;
        // Which of x, y and r (depth) follow the target.
        CoreMath::Vector3<bool> follow_xyr{false, false, false};
        // Added to the target's centre (x, y, r).
        CoreMath::Vector3<int> offset_xyr{0, 0, 0};
        // Smoothing time; 0 jumps to the goal.
        float approx_time_to_target_ms = 0.0f;

        friend bool operator==(const FollowSettings&, const FollowSettings&) = default;
    };

    // Following in 3D: an empty name means no 3D following.
    struct FollowSettings3D
    {
        std::wstring target_name;
        // In r units (x 100 gives z units).
        float distance = 0.0f;
        // Degrees added to the target's rotation.
        CoreMath::Vector3<float> extra_rotation{0.0f, 0.0f, 0.0f};
        // Sideways (x) and vertical (y) offset in the target's turned frame.
        CoreMath::Vector2<float> offset{0.0f, 0.0f};
        float approx_time_to_target_ms = 0.0f;

        friend bool operator==(const FollowSettings3D&, const FollowSettings3D&) = default;
    };

    // Emplaces, after the record's own node and location: CNonDestroyable, CPlayable
    // (playing), CTweenCtrl and a CTransform with its camera flag set.
    sCamera();
    sCamera(const sCamera&) = default;
    ~sCamera() override;

    Mode _mode = kDefaultMode;
    FollowSettings _follow_settings;
    FollowSettings3D _follow_settings3d;
    // x = minimum, y = maximum of the camera centre's x, y and depth r; empty: no bound.
    std::optional<CoreMath::Vector2<float>> _range_x;
    std::optional<CoreMath::Vector2<float>> _range_y;
    std::optional<CoreMath::Vector2<float>> _range_r;
};

class NCamera : public StateObj<sCamera>
{
public:
    static constexpr const wchar_t* kName = L"vn_sys_camera";

    // The run state is permanently alive (no creation line). Tests may give another name.
    explicit NCamera(const std::wstring& name = kName);
    ~NCamera() override;

    // A new camera, reset to the current application resolution; empty when the reset
    // fails.
    static std::shared_ptr<NCamera> Create();
    // Rebuilds a camera from its saved "obj" element. A broken element (empty, failed
    // creation, failed restore of the object) is an error line and an empty result.
    static std::shared_ptr<NCamera> CreateFromData(const pugi::xml_node& obj_node);

    // Fits the camera rectangle to the application resolution at depth r 3000 with no
    // rotation and 100 % scale, restores the default mode, 2D follow settings and ranges,
    // and stops all following; the 3D distance, rotation, offset and smoothing time stay.
    // False (failed check, state untouched) for a negative resolution.
    bool Reset();
    // Stops both kinds of following and drops the cached target.
    void ClearFollowTarget();
    // Starts following in 2D (stops 3D following). False with an error line, settings
    // unchanged, for a name without an object with a transform or a negative smoothing time.
    bool FollowTarget(const sCamera::FollowSettings& settings);
    // Starts following in 3D (stops 2D following); the same checks.
    bool FollowTarget3D(const sCamera::FollowSettings3D& settings);
    // Runs the 2D follow step with no smoothing and no time passed, so that a camera
    // following in 2D lands on its goal at once. Without a 2D target it only drops the
    // cached target.
    void UpdateFollowTargetNow();
    // Runs the 3D follow step with no smoothing, so that a camera following in 3D stands
    // at its place behind the target at once. Nothing without a 3D target.
    void UpdateFollowTarget3DNow();

    void Update() override { UpdateState(); }
    // Follows (2D, then 3D), applies the ranges, clears the transform's world cache and
    // runs the components' last phase.
    void Update_Last() override;
    void Render() override {}
    // The object's "obj_properties", then the camera's "properties".
    void SaveToData(pugi::xml_node obj_node) override;

    // One critically damped smoothing step from the current centre towards the goal (x, y
    // and r as one vector), dt and the smoothing time in ms. A smoothing time of exactly 0
    // returns the goal. A step that would pass the goal ends on it with the velocity zero.
    static CoreMath::Vector3<float> SmoothFollowStep(const CoreMath::Vector3<float>& current,
                                                     const CoreMath::Vector3<float>& goal, double dt_ms,
                                                     float smooth_time_ms);
    // The smoothing velocity: one for the whole process, shared by 2D and 3D following.
    static CoreMath::Vector3<float>& SmoothVelocity();

    // Runtime only (never saved).
    const std::shared_ptr<NObj>& GetFollowTargetCache() const { return _follow_target; }
    const CoreMath::Vector3<float>& GetLastTargetRotation() const { return _last_target_rotation; }
    bool IsArrived() const { return _arrived; }

private:
    enum class FollowKind
    {
        Follow2D,
        Follow3D,
    };
    // The cached target of a running follow step, found by name when the cache is empty.
    // Null when the target is missing, has no transform or is dead: the step's name is
    // then emptied.
    NObj* FindStepTarget(FollowKind kind, const char* location);
    // The name's object with a transform, for a follow with a finite, non-negative smoothing
    // time; null with the error line naming what is wrong otherwise.
    std::shared_ptr<NObj> FindStartTarget(const std::wstring& name, float approxTimeToTargetMs, const char* location);
    void UpdateFollowTarget(float smooth_time_ms, double dt_ms);
    // immediate: no smoothing this step, whatever the settings ask.
    void UpdateFollowTarget3D(double dt_ms, bool immediate = false);
    void ApplyRanges();

    std::shared_ptr<NObj> _follow_target;
    CoreMath::Vector3<float> _last_target_rotation{0.0f, 0.0f, 0.0f};
    bool _arrived = false;
};

} // namespace krw
