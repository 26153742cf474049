// Handlers of the collider, collision-check and physics-switch commands.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/Collider.h"
#include "components/Node.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/NColliderRect.h"
#include "tilemaps/NTilelayer.h"
#include "tilemaps/PathfinderMgr.h"
#include "tilemaps/TilemapBuffer.h"

#include <cwchar>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// Unquotes a token and fills in its braces. The handlers pass names, groups and command text
// through here, while number words and options are read from the tokens as written.
std::wstring Evaluated(const std::wstring& token) { return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token); }

// Number words have passed checkTokensAreNumbers (at most eight integer digits): their
// leading integer part fits 32 bits, and neither reading throws.
int32_t PhysicsIntegerOf(const std::wstring& token) { return static_cast<int32_t>(std::wcstol(token.c_str(), nullptr, 10)); }
// Keeps the fraction that PhysicsIntegerOf drops: "12.5" is 12.5 here and 12 there. Positions of
// rectangles and spheres are read this way, sizes and tile cells as whole numbers.
float PhysicsFloatOf(const std::wstring& token) { return static_cast<float>(std::wcstod(token.c_str(), nullptr)); }

// Tests a run of neighbouring tokens: first 2 and count 4 test tokens 2, 3, 4 and 5.
bool AreNumbers(const ParseInfo& info, int32_t first, int32_t count)
{
    std::vector<int32_t> indices;
    for (int32_t i = first; i < first + count; ++i)
        indices.push_back(i);
    return NHelper::checkTokensAreNumbers(info.tokens, indices);
}
bool IsNumberAt(const ParseInfo& info, int32_t index) { return AreNumbers(info, index, 1); }

// The found component is dereferenced untested, so this is only for objects that hold a collider,
// such as those CreateRect and CreateSphere have just made. The state is taken with PUSH because
// the caller writes to it.
CCollider& ColliderOf(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CCollider>();
}
// Same precondition as ColliderOf: the object must hold a transform.
CTransform& TransformOf(NObj& obj)
{
    return *obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>();
}

// False (12) when the name is empty, held by an object of another type (the lookup logs
// it) or already a collider's; the line names the handler.
bool ColliderNameIsFree(const std::wstring& name, const char* handler)
{
    if (name.empty())
        return false;
    // The lookup has three outcomes: no value when the name belongs to another type, a null
    // pointer when nothing has the name, and an object when a collider_rect has it. Only the null
    // pointer makes the name free, so both levels must be tested, the optional first.
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(name, {NType::collider_rect}, true, false);
    if (!found)
        return false;
    if (*found)
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"collider with name: {} already exists.", name),
                                                 MakeSourceLocation(__FILE__, __LINE__, handler)));
        return false;
    }
    return true;
}

// The group, entry flag and last steps every rectangle and sphere collider shares.
void SetGroupAndEntry(NColliderRect& obj, const ParseInfo& info, const std::wstring& group)
{
    CCollider& collider = ColliderOf(obj);
    // Colliders store the group as an id, which the collider manager gives for the name.
    collider._data.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupID(group));
    // The option counts only as the last word of the line. Without it the last token is a number,
    // nothing matches and the flag keeps the value it was created with.
    if (IsCmdOption(info.tokens.back(), L"preventEntry"))
        collider._data.prevent_entry = true;
}

