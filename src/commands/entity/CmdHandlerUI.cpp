// Handlers of the button, touch, trackbar and dialog commands.
//
//   touchableRes UNTOUCHED TOUCHED CLICKED [SOUND_TOUCHED [SOUND_CLICKED [HIGHLIGHTED [DISABLED]]]]
//                            the images and sounds the issuing script's later buttons and
//                            trackbars start from
//   button[0] NAME [UNTOUCHED [TOUCHED [CLICKED]]] X Y R [ignoreTrans] [CAMERA] [TRIGGER...]
//                            a button; TRIGGER is "none", "backlogVoiceReplay LINE" or the
//                            command its click runs
//   btnText BUTTON FONT SIZE [X_OFFSET] [Y_OFFSET] "TEXT"
//                            a label (the text object "<button>_text") centred on the
//                            button; a second label is added beside the first
//   touchArea PATTERN LEFT TOP WIDTH HEIGHT       the hit area in the button's own pixels
//   touchAreaScreen PATTERN LEFT TOP WIDTH HEIGHT  a screen area the pointer must also be in
//   touchAlpha OBJECTS ALPHA the world alpha below which the objects ignore the pointer
//   highlight_if BUTTON "CONDITION"               the highlighted image while it holds
//   onTouchStart NAME COMMAND... / onTouchExit NAME COMMAND...
//   setButtonGroup PREFIX    the buttons whose names begin with PREFIX answer one click
//                            between them
//   defaultTouchMode NUMBER  kept for old scripts: it changes nothing
//   touchMode OBJECTS MODE   0 hover, 1 touch; anything else is refused (15)
//   touchStateForce OBJECTS STATE|false
//                            the clickable's state forced (0 to 4, else 15), or freed
//
//   trackbar[0] NAME [UNTOUCHED [TOUCHED [CLICKED]]] X Y R ORIENTATION LENGTH VARIABLE MIN MAX
//            [ignoreTrans] [CAMERA] [COMMAND...]
//                            a slider bound to VARIABLE (MIN at the start, MAX at the end of
//                            LENGTH pixels); horizontal for the option "horizontal", else
//                            vertical; COMMAND runs on release. A length of 0 is refused (15):
//                            the knob's place would divide by zero. A negative length runs the
//                            bar the other way; MIN equal to MAX is taken as it is.
//   setDialogScript FILE     the script (under Scripts/) that shows the message box
//   dialog MESSAGE [COMMAND...]
//                            opens the message box: MESSAGE in "vn_msg_str", the dialog
//                            script called above the issuing script, COMMAND kept for yes
//   dialogResult ANSWER      closes it: "yes" (exactly) runs the kept command on the issuing
//                            script, anything else runs nothing; the dialog script leaves
//                            its wait. The last dialog's command runs for yes also once
//                            no dialog is open.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/entity/EntityCreation.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "input/Button.h"
#include "input/Trackbar.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "text/FontMgr.h"
#include "text/NTextbox.h"
#include "tweens/TweenHelper.h"
#include "script/Dialog.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// A number word read as an integer, its decimal part ignored. The word passed the number
// check, so it converts.
int32_t IntegerAt(const std::vector<std::wstring>& tokens, size_t index)
{
    try
    {
        return static_cast<int32_t>(std::stod(tokens[index]));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// The touchable resources of the parser that issued the command (the base parser when it
// is gone).
UIBasicRes UIParserResources(const ParseInfo& info)
{
    if (CParserMgr::Exists())
        if (const std::shared_ptr<Parser> parser =
                CParserMgr::GetInstance().GetParserByUniqueIdOrBase(info.source_parser_unique_id))
            return parser->ui_basic_res.getCurVal();
    return {};
}


float FloatAt(const std::vector<std::wstring>& tokens, size_t index)
{
    try
    {
        return std::stof(tokens[index]);
    }
    catch (const std::exception&)
    {
        return 0.f;
    }
}

std::shared_ptr<NButton> FindButton(const std::wstring& name)
{
    const std::optional<std::shared_ptr<NObj>> found = CObjHelper::getObjWithName_andOfType(name, {NType::button}, true);
    return found ? std::static_pointer_cast<NButton>(*found) : nullptr;
}

// The objects of a tween-style object list (names from token 1 on); index becomes the
// last name's.
CTweenHelper::ObjList ObjectList(const std::vector<std::wstring>& tokens, int32_t& index)
{
    CTweenHelper::TokenView view(tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(view, false);
    index = selection.index;
    return std::move(selection.objs);
}

// The clickable of the object's written state; null for an object without one.
CClickable* WrittenClickable(NObj& obj)
{
    return obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CClickable>();
}

CommandResult SetTouchArea(const ParseInfo& info, bool screen)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    for (size_t index = 2; index <= 5; ++index)
        if (!IsNumberTokenAt(tokens, index))
            return CMD_INVALID_TOKENS;
    const CoreMath::RectF area(FloatAt(tokens, 2), FloatAt(tokens, 3), FloatAt(tokens, 4), FloatAt(tokens, 5));
    // The pattern is taken as written.
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegex_andOfTypes(tokens[1], {NType::button}))
    {
        sButton& state = std::static_pointer_cast<NButton>(obj)->GetState(NStateGetMethod::PUSH);
        if (screen)
            state.touchAreaScreen = area;
        else
            state.touchArea = area;
    }
    return CMD_OK;
}

// The button or trackbar named by token 1; null when there is none.
std::shared_ptr<NObj> TouchTarget(const ParseInfo& info)
{
    const std::optional<std::shared_ptr<NObj>> found =
        CObjHelper::getObjWithName_andOfType(info.tokens[1], {NType::button, NType::trackbar}, true);
    return found ? *found : nullptr;
}

} // namespace

