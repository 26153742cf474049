#pragma once
// CColliderMgr: per-frame collision detection between collider objects. The engine core
// creates it after the game-state manager, runs its frame start and its pass every update
// and one pass at the end of each fixed-update call, and destroys it at close. Collision
// checks and states arrive with the tile-map and collision subsystem.

#include "foundation/Singleton.h"

#include <cstdint>
#include <functional>
#include <string>

namespace krw {

class CCollider;

// The dominant push an immovable collider gives a collider: the signed amount (already
// reduced by the entry allowance) and the direction: 0 none, 1 towards -x, 2 towards +x,
// 3 towards -y, 4 towards +y.
struct ImmovableBlock
{
    float amount = 0.0f;
    int32_t direction = 0;
};

class CColliderMgr : public CoreUtility::Singleton<CColliderMgr>
{
public:
    CColliderMgr();
    virtual ~CColliderMgr();

    // Per update, before the objects update: ends finished collision states.
    void StartFrame();
    // Per update: collects the colliders and runs the collision pass.
    void Update();
    // The collision pass of one fixed-update call.
    void FixedUpdate();

    // Tests the collider (of the object named colliderObjName) at its present position
    // against the immovable colliders of the screen space. Answers through the installed
    // test; without one nothing is immovable, so nothing blocks.
    ImmovableBlock GetImmovableBlockDirection(const std::wstring& colliderObjName, const CCollider& collider,
                                              const std::wstring& screenspace_name) const;

    using ImmovableBlockTest = std::function<ImmovableBlock(const std::wstring& colliderObjName,
                                                            const CCollider& collider,
                                                            const std::wstring& screenspace_name)>;
    // Replaces the test GetImmovableBlockDirection answers with; empty: nothing blocks.
    void SetImmovableBlockTest(ImmovableBlockTest test) { _immovable_block_test = std::move(test); }

private:
    ImmovableBlockTest _immovable_block_test;
};

} // namespace krw
