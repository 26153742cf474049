// Handlers of the tile-map, walk-area, tile-walk and direction commands.
//
//   walkAreaCG NAME IMAGE CELL_X CELL_Y R OFFSET_X OFFSET_Y   (walkAreaCG0: transparent)
//   defaultWalkSpeed MS_PER_CELL
//   walkSpeed NAME MS_PER_CELL
//   lookAt TARGETS NAME
//   direction TARGETS left|right|up|(anything else: down)
//
// Tile objects stand on cells of the walk area and are children of the walk-area object.

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/HandlerStubs.h"
#include "commands/entity/EntityCreation.h"
#include "commands/media/CmdHandlerTween.h"
#include "commands/media/MediaCreation.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjNameCheck.h"
#include "sprites/tile/NTileSprite.h"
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
    CTileConfiguration& tile = *state.FindComponent<CTileConfiguration>();
    tile.SetCurrentTileXY(placement.cell);
    const CoreMath::Vector2<int> centre = CPathfinderMgr::GetInstance().CellToPixel(placement.cell.x, placement.cell.y);
    const CoreMath::Vector2<int> frame = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo().render_size;
    CTransform& transform = *state.FindComponent<CTransform>();
    transform.SetPositionXY(
        static_cast<float>(tile.offset_from_tile_center.x) + (static_cast<float>(centre.x) - static_cast<float>(frame.x) * 0.5f),
        static_cast<float>(tile.offset_from_tile_center.y) + (static_cast<float>(centre.y) - static_cast<float>(frame.y) * 0.5f));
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
                          __FILE__, __LINE__, handler, NHelper::toUtf8(obj->GetName()));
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
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    if (const std::optional<CommandResult> fetch =
            CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false))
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
    // A script's mistake, not a broken invariant: an error line, no fatal box.
    if (!CPathfinderMgr::Exists() || !CPathfinderMgr::GetInstance().HasWalkAreaObj())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(L"CPathfinderMgr::GetInstance().HasWalkAreaObj()")));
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

KRW_COMMAND_PENDING(tilemap)
KRW_COMMAND_PENDING(walkArea)
KRW_COMMAND_PENDING(walkAreaTileChar)
KRW_COMMAND_PENDING(tileMoveX)
KRW_COMMAND_PENDING(tileMoveY)
KRW_COMMAND_PENDING(setWalkArea_Model)
KRW_COMMAND_PENDING(attachToWalkArea)

} // namespace krw