CommandResult NCommands::Execute_touchableRes(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    std::wstring UIBasicRes::*const fields[] = {
        &UIBasicRes::image_untouched, &UIBasicRes::image_touched,     &UIBasicRes::image_clicked,
        &UIBasicRes::sound_touched,   &UIBasicRes::sound_clicked,     &UIBasicRes::image_highlighted,
        &UIBasicRes::image_disabled};
    UIBasicRes res;
    for (size_t i = 1; i < tokens.size() && i <= std::size(fields); ++i)
        res.*fields[i - 1] = EvaluatedToken(tokens[i]);
    if (const std::optional<CommandResult> fetch = UIBasicRes::CommandTriggerFetchResources_IfNeeded(res, false))
        return *fetch;
    if (!CParserMgr::Exists())
        return CMD_ERROR;
    const std::shared_ptr<Parser> parser =
        CParserMgr::GetInstance().GetParserByUniqueIdOrBase(info.source_parser_unique_id);
    if (!parser)
        return CMD_ERROR;
    parser->ui_basic_res.pushCurVal() = res;
    Log(LogType::Info, L"[Execute_touchableRes] updated");
    return CMD_OK;
}

namespace {

// button and button0.
CommandResult ExecuteButton(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const int32_t first = NHelper::findFirstNumberIndex(tokens);
    if (first < 2)
        return CMD_INVALID_TOKENS;
    const size_t x = static_cast<size_t>(first);
    if (!IsNumberTokenAt(tokens, x + 1) || !IsNumberTokenAt(tokens, x + 2))
        return CMD_INVALID_TOKENS;

    const std::wstring name = EvaluatedToken(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::button);
    if (!old)
        return CMD_ERROR;
    const bool ignoreTrans = IsCmdOptionAt(tokens, int32_t(x + 3), L"ignoreTrans");

    UIBasicRes res = UIParserResources(info);
    if (x >= 6)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"(ExecuteButton) xPosIdx:{} invalid", x)));
        return CMD_ERROR;
    }
    // The line's images replace the parser's before the set is completed.
    if (x > 2)
        res.image_untouched = EvaluatedToken(tokens[2]);
    if (x > 3)
        res.image_touched = EvaluatedToken(tokens[3]);
    if (x > 4)
        res.image_clicked = EvaluatedToken(tokens[4]);
    res = UIBasicRes::WithDefaults(res);
    if (const std::optional<CommandResult> fetch = UIBasicRes::CommandTriggerFetchResources_IfNeeded(res, ignoreTrans))
        return *fetch;

    const std::shared_ptr<NButton> button = NButton::Create(name, res);
    if (!button)
        return CMD_ERROR;
    sButton& state = button->GetState();
    button->_ignore_trans = ignoreTrans;
    size_t scan = ignoreTrans ? x + 4 : x + 3;
    const CRenderable::ParsedCameraRelationship camera = CRenderable::ParseCameraRelationship(tokens, int32_t(scan));
    if (camera.relationship)
        state.FindComponent<CRenderable>()->_camera_relationship = *camera.relationship;
    if (camera.matched)
        ++scan;

    if (scan >= tokens.size() || IsCmdOption(tokens[scan], L"none"))
        button->triggerType = NButton::kTriggerNone;
    else if (tokens[scan] == L"backlogVoiceReplay")
    {
        if (!IsNumberTokenAt(tokens, scan + 1))
            return CMD_ERROR;
        button->triggerType = NButton::kTriggerBacklogVoice;
        button->SetBacklogVoiceLine(IntegerAt(tokens, scan + 1));
    }
    else
    {
        button->triggerType = NButton::kTriggerCommand;
        state.FindComponent<CClickable>()->on_clicked_up_krw_command = ParseHandler::JoinTokens(tokens, scan);
    }

    CTransform& transform = *state.FindComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(FloatAt(tokens, x), FloatAt(tokens, x + 1));
    transform.SetR(FloatAt(tokens, x + 2));
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    button->Init_BtnState();
    return EntityCreation::ReplaceAndAdd(button, *old, false);
}

} // namespace

