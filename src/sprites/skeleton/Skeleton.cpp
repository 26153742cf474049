#include "sprites/skeleton/Skeleton.h"

#include "sprites/skeleton/SkeletonReading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace krw::skeleton {

namespace {

bool g_yDown = false;

constexpr float kSkelPi = std::numbers::pi_v<float>;
constexpr float kSkelDegRad = kSkelPi / 180.f;
constexpr float kSkelRadDeg = 180.f / kSkelPi;

} // namespace

void Bone::SetYDown(bool yDown) { g_yDown = yDown; }

bool Bone::IsYDown() { return g_yDown; }

void Bone::SetToSetupPose()
{
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    shearX = data->shearX;
    shearY = data->shearY;
    inherit = data->inherit;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * kSkelRadDeg; }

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
    BuildUpdateCache();
    SetToSetupPose();
}

void Skeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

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
        _drawOrder[i] = int32_t(i);
        slot.color = slot.data->color;
        slot.darkColor = slot.data->darkColor;
        slot.attachment = slot.data->attachmentName.empty() ? nullptr
                                                            : GetAttachment(int32_t(i), slot.data->attachmentName);
        slot.deform.clear();
        slot.sequenceIndex = -1;
    }
}

const Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const
{
    if (_skin)
        if (const Attachment* found = _skin->Find(slot, name))
            return found;
    const Skin* defaultSkin = _data->DefaultSkin();
    return defaultSkin ? defaultSkin->Find(slot, name) : nullptr;
}

bool Skeleton::SetSkin(const std::string& name)
{
    const Skin* skin = _data->FindSkin(name);
    if (!skin)
        return false;
    _skin = skin;
    for (size_t i = 0; i < _slots.size(); ++i)
    {
        Slot& slot = _slots[i];
        if (!slot.attachment && !slot.data->attachmentName.empty())
            slot.attachment = GetAttachment(int32_t(i), slot.data->attachmentName);
        else if (slot.attachment)
        {
            // Shown attachments are taken from the new skin when it has one of that name.
            if (const Attachment* same = skin->Find(int32_t(i), slot.attachment->name))
                slot.attachment = same;
        }
    }
    BuildUpdateCache();
    return true;
}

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

    std::vector<bool> sorted(_bones.size(), false);
    const auto sortBone = [&](int32_t index, auto& self) -> void {
        if (index < 0 || sorted[size_t(index)])
            return;
        self(_bones[size_t(index)].data->parent, self);
        sorted[size_t(index)] = true;
        _cache.push_back({CacheItem::BoneItem, index});
    };
    // The bones below a constrained bone are posed again after the constraint.
    const auto sortReset = [&](int32_t parent) {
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
            for (const Skin& skin : _data->skins)
                for (const Attachment& attachment : skin.attachments[size_t(slot)])
                    if (attachment.type == AttachmentType::Path)
                        for (size_t b = 0; b < attachment.bones.size();)
                        {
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
        for (const int32_t bone : bones)
            sortReset(bone);
        // The constrained bones themselves keep the constraint's world transform.
        for (const int32_t bone : bones)
            sorted[size_t(bone)] = true;
    }
    for (size_t i = 0; i < _bones.size(); ++i)
        sortBone(int32_t(i), sortBone);
    std::erase_if(_cache, [this](const CacheItem& item) {
        return item.kind == CacheItem::BoneItem && !_bones[size_t(item.index)].active;
    });
}