// addColliderRect and addColliderSphere: a collider that is a child of another object. Lines
// and checks name the handler.
CommandResult AddChildCollider(const ParseInfo& info, bool sphere, const char* handler)
{
    const std::wstring parentName = Evaluated(info.tokens[1]);
    // Defaults for the shortest form: a parent "door" gives the collider name "door_collider" and
    // the group "door".
    std::wstring name = parentName + L"_collider";
    std::wstring group = parentName;
    // Index of the first of the four numbers, which depends on how many words stand between the
    // parent and them.
    int32_t numbers = 2;
    // The first number word decides the form. After the parent, "0 0 32 32" keeps both defaults
    // and starts at 2; "solid 0 0 32 32" sets the group and starts at 3; "box solid 0 0 32 32"
    // sets name and group and starts at 4. A group or name that itself reads as a number is
    // therefore taken for a coordinate.
    if (!IsNumberAt(info, 2))
    {
        if (IsNumberAt(info, 3))
        {
            group = Evaluated(info.tokens[2]);
            numbers = 3;
        }
        else
        {
            name = Evaluated(info.tokens[2]);
            group = Evaluated(info.tokens[3]);
            numbers = 4;
        }
    }
    // Runs before the parent is looked up, so a line of the wrong shape ends as CMD_INVALID_TOKENS
    // whether or not the parent exists.
    if (!AreNumbers(info, numbers, 4))
        return CMD_INVALID_TOKENS;
    const std::shared_ptr<NObj> parent = CObjHelper::getObjWithName(parentName);
    if (!parent)
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"parent: {} does not exist", parentName),
                                                 MakeSourceLocation(__FILE__, __LINE__, handler)));
        return CMD_ERROR;
    }
    if (!ColliderNameIsFree(name, handler))
        return CMD_ERROR;
    const auto& t = info.tokens;
    const auto n = static_cast<size_t>(numbers);
    // A rectangle takes its width and height from the third and fourth numbers. A sphere gives
    // only the fourth to CreateSphere, cut to a whole number first (7.9 becomes 7), and its third
    // goes into the position call below.
    std::shared_ptr<NColliderRect> obj = sphere ? NColliderRect::CreateSphere(name, static_cast<float>(PhysicsIntegerOf(t[n + 3])))
                                                : NColliderRect::CreateRect(name, PhysicsIntegerOf(t[n + 2]), PhysicsIntegerOf(t[n + 3]));
    if (!obj)
        return CMD_ERROR;
    CTransform& transform = TransformOf(*obj);
    // Placed from the centre of the parent's bounds.
    if (parent->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>() != nullptr)
        transform.SetParentChildRelationship(1);
    if (sphere)
        transform.SetPositionAtCreateOriginXYR(PhysicsFloatOf(t[n]), PhysicsFloatOf(t[n + 1]), PhysicsFloatOf(t[n + 2]));
    else
        transform.SetPositionAtCreateOriginXY(PhysicsFloatOf(t[n]), PhysicsFloatOf(t[n + 1]));
    // Done before AddChild, so the collider already has its group and entry flag when the parent
    // receives it.
    SetGroupAndEntry(*obj, info, group);
    // The transform test above only looks at the parent and uses GET; here its list of children is
    // about to change, so the state is taken with PUSH.
    CNode* node = parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    // A parent without a node cannot hold children. That case and a refused child are reported as
    // a failed check, not as an ordinary script error.
    if (node == nullptr || !node->AddChild(obj))
    {
        ReportFailedCheck("parent->GetAbstractState(NStateGetMethod::PUSH) .GetComponent<CNode>().AddChild(obj)",
                          __FILE__, __LINE__, handler);
        DebugBreakIfAttached();
        return CMD_ERROR;
    }
    return CMD_OK;
}

bool PhysicsWalkAreaExists()
{
    // Exists is asked first, so GetInstance is not reached when there is no pathfinder manager.
    if (CPathfinderMgr::Exists() && CPathfinderMgr::GetInstance().HasWalkAreaObj())
        return true;
    Log(LogType::Error, L"walk area does not exist");
    return false;
}

// The walk-area object as the tile layer it must be for tile colliders; none after an
// error line when it is a model. Taken as a tile layer without this test, a model walk
// area was read through the wrong type (a crash): the line fails instead.
NTilelayer* WalkLayer(const char* handler)
{
    // GetInstance is called without asking Exists: callers must have passed PhysicsWalkAreaExists
    // before.
    const std::shared_ptr<NObj> area = CPathfinderMgr::GetInstance().GetWalkAreaObj();
    if (!area || area->GetNType() != NType::tilemap_layer)
    {
        Log(LogType::Error, AppendSourceLocation(std::wstring(L"walk area is not a tilemap_layer"),
                                                 MakeSourceLocation(__FILE__, __LINE__, handler)));
        return nullptr;
    }
    // The returned pointer owns nothing. The local shared pointer ends with this function, so the
    // layer stays valid only as long as another owner keeps it.
    return static_cast<NTilelayer*>(area.get());
}

