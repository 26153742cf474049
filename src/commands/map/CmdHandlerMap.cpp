// Handlers of the tile-map, walk-area, tile-walk and direction commands.
//
//   tilemap NAME MAP_FILE X Y R LAYER_STEP                    (tilemap0: transparent)
//   walkArea LAYER_OR_MODEL          setWalkArea_Model MODEL
//   walkAreaCG NAME IMAGE CELL_X CELL_Y R OFFSET_X OFFSET_Y   (walkAreaCG0: transparent)
//   walkAreaTileChar NAME [GROUP] IMAGE FRAME_W FRAME_H CELL_X CELL_Y R OFFSET_X OFFSET_Y
//                    [left|up|down|...: right] [CAMERA]       (walkAreaTileChar0: transparent)
//   attachToWalkArea TARGETS [HEIGHT_OFFSET]
//   tileMoveX TARGETS COLUMN [DURATION|Nups] [START_COMMAND] [END_COMMAND] [skipNone]
//   tileMoveY TARGETS ROW ...                 (tileMoveX2, tileMoveY2: relative to the cell)
//   defaultWalkSpeed MS_PER_CELL
//   walkSpeed NAME MS_PER_CELL
//   lookAt TARGETS NAME
//   direction TARGETS left|right|up|(anything else: down)
//
// Tile objects stand on cells of the walk area and are children of the walk-area object.

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/EntityCreation.h"
#include "commands/media/CmdHandlerTween.h"
#include "commands/media/MediaCreation.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Terrain.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjNameCheck.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "sprites/tile/NTileChar.h"
#include "sprites/tile/NTileSprite.h"
#include "tilemaps/NTilemap.h"
#include "tilemaps/PathfinderMgr.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <limits>

