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

// Degrees into [-180, 180].
float SkelWrapDegrees(float degrees)
{
    degrees -= std::ceil(degrees / 360.f - 0.5f) * 360.f;
    return degrees;
}

float SkelWrapRadians(float radians)
{
    if (radians > kSkelPi)
        radians -= 2.f * kSkelPi;
    else if (radians < -kSkelPi)
        radians += 2.f * kSkelPi;
    return radians;
}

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

void Skeleton::ParentWorld(const Bone& bone, float& pa, float& pb, float& pc, float& pd, float& px, float& py) const
{
    if (bone.data->parent >= 0)
    {
        const Bone& parent = _bones[size_t(bone.data->parent)];
        pa = parent.a;
        pb = parent.b;
        pc = parent.c;
        pd = parent.d;
        px = parent.worldX;
        py = parent.worldY;
        return;
    }
    pa = 1.f;
    pb = 0.f;
    pc = 0.f;
    pd = g_yDown ? -1.f : 1.f;
    px = 0.f;
    py = 0.f;
}

void Skeleton::UpdateBoneWorld(Bone& bone, float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                               float shearY) const
{
    bone.ax = x;
    bone.ay = y;
    bone.arotation = rotation;
    bone.ascaleX = scaleX;
    bone.ascaleY = scaleY;
    bone.ashearX = shearX;
    bone.ashearY = shearY;

    const float sx = 1.f;
    const float sy = g_yDown ? -1.f : 1.f;
    const float rx = (rotation + shearX) * kSkelDegRad;
    const float ry = (rotation + 90.f + shearY) * kSkelDegRad;
    if (bone.data->parent < 0)
    {
        bone.a = std::cos(rx) * scaleX * sx;
        bone.b = std::cos(ry) * scaleY * sx;
        bone.c = std::sin(rx) * scaleX * sy;
        bone.d = std::sin(ry) * scaleY * sy;
        bone.worldX = x * sx;
        bone.worldY = y * sy;
        return;
    }
    const Bone& parent = _bones[size_t(bone.data->parent)];
    float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
    bone.worldX = pa * x + pb * y + parent.worldX;
    bone.worldY = pc * x + pd * y + parent.worldY;
    switch (bone.inherit)
    {
    case Inherit::Normal:
    {
        const float la = std::cos(rx) * scaleX;
        const float lb = std::cos(ry) * scaleY;
        const float lc = std::sin(rx) * scaleX;
        const float ld = std::sin(ry) * scaleY;
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        return;
    }
    case Inherit::OnlyTranslation:
        bone.a = std::cos(rx) * scaleX;
        bone.b = std::cos(ry) * scaleY;
        bone.c = std::sin(rx) * scaleX;
        bone.d = std::sin(ry) * scaleY;
        break;
    case Inherit::NoRotationOrReflection:
    {
        // The parent's transform without the skeleton's own flip, which is how the skeleton
        // is looked at rather than a reflection of the parent.
        pa /= sx;
        pb /= sx;
        pc /= sy;
        pd /= sy;
        float s = pa * pa + pc * pc;
        float prx = 0.f;
        if (s > 0.0001f)
        {
            s = std::abs(pa * pd - pb * pc) / s;
            pb = pc * s;
            pd = pa * s;
            prx = std::atan2(pc, pa) * kSkelRadDeg;
        }
        else
        {
            pa = 0.f;
            pc = 0.f;
            prx = 90.f - std::atan2(pd, pb) * kSkelRadDeg;
        }
        const float rx2 = (rotation + shearX - prx) * kSkelDegRad;
        const float ry2 = (rotation + shearY - prx + 90.f) * kSkelDegRad;
        const float la = std::cos(rx2) * scaleX;
        const float lb = std::cos(ry2) * scaleY;
        const float lc = std::sin(rx2) * scaleX;
        const float ld = std::sin(ry2) * scaleY;
        bone.a = pa * la - pb * lc;
        bone.b = pa * lb - pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
        break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection:
    {
        const float r = rotation * kSkelDegRad;
        const float cosine = std::cos(r);
        const float sine = std::sin(r);
        float za = (pa * cosine + pb * sine) / sx;
        float zc = (pc * cosine + pd * sine) / sy;
        float s = std::sqrt(za * za + zc * zc);
        if (s > 0.00001f)
            s = 1.f / s;
        za *= s;
        zc *= s;
        s = std::sqrt(za * za + zc * zc);
        if (bone.inherit == Inherit::NoScale && (pa * pd - pb * pc < 0.f) != ((sx < 0.f) != (sy < 0.f)))
            s = -s;
        const float turn = kSkelPi / 2.f + std::atan2(zc, za);
        const float zb = std::cos(turn) * s;
        const float zd = std::sin(turn) * s;
        const float la = std::cos(shearX * kSkelDegRad) * scaleX;
        const float lb = std::cos((90.f + shearY) * kSkelDegRad) * scaleY;
        const float lc = std::sin(shearX * kSkelDegRad) * scaleX;
        const float ld = std::sin((90.f + shearY) * kSkelDegRad) * scaleY;
        bone.a = za * la + zb * lc;
        bone.b = za * lb + zb * ld;
        bone.c = zc * la + zd * lc;
        bone.d = zc * lb + zd * ld;
        break;
    }
    }
    bone.a *= sx;
    bone.b *= sx;
    bone.c *= sy;
    bone.d *= sy;
}

void Skeleton::UpdateAppliedTransform(Bone& bone) const
{
    float pa, pb, pc, pd, px, py;
    ParentWorld(bone, pa, pb, pc, pd, px, py);
    const float det = pa * pd - pb * pc;
    const float pid = std::abs(det) > 1e-9f ? 1.f / det : 0.f;
    const float ia = pd * pid, ib = pb * pid, ic = pc * pid, id = pa * pid;
    const float dx = bone.worldX - px;
    const float dy = bone.worldY - py;
    bone.ax = dx * ia - dy * ib;
    bone.ay = dy * id - dx * ic;
    const float ra = ia * bone.a - ib * bone.c;
    const float rb = ia * bone.b - ib * bone.d;
    const float rc = id * bone.c - ic * bone.a;
    const float rd = id * bone.d - ic * bone.b;
    bone.ashearX = 0.f;
    bone.ascaleX = std::sqrt(ra * ra + rc * rc);
    if (bone.ascaleX > 0.0001f)
    {
        const float determinant = ra * rd - rb * rc;
        bone.ascaleY = determinant / bone.ascaleX;
        bone.ashearY = -std::atan2(ra * rb + rc * rd, determinant) * kSkelRadDeg;
        bone.arotation = std::atan2(rc, ra) * kSkelRadDeg;
    }
    else
    {
        bone.ascaleX = 0.f;
        bone.ascaleY = std::sqrt(rb * rb + rd * rd);
        bone.ashearY = 0.f;
        bone.arotation = 90.f - std::atan2(rd, rb) * kSkelRadDeg;
    }
}

namespace {

struct SkelIkSolver
{
    const Skeleton& skeleton;

    void One(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha,
             float pa, float pb, float pc, float pd, float px, float py) const
    {
        float rotationIK = -bone.ashearX - bone.arotation;
        float tx = 0.f;
        float ty = 0.f;
        if (bone.inherit == Inherit::OnlyTranslation)
        {
            tx = targetX - bone.worldX;
            ty = targetY - bone.worldY;
        }
        else
        {
            const float x = targetX - px;
            const float y = targetY - py;
            const float d = pa * pd - pb * pc;
            if (std::abs(d) > 0.0001f)
            {
                tx = (x * pd - y * pb) / d - bone.ax;
                ty = (y * pa - x * pc) / d - bone.ay;
            }
        }
        rotationIK += std::atan2(ty, tx) * kSkelRadDeg;
        if (bone.ascaleX < 0.f)
            rotationIK += 180.f;
        rotationIK = SkelWrapDegrees(rotationIK);
        float sx = bone.ascaleX;
        float sy = bone.ascaleY;
        if (compress || stretch)
        {
            const float b = bone.data->length * sx;
            const float dd = std::sqrt(tx * tx + ty * ty);
            if (((compress && dd < b) || (stretch && dd > b)) && b > 0.0001f)
            {
                const float s = (dd / b - 1.f) * alpha + 1.f;
                sx *= s;
                if (uniform)
                    sy *= s;
            }
        }
        skeleton.UpdateBoneWorld(bone, bone.ax, bone.ay, bone.arotation + rotationIK * alpha, sx, sy, bone.ashearX,
                                 bone.ashearY);
    }
};

} // namespace

void Skeleton::ApplyIk(const IkConstraint& constraint)
{
    if (constraint.mix == 0.f)
        return;
    const IkConstraintData& data = *constraint.data;
    const Bone& target = _bones[size_t(data.target)];
    const SkelIkSolver solver{*this};
    Bone& parent = _bones[size_t(data.bones[0])];
    float pa, pb, pc, pd, px, py;
    ParentWorld(parent, pa, pb, pc, pd, px, py);
    if (data.bones.size() == 1)
    {
        solver.One(parent, target.worldX, target.worldY, constraint.compress, constraint.stretch, data.uniform,
                   constraint.mix, pa, pb, pc, pd, px, py);
        return;
    }
    Bone& child = _bones[size_t(data.bones[1])];
    const float alpha = constraint.mix;
    const int32_t bendDir = constraint.bendDirection;
    const bool stretch = constraint.stretch;
    const bool uniform = data.uniform;
    float softness = constraint.softness;
    const float ppx = parent.ax, ppy = parent.ay;
    float psx = parent.ascaleX, psy = parent.ascaleY, sx = psx, sy = psy, csx = child.ascaleX;
    float os1 = 0.f, os2 = 0.f, s2 = 1.f;
    if (psx < 0.f)
    {
        psx = -psx;
        os1 = 180.f;
        s2 = -1.f;
    }
    if (psy < 0.f)
    {
        psy = -psy;
        s2 = -s2;
    }
    if (csx < 0.f)
    {
        csx = -csx;
        os2 = 180.f;
    }
    const float cx = child.ax;
    float cy = 0.f, cwx = 0.f, cwy = 0.f;
    float a = parent.a, b = parent.b, c = parent.c, d = parent.d;
    const bool u = std::abs(psx - psy) <= 0.0001f;
    if (!u || stretch)
    {
        cwx = a * cx + parent.worldX;
        cwy = c * cx + parent.worldY;
    }
    else
    {
        cy = child.ay;
        cwx = a * cx + b * cy + parent.worldX;
        cwy = c * cx + d * cy + parent.worldY;
    }
    a = pa;
    b = pb;
    c = pc;
    d = pd;
    float id = a * d - b * c;
    float x = cwx - px, y = cwy - py;
    id = std::abs(id) <= 0.0001f ? 0.f : 1.f / id;
    const float dx = (x * d - y * b) * id - ppx, dy = (y * a - x * c) * id - ppy;
    const float l1 = std::sqrt(dx * dx + dy * dy);
    float l2 = child.data->length * csx, a1 = 0.f, a2 = 0.f;
    if (l1 < 0.0001f)
    {
        solver.One(parent, target.worldX, target.worldY, false, stretch, false, alpha, pa, pb, pc, pd, px, py);
        UpdateBoneWorld(child, cx, cy, 0.f, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
        return;
    }
    x = target.worldX - px;
    y = target.worldY - py;
    float tx = (x * d - y * b) * id - ppx, ty = (y * a - x * c) * id - ppy;
    float dd = tx * tx + ty * ty;
    if (softness != 0.f)
    {
        softness *= psx * (csx + 1.f) * 0.5f;
        const float td = std::sqrt(dd), sd = td - l1 - l2 * psx + softness;
        if (sd > 0.f)
        {
            float p = std::min(1.f, sd / (softness * 2.f)) - 1.f;
            p = (sd - softness * (1.f - p * p)) / td;
            tx -= p * tx;
            ty -= p * ty;
            dd = tx * tx + ty * ty;
        }
    }
    bool solved = false;
    if (u)
    {
        l2 *= psx;
        float cosine = (dd - l1 * l1 - l2 * l2) / (2.f * l1 * l2);
        if (cosine < -1.f)
        {
            cosine = -1.f;
            a2 = kSkelPi * float(bendDir);
        }
        else if (cosine > 1.f)
        {
            cosine = 1.f;
            a2 = 0.f;
            if (stretch)
            {
                a = (std::sqrt(dd) / (l1 + l2) - 1.f) * alpha + 1.f;
                sx *= a;
                if (uniform)
                    sy *= a;
            }
        }
        else
            a2 = std::acos(cosine) * float(bendDir);
        a = l1 + l2 * cosine;
        b = l2 * std::sin(a2);
        a1 = std::atan2(ty * a - tx * b, tx * a + ty * b);
        solved = true;
    }
    if (!solved)
    {
        a = psx * l2;
        b = psy * l2;
        const float aa = a * a, bb = b * b, ta = std::atan2(ty, tx);
        c = bb * l1 * l1 + aa * dd - aa * bb;
        const float c1 = -2.f * bb * l1, c2 = bb - aa;
        d = c1 * c1 - 4.f * c2 * c;
        if (d >= 0.f && c2 != 0.f)
        {
            float q = std::sqrt(d);
            if (c1 < 0.f)
                q = -q;
            q = -(c1 + q) * 0.5f;
            const float r0 = q / c2, r1 = q != 0.f ? c / q : r0;
            const float r = std::abs(r0) < std::abs(r1) ? r0 : r1;
            if (r * r <= dd)
            {
                y = std::sqrt(dd - r * r) * float(bendDir);
                a1 = ta - std::atan2(y, r);
                a2 = std::atan2(y / psy, (r - l1) / psx);
                solved = true;
            }
        }
        if (!solved)
        {
            float minAngle = kSkelPi, minX = l1 - a, minDist = minX * minX, minY = 0.f;
            float maxAngle = 0.f, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0.f;
            c = aa != bb ? -a * l1 / (aa - bb) : 2.f;
            if (c >= -1.f && c <= 1.f)
            {
                c = std::acos(c);
                x = a * std::cos(c) + l1;
                y = b * std::sin(c);
                d = x * x + y * y;
                if (d < minDist)
                {
                    minAngle = c;
                    minDist = d;
                    minX = x;
                    minY = y;
                }
                if (d > maxDist)
                {
                    maxAngle = c;
                    maxDist = d;
                    maxX = x;
                    maxY = y;
                }
            }
            if (dd <= (minDist + maxDist) * 0.5f)
            {
                a1 = ta - std::atan2(minY * float(bendDir), minX);
                a2 = minAngle * float(bendDir);
            }
            else
            {
                a1 = ta - std::atan2(maxY * float(bendDir), maxX);
                a2 = maxAngle * float(bendDir);
            }
        }
    }
    const float os = std::atan2(cy, cx) * s2;
    float rotation = parent.arotation;
    a1 = SkelWrapDegrees((a1 - os) * kSkelRadDeg + os1 - rotation);
    UpdateBoneWorld(parent, ppx, ppy, rotation + a1 * alpha, sx, sy, 0.f, 0.f);
    rotation = child.arotation;
    a2 = SkelWrapDegrees(((a2 + os) * kSkelRadDeg - child.ashearX) * s2 + os2 - rotation);
    UpdateBoneWorld(child, cx, cy, rotation + a2 * alpha, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}

void Skeleton::ApplyTransform(const TransformConstraint& constraint)
{
    const TransformConstraintData& data = *constraint.data;
    const Bone& target = _bones[size_t(data.target)];
    const float mixRotate = constraint.mixRotate, mixX = constraint.mixX, mixY = constraint.mixY;
    const float mixScaleX = constraint.mixScaleX, mixScaleY = constraint.mixScaleY, mixShearY = constraint.mixShearY;
    if (data.local)
    {
        // In the bones' own (applied local) values.
        for (const int32_t index : data.bones)
        {
            Bone& bone = _bones[size_t(index)];
            float rotation = bone.arotation;
            if (mixRotate != 0.f)
            {
                const float r = data.relative ? target.arotation + data.offsetRotation
                                              : SkelWrapDegrees(target.arotation - rotation + data.offsetRotation);
                rotation += r * mixRotate;
            }
            float x = bone.ax, y = bone.ay;
            x += ((data.relative ? 0.f : -bone.ax) + target.ax + data.offsetX) * mixX;
            y += ((data.relative ? 0.f : -bone.ay) + target.ay + data.offsetY) * mixY;
            float scaleX = bone.ascaleX, scaleY = bone.ascaleY;
            if (data.relative)
            {
                scaleX *= ((target.ascaleX - 1.f + data.offsetScaleX) * mixScaleX) + 1.f;
                scaleY *= ((target.ascaleY - 1.f + data.offsetScaleY) * mixScaleY) + 1.f;
            }
            else
            {
                if (mixScaleX != 0.f && scaleX != 0.f)
                    scaleX = (scaleX + (target.ascaleX - scaleX + data.offsetScaleX) * mixScaleX) / scaleX * scaleX;
                if (mixScaleY != 0.f && scaleY != 0.f)
                    scaleY = (scaleY + (target.ascaleY - scaleY + data.offsetScaleY) * mixScaleY) / scaleY * scaleY;
            }
            float shearY = bone.ashearY;
            if (mixShearY != 0.f)
                shearY += (data.relative ? target.ashearY + data.offsetShearY
                                         : SkelWrapDegrees(target.ashearY - shearY + data.offsetShearY)) *
                          mixShearY;
            UpdateBoneWorld(bone, x, y, rotation, scaleX, scaleY, bone.ashearX, shearY);
        }
        return;
    }
    const float ta = target.a, tb = target.b, tc = target.c, td = target.d;
    const float degRadReflect = ta * td - tb * tc > 0.f ? kSkelDegRad : -kSkelDegRad;
    const float offsetRotation = data.offsetRotation * degRadReflect;
    const float offsetShearY = data.offsetShearY * degRadReflect;
    for (const int32_t index : data.bones)
    {
        Bone& bone = _bones[size_t(index)];
        if (mixRotate != 0.f)
        {
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            float r = data.relative ? std::atan2(tc, ta) + offsetRotation
                                    : std::atan2(tc, ta) - std::atan2(c, a) + offsetRotation;
            r = SkelWrapRadians(r) * mixRotate;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        if (mixX != 0.f || mixY != 0.f)
        {
            const float tx = ta * data.offsetX + tb * data.offsetY + target.worldX;
            const float ty = tc * data.offsetX + td * data.offsetY + target.worldY;
            if (data.relative)
            {
                bone.worldX += (tx - target.worldX) * mixX;
                bone.worldY += (ty - target.worldY) * mixY;
            }
            else
            {
                bone.worldX += (tx - bone.worldX) * mixX;
                bone.worldY += (ty - bone.worldY) * mixY;
            }
        }
        if (mixScaleX != 0.f)
        {
            float s = std::sqrt(bone.a * bone.a + bone.c * bone.c);
            const float targetScale = std::sqrt(ta * ta + tc * tc);
            if (s != 0.f)
            {
                s = data.relative ? ((targetScale - 1.f + data.offsetScaleX) * mixScaleX + 1.f)
                                  : (s + (targetScale - s + data.offsetScaleX) * mixScaleX) / s;
                bone.a *= s;
                bone.c *= s;
            }
        }
        if (mixScaleY != 0.f)
        {
            float s = std::sqrt(bone.b * bone.b + bone.d * bone.d);
            const float targetScale = std::sqrt(tb * tb + td * td);
            if (s != 0.f)
            {
                s = data.relative ? ((targetScale - 1.f + data.offsetScaleY) * mixScaleY + 1.f)
                                  : (s + (targetScale - s + data.offsetScaleY) * mixScaleY) / s;
                bone.b *= s;
                bone.d *= s;
            }
        }
        if (mixShearY > 0.f)
        {
            const float b = bone.b, d = bone.d;
            const float by = std::atan2(d, b);
            float r = std::atan2(td, tb) - std::atan2(tc, ta);
            if (!data.relative)
                r -= by - std::atan2(bone.c, bone.a);
            else
                r -= kSkelPi / 2.f;
            r = SkelWrapRadians(r);
            r = by + (r + offsetShearY) * mixShearY;
            const float s = std::sqrt(b * b + d * d);
            bone.b = std::cos(r) * s;
            bone.d = std::sin(r) * s;
        }
        UpdateAppliedTransform(bone);
    }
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

void Skeleton::ApplyPath(const PathConstraint& constraint)
{
    const float mixRotate = constraint.mixRotate, mixX = constraint.mixX, mixY = constraint.mixY;
    if (mixRotate == 0.f && mixX == 0.f && mixY == 0.f)
        return;
    const PathConstraintData& data = *constraint.data;
    const Slot& slot = _slots[size_t(data.target)];
    if (!slot.attachment || slot.attachment->type != AttachmentType::Path)
        return;
    const Attachment& path = *slot.attachment;
    std::vector<float> world;
    // The path's vertices in world space, through the slot's bone or its weights.
    {
        const Bone& bone = _bones[size_t(slot.data->bone)];
        const size_t count = size_t(path.worldVerticesLength);
        world.resize(count);
        if (path.bones.empty())
        {
            const std::vector<float>& local = slot.deform.size() == count ? slot.deform : path.vertices;
            for (size_t i = 0; i + 1 < count; i += 2)
            {
                world[i] = bone.a * local[i] + bone.b * local[i + 1] + bone.worldX;
                world[i + 1] = bone.c * local[i] + bone.d * local[i + 1] + bone.worldY;
            }
        }
        else
        {
            size_t b = 0, v = 0;
            for (size_t i = 0; i + 1 < count; i += 2)
            {
                float wx = 0.f, wy = 0.f;
                const int32_t n = path.bones[b++];
                for (int32_t k = 0; k < n; ++k, ++b, v += 3)
                {
                    const Bone& w = _bones[size_t(path.bones[b])];
                    wx += (w.a * path.vertices[v] + w.b * path.vertices[v + 1] + w.worldX) * path.vertices[v + 2];
                    wy += (w.c * path.vertices[v] + w.d * path.vertices[v + 1] + w.worldY) * path.vertices[v + 2];
                }
                world[i] = wx;
                world[i + 1] = wy;
            }
        }
    }
    SkelPathCurves curves;
    curves.Build(world, path);
    const bool tangents = data.rotateMode == RotateMode::Tangent;
    const bool scale = data.rotateMode == RotateMode::ChainScale;
    const size_t boneCount = data.bones.size();
    // Distances along the path of each bone (and of the last bone's tip).
    std::vector<float> lengths(boneCount, 0.f);
    std::vector<float> spaces(boneCount + 1, 0.f);
    float sum = 0.f;
    for (size_t i = 0; i < boneCount; ++i)
    {
        const Bone& bone = _bones[size_t(data.bones[i])];
        const float setupLength = bone.data->length;
        const float x = setupLength * bone.a, y = setupLength * bone.c;
        lengths[i] = std::sqrt(x * x + y * y);
        switch (data.spacingMode)
        {
        case SpacingMode::Length:
            spaces[i + 1] = setupLength < 0.00001f ? constraint.spacing
                                                   : (setupLength + constraint.spacing) * lengths[i] / setupLength;
            break;
        case SpacingMode::Fixed: spaces[i + 1] = constraint.spacing; break;
        case SpacingMode::Percent: spaces[i + 1] = constraint.spacing * curves.total; break;
        case SpacingMode::Proportional:
            spaces[i + 1] = lengths[i];
            sum += lengths[i];
            break;
        }
    }
    if (data.spacingMode == SpacingMode::Proportional && sum > 0.f)
        for (size_t i = 1; i <= boneCount; ++i)
            spaces[i] *= float(boneCount) / sum * constraint.spacing * curves.total / float(boneCount);
    float distance = data.positionMode == PositionMode::Percent ? constraint.position * curves.total
                                                                : constraint.position;
    std::vector<float> positions;
    for (size_t i = 0; i <= boneCount; ++i)
    {
        distance += spaces[i];
        float x, y, angle;
        curves.Place(distance, path.closed, x, y, angle);
        positions.insert(positions.end(), {x, y, angle});
    }
    float boneX = positions[0], boneY = positions[1];
    float offsetRotation = data.offsetRotation;
    bool tip = false;
    if (offsetRotation == 0.f)
        tip = data.rotateMode == RotateMode::Chain;
    else
    {
        const Bone& p = _bones[size_t(slot.data->bone)];
        offsetRotation *= p.a * p.d - p.b * p.c > 0.f ? kSkelDegRad : -kSkelDegRad;
    }
    for (size_t i = 0, p = 3; i < boneCount; ++i, p += 3)
    {
        Bone& bone = _bones[size_t(data.bones[i])];
        bone.worldX += (boneX - bone.worldX) * mixX;
        bone.worldY += (boneY - bone.worldY) * mixY;
        const float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && lengths[i] >= 0.00001f)
        {
            const float s = (std::sqrt(dx * dx + dy * dy) / lengths[i] - 1.f) * mixRotate + 1.f;
            bone.a *= s;
            bone.c *= s;
        }
        boneX = x;
        boneY = y;
        if (mixRotate > 0.f)
        {
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            // A bone at no distance from the next turns along the path there.
            float r = tangents ? positions[p - 1] : spaces[i + 1] == 0.f ? positions[p + 2] : std::atan2(dy, dx);
            r -= std::atan2(c, a);
            if (tip)
            {
                const float cosine = std::cos(r), sine = std::sin(r);
                const float length = bone.data->length;
                boneX += (length * (cosine * a - sine * c) - dx) * mixRotate;
                boneY += (length * (sine * a + cosine * c) - dy) * mixRotate;
            }
            else
                r += offsetRotation;
            r = SkelWrapRadians(r) * mixRotate;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        UpdateAppliedTransform(bone);
    }
}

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
            UpdateBoneWorld(bone, bone.ax, bone.ay, bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX,
                            bone.ashearY);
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
