#pragma once
// A posed instance of skeleton data: each bone's local values and world transform, each
// slot's colour, shown attachment and deformed vertices, the constraints' current mixes,
// the draw order, the skin in use and the skeleton's own clock.
//
// World transforms: local = translation * rotation * shear * scale; world = parent world *
// local, or less of the parent as the bone's inherit mode says. IK, transform and path
// constraints are applied in their order between the bones they depend on and the bones
// that hang below them; a bone below a constrained bone is posed again after the
// constraint, from its applied values, so what an earlier constraint did to it stays. Path
// constraints place their bones along the path attachment of their target slot, extending
// the path straight past its ends; its positions are world
// units or a share of the path's length. A constant-speed path is measured as it lies in
// the current pose (each curve by four chords, and within the curve a distance is found by
// ten); another takes the curve lengths its file gives and runs through each curve by the
// curve's parameter. A path's deform keys move it (and so its bones) as they move a mesh. Physics constraints, applied
// in their order too, let a bone lag behind its animated place on springs (see
// PhysicsConstraint), stepped at the constraint's rate by the skeleton's own clock. With
// the process-wide y-down switch on, world space is mirrored in
// y, so a bone 10 units above its parent in the file lies 10 pixels higher on a screen whose
// y grows downwards.
//
// Core thread only (the y-down switch is one value for the whole process).

#include "sprites/skeleton/Linear2.h"
#include "sprites/skeleton/SkeletonData.h"

#include <memory>
#include <string>
#include <vector>

namespace krw::skeleton {

// What a world-transform pass does with physics constraints: None leaves their bones in
// the animated pose, Reset starts their simulation afresh from the current pose, Update
// advances it to the skeleton's clock and Pose applies it as it stands.
enum class Physics : int32_t
{
    None = 0,
    Reset = 1,
    Update = 2,
    Pose = 3,
};

struct Bone
{
    // The y-down switch for every skeleton of the process.
    static void SetYDown(bool yDown);
    static bool IsYDown();

    const BoneData* data = nullptr;
    // Local values of the current pose.
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float shearX = 0.f;
    float shearY = 0.f;
    Inherit inherit = Inherit::Normal;
    // Local values the world transform was last computed from: each world-transform pass
    // starts them at the local values, and constraints change them. A bone a physics
    // constraint moves gets them back from its new world transform only when a later step
    // of the pass reads them (it is posed again, or a constraint acts on it or aims at it);
    // otherwise they keep what the bone was posed from before the physics moved it.
    float ax = 0.f;
    float ay = 0.f;
    float arotation = 0.f;
    float ascaleX = 1.f;
    float ascaleY = 1.f;
    float ashearX = 0.f;
    float ashearY = 0.f;
    // World transform: the 2 x 2 matrix (a b / c d) and the origin.
    float a = 1.f;
    float b = 0.f;
    float c = 0.f;
    float d = 1.f;
    float worldX = 0.f;
    float worldY = 0.f;
    // False while a skin-required bone's skin is not in use.
    bool active = true;

    void SetToSetupPose();
    float WorldRotationX() const;

    Linear2 Axes() const { return {a, b, c, d}; }
    void SetWorld(const Linear2& axes, double x, double y)
    {
        a = float(axes.a);
        b = float(axes.b);
        c = float(axes.c);
        d = float(axes.d);
        worldX = float(x);
        worldY = float(y);
    }
};

struct Slot
{
    const SlotData* data = nullptr;
    const Attachment* attachment = nullptr;
    Color color;
    Color darkColor;
    // Deformed vertices of the attachment (deform keys); empty when not deformed.
    std::vector<float> deform;
    // The frame of the attachment's sequence shown; -1 for its setup frame.
    int32_t sequenceIndex = -1;

