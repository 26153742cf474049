// Immovable colliders: colliders with entry prevention that tweened movers may not enter.
// The tween manager asks, while it moves an object with such a child collider, how far and
// which way the collider must go back; every contact is also a pair of the frame, so the
// start, continue and exit checks see it.

#include "tilemaps/ColliderMgr.h"

#include "components/Collider.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

// The candidate's collider when it is an alive, active, entry-preventing collider of the
// shape; null otherwise.
const CCollider* ImmovableOfShape(NObj& obj, ColliderType shape)
{
    // Candidates come from the list that Update gathered earlier in the frame, so life and
    // activity are tested again here instead of being taken from that gathering.
    if (!obj.IsAlive())
        return nullptr;
    const CCollider* collider = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CCollider>();
    // The shape must match because the callers go straight on to getCollisionRadiusWorld or
    // getCollisionRectWorld of the collider that is returned.
    if (collider == nullptr || !collider->_data.active || !collider->_data.prevent_entry ||
        collider->_data.shape != shape)
        return nullptr;
    return collider;
}

} // namespace

// Tests the mover against the immovable colliders of its own shape in _collider_objs. Only
// rectangles yield pushes; spheres leave a contact pair but no push, and a tile collider yields
// neither. The pairs go into _collision_pairs, which StartFrame clears, so a call counts for the
// frame whose StartFrame came before it.
std::vector<CColliderMgr::Vec3> CColliderMgr::CheckImmovableCollision(const std::wstring& colliderObjName,
                                                                      const CCollider& collider,
                                                                      const std::wstring& screenspace_name)
{
    std::vector<Vec3> pushes;
    std::vector<ImmovableHit> hits;
    Vec3 ownPosition;
    if (collider._data.shape == ColliderType::sphere)
    {
        const WorldCollisionSphere own = collider.getCollisionRadiusWorld();
        ownPosition = own.centre;
        for (const std::shared_ptr<NObj>& candidate : _collider_objs)
        {
            if (!candidate)
            {
                // Pairs are appended only after the whole walk, so leaving here records none of
                // the hits found so far.
                KRW_FAILED_CHECK("collider_obj", "");
                return pushes;
            }
            const CCollider* other = ImmovableOfShape(*candidate, ColliderType::sphere);
            if (other == nullptr)
                continue;
            const WorldCollisionSphere sphere = other->getCollisionRadiusWorld();
            const Vec3& c0 = own.centre;
            const Vec3& c1 = sphere.centre;
            // The mover itself, and any sphere centred on the same point.
            if (c1.x == c0.x && c1.y == c0.y && c1.z == c0.z)
                continue;
            const double dx = double(c0.x) - c1.x;
            const double dy = double(c0.y) - c1.y;
            const double dz = double(c0.z) - c1.z;
            // Touching counts as a hit: radii 2 and 3 with centres exactly 5 apart give 5 <= 5.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) <= double(own.radius) + sphere.radius)
                hits.push_back({candidate->GetName(), static_cast<int32_t>(other->_data.group_id), c1, {0, 0, 0}});
        }
    }
    else if (collider._data.shape == ColliderType::rect)
    {
        const WorldCollisionRect own = collider.getCollisionRectWorld();
        ownPosition = own.centre;
        for (const std::shared_ptr<NObj>& candidate : _collider_objs)
        {
            if (!candidate)
            {
                KRW_FAILED_CHECK("collider_obj", "");
                return pushes;
            }
            const CCollider* other = ImmovableOfShape(*candidate, ColliderType::rect);
            // The mover is left out by its name here, while the sphere branch leaves it out by its
            // centre.
            if (other == nullptr || candidate->GetName() == colliderObjName)
                continue;
            const WorldCollisionRect rect = other->getCollisionRectWorld();
            const CoreMath::RectI& a = own.rect;
            const CoreMath::RectI& b = rect.rect;
            const auto size = a.GetOverlapSize(b);
            if (!size)
                continue;
            // The push points away from the other rectangle. With a.x = 10, b.x = 18 and an
            // overlap of 4 across, pushX is -4; equal positions push the positive way.
            const float pushX = static_cast<float>(a.x < b.x ? -size->x : size->x);
            const float pushY = static_cast<float>(a.y < b.y ? -size->y : size->y);
            pushes.push_back({pushX, pushY, 0.0f});
            // The pair keeps the overlap without its sign, because UpdateCollisionStates takes the
            // larger value per axis starting from zero and would lose a negative one.
            hits.push_back({candidate->GetName(), static_cast<int32_t>(other->_data.group_id), rect.centre,
                            {std::fabs(pushX), std::fabs(pushY), 0.0f}});
        }
    }
    for (ImmovableHit& hit : hits)
        _collision_pairs.push_back({colliderObjName, std::move(hit.name), static_cast<int32_t>(collider._data.group_id),
                                    hit.group_id, ownPosition, hit.position, hit.overlap, screenspace_name});
    return pushes;
}

// When _immovable_block_test is set it replaces the detection entirely, so CheckImmovableCollision
// does not run and adds no pairs.
ImmovableBlock CColliderMgr::GetImmovableBlockDirection(const std::wstring& colliderObjName, const CCollider& collider,
                                                        const std::wstring& screenspace_name)
{
    if (_immovable_block_test)
        return _immovable_block_test(colliderObjName, collider, screenspace_name);
    return DetectImmovableBlock(colliderObjName, collider, screenspace_name);
}

// Reduces all pushes to one direction and a signed amount: 1 and 2 are negative and positive x, 3
// and 4 negative and positive y. For pushes (-4, 10) and (6, -3) the first sets direction 1 with
// -4, and the second offers only -3 on y and loses.
ImmovableBlock CColliderMgr::DetectImmovableBlock(const std::wstring& colliderObjName, const CCollider& collider,
                                                  const std::wstring& screenspace_name)
{
    ImmovableBlock block;
    for (const Vec3& push : CheckImmovableCollision(colliderObjName, collider, screenspace_name))
    {
        // The push goes along the axis of the smaller overlap; the largest push wins and
        // the first of equal ones stays.
        if (std::fabs(push.x) > std::fabs(push.y))
        {
            // Rectangles that share just an edge have a zero push on that axis and do not block,
            // though their pair is still recorded.
            if (push.y != 0.0f && std::fabs(push.y) > std::fabs(block.amount))
            {
                block.direction = push.y > 0.0f ? 4 : 3;
                block.amount = push.y;
            }
        }
        else if (push.x != 0.0f && std::fabs(push.x) > std::fabs(block.amount))
        {
            block.direction = push.x > 0.0f ? 2 : 1;
            block.amount = push.x;
        }
    }
    const float allowance =
        CoreHelper::SysVars_Exists() ? static_cast<float>(CoreHelper::SysVars().physics_entry_allowance.getCurVal()) : 0.0f;
    // The allowance brings the amount nearer to zero from either side, so the mover stays that far
    // inside: with an allowance of 1, -4 becomes -3 and 4 becomes 3.
    if (block.direction == 1 || block.direction == 3)
        block.amount += allowance;
    else if (block.direction == 2 || block.direction == 4)
        block.amount -= allowance;
    return block;
}

} // namespace krw