CommandResult NCommands::Execute_button(const ParseInfo& info) { return ExecuteButton(info); }

CommandResult NCommands::Execute_btnText(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!IsNumberTokenAt(tokens, 3))
        return CMD_INVALID_TOKENS;
    const int32_t size = IntegerAt(tokens, 3);
    const std::shared_ptr<NButton> button = FindButton(tokens[1]);
    if (!button)
        return CMD_FAILED_HANDLED;

    const bool hasX = IsNumberTokenAt(tokens, 4);
    const bool hasY = IsNumberTokenAt(tokens, 5);
    const int32_t offsetX = hasX ? IntegerAt(tokens, 4) : 0;
    const int32_t offsetY = hasY ? IntegerAt(tokens, 5) : 0;
    const size_t textIndex = 4 + (hasX ? 1 : 0) + (hasY ? 1 : 0);
    if (textIndex >= tokens.size())
        return CMD_INVALID_TOKENS;

    const std::wstring font = EvaluatedToken(tokens[2]);
    if (!CFontMgr::Exists())
        return CMD_ERROR;
    if (const std::optional<CommandResult> fetch = CFontMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(
            NFilepath::EvalKrwPath(L"Fonts/", font), LIFETIME_DEFAULT))
        return *fetch;

    const std::wstring labelName = button->GetName() + L"_text";
    const auto label = std::make_shared<NTextbox>(NType::text, labelName, -1, -1);
    sTextbox& labelState = label->GetState(NStateGetMethod::PUSH);
    labelState.loadFontFromFile(font);
    labelState.face_settings.setCharacterSize(size);
    labelState.textLineSize = size;
    labelState.has_text_line_size = true;
    labelState.face_settings.setStyle(0);
    labelState.SetTextShadow(1, 2, CoreMath::Vector2<int>{0, 0}, CoreMath::Colour(0.f, 0.f, 0.f, 255.f));
    labelState.textSpeed = 0;
    labelState.has_text_speed = true;
    labelState.textVertical = false;
    sButton& buttonState = button->GetState(NStateGetMethod::PUSH);
    CoreMath::Colour fill = buttonState.FindComponent<CColour>()->GetColourWorld();
    fill.a = 255.f;
    labelState.face_settings.setFillColor(FaceFillColour{fill, 1.0f, CoreMath::Colour(255.f, 255.f, 255.f, 255.f)});

    if (!NHelper::checkStringsAreQuoted(std::span(tokens).subspan(textIndex, 1)))
        return CMD_INVALID_TOKENS;
    labelState.FindComponent<CRenderable>()->_camera_relationship =
        buttonState.FindComponent<CRenderable>()->_camera_relationship;
    // A font that did not load has been logged by the state; the label is added all the same.
    label->ReplaceText(EvaluatedToken(tokens[textIndex]), false, info.is_skippable_line);
    label->ApplySize();

    CTransform& transform = *label->GetState().FindComponent<CTransform>();
    transform.SetParentChildRelationship(1);
    transform.SetCreateOrigin(CTransform::Vector3(0.5f, 0.5f, 0.5f));
    transform.SetPositionAtCreateOriginXY(float(offsetX), float(offsetY));
    transform.SetR(1.f);

    if (!buttonState.FindComponent<CNode>()->AddChild(label))
    {
        KRW_FAILED_CHECK("state.GetComponent<CNode>().AddChild(btnTextbox)", "");
        return CMD_ERROR;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_touchArea(const ParseInfo& info) { return SetTouchArea(info, false); }

CommandResult NCommands::Execute_touchAreaScreen(const ParseInfo& info) { return SetTouchArea(info, true); }

CommandResult NCommands::Execute_touchAlpha(const ParseInfo& info)
{
    int32_t last = 0;
    const CTweenHelper::ObjList objs = ObjectList(info.tokens, last);
    const size_t alphaIndex = static_cast<size_t>(last) + 1;
    if (!IsNumberTokenAt(info.tokens, alphaIndex))
        return CMD_INVALID_TOKENS;
    const float alpha = float(IntegerAt(info.tokens, alphaIndex));
    for (const std::shared_ptr<NObj>& obj : objs)
        if (CClickable* clickable = WrittenClickable(*obj))
            clickable->touch_min_alpha = alpha;
    return CMD_OK;
}

CommandResult NCommands::Execute_highlight_if(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreQuoted(info.tokens, {2}))
        return CMD_INVALID_TOKENS;
    const std::shared_ptr<NButton> button = FindButton(info.tokens[1]);
    if (!button)
        return CMD_FAILED_HANDLED;
    button->GetState(NStateGetMethod::PUSH).highlightCondition = NHelper::unquoteString(info.tokens[2]);
    // The new condition shows at once, not at the next frame.
    button->Update_DFS();
    return CMD_OK;
}

