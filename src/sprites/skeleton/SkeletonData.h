#pragma once
// The skeleton as a file describes it, shared by every posed instance: bones in parent
// order, slots in draw order, skins with their attachments, constraints, events and the
// animations with their timelines. Read from a JSON export by SkeletonJson and from a
// binary export by SkeletonBinary into the same values; tests and benchmarks may also
// fill it directly.
//
// Units are those of the file: pixels, degrees (counter-clockwise, y up), seconds.
// Every struct compares member by member, so two reads of one skeleton can be compared.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krw::skeleton {

struct AtlasRegion;

// How a slot's attachment combines with what lies under it. A binary export may hold any
// other number: it is kept as read, and drawn as normal.
enum class SlotBlend : int32_t
{
    Normal = 0,
    Additive = 1,
    Multiply = 2,
    Screen = 3,
};

// What a bone takes over from its parent's world transform.
enum class Inherit : uint8_t
{
    Normal = 0,
    OnlyTranslation = 1,
    NoRotationOrReflection = 2,
    NoScale = 3,
    NoScaleOrReflection = 4,
};

struct Color
{
    float r = 1.f;
    float g = 1.f;
    float b = 1.f;
    float a = 1.f;
    bool operator==(const Color&) const = default;
};

struct BoneData
{
    std::string name;
    // Index of the parent among the bones listed before this one; -1 for a root.
    int32_t parent = -1;
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float shearX = 0.f;
    float shearY = 0.f;
    float length = 0.f;
    Inherit inherit = Inherit::Normal;
    // Posed only while the skin in use lists it.
    bool skinRequired = false;
    bool operator==(const BoneData&) const = default;
};

enum class AttachmentType : uint8_t
{
    Region = 0,
    BoundingBox = 1,
    Mesh = 2,
    LinkedMesh = 3,
    Path = 4,
    Point = 5,
    Clipping = 6,
};

// Frames a region or mesh shows in turn: the regions named by its path followed by the
// frame number start + i, padded with zeros to digits digits, for i from 0 to count - 1.
struct Sequence
{
    // 0: no sequence, the attachment shows the region of its path.
    int32_t count = 0;
    int32_t start = 1;
    int32_t digits = 0;
    // The frame shown while no sequence key says otherwise.
    int32_t setupIndex = 0;
    bool operator==(const Sequence&) const = default;
};

// How a sequence key plays the frames from its index on, one per delay seconds.
enum class SequenceMode : uint8_t
{
    Hold = 0,
    Once = 1,
    Loop = 2,
    Pingpong = 3,
    OnceReverse = 4,
    LoopReverse = 5,
    PingpongReverse = 6,
};

// One attachment of any kind; the members a kind does not use keep their defaults.
struct Attachment
{
    std::string name;
    AttachmentType type = AttachmentType::Region;
    // The atlas region it shows (region, mesh, linked mesh); null without atlas.
    std::string path;
    const AtlasRegion* region = nullptr;
    // Region: placement in its bone's space. Point: position and rotation.
    float x = 0.f;
    float y = 0.f;
    float rotation = 0.f;
    float scaleX = 1.f;
    float scaleY = 1.f;
    float width = 0.f;
    float height = 0.f;
    Color color;

    // Vertex attachments (mesh, linked mesh, bounding box, path, clipping). Unweighted:
    // bones is empty and vertices holds x, y per vertex in the slot's bone's space.
    // Weighted: bones holds per vertex its bone count then those bone indices, and
    // vertices x, y, weight per bone.
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    // Twice the vertex count.
    int32_t worldVerticesLength = 0;

    // Mesh: texture coordinates 0 to 1 over the region (v from its top), triangles as
    // vertex indices, the hull's vertex count times 2 and the edges (nonessential).
    std::vector<float> regionUVs;
    std::vector<uint16_t> triangles;
    int32_t hullLength = 0;
    std::vector<int32_t> edges;
    // regionUVs carried into the atlas page: u, v from the page's top left.
    std::vector<float> uvs;

    // Linked mesh: the mesh it shares vertices with (in parentSkin, or the default skin
    // when empty) and whether it takes that mesh's deform keys.
    std::string parentMesh;
    std::string parentSkin;
    bool inheritTimelines = true;
    // The attachment whose deform keys apply to this one (itself, or the parent mesh).
    std::string timelineAttachment;

    // Path.
    bool closed = false;
    bool constantSpeed = true;
    std::vector<float> lengths;

