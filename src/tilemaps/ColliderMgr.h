#pragma once
// CColliderMgr: collision groups, the collision checks the script registers, one state per
// pair of objects that touched, and the per-frame detection that runs the checks' command
// lines when pairs start, keep or stop touching (or face each other on the tile grid).
//
// The engine core creates it after the game-state manager and calls StartFrame before the
// objects update, Update after picking and FixedUpdate once after the fixed steps of a
// tick. The tween manager asks GetImmovableBlockDirection while it moves an object with an
// entry-preventing child collider. Commands never run inside a pass: each is queued as an
// event function of type 7 and reaches its check's parser as a temporary line at the end
// of the tick; a change of screen space before then drops it. A check fires only while its
// screen space is the current one.
//
// Groups, checks and states live in ordered containers, so the firing order and the save
// element are the same on every run.
//
// Where the members are defined: ColliderMgr.cpp (groups and checks),
// ColliderMgr_update.cpp (the per-frame passes and the commands), ColliderMgr_immovable.cpp
// (immovable colliders), ColliderMgr_save.cpp (the save element).
//
// Core thread only.

#include "foundation/Rect.h"
#include "foundation/Singleton.h"
#include "foundation/Vector.h"
#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class CCollider;
class NObj;
enum class ColliderType : int32_t;
namespace ParseHandler {
struct ParseInfo;
}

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
    using Vec3 = CoreMath::Vector3<float>;

    // What a check fires on: 0 start, 1 exit, 2 continue, 3 face.
    enum class CollisionType : uint8_t
    {
        start = 0,
        exit = 1,
        cont = 2,
        face = 3,
    };
    // The result of a pair in a frame.
    enum CollisionResult : uint8_t
    {
        result_new = 0,
        result_started = 1,
        result_exited = 2,
        result_continuing = 3,
        result_ended = 5,
    };
    // A small set of results (bit n for result n).
    class ResultSet
    {
    public:
        constexpr ResultSet(std::initializer_list<uint8_t> results)
        {
            for (uint8_t result : results)
                _bits |= static_cast<uint8_t>(1u << (result & 7u));
        }
        constexpr bool Contains(uint8_t result) const { return result < 8 && (_bits & (1u << result)) != 0; }

    private:
        uint8_t _bits = 0;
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
        // The top screen space at registration and the parser that opened it, on which
        // the check's commands run.
        std::wstring screenspace_name;
        int32_t source_parser_unique_id = -1;
    };
    // The state of one pair of objects that touched.
    struct CollisionState
    {
        int32_t lhs_group_id = 0;
        int32_t rhs_group_id = 0;
        uint8_t result = result_new;
        uint8_t result_previous = result_new;
        Vec3 lhs_position;
        Vec3 rhs_position;
        // The largest overlap of the frame, per axis.
        Vec3 overlap;
        std::wstring objects_and_check_screenspace;
        // The result has been judged this frame.
        bool detected = false;
        // A command of this state has been queued this frame.
        bool fired = false;
    };
    // lhs object name -> rhs object name -> state.
    using CollisionStates = std::map<std::wstring, std::map<std::wstring, CollisionState>>;

    // One touching pair found in the current frame.
    struct CollisionPair
    {
        std::wstring first_name;
        std::wstring second_name;
        int32_t first_group_id = 0;
        int32_t second_group_id = 0;
        Vec3 first_position;
        Vec3 second_position;
        Vec3 overlap;
        std::wstring screenspace_name;
    };

    // One collider object prepared for the pair tests of a pass.
    struct ColliderInfo
    {
        std::wstring name;
        const CCollider* collider = nullptr;
        int32_t accept_collision_type = 0;
        std::wstring screenspace_name;
        ColliderType shape{0};
        Vec3 position;
        // Rect shape only.
        CoreMath::RectI rect;
        float radius = 0.0f;
    };

    // A check's command due for one pair: what the line is made from.
    struct CollisionCommand
    {
        int32_t parser_id = -1;
        int32_t type = 0;
        std::wstring command;
        std::wstring first_name;
        std::wstring second_name;
        Vec3 first_position;
        Vec3 second_position;
        Vec3 overlap;
    };

    // One immovable collider that a mover touches.
    struct ImmovableHit
    {
        std::wstring name;
        int32_t group_id = 0;
        Vec3 position;
        Vec3 overlap;
    };

    CColliderMgr();
    virtual ~CColliderMgr();

    // ---- Groups and checks -------------------------------------------------------------

    // The id of a group name, given on first use: one more than the largest id given so
    // far (ids are never given twice while the engine runs). An empty name is an error
    // line and 0 (no group); so is a name past the last id.
    int32_t GetCollisionGroupID(const std::wstring& collision_group_name);
    // Registers a start, exit or continue check, replacing one of the same two groups (in
    // this order) and type. False after "invalid parameters" for an empty group name or
    // command, or the same group twice.
    bool AddCollisionCheck(const std::wstring& lhs_group, const std::wstring& rhs_group, CollisionType type,
                           const std::wstring& command, const std::wstring& trigger_condition);
    // Registers a face check, replacing one of the same two groups with the same sides.
    bool AddFaceCollisionCheck(const std::wstring& lhs_group, const std::wstring& rhs_group,
                               const std::wstring& command, const std::wstring& trigger_condition,
                               const std::set<int32_t>& directions);
    // Removes every check of the two groups (in this order) and this frame's pairs of the
    // two groups (either order). The states stay.
    void RemoveCollisionChecks(const std::wstring& lhs_group, const std::wstring& rhs_group);
    // Forgets every check and pair state and drops queued collision commands not yet run;
    // the group ids stay.
    void ClearCollisionChecks();
    // Forgets the group names. Ids already given are not given again.
    void ResetTrackedState();

    // ---- Per frame -----------------------------------------------------------------------

    // Before the objects update: drops ended states and readies the others for the frame.
    void StartFrame();
    // After picking: collects the collider objects and runs a pass firing start and exit.
    void Update();
    // After the fixed steps of a tick: a pass firing start, continue and exit.
    void FixedUpdate();

    void UpdateCollisions(const ResultSet& results);
    // Appends the touching pairs of the collected colliders to the frame's pairs.
    void DetectCollisions_ThisFrame();
    // Folds the frame's pairs into the states and judges each state once per frame.
    void UpdateCollisionStates(CollisionStates& states);
    void TriggerCollisionChecks(const ResultSet& results, CollisionStates& states,
                                const std::vector<CollisionCheck>& checks);
    void TriggerFaceCollisionCheck(const CollisionCheck& check, const std::vector<std::shared_ptr<NObj>>& objects);
    // Formats the command with the two names, their positions and the overlap and queues
    // the line for the check's parser (ExecuteCollisionCommand_Actual). Nothing outside
    // gameplay mode or for an empty command.
    void ExecuteCollisionCommand(const CollisionCommand& command);

    // ---- Immovable colliders ---------------------------------------------------------------

    // The pushes the collider (of the object named colliderObjName) gets from the
    // entry-preventing colliders it overlaps; every such contact is also a pair of the
    // frame.
    std::vector<Vec3> CheckImmovableCollision(const std::wstring& colliderObjName, const CCollider& collider,
                                              const std::wstring& screenspace_name);
    // The largest of those pushes with its direction, reduced by the entry allowance. An
    // installed test answers instead, when there is one.
    ImmovableBlock GetImmovableBlockDirection(const std::wstring& colliderObjName, const CCollider& collider,
                                              const std::wstring& screenspace_name);

    using ImmovableBlockTest = std::function<ImmovableBlock(const std::wstring& colliderObjName,
                                                            const CCollider& collider,
                                                            const std::wstring& screenspace_name)>;
    // Replaces the detection GetImmovableBlockDirection answers with; empty: the manager's
    // own.
    void SetImmovableBlockTest(ImmovableBlockTest test) { _immovable_block_test = std::move(test); }

    // ---- Save ------------------------------------------------------------------------------

    // Appends "CColliderMgr": the checks in registration order, the pair states (in
    // ascending name order) and the group table (in ascending name order). True.
    bool SaveToData(pugi::xml_node node) const;
    // Fills this manager from the node's "CColliderMgr". False (after an error line) when
    // the element is missing or holds an unknown child or a value out of range.
    bool CreateFromData(const pugi::xml_node& node);

    const std::vector<CollisionPair>& CollisionPairs() const { return _collision_pairs; }
    const std::vector<std::shared_ptr<NObj>>& ColliderObjs() const { return _collider_objs; }

    LineTrackVar<std::vector<CollisionCheck>> _collision_checks;
    LineTrackVar<CollisionStates> _collision_states;
    LineTrackVar<std::map<std::wstring, int32_t>> _group_name_to_id;
    LineTrackVar<std::map<int32_t, std::wstring>> _group_id_to_name;

protected:
    // Queues an event function of type 7 that hands the line to the parser as a temporary
    // line at the end of the tick.
    virtual void ExecuteCollisionCommand_Actual(int64_t parser_id, ParseHandler::ParseInfo&& info);

private:
    // Registration shared by the two Add operations: removes what `replaces` matches.
    bool AddCheck(const std::wstring& lhs_group, const std::wstring& rhs_group, CollisionCheck check,
                  const std::function<bool(const CollisionCheck&)>& replaces);
    // The own detection of GetImmovableBlockDirection.
    ImmovableBlock DetectImmovableBlock(const std::wstring& colliderObjName, const CCollider& collider,
                                        const std::wstring& screenspace_name);

    std::vector<CollisionPair> _collision_pairs;
    std::vector<std::shared_ptr<NObj>> _collider_objs;
    std::shared_ptr<NObj> _filter_obj;
    Vec3 _filter_obj_position;
    ImmovableBlockTest _immovable_block_test;
};

} // namespace krw