// onTouchStart and onTouchExit: the command line a clickable runs when the pointer comes onto
// it or leaves it.
static CommandResult SetTouchCommand(const ParseInfo& info, std::wstring CClickable::*command, std::wstring_view word,
                                     const char* handler)
{
    const std::shared_ptr<NObj> target = TouchTarget(info);
    if (!target)
        return CMD_FAILED_HANDLED;
    CClickable* clickable = WrittenClickable(*target);
    if (!clickable)
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"{} cannot be applied to this object: {}", word,
                                                             target->GetName()),
                                                 MakeSourceLocation(__FILE__, __LINE__, handler)));
        return CMD_FAILED_HANDLED;
    }
    clickable->*command = NHelper::joinWithSpaces(std::span(info.tokens).subspan(2));
    return CMD_OK;
}

CommandResult NCommands::Execute_onTouchStart(const ParseInfo& info)
{
    return SetTouchCommand(info, &CClickable::on_touch_start_krw_command, L"onTouchStart", __func__);
}

CommandResult NCommands::Execute_onTouchExit(const ParseInfo& info)
{
    return SetTouchCommand(info, &CClickable::on_touch_exit_krw_command, L"onTouchExit", __func__);
}

CommandResult NCommands::Execute_setButtonGroup(const ParseInfo& info)
{
    const std::wstring prefix = EvaluatedToken(info.tokens[1]);
    if (prefix.empty())
        return CMD_INVALID_TOKENS;
    CObjMgr::GetInstance().RemoveDead();
    SysVars& vars = CoreHelper::SysVars();
    vars.Update();

    // Members are the buttons the group stops once one is clicked: those whose names match
    // the prefix, a pattern, followed by ".*".
    SysVars::ButtonWaitGroup group{prefix, false, {}};
    for (const std::shared_ptr<NObj>& obj : CObjHelper::getObjsWithNameRegex_andOfTypes(prefix + L".*", {NType::button}))
        if (!obj->GetName().empty())
            group.names.insert(obj->GetName());

    if (vars.btn_wait_group_prefixes.getCurVal().count(prefix) != 0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"already exists button group with prefix: {}", prefix)));
        return CMD_ERROR;
    }
    vars.btn_wait_group_prefixes.pushCurVal().emplace(prefix, std::move(group));
    return CMD_OK;
}

