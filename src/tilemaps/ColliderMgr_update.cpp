// The per-frame passes of the collider manager: collecting the colliders, finding the
// touching pairs, judging each pair's state once per frame, and queuing the command lines
// of the checks that match.

#include "tilemaps/ColliderMgr.h"

#include "components/Collider.h"
#include "components/Location.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperFormat.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "script/ParseHandler.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

namespace krw {

namespace {

// The reference points into the current stack value, or to a static string when the stack is
// empty. It must not be kept past a change of the stack; the callers hold it for one pass.
const std::wstring& TopScreenspaceName()
{
    static const std::wstring none;
    const auto& stack = CoreHelper::SysVars().screenSpaceStack.getCurVal();
    return stack.empty() ? none : stack.back().name;
}


// The differences are taken and squared in double, and only the final distance is narrowed, to be
// compared with a float sum of radii.
float Distance(const CColliderMgr::Vec3& a, const CColliderMgr::Vec3& b)
{
    const double dx = double(a.x) - b.x;
    const double dy = double(a.y) - b.y;
    const double dz = double(a.z) - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Which arguments a command's format text names, and the text with every field naming
// argument 0 or 1 (the object names) outside a double-quoted part enclosed in double
// quotes, so that each name stays one token of the line whatever it holds.
struct NameFields
{
    std::string text;
    bool uses_first = false;
    bool uses_second = false;
    // Some field asks for a width, or a float field for a precision, past
    // NHelper::kMaxFieldWidth. A name's precision only cuts the name and is not bounded.
    bool huge_field = false;
};

// Walks the text once, copying it and putting quotes round the name fields. The text go {0} "{1}"
// {2} becomes go "{0}" "{1}" {2}, with both uses_first and uses_second set.
NameFields QuoteNameFields(const std::string& text)
{
    NameFields result;
    bool inQuote = false;
    int autoIndex = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const char c = text[i];
        // A doubled brace is an escaped literal. It is copied whole, as otherwise its second brace
        // would be taken for the start of a field.
        if (c == '{' && i + 1 < n && text[i + 1] == '{')
        {
            result.text += "{{";
            i += 2;
            continue;
        }
        if (c == '}' && i + 1 < n && text[i + 1] == '}')
        {
            result.text += "}}";
            i += 2;
            continue;
        }
        if (c != '{')
        {
            // Only quotes outside the fields switch this state; a field is copied in one piece
            // further down, whatever its format part contains.
            if (c == '"')
                inQuote = !inQuote;
            result.text += c;
            ++i;
            continue;
        }
        // Braces are counted so that a field with a nested one, such as {0:>{2}}, is taken up to
        // its own closing brace and not to the inner one.
        size_t end = i + 1;
        int depth = 1;
        while (end < n && depth > 0)
        {
            if (text[end] == '{')
                ++depth;
            else if (text[end] == '}')
                --depth;
            ++end;
        }
        if (depth != 0)
        {
            // Unbalanced: the formatter refuses it and the raw command runs.
            result.text.append(text, i, std::string::npos);
            // The rest of the text is still searched for a huge width, although no further field
            // is taken apart.
            result.huge_field |= NHelper::asksForHugeWidth(NHelper::fromUtf8(text.substr(i)));
            break;
        }
        const std::string field = text.substr(i, end - i);
        size_t digitsEnd = 1;
        while (digitsEnd < field.size() && field[digitsEnd] >= '0' && field[digitsEnd] <= '9')
            ++digitsEnd;
        // Stays -1 for a field that is neither numbered nor automatic. Automatic indices must
        // advance as the formatter advances them: in {:>{}} {} the first field is argument 0, its
        // width is argument 1, and the last field is argument 2, so it is not quoted.
        int argument = -1;
        // At most nine digits are converted, because a longer index could exceed int and make stoi
        // throw.
        if (digitsEnd > 1)
            argument = std::stoi(field.substr(1, std::min<size_t>(digitsEnd - 1, 9)));
        else if (field[1] == ':' || field[1] == '}')
            argument = autoIndex++;
        // Nested automatic fields (a width taken from an argument) use up indices too.
        for (size_t k = digitsEnd; k + 1 < field.size(); ++k)
            if (field[k] == '{' && field[k + 1] == '}')
                ++autoIndex;
        result.uses_first |= argument == 0;
        result.uses_second |= argument == 1;
        const bool name = argument == 0 || argument == 1;
        result.huge_field |= NHelper::asksForHugeWidth(
            NHelper::fromUtf8(field), name ? NHelper::BoundedFields::widthOnly : NHelper::BoundedFields::widthAndPrecision);
        // The quotes go outside the braces, so padding asked for by the field also lands inside
        // the token. Within an existing quoted part they would close that part instead.
        if (!inQuote && name)
            result.text += '"' + field + '"';
        else
            result.text += field;
        i = end;
    }
    return result;
}

} // namespace

// Prepares the pair states for a new frame and must run before any contact of that frame is
// recorded: it empties _collision_pairs, to which both the immovable checks and
// DetectCollisions_ThisFrame append. Outside gameplay mode all states are dropped.
void CColliderMgr::StartFrame()
{
    ManagerTrace::Called("CColliderMgr::StartFrame");
    if (!IsGameplayMode())
    {
        _collision_states.setCurVal({});
        return;
    }
    _collision_pairs.clear();
    CollisionStates& states = _collision_states.pushCurVal();
    for (auto outer = states.begin(); outer != states.end();)
    {
        auto& inner = outer->second;
        for (auto it = inner.begin(); it != inner.end();)
        {
            // A contact goes from started to continuing, then exited, then ended, and is erased
            // here. An exited state survives one more frame, so that UpdateCollisionStates can
            // turn it into ended or, on a new touch, into started.
            if (it->second.result == result_new || it->second.result == result_ended)
                it = inner.erase(it);
            else
                ++it;
        }
        // An outer entry goes as soon as its last pair is gone, so names of objects that no longer
        // touch anything do not pile up in the map.
        outer = inner.empty() ? states.erase(outer) : std::next(outer);
    }
    for (auto& [lhs, inner] : states)
        for (auto& [rhs, state] : inner)
        {
            // The result moves to result_previous before the new judgement. Clearing detected and
            // fired lets each pair be judged once and fire again in this frame, however many
            // passes follow.
            state.result_previous = state.result;
            state.detected = false;
            state.fired = false;
            // The overlap is gathered as a maximum over the frame's pairs, so last frame's value
            // must not remain in it.
            state.overlap = {0.0f, 0.0f, 0.0f};
        }
}

// Settles the distance filter first, then gathers the colliders, because the gathering uses the
// filter's position. The list stays in _collider_objs, where FixedUpdate and the immovable checks
// read it until the next Update. This pass fires only starts and exits; contacts that continue are
// left to FixedUpdate.
void CColliderMgr::Update()
{
    ManagerTrace::Called("CColliderMgr::Update");
    if (!CoreHelper::SysVars_Exists())
        return;
    SysVars& vars = CoreHelper::SysVars();
    SysVars::DistanceFilterObj filter = vars.collision_filter_from_obj.getCurVal();
    if (RefreshObjCacheByName(_filter_obj, filter.name) == 1)
    {
        // The filter's object is gone: the filter ends with it.
        filter = vars.collision_filter_from_obj.Initial();
        vars.collision_filter_from_obj.setCurVal(filter);
        _filter_obj.reset();
    }
    // An object without a transform leaves the last known position in place, and the filter goes
    // on from there.
    if (_filter_obj)
        if (CTransform* transform = _filter_obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>())
            _filter_obj_position = transform->GetWorldCenterXYR();

    _collider_objs = CObjHelper::getObjsWithNTypes({NType::collider_rect, NType::tilemap_cg, NType::tilemap_char});
    const bool filtered = _filter_obj != nullptr;
    const double fx = _filter_obj_position.x;
    const double fy = _filter_obj_position.y;
    const double reach = filter.distance_squared;
    // Drops null, dying and inactive objects, and with a filter also those too far from its
    // object. The later passes dereference the entries without a null test and rely on this.
    _collider_objs.erase(std::remove_if(_collider_objs.begin(), _collider_objs.end(),
                                        [&](const std::shared_ptr<NObj>& obj) {
                                            if (!obj || obj->IsDeadOrDying())
                                                return true;
                                            NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
                                            const CCollider* collider = state.FindComponent<CCollider>();
                                            if (collider == nullptr || !collider->_data.active)
                                                return true;
                                            if (!filtered)
                                                return false;
                                            CTransform* transform = state.FindComponent<CTransform>();
                                            // Without a transform there is no distance to measure,
                                            // so the object is kept despite the filter.
                                            if (transform == nullptr)
                                                return false;
                                            const CTransform::Vector3 centre = transform->GetWorldCenter();
                                            const double dx = centre.x - fx;
                                            const double dy = centre.y - fy;
                                            // Squares are compared, so no root is needed. With a
                                            // distance_squared of 10000, a centre 60 and 80 away
                                            // gives 3600 + 6400 = 10000 and is still kept.
                                            return dx * dx + dy * dy > reach;
                                        }),
                         _collider_objs.end());
    UpdateCollisions({result_started, result_exited});
}

void CColliderMgr::FixedUpdate()
{
    ManagerTrace::Called("CColliderMgr::FixedUpdate");
    // A start or exit already fired by Update in this frame is held back by the state's fired
    // flag, so running both passes does not fire it twice.
    UpdateCollisions({result_started, result_continuing, result_exited, 4});
}

// One full pass: find pairs, judge states, fire pair checks, then face checks. The order matters,
// as each step reads what the one before it left in _collision_pairs or in the states. Nothing
// happens outside gameplay mode or while run_physics is off.
void CColliderMgr::UpdateCollisions(const ResultSet& results)
{
    if (!IsGameplayMode() || !CoreHelper::SysVars_Exists() || !CoreHelper::SysVars().run_physics.getCurVal())
        return;
    // A copy: a check's command cannot change the list while it is walked, but the state
    // map below is taken writable and may move the current value.
    const std::vector<CollisionCheck> checks = _collision_checks.getCurVal();
    // Without checks nothing is detected either, so the pair states are not judged in this pass.
    if (checks.empty())
        return;
    DetectCollisions_ThisFrame();
    CollisionStates& states = _collision_states.pushCurVal();
    UpdateCollisionStates(states);
    TriggerCollisionChecks(results, states, checks);

    // Face checks do not use the touching pairs, because neighbouring tiles lie in different
    // cells. They need their own list of tile objects in the current screen space.
    std::vector<std::shared_ptr<NObj>> tileObjects;
    for (const std::shared_ptr<NObj>& obj : _collider_objs)
    {
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
        const CLocation* location = state.FindComponent<CLocation>();
        if (state.FindComponent<CTileConfiguration>() != nullptr && location != nullptr &&
            location->IsInCurrentScreenspace())
            tileObjects.push_back(obj);
    }
    const std::wstring& top = TopScreenspaceName();
    // Face checks keep no state between passes, so a pair of tiles that stays face to face matches
    // again in every pass.
    for (const CollisionCheck& check : checks)
        if (check.type == CollisionType::face && check.screenspace_name == top)
            TriggerFaceCollisionCheck(check, tileObjects);
}

// First copies what is needed of each collider into a flat list, then compares every two entries
// once: 4 colliders give 6 comparisons. Pairs are appended without clearing, so those of movers
// stay, and a second pass in the frame may add the same pair again; UpdateCollisionStates folds
// the repeats together.
void CColliderMgr::DetectCollisions_ThisFrame()
{
    std::vector<ColliderInfo> infos;
    infos.reserve(_collider_objs.size());
    for (const std::shared_ptr<NObj>& obj : _collider_objs)
    {
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
        const CCollider* collider = state.FindComponent<CCollider>();
        if (collider == nullptr)
        {
            KRW_FRAME_DATA_CHECK_FAILED("collider_obj_state.HasComponent<CCollider>()", "");
            // No comparison has been made yet at this point, so leaving here adds no pair at all.
            return;
        }
        // FixedUpdate works on the list from the last Update, so an object may have died or been
        // switched off since it was gathered.
        if (!obj->IsAlive() || !collider->_data.active)
            continue;
        ColliderInfo info;
        info.name = obj->GetName();
        // A plain pointer into the object's state; the list of infos does not outlive this call.
        info.collider = collider;
        info.accept_collision_type = static_cast<int32_t>(collider->_data.accept_collision_type);
        info.shape = collider->_data.shape;
        if (const CLocation* location = state.FindComponent<CLocation>())
            info.screenspace_name = location->GetScreenspaceName();
        // A first value that rectangles keep; spheres and tiles replace it below with their own
        // centre or cell.
        if (CTransform* transform = state.FindComponent<CTransform>())
            info.position = transform->GetWorldCenter();
        switch (info.shape)
        {
        case ColliderType::rect:
        {
            info.rect = collider->getCollisionRectWorld().rect;
            break;
        }
        case ColliderType::sphere:
        {
            const WorldCollisionSphere world = collider->getCollisionRadiusWorld();
            info.position = world.centre;
            info.radius = world.radius;
            break;
        }
        case ColliderType::rect_tile:
        {
            // A broken tile collider (script or save data can make one) ends the detection
            // of this pass: no pair of it is found.
            if (collider->_data.accept_collision_type != JudgeCollisionType::tile_overlap)
            {
                KRW_FRAME_DATA_CHECK_FAILED("info.accept_collision_type == JudgeCollisionType::tile_overlap", "");
                return;
            }
            const CTileConfiguration* tiles = state.FindComponent<CTileConfiguration>();
            if (tiles == nullptr)
            {
                KRW_FRAME_DATA_CHECK_FAILED("collider.GetContainer().HasComponent<CTileConfiguration>()", "");
                return;
            }
            const CoreMath::Vector2<int>& cell = tiles->GetCurrentTileXY();
            // The cell indices are held as floats, which is exact up to 16777216, so the equality
            // test further down is reliable for ordinary map sizes.
            info.position = {static_cast<float>(cell.x), static_cast<float>(cell.y), 0.0f};
            break;
        }
        }
        infos.push_back(std::move(info));
    }

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const ColliderInfo& a = infos[i];
        for (size_t j = i + 1; j < infos.size(); ++j)
        {
            const ColliderInfo& b = infos[j];
            // Colliders of one group never pair here, nor do different shapes or objects in
            // different screen spaces. The group test also gives UpdateCollisionStates two
            // distinct ids to order by.
            if (a.shape != b.shape || a.collider->_data.group_id == b.collider->_data.group_id ||
                a.screenspace_name != b.screenspace_name)
                continue;
            Vec3 overlap{0.0f, 0.0f, 0.0f};
            bool touching = false;
            switch (a.shape)
            {
            case ColliderType::rect:
            {
                // Rectangles that share only an edge or a corner touch, with a zero overlap.
                const auto size = a.rect.GetOverlapSize(b.rect);
                touching = size.has_value();
                if (touching)
                    overlap = {static_cast<float>(size->x), static_cast<float>(size->y), 0.0f};
                break;
            }
            // The border counts as touching: radii 2 and 3 with centres 5 apart make a pair.
            case ColliderType::sphere: touching = Distance(a.position, b.position) <= a.radius + b.radius; break;
            case ColliderType::rect_tile:
                // Tiles touch only in the same cell; neighbouring cells are the business of the
                // face checks.
                touching = a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z;
                break;
            }
            if (!touching)
                continue;
            _collision_pairs.push_back({a.name, b.name, static_cast<int32_t>(a.collider->_data.group_id),
                                        static_cast<int32_t>(b.collider->_data.group_id), a.position, b.position,
                                        overlap, a.screenspace_name});
        }
    }
}