// colliderTile. The walk layer is looked up and checked unless the caller, which has done
// so already for many tiles, gives it; with alwaysGrouped token 2 is the group whatever it
// reads as.
CommandResult ColliderTile(const ParseInfo& info, NTilelayer* walkLayer, bool alwaysGrouped = false)
{
    const std::wstring name = Evaluated(info.tokens[1]);
    // "wall 3 5" has a number at token 2, so the name is also the group and the cell starts at
    // token 2. In "wall solid 3 5" the group is "solid" and the cell starts at token 3.
    const bool grouped = alwaysGrouped || !IsNumberAt(info, 2);
    const std::wstring group = grouped ? Evaluated(info.tokens[2]) : name;
    const auto n = static_cast<size_t>(grouped ? 3 : 2);
    if (!AreNumbers(info, static_cast<int32_t>(n), 2))
        return CMD_INVALID_TOKENS;
    // A caller that passes a layer has already made this test; the others need it before WalkLayer
    // may run.
    if (walkLayer == nullptr && !PhysicsWalkAreaExists())
        return CMD_ERROR;
    if (!ColliderNameIsFree(name, "Execute_colliderTile"))
        return CMD_ERROR;
    NTilelayer* layer = walkLayer != nullptr ? walkLayer : WalkLayer("Execute_colliderTile");
    if (layer == nullptr)
        return CMD_ERROR;
    const CTilemapBuffer* map = layer->Buffer();
    if (map == nullptr)
        return CMD_ERROR;
    // The tile size comes from the walk layer's map, so the collider covers one cell of that map.
    const int32_t width = map->_tile_width;
    const int32_t height = map->_tile_height;
    std::shared_ptr<NColliderRect> obj = NColliderRect::CreateRect(name, width, height);
    if (!obj)
        return CMD_ERROR;
    const CoreMath::Vector2<int> cell{PhysicsIntegerOf(info.tokens[n]), PhysicsIntegerOf(info.tokens[n + 1])};
    NState_Abstract& state = obj->GetAbstractState();
    CTransform& transform = *state.FindComponent<CTransform>();
    // The cell becomes a position by multiplying with the tile size: with tiles of 32 by 32, cell
    // (3, 5) lies at (96, 160).
    transform.SetPositionXY(static_cast<float>(width * cell.x), static_cast<float>(height * cell.y));
    transform.SetBoundsCentered(static_cast<float>(width), static_cast<float>(height));
    CCollider& collider = *state.FindComponent<CCollider>();
    collider._data.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupID(group));
    // CreateRect serves the plain rectangles too, so the shape and the accepted collision type are
    // set here to make this one a tile collider. Execute_addColliderTile sets the same pair.
    collider._data.shape = ColliderType::rect_tile;
    collider._data.accept_collision_type = JudgeCollisionType::tile_overlap;
    // The cell is recorded beside the position computed from it; code that moves the collider has
    // to keep the two in step.
    state.EmplaceComponent(std::make_unique<CTileConfiguration>())->SetCurrentTileXY(cell);
    // The collider becomes a child of the walk layer, whereas Execute_colliderRect hands its
    // collider to the object manager.
    CNode* node = layer->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    return node != nullptr && node->AddChild(obj) ? CMD_OK : CMD_ERROR;
}

CommandResult AddCheck(const ParseInfo& info, CColliderMgr::CollisionType type)
{
    // Everything from token 3 on is the command: the words are joined with spaces first and
    // evaluated as one text. The line must have at least three tokens, or subspan would start past
    // the end.
    const std::wstring command =
        Evaluated(NHelper::joinWithSpaces(std::span<const std::wstring>(info.tokens).subspan(3)));
    const std::wstring lhs = Evaluated(info.tokens[1]);
    const std::wstring rhs = Evaluated(info.tokens[2]);
    return CColliderMgr::GetInstance().AddCollisionCheck(lhs, rhs, type, command, L"") ? CMD_OK : CMD_ERROR;
}

} // namespace