    // Clipping: the slot after which clipping ends; -1 for the last slot.
    int32_t endSlot = -1;

    // Region and mesh frames; with a sequence, region is its setup frame's.
    Sequence sequence;
    std::vector<const AtlasRegion*> sequenceRegions;
    // Mesh: uvs for each frame's region.
    std::vector<std::vector<float>> sequenceUvs;

    bool IsVertexAttachment() const
    {
        return type != AttachmentType::Region && type != AttachmentType::Point;
    }
    bool IsMesh() const { return type == AttachmentType::Mesh || type == AttachmentType::LinkedMesh; }
    bool operator==(const Attachment&) const = default;
};

// Kept for code that only knows regions.
using RegionAttachment = Attachment;

struct SlotData
{
    std::string name;
    int32_t bone = 0;
    Color color;
    // Tint black: the colour the texture's dark parts take.
    bool hasDarkColor = false;
    Color darkColor{0.f, 0.f, 0.f, 1.f};
    // The attachment shown in the setup pose; empty for none.
    std::string attachmentName;
    SlotBlend blend = SlotBlend::Normal;
    bool operator==(const SlotData&) const = default;
};

struct Skin
{
    std::string name;
    // Per slot index, its attachments in this skin, sorted by name.
    std::vector<std::vector<Attachment>> attachments;
    // Bones and constraints the skin brings (indices).
    std::vector<int32_t> bones;
    std::vector<int32_t> ik;
    std::vector<int32_t> transform;
    std::vector<int32_t> path;
    std::vector<int32_t> physics;

    // Null when the skin has no attachment of that name in the slot.
    const Attachment* Find(int32_t slot, const std::string& name) const;
    bool operator==(const Skin&) const = default;
};

struct IkConstraintData
{
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    // One or two bones, parent first.
    std::vector<int32_t> bones;
    int32_t target = 0;
    float mix = 1.f;
    float softness = 0.f;
    int32_t bendDirection = 1;
    bool compress = false;
    bool stretch = false;
    bool uniform = false;
    bool operator==(const IkConstraintData&) const = default;
};

struct TransformConstraintData
{
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
    int32_t target = 0;
    bool local = false;
    bool relative = false;
    float offsetRotation = 0.f;
    float offsetX = 0.f;
    float offsetY = 0.f;
    float offsetScaleX = 0.f;
    float offsetScaleY = 0.f;
    float offsetShearY = 0.f;
    float mixRotate = 1.f;
    float mixX = 1.f;
    float mixY = 1.f;
    float mixScaleX = 1.f;
    float mixScaleY = 1.f;
    float mixShearY = 1.f;
    bool operator==(const TransformConstraintData&) const = default;
};

enum class PositionMode : uint8_t
{
    Fixed = 0,
    Percent = 1,
};
enum class SpacingMode : uint8_t
{
    Length = 0,
    Fixed = 1,
    Percent = 2,
    Proportional = 3,
};
enum class RotateMode : uint8_t
{
    Tangent = 0,
    Chain = 1,
    ChainScale = 2,
};

struct PathConstraintData
{
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
    // The slot whose path attachment the bones follow.
    int32_t target = 0;
    PositionMode positionMode = PositionMode::Percent;
    SpacingMode spacingMode = SpacingMode::Length;
    RotateMode rotateMode = RotateMode::Tangent;
    float offsetRotation = 0.f;
    float position = 0.f;
    float spacing = 0.f;
    float mixRotate = 1.f;
    float mixX = 1.f;
    float mixY = 1.f;
    bool operator==(const PathConstraintData&) const = default;
};

struct PhysicsConstraintData
{
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    int32_t bone = 0;
    // How much of each bone value the simulation moves.
    float x = 0.f;
    float y = 0.f;
    float rotate = 0.f;
    float scaleX = 0.f;
    float shearX = 0.f;
    float limit = 5000.f;
    // Seconds per simulation step (a double, as the skeleton's clock that counts the steps).
    double step = 1.0 / 60.0;
    float inertia = 1.f;
    float strength = 100.f;
    float damping = 1.f;
    float massInverse = 1.f;
    float wind = 0.f;
    float gravity = 0.f;
    float mix = 1.f;
    // Which of its values the skeleton-wide physics keys (those naming no constraint) move.
    bool inertiaGlobal = false;
    bool strengthGlobal = false;
    bool dampingGlobal = false;
    bool massGlobal = false;
    bool windGlobal = false;
    bool gravityGlobal = false;
    bool mixGlobal = false;
    bool operator==(const PhysicsConstraintData&) const = default;
};