CommandResult NCommands::Execute_defaultTouchMode(const ParseInfo& info)
{
    // Old scripts still name a default mode; every clickable takes the engine's input type.
    return IsNumberTokenAt(info.tokens, info.tokens.size() - 1) ? CMD_OK : CMD_INVALID_TOKENS;
}

CommandResult NCommands::Execute_touchMode(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!IsNumberTokenAt(tokens, tokens.size() - 1))
        return CMD_INVALID_TOKENS;
    // The input step knows hover and touch only.
    const int32_t mode = IntegerAt(tokens, tokens.size() - 1);
    if (mode < 0 || mode > 1)
        return CMD_INVALID_TOKENS;
    int32_t last = 0;
    for (const std::shared_ptr<NObj>& obj : ObjectList(tokens, last))
        if (obj->GetAbstractState().FindComponent<CClickable>())
            WrittenClickable(*obj)->_touch_mode = static_cast<CClickable::TouchMode>(mode);
    return CMD_OK;
}

CommandResult NCommands::Execute_touchStateForce(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring& word = tokens.back();
    std::optional<CClickable::State> forced;
    if (NHelper::checkStringIsNumber(word))
    {
        const int32_t state = IntegerAt(tokens, tokens.size() - 1);
        if (state < 0 || state > 4)
            return CMD_INVALID_TOKENS;
        forced = static_cast<CClickable::State>(state);
    }
    else if (word != L"false")
        return CMD_INVALID_TOKENS;
    int32_t last = 0;
    for (const std::shared_ptr<NObj>& obj : ObjectList(tokens, last))
        if (CClickable* clickable = WrittenClickable(*obj))
            clickable->state_forced = forced;
    return CMD_OK;
}

