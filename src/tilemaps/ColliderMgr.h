#pragma once
// CColliderMgr: per-frame collision detection between collider objects. The engine core
// creates it after the game-state manager, runs its frame start and its pass every update
// and one pass at the end of each fixed-update call, and destroys it at close. Collision
// checks and states arrive with the tile-map and collision subsystem.

#include "foundation/Singleton.h"

namespace krw {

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
};

} // namespace krw
