// How a textbox is dressed and how its text is revealed: its skin image, its wait icon,
// the fade-in of revealed characters, and revealing the text again or over and over.
//
//   textboxSkin [textbox] IMAGE X Y [ZOOM%] [ZOOM_Y%]
//                          a picture "<textbox>_skin" under the textbox, at (X, Y) from its
//                          top-left corner, drawn behind the text; a second skin is added
//                          beside the first
//   textWaitIcon [textbox] [TYPE] IMAGE X Y
//                          the icon of slot 0 while the textbox waits for the player
//   textFlowEffect STRENGTH
//   textRedisplay [textbox]
//   textRepeat [textbox] true|false

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/CmdHandlerText.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "buffers/TextureMgr.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"
#include "sprites/NSprite.h"
#include "text/NTextbox.h"

#include <fmt/xchar.h>

#include <cmath>
#include <cwchar>

namespace krw {

namespace {

// An index past the end is simply false, so optional arguments can be probed without checking the
// token count first.
bool IsPercentAt(const std::vector<std::wstring>& tokens, size_t index)
{
    return index < tokens.size() && NHelper::checkStringIsPercent(tokens[index]);
}

// Decides by asking whether the unquoted token can be loaded as a picture under Images/. The
// handlers use this to tell an image from a textbox name, so the reading of a command depends on
// which pictures exist: a name that matches one is taken as the image.
bool IsImage(const std::wstring& token)
{
    return CanLoadTextureFromFile(NFilepath::EvalKrwPath(L"Images/", NHelper::unquoteString(token)));
}

} // namespace

CommandResult NCommands::Execute_textboxSkin(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // An image in token 1 means the name was left out, and the later positions move down by one.
    // "textboxSkin box pic 10 20" has image, x and y at 2, 3 and 4; "textboxSkin pic 10 20" has
    // them at 1, 2 and 3.
    const size_t shift = IsImage(tokens[1]) ? 1 : 0;
    const size_t image = 2 - shift;
    const size_t x = 3 - shift;
    const size_t y = 4 - shift;
    if (!IsNumberTokenAt(tokens, x) || !IsNumberTokenAt(tokens, y))
        return CMD_INVALID_TOKENS;
    float zoomX = 100.f;
    float zoomY = 100.f;
    // A single percentage scales both axes, and a second one replaces only the vertical: "50%"
    // gives 50 and 50, "50% 80%" gives 50 and 80.
    if (IsPercentAt(tokens, 5 - shift))
        zoomX = zoomY = NHelper::percentStringToFloat(tokens[5 - shift]);
    if (IsPercentAt(tokens, 6 - shift))
        zoomY = NHelper::percentStringToFloat(tokens[6 - shift]);
    const std::wstring path = NHelper::unquoteString(tokens[image]);

    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, shift == 0))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        const std::wstring skinName = textbox->GetName() + L"_skin";
        // Each target gets a sprite of its own, named after it. If one cannot be created the
        // command stops, and textboxes handled earlier keep their new skins.
        const std::shared_ptr<NSprite> skin = NSprite::Create(NType::cg, skinName, path);
        if (!skin)
            return CMD_FAILED_HANDLED;
        state.FindComponent<CTransform>()->SetParentChildRelationship(0);
        CTransform& transform = *skin->GetState().FindComponent<CTransform>();
        // The origin is set before the position, because X and Y are measured from it.
        transform.SetCreateOrigin(CTransform::Vector3(0.f, 0.f, 0.f));
        transform.SetPositionAtCreateOriginXY(float(NumberOfToken(tokens[x])), float(NumberOfToken(tokens[y])));
        transform.SetR(-1.f);
        transform.SetScalePercent(CTransform::Vector3(zoomX, zoomY, 100.f));
        // The skin takes over the textbox's camera relationship so that the two are treated alike
        // by the camera.
        skin->GetState().FindComponent<CRenderable>()->_camera_relationship =
            state.FindComponent<CRenderable>()->_camera_relationship;

        if (!state.FindComponent<CNode>()->AddChild(skin))
        {
            KRW_FAILED_CHECK("textbox_node.AddChild(textbox_skin)", "");
            return CMD_ERROR;
        }
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textWaitIcon(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    // Token 1 is a name only when it is neither a number, which would be the type, nor a loadable
    // image.
    const bool named = !NHelper::checkStringIsNumber(tokens[1]) && !IsImage(tokens[1]);
    size_t b = named ? 2 : 1;
    int32_t positionType = 0;
    // The type is optional and stays 0 when left out; b moves on only when one is read. In
    // "textWaitIcon box 1 pic 5 6" b goes from 2 to 3, leaving the image at 3 and the offset at 4
    // and 5.
    if (IsNumberTokenAt(tokens, b))
        positionType = TruncatedIntegerOf(tokens[b++]);
    if (tokens.size() < b + 3 || !IsNumberTokenAt(tokens, b + 1) || !IsNumberTokenAt(tokens, b + 2))
        return CMD_INVALID_TOKENS;
    const std::wstring image = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(tokens[b]);
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    // A result from the texture request ends the command before any textbox is changed.
    if (const std::optional<CommandResult> fetch =
            CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false))
        return *fetch;
    // The offset is rounded down, not towards zero: 2.7 becomes 2, but -2.5 becomes -3.
    const CoreMath::Vector2<float> offset{std::floor(float(NumberOfToken(tokens[b + 1]))),
                                          std::floor(float(NumberOfToken(tokens[b + 2])))};
    // The first textbox that refuses the icon ends the command; earlier ones keep theirs.
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(tokens, named))
        if (!textbox->GetState(NStateGetMethod::PUSH).SetWaitIcon(0, positionType, image, offset))
            return CMD_FAILED_HANDLED;
    return CMD_OK;
}

CommandResult NCommands::Execute_textFlowEffect(const ParseInfo& info)
{
    if (!IsNumberTokenAt(info.tokens, 1))
        return CMD_INVALID_TOKENS;
    const int32_t strength = TruncatedIntegerOf(info.tokens[1]);
    if (strength < 0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(
                                L"[Execute_textFlowEffect] strength needs to be at least 0. provided: {}", strength)));
        return CMD_ERROR;
    }
    // This command takes no name and acts on the current textbox alone. Without a current one the
    // loop is empty and the result is still CMD_OK.
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, false))
        textbox->GetState(NStateGetMethod::PUSH).textFlowStrength = strength;
    return CMD_OK;
}

CommandResult NCommands::Execute_textRedisplay(const ParseInfo& info)
{
    // Any second token is taken as the name pattern; without one the current textbox is used.
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() >= 2))
    {
        sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
        // A text object shown at once is revealed again at the reading speed.
        if (textbox->GetNType() == NType::text && state.has_text_speed && state.textSpeed == 0)
            state.has_text_speed = false;
        // The reveal restarts only after the speed flag above has been settled, and it does so for
        // textboxes and text objects alike.
        textbox->RestartTextReveal();
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_textRepeat(const ParseInfo& info)
{
    const std::wstring& value = info.tokens.back();
    if (!Calc::IsBoolLiteral(value))
        return CMD_INVALID_TOKENS;
    // Only the flag is stored; the reveal in progress is not restarted here, as textRedisplay
    // would do.
    for (const std::shared_ptr<NTextbox>& textbox : GetTargetTextboxes(info.tokens, info.tokens.size() == 3))
        textbox->GetState(NStateGetMethod::PUSH).repeat_display = value == L"true";
    return CMD_OK;
}

} // namespace krw