namespace krw {

namespace {

// A checked number word cut to its integer part (2.5 gives 2), held within an int.
int32_t IntOf(const std::wstring& token)
{
    const double value = std::trunc(static_cast<double>(TweenCommands::NumberOf(token)));
    if (!std::isfinite(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool WalkAreaExists()
{
    if (CPathfinderMgr::Exists() && CPathfinderMgr::GetInstance().HasWalkAreaObj())
        return true;
    Log(LogType::Error, L"walk area does not exist");
    return false;
}

// The position of an object on the cell: its current frame centred on the cell's pixel
// centre, then shifted by its offset from that centre, in single precision.
CoreMath::Vector2<float> PositionOnCell(NState_Abstract& state, const CoreMath::Vector2<int>& cell)
{
    const CoreMath::Vector2<int> offset = state.FindComponent<CTileConfiguration>()->offset_from_tile_center;
    const CoreMath::Vector2<int> centre = CPathfinderMgr::GetInstance().CellToPixel(cell.x, cell.y);
    const CoreMath::Vector2<int> frame = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo().render_size;
    return {static_cast<float>(offset.x) + (static_cast<float>(centre.x) - static_cast<float>(frame.x) * 0.5f),
            static_cast<float>(offset.y) + (static_cast<float>(centre.y) - static_cast<float>(frame.y) * 0.5f)};
}

// The image of a new tile object fetched and made a texture; a result while it is not
// ready (19) or cannot be (12).
std::optional<CommandResult> TriggerTexture(const std::wstring& image)
{
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    return CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false);
}

// What the tile-object commands place: the cell, the depth and the camera of a new
// object standing on the walk area.
struct CellPlacement
{
    CoreMath::Vector2<int> cell;
    int32_t r = 0;
    int32_t camera = 0;
};

// The new tile object on its cell (its frame centred on the cell's centre, then shifted
// by its offset), drawn once, put in place of the older object of its name and made a
// child of the walk-area object. The check text names the calling handler.
CommandResult PlaceOnWalkArea(const std::shared_ptr<NObj>& obj, const std::shared_ptr<NObj>& old,
                              const CellPlacement& placement, const ParseInfo& info, const char* handler)
{
    NState_Abstract& state = obj->GetAbstractState();
    CRenderable& renderable = *state.FindComponent<CRenderable>();
    renderable._camera_relationship = placement.camera;
    renderable._same_z_resolution = 1;
    state.FindComponent<CTileConfiguration>()->SetCurrentTileXY(placement.cell);
    const CoreMath::Vector2<float> position = PositionOnCell(state, placement.cell);
    CTransform& transform = *state.FindComponent<CTransform>();
    transform.SetPositionXY(position.x, position.y);
    transform.SetR(static_cast<float>(placement.r));
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    obj->RenderIfAlive();

    // The older object goes only once the new one's name is sure to be taken.
    if (!CanTakeObjName(obj->GetName(), old.get()))
        return CMD_ERROR;
    if (old)
        old->Destroy();
    const std::shared_ptr<NObj> walkArea = CPathfinderMgr::GetInstance().GetWalkAreaObj();
    CNode* node = walkArea ? walkArea->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>() : nullptr;
    if (node == nullptr || !node->AddChild(obj))
    {
        ReportFailedCheck("CPathfinderMgr::GetInstance().GetWalkAreaObj(). GetAbstractState(NStateGetMethod::PUSH). "
                          "GetComponent<CNode>(). AddChild(obj)",
                          __FILE__, __LINE__, handler);
        return CMD_ERROR;
    }
    return CMD_OK;
}

// The targets of a direction command and the word after them; none when that word is
// missing.
struct Targets
{
    CTweenHelper::ObjList objs;
    std::wstring after;
};

std::optional<Targets> TargetsAndWord(const ParseInfo& info)
{
    CTweenHelper::TokenView tokens(info.tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (selection.index < 1 || at >= tokens.size())
        return std::nullopt;
    return Targets{std::move(selection.objs), tokens[at]};
}

// The tile configuration a target's direction is written into (a new state entry), or
// none for an object that does not stand on the grid.
CTileConfiguration* TileOf(NObj& obj)
{
    if (!obj.GetAbstractState().HasComponent<CTileConfiguration>())
        return nullptr;
    return obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTileConfiguration>();
}


// A tile walk along one axis: what differs between tileMoveX and tileMoveY.
struct WalkAxis
{
    bool vertical = false;
    TweenType tween = TweenType::tile_move_x;
    TweenType position = TweenType::move_x;
    TweenType other = TweenType::tile_move_y;
};
constexpr WalkAxis kAlongX{false, TweenType::tile_move_x, TweenType::move_x, TweenType::tile_move_y};
constexpr WalkAxis kAlongY{true, TweenType::tile_move_y, TweenType::move_y, TweenType::tile_move_x};

// Whether an object already walking is left alone by a new walk. The plain commands pass
// over an object walking along the other axis; the relative ones also wait for a walk
// along their own axis that still has cells to go.
bool IsBusy(const CTweenCtrl& tweens, const CTileConfiguration& tile, const WalkAxis& axis, bool relative)
{
    const bool same = tweens.HasTweenOfTypes({axis.tween});
    const bool other = tweens.HasTweenOfTypes({axis.other});
    if (!relative)
        return other;
    if (!axis.vertical)
        return same ? !tile.destination_route.empty() : other;
    return other || (same && !tile.destination_route.empty());
}

// A line of the game's script run later as coming from the object.
void PushFromObject(const NObj& obj, const std::wstring& command)
{
    if (!command.empty())
        ParseHandler::PushTemporaryParse_Default(ParseHandler::ParseInfo(obj.GetName(), command));
}

CommandResult TileMove(const ParseInfo& info, const WalkAxis& axis)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (selection.index < 1 || at >= tokens.size() || !NHelper::checkStringIsNumber(tokens[at]))
        return CMD_INVALID_TOKENS;
    if (!WalkAreaExists())
        return CMD_ERROR;
    const bool relative = NHelper::strEndsWith2(tokens[0]);
    const int32_t d = IntOf(tokens[at]);
    if (relative && d == 0)
        return CMD_OK;
    const CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    const int32_t cellSize = axis.vertical ? pathfinder.GetCellHeight() : pathfinder.GetCellWidth();
    CTweenHelper::DurationResult duration = CTweenHelper::getDurationFromToken(tokens, static_cast<int32_t>(at + 1));
    // A speed counts cells per second.
    if (at + 1 < tokens.size() && tokens[at + 1].find(L"ups") != std::wstring::npos)
    {
        duration.duration.type = TweenInfo::unit_per_sec;
        duration.duration.time *= cellSize;
    }
    const size_t commands = duration.found ? at + 2 : at + 1;
    const std::wstring startCommand = commands < tokens.size() ? MediaCreation::Evaluate(tokens[commands]) : L"";
    const std::wstring endCommand = commands + 1 < tokens.size() ? MediaCreation::Evaluate(tokens[commands + 1]) : L"";

    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        if (obj->GetNType() != NType::tilemap_cg && obj->GetNType() != NType::tilemap_char)
            continue;
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
        const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
        CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
        if (tweens == nullptr || tile == nullptr || IsBusy(*tweens, *tile, axis, relative))
            continue;
        const CoreMath::Vector2<int> from = tile->GetCurrentTileXY();
        const int32_t fromCoord = axis.vertical ? from.y : from.x;
        const int32_t toCoord = relative ? fromCoord + d : d;
        const CoreMath::Vector2<int> to = axis.vertical ? CoreMath::Vector2<int>{from.x, toCoord}
                                                        : CoreMath::Vector2<int>{toCoord, from.y};
        std::deque<CoreMath::Vector2<int>> path = pathfinder.GetStraightPath(from, to);
        if (path.empty())
        {
            // Refused: the walk ends at once, facing where it was meant to go.
            PushFromObject(*obj, endCommand);
        }
        else
        {
            const std::vector<float> current = CTweenHelper::getInitVals(*obj, axis.position);
            if (current.empty())
                continue;
            const float start = current[0];
            const CoreMath::Vector2<float> target = PositionOnCell(state, to);
            const float dest = axis.vertical ? target.y : target.x;
            tile->command_after_movement = endCommand;
            PushFromObject(*obj, startCommand);
            TweenInfo::Duration walk = duration.duration;
            if (walk.time == 0.0)
            {
                const int32_t msPerCell = state.FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override;
                if (msPerCell < 1)
                {
                    Log(LogType::Error, L"cannot have duration 0 when walk speed is <= 0");
                    continue;
                }
                walk.type = TweenInfo::total_time_ms;
                walk.time = static_cast<float>(msPerCell) * std::abs(dest - start) / static_cast<float>(cellSize);
            }
            tile->destination_route = std::move(path);
            TweenCommands::PushCommandTween(*obj, axis.tween, TweenMethod::Linear, walk, {start}, {dest}, false, skip);
        }
        if (toCoord != fromCoord)
            tile->direction = axis.vertical ? (toCoord < fromCoord ? 3 : 4) : (toCoord < fromCoord ? 1 : 2);
    }
    return CMD_OK;
}

} // namespace

// Accepted and does nothing.
CommandResult NCommands::Execute_setState(const ParseInfo&) { return CMD_OK; }

CommandResult NCommands::Execute_walkAreaCG(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    for (size_t i = 3; i <= 7; ++i)
        if (!NHelper::checkStringIsNumber(tokens[i]))
            return CMD_INVALID_TOKENS;
    const std::wstring image = MediaCreation::Evaluate(tokens[2]);
    if (const std::optional<CommandResult> fetch = TriggerTexture(image))
        return *fetch;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::tilemap_cg);
    if (!old)
        return CMD_ERROR;
    if (!WalkAreaExists())
        return CMD_ERROR;
    const std::shared_ptr<NTileSprite> sprite = NTileSprite::Create(name, image, {IntOf(tokens[6]), IntOf(tokens[7])});
    if (!sprite)
        return CMD_ERROR;
    const CellPlacement placement{{IntOf(tokens[3]), IntOf(tokens[4])},
                                  IntOf(tokens[5]),
                                  EntityCreation::CameraRelationshipAt(tokens, 8)};
    return PlaceOnWalkArea(sprite, *old, placement, info, "Execute_walkAreaCG");
}

CommandResult NCommands::Execute_defaultWalkSpeed(const ParseInfo& info)
{
    const std::wstring& token = info.tokens[1];
    if (!NHelper::checkStringIsNumber(token))
        return CMD_INVALID_TOKENS;
    const float speed = TweenCommands::NumberOf(token);
    if (!(speed > 0.f))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().default_walk_speed_ms_per_unit.setCurVal(speed);
    return CMD_OK;
}

CommandResult NCommands::Execute_walkSpeed(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkStringIsNumber(tokens[2]))
        return CMD_INVALID_TOKENS;
    const float speed = TweenCommands::NumberOf(tokens[2]);
    if (!(speed > 0.f))
        return CMD_INVALID_TOKENS;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> target =
        CObjHelper::getObjWithName_andOfType(name, {NType::tilemap_cg, NType::tilemap_char}, true, false);
    if (!target || !*target)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"target: {} does not exist or is not a valid tilemap_cg or tilemap_char", name)));
        return CMD_ERROR;
    }
    // A failed check the script causes: logged at error level at every call, no fatal box.
    if (!CPathfinderMgr::Exists() || !CPathfinderMgr::GetInstance().HasWalkAreaObj())
    {
        KRW_DATA_CHECK_FAILED("CPathfinderMgr::GetInstance().HasWalkAreaObj()", "");
        return CMD_INVALID_TOKENS;
    }
    (*target)->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>()
        ->_data.frames_total_duration_ms_override = IntOf(tokens[2]);
    return CMD_OK;
}