// Folds the frame's pairs into the states, then judges every state that got no pair. The detected
// flag makes the first judgement of a frame final: later passes may refresh positions and overlap
// but not the result.
void CColliderMgr::UpdateCollisionStates(CollisionStates& states)
{
    for (const CollisionPair& pair : _collision_pairs)
    {
        // The smaller group id goes first, so a contact reaches the same entry whichever object
        // was found first: groups 5 and 2 are stored with 2 as lhs. The comparison is unsigned, so
        // a negative id sorts after the positive ones.
        const bool firstIsLhs = static_cast<uint32_t>(pair.first_group_id) < static_cast<uint32_t>(pair.second_group_id);
        const std::wstring& lhsName = firstIsLhs ? pair.first_name : pair.second_name;
        const std::wstring& rhsName = firstIsLhs ? pair.second_name : pair.first_name;
        CollisionState& state = states[lhsName][rhsName];
        state.objects_and_check_screenspace = pair.screenspace_name;
        state.lhs_group_id = firstIsLhs ? pair.first_group_id : pair.second_group_id;
        state.rhs_group_id = firstIsLhs ? pair.second_group_id : pair.first_group_id;
        state.lhs_position = firstIsLhs ? pair.first_position : pair.second_position;
        state.rhs_position = firstIsLhs ? pair.second_position : pair.first_position;
        // Keeps the deepest contact of the frame. If a mover was stopped at an overlap of (4, 10)
        // and the pass after its push back finds (0, 10), the checks still get (4, 10).
        state.overlap = {std::max(state.overlap.x, pair.overlap.x), std::max(state.overlap.y, pair.overlap.y),
                         std::max(state.overlap.z, pair.overlap.z)};
        if (!state.detected)
        {
            // Only started and continuing mean contact in the last frame. After exited, a new
            // touch is a fresh start, not a continuation.
            const bool wasTouching =
                state.result_previous == result_started || state.result_previous == result_continuing;
            state.result = wasTouching ? result_continuing : result_started;
            state.detected = true;
        }
    }
    // States left without a pair have lost their contact: exited is reported once, and the next
    // frame without contact makes it ended.
    for (auto& [lhsName, inner] : states)
        for (auto& [rhsName, state] : inner)
        {
            if (state.detected)
                continue;
            const bool wasTouching =
                state.result_previous == result_started || state.result_previous == result_continuing;
            state.result = wasTouching ? result_exited : result_ended;
            // Marked as judged too, so a pair found by a later pass of the same frame does not
            // turn this exit into a start; the touch counts from the next frame on.
            state.detected = true;
        }
}