CommandResult NCommands::Execute_colliderRect(const ParseInfo& info)
{
    const std::wstring name = Evaluated(info.tokens[1]);
    // As in colliderTile, a number at token 2 means that no group was written and the name serves
    // as the group. The four numbers x, y, width and height then start at 2, otherwise at 3.
    const bool grouped = !IsNumberAt(info, 2);
    const std::wstring group = grouped ? Evaluated(info.tokens[2]) : name;
    const auto n = static_cast<size_t>(grouped ? 3 : 2);
    if (!AreNumbers(info, static_cast<int32_t>(n), 4))
        return CMD_INVALID_TOKENS;
    if (!ColliderNameIsFree(name, __func__))
        return CMD_ERROR;
    std::shared_ptr<NColliderRect> obj =
        NColliderRect::CreateRect(name, PhysicsIntegerOf(info.tokens[n + 2]), PhysicsIntegerOf(info.tokens[n + 3]));
    if (!obj)
        return CMD_ERROR;
    TransformOf(*obj).SetPositionAtCreateOriginXY(PhysicsFloatOf(info.tokens[n]), PhysicsFloatOf(info.tokens[n + 1]));
    SetGroupAndEntry(*obj, info, group);
    // Added last, once position, group and entry flag are set, so a line that fails earlier adds
    // nothing to the entities.
    return CObjMgr::GetInstance().AddToEntities(obj) ? CMD_OK : CMD_ERROR;
}

// The handler passes its own __func__, since inside AddChildCollider that would name the helper in
// the log lines.
CommandResult NCommands::Execute_addColliderRect(const ParseInfo& info)
{
    return AddChildCollider(info, false, __func__);
}

CommandResult NCommands::Execute_addColliderSphere(const ParseInfo& info)
{
    return AddChildCollider(info, true, __func__);
}

// The null layer makes ColliderTile look up and check the walk area itself.
CommandResult NCommands::Execute_colliderTile(const ParseInfo& info) { return ColliderTile(info, nullptr); }

// Gives an existing tile object a collider component instead of creating a collider object, so
// there is no new name to test.
CommandResult NCommands::Execute_addColliderTile(const ParseInfo& info)
{
    const std::wstring name = Evaluated(info.tokens[1]);
    const std::wstring group = info.tokens.size() == 2 ? name : Evaluated(info.tokens[2]);
    const std::optional<std::shared_ptr<NObj>> target =
        CObjHelper::getObjWithName_andOfType(name, {NType::tilemap_cg, NType::tilemap_char}, true, false);
    // No value and a null pointer are both failures here, unlike in ColliderNameIsFree, where the
    // null pointer is the wanted answer.
    if (!target || !*target)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"name: {} does not exist or is not a tilemap_cg", name)));
        return CMD_ERROR;
    }
    if (!PhysicsWalkAreaExists())
        return CMD_ERROR;
    NState_Abstract& state = (*target)->GetAbstractState(NStateGetMethod::PUSH);
    // A save can hold a tile object without its tile configuration; reading its offset
    // then dereferenced nothing (a crash): the script's line fails instead.
    const CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
    if (tile == nullptr)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"name: {} has no tile configuration", name)));
        return CMD_ERROR;
    }
    const CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    // Added only after the target, the walk area and the tile configuration have been found, so a
    // failed line leaves the object without a new collider.
    CCollider& collider = *state.EmplaceComponent(std::make_unique<CCollider>());
    collider._data.shape = ColliderType::rect_tile;
    collider._data.group_id = static_cast<uint32_t>(CColliderMgr::GetInstance().GetCollisionGroupID(group));
    collider._data.size = {pathfinder.GetCellWidth(), pathfinder.GetCellHeight()};
    collider._data.accept_collision_type = JudgeCollisionType::tile_overlap;
    // The offset is negated to cancel the tile's own shift: a tile 4 right and 6 up of its cell
    // centre, stored as (4, -6), gets a rectangle offset of (-4, 6).
    collider._data.rect_offset = {-tile->offset_from_tile_center.x, -tile->offset_from_tile_center.y};
    return CMD_OK;
}