std::vector<std::string> Skeleton::DescribeUpdateOrder() const
{
    std::vector<std::string> out;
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

// A path's curves in world space. A distance along the path picks its curve by the length
// up to the end of each curve and its share of that curve's length. Without constant speed
// those lengths are the setup pose's, as the file gives them, and the share is the curve's
// parameter. With constant speed each posed curve is measured the way the file's lengths
// were: the sum of four straight chords, at parameters 0, 1/4, 1/2, 3/4 and 1; the share then
// falls at that share of the curve's arc length, measured by ten chords.
struct SkelPathCurves
{
    // 8 numbers per curve: start, its handle, the end's handle, end.
    std::vector<float> points;
    // The length up to the end of each curve.
    std::vector<float> curveEnds;
    // With constant speed: the arc length at each of the fine steps of each curve, from the
    // curve's start.
    std::vector<float> steps;
    float total = 0.f;
    static constexpr int kChords = 4;
    static constexpr int kSteps = 10;

    static void At(const float* c, float t, float& x, float& y)
    {
        const float u = 1.f - t;
        const float w0 = u * u * u, w1 = 3.f * u * u * t, w2 = 3.f * u * t * t, w3 = t * t * t;
        x = w0 * c[0] + w1 * c[2] + w2 * c[4] + w3 * c[6];
        y = w0 * c[1] + w1 * c[3] + w2 * c[5] + w3 * c[7];
    }

    // The sum of the chords between the curve's points at `count` equal parameter steps.
    static float Chords(const float* c, int count, float* running)
    {
        float length = 0.f, px = c[0], py = c[1];
        for (int s = 1; s <= count; ++s)
        {
            float x, y;
            At(c, float(s) / float(count), x, y);
            length += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
            if (running)
                running[s - 1] = length;
            px = x;
            py = y;
        }
        return length;
    }

    void Build(const std::vector<float>& world, const Attachment& path)
    {
        const bool closed = path.closed;
        // Each path vertex is three points: the handle before, the point, the handle after.
        const size_t vertices = world.size() / 6;
        const size_t curves = closed ? vertices : (vertices > 0 ? vertices - 1 : 0);
        const bool stored = !path.constantSpeed && path.lengths.size() >= curves;
        points.clear();
        steps.assign(stored ? 0 : curves * kSteps, 0.f);
        curveEnds.clear();
        total = 0.f;
        for (size_t i = 0; i < curves; ++i)
        {
            const size_t a = i;
            const size_t b = (i + 1) % vertices;
            const float c[8] = {world[6 * a + 2], world[6 * a + 3], world[6 * a + 4], world[6 * a + 5],
                                world[6 * b + 0], world[6 * b + 1], world[6 * b + 2], world[6 * b + 3]};
            points.insert(points.end(), std::begin(c), std::end(c));
            if (stored)
                total = std::max(path.lengths[i], total);
            else
            {
                total += Chords(c, kChords, nullptr);
                Chords(c, kSteps, &steps[i * kSteps]);
            }
            curveEnds.push_back(total);
        }
    }

    // The point and tangent angle (radians) at the distance along the path; past either end
    // the path goes on straight.
    void Place(float distance, bool closed, float& x, float& y, float& angle) const
    {
        if (curveEnds.empty())
        {
            x = y = angle = 0.f;
            return;
        }
        if (closed && total > 0.f)
        {
            distance = std::fmod(distance, total);
            if (distance < 0.f)
                distance += total;
        }
        const float clamped = std::clamp(distance, 0.f, total);
        const size_t curve = std::min(
            size_t(std::lower_bound(curveEnds.begin(), curveEnds.end(), clamped) - curveEnds.begin()),
            curveEnds.size() - 1);
        const float before = curve == 0 ? 0.f : curveEnds[curve - 1];
        const float span = curveEnds[curve] - before;
        float t = span > 0.f ? std::clamp((clamped - before) / span, 0.f, 1.f) : 0.f;
        if (!steps.empty())
        {
            // The same share of the curve's arc length.
            const float* arc = &steps[curve * kSteps];
            const float want = t * arc[kSteps - 1];
            const size_t step = std::min(size_t(std::lower_bound(arc, arc + kSteps, want) - arc), size_t(kSteps - 1));
            const float from = step == 0 ? 0.f : arc[step - 1];
            const float width = arc[step] - from;
            t = (float(step) + (width > 0.f ? (want - from) / width : 0.f)) / kSteps;
        }
        const float* c = &points[curve * 8];
        At(c, t, x, y);
        // The tangent is the curve's derivative; where a handle sits on its point the
        // derivative vanishes there, and a short step along the curve gives the direction.
        const float u = 1.f - t;
        const float dx = 3.f * (u * u * (c[2] - c[0]) + 2.f * u * t * (c[4] - c[2]) + t * t * (c[6] - c[4]));
        const float dy = 3.f * (u * u * (c[3] - c[1]) + 2.f * u * t * (c[5] - c[3]) + t * t * (c[7] - c[5]));
        float nx, ny;
        const float dt = 0.001f;
        if (dx * dx + dy * dy > 1e-6f)
            angle = std::atan2(dy, dx);
        else if (t + dt <= 1.f)
        {
            At(c, t + dt, nx, ny);
            angle = std::atan2(ny - y, nx - x);
        }
        else
        {
            At(c, t - dt, nx, ny);
            angle = std::atan2(y - ny, x - nx);
        }
        const float beyond = distance - clamped;
        x += std::cos(angle) * beyond;
        y += std::sin(angle) * beyond;
    }
};

} // namespace


// Posing is written anew below; until then these leave the bones as the pass found them.
void Skeleton::PoseBone(Bone&) const {}
void Skeleton::RecoverApplied(Bone&) const {}
void Skeleton::ApplyIk(const IkConstraint&) {}
void Skeleton::ApplyTransform(const TransformConstraint&) {}
void Skeleton::ApplyPath(const PathConstraint&) {}

void Skeleton::UpdateWorldTransform(Physics physics)
{
    // Each pass starts from the local pose; a bone posed again after a later constraint moved
    // one of its ancestors keeps what earlier constraints did to it (its applied values).
    for (Bone& bone : _bones)
    {
        bone.ax = bone.x;
        bone.ay = bone.y;
        bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX;
        bone.ascaleY = bone.scaleY;
        bone.ashearX = bone.shearX;
        bone.ashearY = bone.shearY;
    }
    for (const CacheItem& item : _cache)
    {
        switch (item.kind)
        {
        case CacheItem::BoneItem:
        {
            Bone& bone = _bones[size_t(item.index)];
            PoseBone(bone);
            break;
        }
        case CacheItem::Ik: ApplyIk(_ik[size_t(item.index)]); break;
        case CacheItem::Transform: ApplyTransform(_transform[size_t(item.index)]); break;
        case CacheItem::Path: ApplyPath(_path[size_t(item.index)]); break;
        case CacheItem::PhysicsItem: ApplyPhysics(_physics[size_t(item.index)], physics); break;
        }
    }
}

} // namespace krw::skeleton