// Looks up, for each state that has not fired and has a wanted result, the checks for its two
// groups, its type and its screen space. Face checks are not handled here, as no result maps to
// that type.
void CColliderMgr::TriggerCollisionChecks(const ResultSet& results, CollisionStates& states,
                                          const std::vector<CollisionCheck>& checks)
{
    const std::wstring& top = TopScreenspaceName();
    for (auto& [lhsName, inner] : states)
        for (auto& [rhsName, state] : inner)
        {
            // Only contacts in the topmost screen space fire. The others keep their results and
            // stay unfired.
            if (state.fired || !results.Contains(state.result) || state.objects_and_check_screenspace != top)
                continue;
            CollisionType fits;
            if (state.result == result_started)
                fits = CollisionType::start;
            else if (state.result == result_continuing)
                fits = CollisionType::cont;
            else if (state.result == result_exited)
                fits = CollisionType::exit;
            else
                continue;
            for (const CollisionCheck& check : checks)
            {
                // States are ordered by group id but checks are not, so a check for groups 5 and 2
                // has to match a state stored as 2 and 5.
                const bool sameOrder =
                    check.obj_lhs_group_id == state.lhs_group_id && check.obj_rhs_group_id == state.rhs_group_id;
                const bool swapped =
                    check.obj_lhs_group_id == state.rhs_group_id && check.obj_rhs_group_id == state.lhs_group_id;
                if ((!sameOrder && !swapped) || check.type != fits ||
                    check.screenspace_name != state.objects_and_check_screenspace)
                    continue;
                // The condition is evaluated last, once the cheaper comparisons have matched.
                // Anything other than the exact text "true" counts as not fulfilled.
                if (!check.trigger_condition.empty() &&
                    CVarParserMgr::GetInstance().ParseToString(check.trigger_condition) != L"true")
                    continue;
                // Names and positions are passed in the order of the check. For a check of groups
                // 5 and 2 and a state with "coin" (2) as lhs and "hero" (5) as rhs, "hero" becomes
                // the first name. The overlap has no sign and needs no swapping.
                const bool lhsFirst = check.obj_lhs_group_id == state.lhs_group_id;
                ExecuteCollisionCommand({check.source_parser_unique_id, state.result, check.command,
                                         lhsFirst ? lhsName : rhsName, lhsFirst ? rhsName : lhsName,
                                         lhsFirst ? state.lhs_position : state.rhs_position,
                                         lhsFirst ? state.rhs_position : state.lhs_position, state.overlap});
                // Set only after a check has matched, so a contact whose condition failed in
                // Update can still fire in FixedUpdate. The flag is not read inside this loop, so
                // further matching checks are still carried out.
                state.fired = true;
            }
        }
}

