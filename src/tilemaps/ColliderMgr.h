#pragma once
// CColliderMgr: per-frame collision detection between collider objects. The engine core
// creates it after the game-state manager, runs its frame start and its pass every update
// and one pass at the end of each fixed-update call, and destroys it at close. Collision
// checks and states arrive with the tile-map and collision subsystem.

#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pugi {
class xml_node;
}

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

    // What a check fires on: 0 start, 1 exit, 2 continue, 3 face.
    enum class CollisionType : uint8_t
    {
        start = 0,
        exit = 1,
        cont = 2,
        face = 3,
    };
    // A registered check: run command when objects of the two groups meet as type says.
    struct CollisionCheck
    {
        int32_t obj_lhs_group_id = 0;
        int32_t obj_rhs_group_id = 0;
        CollisionType type = CollisionType::start;
        std::wstring command;
        // An expression; empty for none.
        std::wstring trigger_condition;
        // Face checks: the sides that count, 1 left, 2 right, 3 up, 4 down.
        std::set<int32_t> restrict_to_directions;
        std::wstring screenspace_name;
        int32_t source_parser_unique_id = -1;
    };
    // The state of one pair of objects that touched: result 0 new, 1 started, 3 continuing,
    // 2 exited, 5 ended.
    struct CollisionState
    {
        int32_t lhs_group_id = 0;
        int32_t rhs_group_id = 0;
        uint8_t result = 0;
        uint8_t result_previous = 0;
        CoreMath::Vector3<float> lhs_position;
        CoreMath::Vector3<float> rhs_position;
        CoreMath::Vector3<float> overlap;
        std::wstring objects_and_check_screenspace;
    };
    // lhs object name -> rhs object name -> state.
    using CollisionStates = std::unordered_map<std::wstring, std::unordered_map<std::wstring, CollisionState>>;

    // The id of a group name, given on first use: 1, then one more than the names known.
    // An empty name is an error line and 0 (no group).
    int32_t GetCollisionGroupID(const std::wstring& collision_group_name);
    // Forgets every check and every pair state; the group ids stay.
    void ClearCollisionChecks();
    // Forgets the group names, so the next name gets id 1 again.
    void ResetTrackedState();

    // Appends "CColliderMgr": the checks in registration order, the pair states and the
    // group table (both in ascending name order). True.
    bool SaveToData(pugi::xml_node node) const;
    // Fills this manager from the node's "CColliderMgr". False (after an error line) when
    // the element is missing or holds an unknown child or a malformed direction.
    bool CreateFromData(const pugi::xml_node& node);

    LineTrackVar<std::vector<CollisionCheck>> _collision_checks;
    LineTrackVar<CollisionStates> _collision_states;
    LineTrackVar<std::unordered_map<std::wstring, int32_t>> _group_name_to_id;
    LineTrackVar<std::unordered_map<int32_t, std::wstring>> _group_id_to_name;

private:
    ImmovableBlockTest _immovable_block_test;
};

} // namespace krw