CommandResult NCommands::Execute_trackbar(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    CVarParserMgr& vars = CVarParserMgr::GetInstance();
    const std::wstring name = vars.UnquoteAndReplaceBraces(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::trackbar);
    if (!old)
        return CMD_ERROR;

    // The parser's set is completed before the images of the line replace its own.
    UIBasicRes res = UIBasicRes::WithDefaults(UIParserResources(info));
    std::wstring UIBasicRes::*const images[] = {&UIBasicRes::image_untouched, &UIBasicRes::image_touched,
                                                &UIBasicRes::image_clicked};
    size_t i = 2;
    for (; i <= 4 && !IsNumberTokenAt(tokens, i); ++i)
        if (i < tokens.size())
            res.*images[i - 2] = vars.UnquoteAndReplaceBraces(tokens[i]);
    res = UIBasicRes::WithDefaults(res);
    for (size_t offset : {0u, 1u, 2u, 4u, 6u, 7u})
        if (!IsNumberTokenAt(tokens, i + offset))
            return CMD_INVALID_TOKENS;
    const int32_t length = IntegerAt(tokens, i + 4);
    const int32_t rangeStart = IntegerAt(tokens, i + 6);
    const int32_t rangeEnd = IntegerAt(tokens, i + 7);
    // A bar of no length is refused; a negative length runs the bar the other way, and a
    // range of one value is taken as it is (the bar keeps its value at that end).
    if (length == 0)
        return CMD_INVALID_TOKENS;

    const bool ignoreTrans = IsCmdOptionAt(tokens, int32_t(i + 8), L"ignoreTrans");
    if (const std::optional<CommandResult> fetch = UIBasicRes::CommandTriggerFetchResources_IfNeeded(res, ignoreTrans))
        return *fetch;
    size_t scan = ignoreTrans ? i + 9 : i + 8;
    const CRenderable::ParsedCameraRelationship camera = CRenderable::ParseCameraRelationship(tokens, int32_t(scan));
    if (camera.matched)
        ++scan;

    const std::shared_ptr<NTrackbar> trackbar = NTrackbar::Create(
        name, IntegerAt(tokens, i), IntegerAt(tokens, i + 1), IntegerAt(tokens, i + 2),
        IsCmdOption(tokens[i + 3], L"horizontal"), length, tokens[i + 5], rangeStart, rangeEnd, res,
        camera.relationship.value_or(0));
    if (!trackbar)
        return CMD_ERROR;
    trackbar->SetIgnoreTrans(ignoreTrans);
    sTrackbar& state = trackbar->GetState();
    state.FindComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    state.FindComponent<CClickable>()->on_clicked_up_krw_command = ParseHandler::JoinTokens(tokens, scan);
    return EntityCreation::ReplaceAndAdd(trackbar, *old, false);
}

CommandResult NCommands::Execute_setDialogScript(const ParseInfo& info)
{
    // Only the path is kept: the file is looked for when a dialog opens.
    CoreHelper::SysVars().sysMsgboxScript.pushCurVal() =
        NFilepath::EvalKrwPath(L"Scripts/", EvaluatedToken(info.tokens[1]));
    return CMD_OK;
}

CommandResult NCommands::Execute_dialog(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!CoreHelper::DialogScriptExists())
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(
                                L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue")));
    const std::shared_ptr<Parser> source = CParserMgr::GetInstance().GetParserByUniqueId(info.source_parser_unique_id);
    if (!source)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"source parser no longer exists. source parser unique_id: '{}'",
                                                          info.source_parser_unique_id)));
        return CMD_ERROR;
    }
    const NFilepath script = CoreHelper::SysVars().sysMsgboxScript.getCurVal();
    if (source->GetFilepath() == script)
    {
        Log(LogType::Info, L"[CCommandMgr::ExecuteMessageBox] messagebox script already running. return.");
        return CMD_FAILED_HANDLED;
    }
    if (!script.IsEmpty())
        if (const std::optional<CommandResult> fetch =
                CommandTriggerFetchStream_IfNeeded(script, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
            return *fetch;
    const std::wstring message = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens[1]);
    const std::wstring command = ParseHandler::JoinTokens(info.tokens, 2);
    if (!NDialog::Exists())
        return CMD_ERROR;
    return NDialog::GetInstance().Create(message, command, source->unique_id) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_dialogResult(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    // Also without an open dialog: the last dialog's command, while it is kept, runs for yes.
    if (!NDialog::Exists())
        return CMD_OK;
    NDialog::GetInstance().FinishImmediate(info.tokens[1] == L"yes" ? 1 : 2);
    return CMD_OK;
}

} // namespace krw