// Makes one tile collider per non-zero cell of the named layer. The layer supplies the cells, but
// the colliders become children of the walk layer, which may be a different one, and share the
// prefix as their group.
CommandResult NCommands::Execute_addColliderTileLayer(const ParseInfo& info)
{
    const std::wstring layerName = Evaluated(info.tokens[1]);
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(layerName, {NType::tilemap_layer}, true, false);
    if (!found || !*found)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"name: {} does not exist or is not a tilemap_layer", layerName)));
        return CMD_ERROR;
    }
    if (!PhysicsWalkAreaExists())
        return CMD_ERROR;
    // Looked up once and handed to ColliderTile for all cells, which then skips its own lookup and
    // checks.
    NTilelayer* walkLayer = WalkLayer("Execute_addColliderTileLayer");
    if (walkLayer == nullptr)
        return CMD_ERROR;
    auto& layer = static_cast<NTilelayer&>(**found);
    const CTilemapBuffer* map = layer.Buffer();
    if (map == nullptr)
        return CMD_ERROR;
    // A map with no data under the layer's name has no cells to cover, so the command succeeds
    // without adding anything.
    const auto data = map->_layer_info.find(layer.GetLayerName());
    if (data == map->_layer_info.end())
        return CMD_OK;
    // Cells are counted by the walk grid's width, whatever map the layer belongs to.
    const int32_t width = CPathfinderMgr::GetInstance().GetGridWidth();
    // Evaluated once, so that the names tried are the names the colliders get: a prefix
    // such as {{side}} tried as written never finds the collider just made under its
    // evaluated name, and the second tile failed with "already exists".
    const std::wstring prefix = Evaluated(info.tokens[2]);
    constexpr int32_t kLast = std::numeric_limits<int32_t>::max();
    const auto passedLimit = [](int32_t n) {
        Log(LogType::Error,
            AppendSourceLocation(fmt::format(L"idx: {} has passed max limit, cannot add tile collider", n),
                                 MakeSourceLocation(__FILE__, __LINE__, "Execute_addColliderTileLayer")));
        return CMD_ERROR;
    };
    // Carried over from cell to cell and not raised after a success. The next cell first tries the
    // name just used, finds it taken and moves on. With prefix "wall" and an existing "wall0", the
    // first cell gets "wall1"; the second tries "wall1" and gets "wall2". Restarting at 0 would
    // search all the used names again for each cell.
    int32_t n = 0;
    const std::vector<int32_t>& tiles = data->second.data;
    // The first cell that fails ends the command, and the colliders made for earlier cells stay.
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        if (tiles[i] == 0)
            continue;
        if (n == kLast)
            return passedLimit(n);
        std::wstring candidate = prefix + std::to_wstring(n);
        while (CObjHelper::getObjWithName(candidate))
        {
            // Stops on reaching the largest 32-bit value, so the counter is not raised past it and
            // does not overflow.
            if (++n == kLast)
                return passedLimit(n);
            candidate = prefix + std::to_wstring(n);
        }
        // Cells are stored row by row: with a width of 20, index 45 is column 5 (45 % 20) of row 2
        // (45 / 20).
        const auto index = static_cast<int32_t>(i);
        // Copied so that only the tokens differ from the line being run; they are rebuilt as a
        // colliderTile line with name, group, x and y.
        ParseInfo segment = info;
        segment.tokens = {L"colliderTile", candidate, prefix, std::to_wstring(index % width),
                          std::to_wstring(index / width)};
        // The prefix is the group even when it reads as a number: read as colliderTile
        // reads it, a prefix "7" became the cell's x and the cell's x its y.
        if (const CommandResult result = ColliderTile(segment, walkLayer, true); result != CMD_OK)
            return result;
    }
    return CMD_OK;
}

// The two kinds of collider are treated differently: children that hold one are removed from the
// node, while the target's own stays in place and is only switched off. A target with neither is
// still a success.
CommandResult NCommands::Execute_clearChildColliders(const ParseInfo& info)
{
    const std::wstring name = Evaluated(info.tokens[1]);
    const std::shared_ptr<NObj> target = CObjHelper::getObjWithName(name);
    if (!target)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"target: {} does not exist", name)));
        return CMD_ERROR;
    }
    NState_Abstract& state = target->GetAbstractState(NStateGetMethod::PUSH);
    if (CNode* node = state.FindComponent<CNode>())
        node->RemoveChildrenIf([](const std::shared_ptr<NObj>& child) {
            // Chosen by component and not by object type, so a child tile that got its collider
            // from addColliderTile is removed as a whole object too.
            return child && child->GetAbstractState(NStateGetMethod::GET).FindComponent<CCollider>() != nullptr;
        });
    if (CCollider* own = state.FindComponent<CCollider>())
        own->_data.active = false;
    return CMD_OK;
}