// Looks for an object of the check's lhs group with a neighbour of the rhs group that looks at it.
// It works from cells and directions alone and uses neither the pairs nor the pair states.
void CColliderMgr::TriggerFaceCollisionCheck(const CollisionCheck& check,
                                             const std::vector<std::shared_ptr<NObj>>& objects)
{
    struct TileObj
    {
        // A plain pointer: the shared pointers in objects keep the object alive for the length of
        // the call.
        NObj* obj;
        int32_t group;
        CoreMath::Vector2<int> cell;
        int32_t direction;
    };
    std::vector<TileObj> tiles;
    tiles.reserve(objects.size());
    for (const std::shared_ptr<NObj>& obj : objects)
    {
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
        const CCollider* collider = state.FindComponent<CCollider>();
        const CTileConfiguration* config = state.FindComponent<CTileConfiguration>();
        if (collider == nullptr || config == nullptr)
            continue;
        tiles.push_back({obj.get(), static_cast<int32_t>(collider->_data.group_id), config->GetCurrentTileXY(),
                         config->direction});
    }
    // A side names where b lies as seen from a, and b must look back along it. For side 1 with a
    // at (5, 3), b must stand at (4, 3) with direction 2. The direction of a itself is not tested,
    // and with no sides given nothing matches.
    const auto faces = [&check](const TileObj& a, const TileObj& b) {
        for (int32_t side : check.restrict_to_directions)
        {
            const bool found = (side == 1 && b.direction == 2 && a.cell.x == b.cell.x + 1 && a.cell.y == b.cell.y) ||
                               (side == 2 && b.direction == 1 && a.cell.x == b.cell.x - 1 && a.cell.y == b.cell.y) ||
                               (side == 4 && b.direction == 3 && a.cell.x == b.cell.x && a.cell.y == b.cell.y - 1) ||
                               (side == 3 && b.direction == 4 && a.cell.x == b.cell.x && a.cell.y == b.cell.y + 1);
            if (found)
                return true;
        }
        return false;
    };
    for (const TileObj& a : tiles)
    {
        if (a.group != check.obj_lhs_group_id)
            continue;
        // Takes the first match in list order, so each object of the lhs group yields at most one
        // command per check and pass, even with several neighbours facing it.
        const auto b = std::find_if(tiles.begin(), tiles.end(), [&](const TileObj& candidate) {
            return candidate.group == check.obj_rhs_group_id && faces(a, candidate);
        });
        if (b == tiles.end())
            continue;
        // Evaluated anew for each object of the lhs group, and only once a facing neighbour has
        // been found.
        if (!check.trigger_condition.empty() &&
            CVarParserMgr::GetInstance().ParseToString(check.trigger_condition) != L"true")
            continue;
        // The positions are cell coordinates here, not world positions as for rectangles and
        // spheres, and the overlap is zero because the tiles lie side by side.
        ExecuteCollisionCommand({check.source_parser_unique_id, static_cast<int32_t>(CollisionType::face),
                                 check.command, a.obj->GetName(), b->obj->GetName(),
                                 {static_cast<float>(a.cell.x), static_cast<float>(a.cell.y), 0.0f},
                                 {static_cast<float>(b->cell.x), static_cast<float>(b->cell.y), 0.0f},
                                 {0.0f, 0.0f, 0.0f}});
    }
}