    const Attachment* GetAttachment() const { return attachment; }
};

struct IkConstraint
{
    const IkConstraintData* data = nullptr;
    float mix = 1.f;
    float softness = 0.f;
    int32_t bendDirection = 1;
    bool compress = false;
    bool stretch = false;
    bool active = true;
};

struct TransformConstraint
{
    const TransformConstraintData* data = nullptr;
    float mixRotate = 1.f;
    float mixX = 1.f;
    float mixY = 1.f;
    float mixScaleX = 1.f;
    float mixScaleY = 1.f;
    float mixShearY = 1.f;
    bool active = true;
};

struct PathConstraint
{
    const PathConstraintData* data = nullptr;
    float position = 0.f;
    float spacing = 0.f;
    float mixRotate = 1.f;
    float mixX = 1.f;
    float mixY = 1.f;
    bool active = true;
};

// One channel of a physics constraint: how far the bone lags behind where its animation
// puts it (world units, radians or a share of its length) and how fast that lag changes.
struct PhysicsSpring
{
    double lag = 0.0;
    double speed = 0.0;

    // One fixed step of the spring (semi-implicit Euler): the force less the spring's pull
    // changes the speed by `kick` (mass inverse times the step) per unit of force, the lag
    // moves on at the new speed, then the speed is damped.
    void Step(double force, double strength, double kick, double seconds, double damping)
    {
        speed += (force - strength * lag) * kick;
        lag += speed * seconds;
        speed *= damping;
    }
};

// A physics constraint: a bone that lags behind its animated place on springs. Its x and y
// springs hold its origin back, its angle spring turns (or shears) it towards where its tip
// was, its scale spring stretches it along its length. The simulation is stepped at the
// constraint's fixed rate by the skeleton's clock. Its time is kept in double, as the clock
// is, since the number of whole steps in a pass is decided by near-ties (frame and step
// times alike); the springs are kept in double too, so that they follow the tool's own.
struct PhysicsConstraint
{
    const PhysicsConstraintData* data = nullptr;
    float inertia = 1.f;
    float strength = 100.f;
    float damping = 1.f;
    float massInverse = 1.f;
    float wind = 0.f;
    float gravity = 0.f;
    float mix = 1.f;
    bool active = true;

    PhysicsSpring springX;
    PhysicsSpring springY;
    PhysicsSpring springAngle;
    PhysicsSpring springScale;
    // The skeleton's time at the last pass, and the time since then not yet stepped.
    double lastTime = 0.0;
    double unspent = 0.0;
    // The next update only takes note of where the bone is, and lags nothing.
    bool restart = true;
    // Where the bone's animation put its origin at the last pass, the x and y springs'
    // reference for how far it has moved since.
    double followedX = 0.0;
    double followedY = 0.0;
    // Where the bone's origin ended up (lag included) and its length along its world x axis,
    // at the end of the last pass: where its tip was, which the angle and scale springs
    // follow.
    double placedX = 0.0;
    double placedY = 0.0;
    double tipX = 0.0;
    double tipY = 0.0;
    // Whether a later step of the world-transform pass names the bone (poses it again, or a
    // constraint acts on it or aims at it), so that its applied values are recovered from
    // the simulated world transform. Nothing else reads them: a bone left out keeps the
    // applied values it was posed from, which saves two arc tangents a pass.
    bool recoverApplied = true;
    // The factor the speed is damped by per step, for the damping it was worked out for.
    float dampingUsed = -1.f;
    double dampingPerStep = 1.0;

    // Starts the simulation afresh at the skeleton's time (seconds).
    void Reset(double time);
};

class Skeleton
{
public:
    explicit Skeleton(std::shared_ptr<const SkeletonData> data);

    // Bones, constraints, slots and the draw order as the data sets them up.
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();

    // The skin whose attachments slots show before the default skin's; false (nothing
    // changes) when the data has no skin of that name. Slots showing nothing take the new
    // skin's setup attachments.
    bool SetSkin(const std::string& name);
    const Skin* GetSkin() const { return _skin; }
    // The attachment of that name for the slot: the skin's, else the default skin's.
    const Attachment* GetAttachment(int32_t slot, const std::string& name) const;

    // Advances the skeleton's own clock (seconds, kept in double as physics counts its steps
    // by it).
    void Update(double delta) { _time += delta; }
    void UpdateWorldTransform(Physics physics);