CommandResult NCommands::Execute_onCollisionStart(const ParseInfo& info)
{
    return AddCheck(info, CColliderMgr::CollisionType::start);
}

CommandResult NCommands::Execute_onCollisionCont(const ParseInfo& info)
{
    return AddCheck(info, CColliderMgr::CollisionType::cont);
}

CommandResult NCommands::Execute_onCollisionExit(const ParseInfo& info)
{
    return AddCheck(info, CColliderMgr::CollisionType::exit);
}

CommandResult NCommands::Execute_onFaceCollision(const ParseInfo& info)
{
    std::set<int32_t> directions;
    // Tokens 1 and 2 are the two names. The index moves past the sides and then the condition, and
    // what is left is the command.
    int32_t index = 3;
    // Only in this order; a side written out of it is part of the command text.
    int32_t side = 1;
    for (const wchar_t* option : {L"left", L"right", L"up", L"down"})
    {
        // Sides are numbered left 1, right 2, up 3, down 4. "left up" gives {1, 3} and leaves the
        // index at 5. "up left" gives only {3}: left has already been tried when "up" matches, so
        // the word "left" starts the command.
        if (IsCmdOptionAt(info.tokens, index, option))
        {
            directions.insert(side);
            ++index;
        }
        // Raised whether or not the word matched, because the number belongs to the side and not
        // to its place in the line.
        ++side;
    }
    if (directions.empty())
        return CMD_INVALID_TOKENS;
    std::wstring condition;
    const auto count = static_cast<int32_t>(info.tokens.size());
    // A quoted word is the condition only if another word follows it. With six tokens and the
    // index at 4 it is the condition; with the index at 5 it is the last word and becomes the
    // command.
    if (index + 1 < count && NHelper::checkTokensAreQuoted(info.tokens, {index}))
    {
        condition = Evaluated(info.tokens[static_cast<size_t>(index)]);
        ++index;
    }
    const std::wstring command = Evaluated(
        NHelper::joinWithSpaces(std::span<const std::wstring>(info.tokens).subspan(static_cast<size_t>(index))));
    const std::wstring rhs = Evaluated(info.tokens[2]);
    const std::wstring lhs = Evaluated(info.tokens[1]);
    return CColliderMgr::GetInstance().AddFaceCollisionCheck(lhs, rhs, command, condition, directions) ? CMD_OK
                                                                                                        : CMD_ERROR;
}

CommandResult NCommands::Execute_clearCollisionChecks(const ParseInfo&)
{
    CColliderMgr::GetInstance().ClearCollisionChecks();
    return CMD_OK;
}

CommandResult NCommands::Execute_removeCollisionChecks(const ParseInfo& info)
{
    // The names are evaluated just as they are when a check is added, so the same words yield the
    // same pair.
    CColliderMgr::GetInstance().RemoveCollisionChecks(Evaluated(info.tokens[1]), Evaluated(info.tokens[2]));
    return CMD_OK;
}

CommandResult NCommands::Execute_runPhysics(const ParseInfo& info)
{
    // Tested before anything is set: a word that is no bool literal is refused and the switch
    // keeps its value.
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().run_physics.setCurVal(Calc::IsTrueLiteral(info.tokens[1]));
    return CMD_OK;
}

CommandResult NCommands::Execute_entryAllowance(const ParseInfo& info)
{
    if (!IsNumberAt(info, 1))
        return CMD_INVALID_TOKENS;
    // Only whole numbers are stored: 2.9 is kept as 2.
    CoreHelper::SysVars().physics_entry_allowance.setCurVal(PhysicsIntegerOf(info.tokens[1]));
    return CMD_OK;
}

} // namespace krw