struct EventData
{
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0.f;
    std::string stringValue;
    std::string audioPath;
    float volume = 1.f;
    float balance = 0.f;
    bool operator==(const EventData&) const = default;
};

// One event key; its values start as the event's and may be overridden by the key.
struct Event
{
    float time = 0.f;
    int32_t data = 0;
    int32_t intValue = 0;
    float floatValue = 0.f;
    std::string stringValue;
    float volume = 1.f;
    float balance = 0.f;
    bool operator==(const Event&) const = default;
};

enum class TimelineType : uint8_t
{
    // Bone timelines: index is a bone.
    Rotate,
    Translate,
    TranslateX,
    TranslateY,
    Scale,
    ScaleX,
    ScaleY,
    Shear,
    ShearX,
    ShearY,
    Inherit,
    // Slot timelines: index is a slot.
    Attachment,
    Rgba,
    Rgb,
    Rgba2,
    Rgb2,
    Alpha,
    Deform,
    // Values mode, index and delay per key; attachment names the attachment.
    Sequence,
    // Skeleton-wide.
    DrawOrder,
    Event,
    // Constraint timelines: index is a constraint of that kind (-1 for physics: every one
    // whose value is global, every one for reset).
    IkConstraint,
    TransformConstraint,
    PathPosition,
    PathSpacing,
    PathMix,
    PhysicsInertia,
    PhysicsStrength,
    PhysicsDamping,
    PhysicsMass,
    PhysicsWind,
    PhysicsGravity,
    PhysicsMix,
    PhysicsReset,
};

// How a key's values move to the next key's.
enum class CurveType : uint8_t
{
    Linear = 0,
    Stepped = 1,
    Bezier = 2,
};

struct Timeline
{
    TimelineType type = TimelineType::Rotate;
    int32_t index = 0;
    // Deform and sequence: the skin and the attachment (by name) the keys act on.
    int32_t skin = 0;
    std::string attachment;
    // Values per key, and how many of them have curves (deform: one curve for all).
    int32_t stride = 1;
    int32_t curveStride = 1;
    std::vector<float> times;
    std::vector<float> values;
    // Per key, how it moves to the next; Bezier keys have 4 numbers per curved value in
    // beziers (cx1, cy1, cx2, cy2: times and values), at key * curveStride * 4.
    std::vector<CurveType> curves;
    std::vector<float> beziers;
    // Attachment keys: the name shown (empty hides the slot).
    std::vector<std::string> names;
    // Draw-order keys: slot indices in draw order; empty for the setup order.
    std::vector<std::vector<int32_t>> drawOrders;
    // Event keys.
    std::vector<Event> events;

    size_t KeyCount() const { return times.size(); }
    bool operator==(const Timeline&) const = default;
};

struct Animation
{
    std::string name;
    // The time of its last key; a looping animation repeats over it.
    float duration = 0.f;
    std::vector<Timeline> timelines;
    bool operator==(const Animation&) const = default;
};

class SkeletonData
{
public:
    // Null when absent; names compare as UTF-8 bytes, that is code point by code point.
    const Animation* FindAnimation(const std::string& name) const;
    int32_t FindBone(const std::string& name) const;
    // A slot by its whole name, or by its name without editor folders ("ear" for
    // "face/ear") when that is one slot's alone; -1 otherwise.
    int32_t FindSlot(const std::string& name) const;
    const Skin* FindSkin(const std::string& name) const;
    // The skin "default", or null.
    const Skin* DefaultSkin() const { return FindSkin("default"); }
    // The mesh a linked mesh of the slot links to: in the skin it names, the default skin
    // when it names none; null for another attachment or when there is no such mesh.
    const Attachment* FindLinkedParent(int32_t slot, const Attachment& linked) const;

    std::string version;
    float x = 0.f;
    float y = 0.f;
    float width = 0.f;
    float height = 0.f;
    // Pixels per metre of the physics: gravity and wind are given in metres per second
    // squared and act as that many pixels.
    float referenceScale = 100.f;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<Skin> skins;
    std::vector<IkConstraintData> ik;
    std::vector<TransformConstraintData> transform;
    std::vector<PathConstraintData> path;
    std::vector<PhysicsConstraintData> physics;
    std::vector<EventData> events;
    std::vector<Animation> animations;

    bool operator==(const SkeletonData&) const = default;
};

} // namespace krw::skeleton
