/*
 * Keeps a skeleton's live pose and turns it into world transforms. Values pass through three
 * stages: the local pose (x, rotation and so on), the applied values (ax, arotation and so on)
 * copied from it at the start of a pass, and the world axes and position worked out from those.
 * BuildUpdateCache flattens bones and constraints into one ordered list, which
 * UpdateWorldTransform walks from front to back. The list depends on the skin, so SetSkin builds
 * it again. Changes to the local pose or to a constraint's settings show in the world transforms
 * only after the next UpdateWorldTransform.
 */
#include "sprites/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace krw::skeleton {

namespace {

// One flag for the whole process: every skeleton shares it, and ApplyPhysics reads it in each pass
// to choose the sign of gravity.
bool g_yDown = false;

} // namespace

void Bone::SetYDown(bool yDown) { g_yDown = yDown; }

bool Bone::IsYDown() { return g_yDown; }

void Bone::SetToSetupPose()
{
    // Only the local values are written. The applied values and the world transform stay as they
    // were until the next UpdateWorldTransform.
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
    inherit = data->inherit;
}

float Bone::WorldRotationX() const { return float(Axes().AngleX() * kRadToDeg); }

// The live bones, slots and constraints hold plain pointers into the data's arrays, so the
// skeleton keeps its share of the data for as long as it lives. These pointers must be set before
// the two calls at the end, which read the data through them.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : _data(std::move(data))
{
    _bones.resize(_data->bones.size());
    for (size_t i = 0; i < _bones.size(); ++i)
        _bones[i].data = &_data->bones[i];
    _slots.resize(_data->slots.size());
    for (size_t i = 0; i < _slots.size(); ++i)
        _slots[i].data = &_data->slots[i];
    _ik.resize(_data->ik.size());
    for (size_t i = 0; i < _ik.size(); ++i)
        _ik[i].data = &_data->ik[i];
    _transform.resize(_data->transform.size());
    for (size_t i = 0; i < _transform.size(); ++i)
        _transform[i].data = &_data->transform[i];
    _path.resize(_data->path.size());
    for (size_t i = 0; i < _path.size(); ++i)
        _path[i].data = &_data->path[i];
    _physics.resize(_data->physics.size());
    for (size_t i = 0; i < _physics.size(); ++i)
        _physics[i].data = &_data->physics[i];
    // "4.1.17": major and minor before the second dot.
    int major = 0, minor = 0;
    // "4.1.17" reads as 4 and 1 and sets the flag; "4.2.3" reads as 4 and 2 and clears it. A
    // version without two leading numbers leaves the flag at its initial value.
    if (std::sscanf(_data->version.c_str(), "%d.%d", &major, &minor) == 2)
        _before42 = major < 4 || (major == 4 && minor < 2);
    BuildUpdateCache();
    SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// The constraints' settings go back to setup here too, not only the bones. The physics springs
// keep their lags and their clock; ResetPhysics is what clears those.
void Skeleton::SetBonesToSetupPose()
{
    for (Bone& bone : _bones)
        bone.SetToSetupPose();
    for (IkConstraint& c : _ik)
    {
        c.mix = c.data->mix;
        c.softness = c.data->softness;
        c.bendDirection = c.data->bendDirection;
        c.compress = c.data->compress;
        c.stretch = c.data->stretch;
    }
    for (TransformConstraint& c : _transform)
    {
        const TransformConstraintData& d = *c.data;
        c.mixRotate = d.mixRotate;
        c.mixX = d.mixX;
        c.mixY = d.mixY;
        c.mixScaleX = d.mixScaleX;
        c.mixScaleY = d.mixScaleY;
        c.mixShearY = d.mixShearY;
    }
    for (PathConstraint& c : _path)
    {
        c.position = c.data->position;
        c.spacing = c.data->spacing;
        c.mixRotate = c.data->mixRotate;
        c.mixX = c.data->mixX;
        c.mixY = c.data->mixY;
    }
    for (PhysicsConstraint& c : _physics)
    {
        const PhysicsConstraintData& d = *c.data;
        c.inertia = d.inertia;
        c.strength = d.strength;
        // ApplyPhysics compares this with the damping it last used and works out the power per
        // step again when they differ, so it can be changed at any time without further care.
        c.damping = d.damping;
        c.massInverse = d.massInverse;
        c.wind = d.wind;
        c.gravity = d.gravity;
        c.mix = d.mix;
    }
}

void Skeleton::SetSlotsToSetupPose()
{
    _drawOrder.resize(_slots.size());
    for (size_t i = 0; i < _slots.size(); ++i)
    {
        Slot& slot = _slots[i];
        // The draw order holds slot indices, and in the setup pose each slot stands at its own
        // index.
        _drawOrder[i] = int32_t(i);
        slot.color = slot.data->color;
        slot.darkColor = slot.data->darkColor;
        // The name is looked up through the current skin first, so the same setup pose can show
        // different attachments under different skins. A name found in neither skin leaves the
        // slot empty.
        slot.attachment = slot.data->attachmentName.empty() ? nullptr
                                                            : GetAttachment(int32_t(i), slot.data->attachmentName);
        slot.deform.clear();
        slot.sequenceIndex = -1;
    }
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    // The current skin wins over the default one, which fills in what the current skin lacks. The
    // result is null when neither has the name, and otherwise points into the shared data.
    if (_skin)
        if (const Attachment* found = _skin->Find(slot, name))
            return found;
    const Skin* defaultSkin = _data->DefaultSkin();
    return defaultSkin ? defaultSkin->Find(slot, name) : nullptr;
}

bool Skeleton::SetSkin(const std::string& name)
{
    const Skin* skin = _data->FindSkin(name);
    // An unknown name is turned down before anything has changed, so the old skin, attachments and
    // update order all stay in force.
    if (!skin)
        return false;
    _skin = skin;
    for (size_t i = 0; i < _slots.size(); ++i)
    {
        Slot& slot = _slots[i];
        // An empty slot whose setup names an attachment is filled again, if need be from the
        // default skin. A slot already showing something keeps it when the new skin has nothing of
        // that name.
        if (!slot.attachment && !slot.data->attachmentName.empty())
            slot.attachment = GetAttachment(int32_t(i), slot.data->attachmentName);
        else if (slot.attachment)
        {
            // Shown attachments are taken from the new skin when it has one of that name.
            if (const Attachment* same = skin->Find(int32_t(i), slot.attachment->name))
                slot.attachment = same;
        }
    }
    // The skin decides which skin-required bones and constraints take part, so the order has to be
    // built after _skin is set.
    BuildUpdateCache();
    return true;
}

// Each constraint, in order, first gets the bones it reads and moves, then its own entry, and the
// bones below those it moved are marked to be posed again. Take root 0, arm 1, hand 2 below the
// arm, and a target 3 below the root, with an IK constraint on the arm: the target brings in 0 and
// 3, then come 1 and the constraint, and the last loop adds 2. The hand is thus posed from the arm
// as the constraint left it.
void Skeleton::BuildUpdateCache()
{
    _cache.clear();
    // Skin-required bones and constraints count only while the skin lists them.
    for (Bone& bone : _bones)
        bone.active = !bone.data->skinRequired;
    for (IkConstraint& c : _ik)
        c.active = !c.data->skinRequired;
    for (TransformConstraint& c : _transform)
        c.active = !c.data->skinRequired;
    for (PathConstraint& c : _path)
        c.active = !c.data->skinRequired;
    for (PhysicsConstraint& c : _physics)
        c.active = !c.data->skinRequired;
    if (_skin)
    {
        // A bone the skin lists brings in all its ancestors, even skin-required ones, because
        // PoseBone needs the parent's world transform.
        for (const int32_t b : _skin->bones)
            for (int32_t i = b; i >= 0; i = _bones[size_t(i)].data->parent)
                _bones[size_t(i)].active = true;
        for (const int32_t i : _skin->ik)
            _ik[size_t(i)].active = true;
        for (const int32_t i : _skin->transform)
            _transform[size_t(i)].active = true;
        for (const int32_t i : _skin->path)
            _path[size_t(i)].active = true;
        for (const int32_t i : _skin->physics)
            _physics[size_t(i)].active = true;
    }
    // A constraint whose target the skin leaves out does nothing.
    for (IkConstraint& c : _ik)
        c.active = c.active && _bones[size_t(c.data->target)].active;
    for (TransformConstraint& c : _transform)
        c.active = c.active && _bones[size_t(c.data->target)].active;
    // A path constraint's target is a slot, not a bone, so it is the slot's bone that must be
    // active.
    for (PathConstraint& c : _path)
        c.active = c.active && _bones[size_t(_data->slots[size_t(c.data->target)].bone)].active;
    for (PhysicsConstraint& c : _physics)
        c.active = c.active && _bones[size_t(c.data->bone)].active;

    // True while the entries so far leave the bone's world transform up to date. A bone set back
    // to false and needed again gets a second entry.
    std::vector<bool> sorted(_bones.size(), false);
    // The parent goes in before the bone, as PoseBone reads the parent's world transform. The
    // lambda is handed to itself because it cannot otherwise call itself.
    const auto sortBone = [&](int32_t index, auto& self) -> void {
        if (index < 0 || sorted[size_t(index)])
            return;
        self(_bones[size_t(index)].data->parent, self);
        sorted[size_t(index)] = true;
        _cache.push_back({CacheItem::BoneItem, index});
    };
    // The bones below a constrained bone are posed again after the constraint.
    const auto sortReset = [&](int32_t parent) {
        // The search starts just after the given bone, which relies on parents standing before
        // their children in the bone array.
        for (size_t i = size_t(parent) + 1; i < _bones.size(); ++i)
            for (int32_t p = _bones[i].data->parent; p >= 0; p = _bones[size_t(p)].data->parent)
                if (p == parent)
                {
                    sorted[i] = false;
                    break;
                }
    };
    struct Entry
    {
        int32_t order;
        CacheItem::Kind kind;
        int32_t index;
    };
    std::vector<Entry> constraints;
    for (size_t i = 0; i < _ik.size(); ++i)
        if (_ik[i].active)
            constraints.push_back({_ik[i].data->order, CacheItem::Ik, int32_t(i)});
    for (size_t i = 0; i < _transform.size(); ++i)
        if (_transform[i].active)
            constraints.push_back({_transform[i].data->order, CacheItem::Transform, int32_t(i)});
    for (size_t i = 0; i < _path.size(); ++i)
        if (_path[i].active)
            constraints.push_back({_path[i].data->order, CacheItem::Path, int32_t(i)});
    for (size_t i = 0; i < _physics.size(); ++i)
        if (_physics[i].active)
            constraints.push_back({_physics[i].data->order, CacheItem::PhysicsItem, int32_t(i)});
    // The sort must be stable: constraints of equal order keep the sequence they were gathered in,
    // which is IK, transform, path, physics, and by index within a kind.
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (const Entry& entry : constraints)
    {
        if (entry.kind == CacheItem::PhysicsItem)
        {
            const int32_t bone = _physics[size_t(entry.index)].data->bone;
            sortBone(bone, sortBone);
            _cache.push_back({entry.kind, entry.index});
            sortReset(bone);
            sorted[size_t(bone)] = true;
            continue;
        }
        const std::vector<int32_t>& bones = entry.kind == CacheItem::Ik ? _ik[size_t(entry.index)].data->bones
                                            : entry.kind == CacheItem::Transform
                                                ? _transform[size_t(entry.index)].data->bones
                                                : _path[size_t(entry.index)].data->bones;
        if (entry.kind == CacheItem::Path)
        {
            // The path follows its slot's bone, and every bone its weighted vertices name.
            const int32_t slot = _path[size_t(entry.index)].data->target;
            sortBone(_data->slots[size_t(slot)].bone, sortBone);
            // Every skin's path attachments for this slot count, not only the one showing, so the
            // order still holds when the slot changes to another of them.
            for (const Skin& skin : _data->skins)
                for (const Attachment& attachment : skin.attachments[size_t(slot)])
                    if (attachment.type == AttachmentType::Path)
                        for (size_t b = 0; b < attachment.bones.size();)
                        {
                            // The list is a run of groups, one for each vertex: a count, then that
                            // many bone indices. With 2, 4, 7, 1, 4 the first vertex names bones 4
                            // and 7 and the second bone 4. An empty list adds nothing.
                            const int32_t count = attachment.bones[b++];
                            for (int32_t k = 0; k < count; ++k)
                                sortBone(attachment.bones[b++], sortBone);
                        }
        }
        else
            sortBone(entry.kind == CacheItem::Ik ? _ik[size_t(entry.index)].data->target
                                                 : _transform[size_t(entry.index)].data->target,
                     sortBone);
        for (const int32_t bone : bones)
            sortBone(bone, sortBone);
        _cache.push_back({entry.kind, entry.index});
        // All the resets come before the bones are marked sorted again. With bone 1 and its child
        // 2 both constrained, the reset below 1 clears 2 as well; marking it only afterwards keeps
        // PoseBone from overwriting what the constraint gave it.
        for (const int32_t bone : bones)
            sortReset(bone);
        // The constrained bones themselves keep the constraint's world transform.
        for (const int32_t bone : bones)
            sorted[size_t(bone)] = true;
    }
    // Picks up the bones no constraint asked for and those still waiting to be posed again after
    // one.
    for (size_t i = 0; i < _bones.size(); ++i)
        sortBone(int32_t(i), sortBone);
    // sortBone adds bones whether active or not, so the inactive ones are taken out once the order
    // is complete.
    std::erase_if(_cache, [this](const CacheItem& item) {
        return item.kind == CacheItem::BoneItem && !_bones[size_t(item.index)].active;
    });
    // This looks at what follows each physics entry, so it needs the finished list.
    PlanPhysicsRecovery();
}

std::vector<std::string> Skeleton::DescribeUpdateOrder() const
{
    std::vector<std::string> out;
    // A bone that is posed again after a constraint is listed once for each time.
    for (const CacheItem& item : _cache)
    {
        const size_t i = size_t(item.index);
        switch (item.kind)
        {
        case CacheItem::BoneItem: out.push_back("bone " + _bones[i].data->name); break;
        case CacheItem::Ik: out.push_back("ik " + _ik[i].data->name); break;
        case CacheItem::Transform: out.push_back("transform " + _transform[i].data->name); break;
        case CacheItem::Path: out.push_back("path " + _path[i].data->name); break;
        case CacheItem::PhysicsItem: out.push_back("physics " + _physics[i].data->name); break;
        }
    }
    return out;
}

namespace {

// The frame a bone's parent gives a bone that keeps the parent's scale but not its
// rotation: the parent's x axis taken as it would be without the skeleton's scale, and a y
// axis at right angles to it of the length that keeps the parent's area. Its angle
// (degrees) is what the bone's own rotation is counted from.
Linear2 UnturnedParent(const Linear2& parent, double sx, double sy, bool before42, double& angle)
{
    // A parent scaled by 3 along x and 2 along y, with sx and sy of 1, has determinant 6 and
    // square 9, so stretch is 2/3 and the new y axis is 2/3 * 3 = 2 long: the area stays 6.
    const double axisX = parent.a / sx, axisY = parent.c / sy;
    double stretch = 0.0;
    bool usable = false;
    // The two ways agree when sx and sy are 1 or -1. Otherwise the older one measures the area
    // with the skeleton's scale still in it, and the newer one takes that scale out first.
    if (before42)
    {
        const double square = parent.a * parent.a + parent.c * parent.c;
        usable = square > 0.0001;
        if (usable)
            stretch = std::abs(parent.Determinant()) / square;
    }
    else
    {
        const double square = axisX * axisX + axisY * axisY;
        usable = square > 0.0001;
        if (usable)
            stretch = std::abs(parent.Determinant()) / (std::abs(sx * sy) * square);
    }
    if (usable)
    {
        angle = std::atan2(axisY, axisX) * kRadToDeg;
        return {axisX, -stretch * axisY, axisY, stretch * axisX};
    }
    // An x axis no longer than 0.01 gives no dependable direction and would make the division blow
    // up, so the angle comes from the y axis instead: with b = 0 and d = 1 it is 90 - 90 = 0.
    angle = 90.0 - std::atan2(parent.d, parent.b) * kRadToDeg;
    return {0.0, -parent.b, 0.0, parent.d};
}

// The frame a bone that keeps none of its parent's scale is built in: its rotation (degrees)
// carried through the parent, made unit length, with a y axis at right angles; that y axis
// is turned over when the bone takes its parent's reflection and the parent mirrors (beyond
// what the skeleton's own scale mirrors).
Linear2 UnscaledParent(const Linear2& parent, double sx, double sy, double rotation, bool takesReflection)
{
    const double r = rotation * kDegToRad;
    const double cs = std::cos(r), sn = std::sin(r);
    // This is where the parent sends the unit vector at the bone's rotation, with the skeleton's
    // scale divided out; PoseBone multiplies that scale back in. A parent scaled by 3 and a
    // rotation of 90 give (0, 3), which becomes (0, 1) below.
    double zx = (parent.a * cs + parent.b * sn) / sx;
    double zy = (parent.c * cs + parent.d * sn) / sy;
    const double length = std::sqrt(zx * zx + zy * zy);
    // A direction squashed to almost nothing is left as it is rather than divided by a length near
    // zero.
    if (length > 0.00001)
    {
        zx /= length;
        zy /= length;
    }
    // With sx = 1 and sy = -1 an unmirrored parent already has a negative determinant; both tests
    // are then true and the side stays 1. If the parent mirrors once more, its determinant turns
    // positive, the tests differ and the y axis is turned over.
    const double side =
        takesReflection && (parent.Determinant() < 0.0) != ((sx < 0.0) != (sy < 0.0)) ? -1.0 : 1.0;
    return {zx, -zy * side, zy, zx * side};
}

} // namespace

void Skeleton::ParentWorld(const Bone& bone, Linear2& axes, double& x, double& y) const
{
    const int32_t parent = bone.data->parent;
    // A root has no parent bone, so it is given the skeleton's own placement as its frame, and a
    // caller can treat it like other bones.
    if (parent < 0)
    {
        axes = {kPlacementScaleX, 0.0, 0.0, PlacementScaleY()};
        x = kPlacementX;
        y = kPlacementY;
        return;
    }
    const Bone& p = _bones[size_t(parent)];
    axes = p.Axes();
    x = p.worldX;
    y = p.worldY;
}

void Skeleton::PoseBone(Bone& bone) const
{
    // Works from the applied values, not the local ones, and needs the parent's world transform to
    // be up to date; the order of the cache sees to that.
    const double sx = kPlacementScaleX, sy = PlacementScaleY();
    const int32_t parentIndex = bone.data->parent;
    if (parentIndex < 0)
    {
        // A root's inherit mode plays no part: there is no parent bone to keep out.
        const Linear2 local = Linear2::Local(bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY);
        bone.SetWorld(local.RowScaled(sx, sy), bone.ax * sx + kPlacementX, bone.ay * sy + kPlacementY);
        return;
    }
    const Bone& parentBone = _bones[size_t(parentIndex)];
    const Linear2 parent = parentBone.Axes();
    // The position goes through the parent's full axes whatever the inherit mode, which governs
    // only the bone's own axes.
    const double x = parent.MapX(bone.ax, bone.ay) + parentBone.worldX;
    const double y = parent.MapY(bone.ax, bone.ay) + parentBone.worldY;
    // The frame the bone's local axes are taken in, and the rotation they are taken at.
    Linear2 frame;
    double rotation = bone.arotation;
    switch (bone.inherit)
    {
    case Inherit::Normal: frame = parent; break;
    case Inherit::OnlyTranslation: frame = Linear2{}.RowScaled(sx, sy); break;
    case Inherit::NoRotationOrReflection:
    {
        double angle = 0.0;
        // Taking the parent's angle off the rotation cancels its turn. For a parent turned by 90
        // and scaled by 2, a bone with rotation 0 is taken at -90 within a frame standing at 90:
        // it ends up unturned but twice as large.
        frame = UnturnedParent(parent, sx, sy, _before42, angle).RowScaled(sx, sy);
        rotation -= angle;
        break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection:
        frame = UnscaledParent(parent, sx, sy, rotation, bone.inherit == Inherit::NoScale).RowScaled(sx, sy);
        // The rotation is already in the frame, so leaving it here would turn the bone twice.
        rotation = 0.0;
        break;
    }
    bone.SetWorld(frame * Linear2::Local(rotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY), x, y);
}

void Skeleton::RecoverApplied(Bone& bone) const
{
    // Goes the opposite way to PoseBone, from the world transform back to applied values, after a
    // constraint has written only the former. Without it, posing the bone again would start from
    // values that know nothing of that constraint.
    const Linear2 world = bone.Axes();
    const double shearSign = _before42 ? 1.0 : -1.0;
    const double sx = kPlacementScaleX, sy = PlacementScaleY();
    const int32_t parentIndex = bone.data->parent;
    if (parentIndex < 0)
    {
        // A root keeps its world axes as they are; its y shear is read the other way round.
        bone.ax = float(bone.worldX - kPlacementX);
        bone.ay = float(bone.worldY - kPlacementY);
        bone.arotation = float(world.AngleX() * kRadToDeg);
        bone.ascaleX = float(world.ScaleX());
        bone.ascaleY = float(world.ScaleY());
        bone.ashearX = 0.f;
        bone.ashearY = float(std::atan2(world.a * world.b + world.c * world.d, world.Determinant()) * kRadToDeg);
        return;
    }
    const Bone& parentBone = _bones[size_t(parentIndex)];
    const Linear2 parent = parentBone.Axes();
    const Linear2 inverse = parent.Inverse();
    const double dx = bone.worldX - parentBone.worldX, dy = bone.worldY - parentBone.worldY;
    // Undoes PoseBone's position: the offset from the parent's origin is taken back through the
    // parent's axes.
    bone.ax = float(inverse.MapX(dx, dy));
    bone.ay = float(inverse.MapY(dx, dy));
    Linear2 relative;
    // For data from before 4.2 the inherit mode is left out of account, and the axes are read
    // against the full parent.
    if (_before42)
        relative = inverse * world;
    else
        switch (bone.inherit)
        {
        case Inherit::Normal: relative = inverse * world; break;
        case Inherit::OnlyTranslation: relative = world; break;
        case Inherit::NoRotationOrReflection:
        {
            // The x row through the unturned parent, the y row through the parent itself.
            const double square = parent.a * parent.a + parent.c * parent.c;
            // A parent whose x axis has no length would mean dividing by zero, so k is 0 then.
            const double k = square == 0.0 ? 0.0 : std::abs(parent.Determinant()) / square;
            const Linear2 unturned =
                Linear2{parent.a, -parent.c * k * sx / sy, parent.c, parent.a * k * sy / sx}.Inverse();
            relative = {unturned.a * world.a + unturned.b * world.c, unturned.a * world.b + unturned.b * world.d,
                        inverse.c * world.a + inverse.d * world.c, inverse.c * world.b + inverse.d * world.d};
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection:
            relative = UnscaledParent(parent, sx, sy, bone.rotation, bone.inherit == Inherit::NoScale).Inverse() *
                       world;
            break;
        }
    const LocalAxes local = Decompose(relative, shearSign);
    bone.arotation = float(local.rotation);
    bone.ascaleX = float(local.scaleX);
    bone.ascaleY = float(local.scaleY);
    // Four matrix numbers cannot settle five values (a rotation, two scales and two shears), so
    // the x shear is fixed at 0 and the others account for the whole matrix.
    bone.ashearX = 0.f;
    bone.ashearY = float(local.shearY);
}

void Skeleton::PoseFrom(Bone& bone, double x, double y, double rotation, double scaleX, double scaleY, double shearX,
                        double shearY) const
{
    // The local pose is left alone, so the next pass starts without what is set here. Bones below
    // this one are not moved along; their own later cache entries do that.
    bone.ax = float(x);
    bone.ay = float(y);
    bone.arotation = float(rotation);
    bone.ascaleX = float(scaleX);
    bone.ascaleY = float(scaleY);
    bone.ashearX = float(shearX);
    bone.ashearY = float(shearY);
    PoseBone(bone);
}

void Skeleton::UpdateWorldTransform(Physics physics)
{
    // Each pass starts from the local pose; a bone posed again after a later constraint moved
    // one of its ancestors keeps what earlier constraints did to it (its applied values).
    for (Bone& bone : _bones)
    {
        // Inactive bones are copied as well but have no cache entry, so their world transforms
        // stay as they last were.
        bone.ax = bone.x;
        bone.ay = bone.y;
        bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX;
        bone.ascaleY = bone.scaleY;
        bone.ashearX = bone.shearX;
        bone.ashearY = bone.shearY;
    }
    // The entries must run in exactly this order, since each reads world transforms that earlier
    // ones wrote.
    for (const CacheItem& item : _cache)
    {
        switch (item.kind)
        {
        case CacheItem::BoneItem: PoseBone(_bones[size_t(item.index)]); break;
        case CacheItem::Ik: ApplyIk(_ik[size_t(item.index)]); break;
        case CacheItem::Transform: ApplyTransform(_transform[size_t(item.index)]); break;
        case CacheItem::Path: ApplyPath(_path[size_t(item.index)]); break;
        case CacheItem::PhysicsItem: ApplyPhysics(_physics[size_t(item.index)], physics); break;
        }
    }
}

} // namespace krw::skeleton