    double GetTime() const { return _time; }
    const SkeletonData& GetData() const { return *_data; }
    // Whether the data's format is older than 4.2, whose files pose and fade a few cases
    // differently.
    bool IsFormatBefore42() const { return _before42; }
    std::vector<Bone>& GetBones() { return _bones; }
    const std::vector<Bone>& GetBones() const { return _bones; }
    std::vector<Slot>& GetSlots() { return _slots; }
    const std::vector<Slot>& GetSlots() const { return _slots; }
    // Slot indices in the order they are drawn.
    std::vector<int32_t>& GetDrawOrder() { return _drawOrder; }
    const std::vector<int32_t>& GetDrawOrder() const { return _drawOrder; }
    std::vector<IkConstraint>& GetIkConstraints() { return _ik; }
    std::vector<TransformConstraint>& GetTransformConstraints() { return _transform; }
    std::vector<PathConstraint>& GetPathConstraints() { return _path; }
    std::vector<PhysicsConstraint>& GetPhysicsConstraints() { return _physics; }
    // Every physics constraint starts afresh at the next world-transform pass.
    void ResetPhysics();
    // Multiplies every slot's colour.
    Color color;

    // Computes the bone's world transform from its applied values.
    void PoseBone(Bone& bone) const;
    // Sets the bone's applied values to those that give its current world transform.
    void RecoverApplied(Bone& bone) const;

    // The world-transform pass in order, one entry per step: "bone hip", "ik aim",
    // "transform shoulder", "path tread", "physics hair" (constraints by name).
    std::vector<std::string> DescribeUpdateOrder() const;

private:
    struct CacheItem
    {
        enum Kind : uint8_t
        {
            BoneItem,
            Ik,
            Transform,
            Path,
            PhysicsItem,
        } kind;
        int32_t index;
    };
    // The skeleton's own placement: at the origin, unscaled, its y axis turned over when the
    // process draws with y down.
    static constexpr double kPlacementX = 0.0;
    static constexpr double kPlacementY = 0.0;
    static constexpr double kPlacementScaleX = 1.0;
    static double PlacementScaleY() { return Bone::IsYDown() ? -1.0 : 1.0; }

    void BuildUpdateCache();
    void ApplyIk(const IkConstraint& constraint);
    void ApplyTransform(const TransformConstraint& constraint);
    void ApplyPath(const PathConstraint& constraint);
    void ApplyPhysics(PhysicsConstraint& constraint, Physics physics);
    // Notes, for each physics constraint, whether a later step of the pass reads its bone's
    // applied values (see PhysicsConstraint::recoverApplied); run whenever the pass's order
    // is built.
    void PlanPhysicsRecovery();
    // Sets the bone's applied values and poses it from them.
    void PoseFrom(Bone& bone, double x, double y, double rotation, double scaleX, double scaleY, double shearX,
                  double shearY) const;
    // The world axes and origin a bone's parent gives it (the skeleton's own for a root).
    void ParentWorld(const Bone& bone, Linear2& axes, double& x, double& y) const;
    // Turns one bone towards the world point; two bones bend to reach it.
    void AimOneBone(Bone& bone, double targetX, double targetY, bool compress, bool stretch, bool uniform,
                    double mix) const;
    void BendTwoBones(Bone& parent, Bone& child, double targetX, double targetY, int32_t bend, bool stretch,
                      bool uniform, double softness, double mix) const;

    std::shared_ptr<const SkeletonData> _data;
    std::vector<Bone> _bones;
    std::vector<Slot> _slots;
    std::vector<int32_t> _drawOrder;
    std::vector<IkConstraint> _ik;
    std::vector<TransformConstraint> _transform;
    std::vector<PathConstraint> _path;
    std::vector<PhysicsConstraint> _physics;
    std::vector<CacheItem> _cache;
    const Skin* _skin = nullptr;
    double _time = 0.0;
    // Read once from the data's version (see IsFormatBefore42).
    bool _before42 = false;
};

} // namespace krw::skeleton