CommandResult NCommands::Execute_lookAt(const ParseInfo& info)
{
    const std::optional<Targets> targets = TargetsAndWord(info);
    if (!targets)
        return CMD_INVALID_TOKENS;
    const std::wstring name = MediaCreation::Evaluate(targets->after);
    const std::optional<std::shared_ptr<NObj>> looked =
        CObjHelper::getObjWithName_andOfType(name, {NType::tilemap_cg, NType::tilemap_char}, true, false);
    const CTileConfiguration* lookedTile =
        looked && *looked ? (*looked)->GetAbstractState().FindComponent<CTileConfiguration>() : nullptr;
    if (lookedTile == nullptr)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"target: {} does not exist, or is not a tilemap_cg || tilemap_char", name)));
        return CMD_ERROR;
    }
    const CoreMath::Vector2<int> to = lookedTile->GetCurrentTileXY();
    for (const std::shared_ptr<NObj>& obj : targets->objs)
    {
        CTileConfiguration* tile = TileOf(*obj);
        if (tile == nullptr)
            continue;
        const CoreMath::Vector2<int> from = tile->GetCurrentTileXY();
        tile->direction = to.x < from.x ? 1 : to.x > from.x ? 2 : to.y > from.y ? 4 : to.y < from.y ? 3 : 0;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_direction(const ParseInfo& info)
{
    const std::optional<Targets> targets = TargetsAndWord(info);
    if (!targets)
        return CMD_INVALID_TOKENS;
    const std::span<const std::wstring> word(&targets->after, 1);
    const int32_t direction = IsCmdOptionAt(word, 0, L"left")    ? 1
                              : IsCmdOptionAt(word, 0, L"right") ? 2
                              : IsCmdOptionAt(word, 0, L"up")    ? 3
                                                                 : 4;
    for (const std::shared_ptr<NObj>& obj : targets->objs)
        if (CTileConfiguration* tile = TileOf(*obj))
            tile->direction = direction;
    return CMD_OK;
}

CommandResult NCommands::Execute_tilemap(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::tilemap);
    if (!old)
        return CMD_ERROR;
    for (size_t i = 3; i <= 6; ++i)
        if (!NHelper::checkStringIsNumber(tokens[i]))
            return CMD_INVALID_TOKENS;
    // The file fetched is the one the map loads: under "Maps/" unless written from the top.
    // Fetched from the top of the data folder, a bare map name (town.json) was looked for
    // where no map lies, and the line failed with 12 before the map was ever loaded.
    const std::wstring file = MediaCreation::Evaluate(tokens[2]);
    if (const std::optional<CommandResult> fetch = CommandTriggerFetchStream_IfNeeded(
            NFilepath::EvalKrwPath(L"Maps/", file), LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return *fetch;
    const std::shared_ptr<NTilemap> map = NTilemap::Create(name, file, IntOf(tokens[6]));
    if (!map)
        return CMD_FAILED_HANDLED;
    NState_Abstract& state = map->GetAbstractState();
    CTransform& transform = *state.FindComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(TweenCommands::NumberOf(tokens[3]), TweenCommands::NumberOf(tokens[4]));
    transform.SetR(TweenCommands::NumberOf(tokens[5]));
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    return EntityCreation::ReplaceAndAdd(map, *old, false);
}

// The name is taken as written.
CommandResult NCommands::Execute_walkArea(const ParseInfo& info)
{
    return CPathfinderMgr::GetInstance().setWalkArea(info.tokens[1]) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_setWalkArea_Model(const ParseInfo& info)
{
    return CPathfinderMgr::GetInstance().setWalkArea_Model(info.tokens[1]) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_walkAreaTileChar(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // A word before the image names the collider group; every argument after it stands
    // one token later.
    const bool grouped = !NHelper::checkStringIsNumber(tokens[3]);
    const size_t image = grouped ? 3 : 2;
    if (tokens.size() < image + 8)
        return CMD_INVALID_TOKENS;
    for (size_t i = image + 1; i <= image + 7; ++i)
        if (!NHelper::checkStringIsNumber(tokens[i]))
            return CMD_INVALID_TOKENS;
    const std::wstring picture = MediaCreation::Evaluate(tokens[image]);
    if (const std::optional<CommandResult> fetch = TriggerTexture(picture))
        return *fetch;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::tilemap_char);
    if (!old)
        return CMD_ERROR;
    if (!WalkAreaExists())
        return CMD_ERROR;
    const auto facing = static_cast<int32_t>(image + 8);
    const int32_t direction = IsCmdOptionAt(tokens, facing, L"down") ? 4
                              : IsCmdOptionAt(tokens, facing, L"up") ? 3
                              : IsCmdOptionAt(tokens, facing, L"left") ? 1
                                                                       : 2;
    const std::shared_ptr<NTileChar> character =
        NTileChar::Create(name, picture, {IntOf(tokens[image + 1]), IntOf(tokens[image + 2])},
                          {IntOf(tokens[image + 6]), IntOf(tokens[image + 7])}, direction);
    if (!character)
        return CMD_ERROR;
    const CellPlacement placement{{IntOf(tokens[image + 3]), IntOf(tokens[image + 4])},
                                  IntOf(tokens[image + 5]),
                                  EntityCreation::CameraRelationshipAt(tokens, facing + 1)};
    if (const CommandResult placed = PlaceOnWalkArea(character, *old, placement, info, "Execute_walkAreaTileChar");
        placed != CMD_OK)
        return placed;
    ParseInfo collider = info;
    collider.tokens = {L"addColliderTile", name, grouped ? MediaCreation::Evaluate(tokens[2]) : name};
    return Execute_addColliderTile(collider);
}

CommandResult NCommands::Execute_attachToWalkArea(const ParseInfo& info)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    // A word there that is no number is passed over.
    const float height = at < tokens.size() && NHelper::checkStringIsNumber(tokens[at])
                             ? TweenCommands::NumberOf(tokens[at])
                             : 0.f;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        if (!obj->GetAbstractState().HasComponent<CTransform>())
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"cannot attach obj: '{}' to walkarea", obj->GetName())));
            continue;
        }
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::PUSH);
        state.EmplaceComponent(std::make_unique<CTerrain>())->_offset_y = height;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_tileMoveX(const ParseInfo& info) { return TileMove(info, kAlongX); }

CommandResult NCommands::Execute_tileMoveY(const ParseInfo& info) { return TileMove(info, kAlongY); }

} // namespace krw
