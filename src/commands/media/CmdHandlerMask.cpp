// Handlers of the mask commands: mask (and mask0) makes or replaces a mask object; the
// others bind objects to one, at once (applyMask) or every object added from now on
// (autoApplyMask). The "2" variants bind inverted: the mask hides what it covers instead
// of what it leaves free.
//
// The mask name of applyMask goes to the object lookup as written: the lookup evaluates a
// name itself, once. mask and autoApplyMask evaluate their names at the command.

#include "buffers/TextureMgr.h"
#include "commands/entity/EntityCreation.h"
#include "commands/media/CmdHandlerTween.h"
#include "commands/media/MediaCreation.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "sprites/effects/NMask.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>

namespace krw {

namespace {

constexpr int32_t k2DView = 2;

} // namespace

// mask name image x y r [overlay] [camera]; mask0 makes it fully transparent.
CommandResult NCommands::Execute_mask(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    for (size_t i = 3; i <= 5; ++i)
        if (!NHelper::checkStringIsNumber(tokens[i]))
            return CMD_INVALID_TOKENS;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old =
        CObjHelper::getObjWithName_andOfType(name, {NType::mask}, true, false);
    if (!old)
        return CMD_FAILED_HANDLED;
    // Token 6 is the overlay unless it is a camera keyword (as written: auto_on_camera
    // changes the relationship, not what the word is).
    const bool hasOverlay = tokens.size() > 6 && !CRenderable::ParseCameraRelationship(tokens, 6).matched;
    const std::wstring image = MediaCreation::Evaluate(tokens[2]);
    const std::wstring overlay = hasOverlay ? MediaCreation::Evaluate(tokens[6]) : std::wstring();
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    for (const std::wstring* picture : {&image, &overlay})
        if (!picture->empty())
            if (const std::optional<CommandResult> fetch =
                    CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(*picture, LIFETIME_DEFAULT, false))
                return *fetch;
    const std::shared_ptr<NMask> mask = NMask::Create(name, image, overlay);
    if (!mask)
        return CMD_ERROR;

    NState_Abstract& state = mask->GetAbstractState(NStateGetMethod::PUSH);
    state.FindComponent<CRenderable>()->_camera_relationship =
        CRenderable::ParseCameraRelationship(tokens, hasOverlay ? 7 : 6).relationship.value_or(k2DView);
    // Sized first, as a picture is when it is made, so that the create-origin point of the
    // image lands on (x, y): sized after being placed, the new bounds moved that point off
    // (x, y), and the mask did not stand centred where the line put it.
    CTransform& transform = *state.FindComponent<CTransform>();
    const CoreMath::Vector2<int> size = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo().render_size;
    transform.SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    transform.SetPositionAtCreateOriginXY(std::trunc(TweenCommands::NumberOf(tokens[3])),
                                          std::trunc(TweenCommands::NumberOf(tokens[4])));
    transform.SetR(std::trunc(TweenCommands::NumberOf(tokens[5])));
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    // The older mask goes only once the new one is sure to be taken; objects bound to it
    // keep it until it stops living.
    return EntityCreation::ReplaceAndAdd(mask, *old, false);
}

// applyMask objects maskName
CommandResult NCommands::Execute_applyMask(const ParseInfo& info)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (tokens.size() < at + 1)
        return CMD_INVALID_TOKENS;
    const std::wstring& maskName = tokens[at];
    const std::optional<std::shared_ptr<NObj>> mask =
        CObjHelper::getObjWithName_andOfType(maskName, {NType::mask}, true);
    if (!mask)
        return CMD_FAILED_HANDLED;
    if (!*mask)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"mask does not exist. name: '{}'", maskName)));
        return CMD_ERROR;
    }
    const int32_t applyType = NHelper::strEndsWith2(info.tokens[0]) ? CMask::kApplyInverted : CMask::kApplyNormal;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (CMask* component = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CMask>())
            component->SetMask(*mask, applyType);
    return CMD_OK;
}

// autoApplyMask true maskName | autoApplyMask false
CommandResult NCommands::Execute_autoApplyMask(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool on = tokens[1] == L"true";
    if (!on && tokens[1] != L"false")
        return CMD_INVALID_TOKENS;
    if (on && tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    SysVars::AutoApplyMask& autoMask = CoreHelper::SysVars().autoApplyMask.pushCurVal();
    autoMask.use = on;
    if (!on)
    {
        // Whether the mask binds inverted stays for the next "true".
        autoMask.mask_name.clear();
        return CMD_OK;
    }
    // Read now: a variable in the name counts with the value it has at this line.
    autoMask.mask_name = MediaCreation::Evaluate(tokens[2]);
    autoMask.mask_inverse = NHelper::strEndsWith2(tokens[0]);
    return CMD_OK;
}

} // namespace krw