// Turns a due check into a script line: quotes the name fields, refuses names that would break the
// quoting, fills in the values and hands the line on to be queued. Nothing of the command runs
// during the collision pass itself.
void CColliderMgr::ExecuteCollisionCommand(const CollisionCommand& due)
{
    if (!IsGameplayMode() || due.command.empty())
        return;
    const std::wstring& command = due.command;
    // This text is also the name of the queued event, so it must differ between pairs and types;
    // otherwise their commands would replace each other in the queue.
    const std::wstring source = fmt::format(L"collision. '{}' '{}'. type: '{}'", due.first_name, due.second_name, due.type);

    const NameFields fields = QuoteNameFields(NHelper::toUtf8(command));
    // A name is put into a line only where it cannot end the quoted part it stands in.
    for (const auto& [used, name] :
         {std::pair{fields.uses_first, &due.first_name}, std::pair{fields.uses_second, &due.second_name}})
    {
        // Only names that the command really uses are tested. A quote in an unused name does no
        // harm, while one in a used name drops the command for this contact.
        if (used && name->find(L'"') != std::wstring::npos)
        {
            KRW_FRAME_DATA_CHECK_FAILED("object name without '\"' in a collision command", NHelper::toUtf8(*name));
            return;
        }
    }
    std::wstring line;
    // Arguments 0 and 1 are the names, 2 to 4 the first position, 5 to 7 the second, and 8 to 10
    // the overlap, so {8} gives the overlap in x. The numbers are written into existing commands,
    // so new values can only be added at the end.
    try
    {
        const std::string first = NHelper::toUtf8(due.first_name);
        const std::string second = NHelper::toUtf8(due.second_name);
        const Vec3& a = due.first_position;
        const Vec3& b = due.second_position;
        const Vec3& overlap = due.overlap;
        // A field as wide as {0:>999999999}, or a position written to 999999999 digits,
        // would build a line of a gigabyte at every collision: it is a format error, and
        // the raw command runs.
        if (fields.huge_field)
            throw fmt::format_error("field too wide");
        // The format text is data, so it can be checked only at run time; a bad field throws
        // format_error, which is caught below.
        const auto format = fmt::runtime(fields.text);
        line = NHelper::fromUtf8(
            fmt::format(format, first, second, a.x, a.y, a.z, b.x, b.y, b.z, overlap.x, overlap.y, overlap.z));
    }
    catch (const fmt::format_error&)
    {
        // The line becomes the command as it was given, without the added quotes and with its
        // fields unfilled.
        Log(LogType::Error, fmt::format(L"could not format: '{}'", command));
        line = command;
    }
    ParseHandler::ParseInfo info(line, 1);
    info.source = source;
    ExecuteCollisionCommand_Actual(due.parser_id, std::move(info));
}

// Puts the finished line into the core manager's event queue; without a core manager the command
// is dropped silently.
void CColliderMgr::ExecuteCollisionCommand_Actual(int64_t parser_id, ParseHandler::ParseInfo&& info)
{
    if (!CoreMgr::Exists())
        return;
    // Copied in a statement of its own, because info is moved into the lambda below and the order
    // in which call arguments are evaluated is not fixed. The lambda owns its copy of the line, so
    // the event does not depend on anything from this pass.
    std::wstring name = info.source;
    const auto id = static_cast<int32_t>(parser_id);
    // Queued in replace mode: a command of the same name (the same pair and type) not run
    // yet gives way to this one. Every change of screen space drops it when it has not run.
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Collision(std::move(name),
                                 [id, info = std::move(info)]() { ParseHandler::PushTemporaryParse(id, info, false); }),
        EventPushMode::Replace);
}

} // namespace krw
