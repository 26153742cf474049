/*
 * Turns pointer changes on a button into images, sounds, wait-group changes and backlog voice
 * replays. Create builds the button and its record, and Init_BtnState then installs the callables
 * through which the clickable component reports to Update_BtnState, where images, sounds and
 * clicks are handled. Sounds and replays are not played on the spot: they are pushed to the core
 * manager as events, which later issue script lines. Wait groups live in the system variables and
 * are shared between buttons, so a click on one member changes the hit test of the others. Voice
 * buttons also look up their backlog row again at each step, because the backlog can close or
 * scroll in between.
 */
#include "input/Button.h"

#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ThreadLogMute.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/CommandLineValue.h"
#include "input/InputMgr.h"
#include "input/VoiceReplay.h"
#include "objects/ObjHelper.h"
#include "script/ParseHandler.h"
#include "text/Backlog.h"
#include "text/NTextbox.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// Answers false while the system variables do not exist, so callers need no check of their own.
bool BacklogShowing() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal(); }

// The pointer is borrowed from the entities and may be null; it is fetched anew for each use and
// not kept.
NBacklog* Backlog() { return CoreHelper::SysVars_Exists() ? CoreHelper::Entities().pBacklog.get() : nullptr; }

// The voiced line n of the open backlog's window; none while the backlog is closed, has no
// backlog object, or the window holds fewer voiced lines.
std::optional<NBacklog::DisplayedVoice> DisplayedVoice(int32_t n)
{
    NBacklog* backlog = Backlog();
    if (!backlog || !BacklogShowing())
        return std::nullopt;
    NBacklog::DisplayedVoice line = backlog->GetDisplayedVoice(n);
    if (line.row < 0 || !line.voice.IsPresent())
        return std::nullopt;
    return line;
}

// The object's line queued on the base parser, without blocking it.
void QueueObjectLine(const std::wstring& objName, std::wstring line)
{
    ParseHandler::PushTemporaryParse(-1, ParseHandler::ParseInfo(objName, std::move(line)), false);
}

void DestroyVoices()
{
    for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice))
        voice->Destroy();
}

} // namespace

sButton::sButton()
{
    // The methods below use the picture, transform, colour and clickable components without a null
    // check, so these must be in place from construction on.
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CClickable>());
    EmplaceComponent(std::make_unique<CMask>());
    EmplaceComponent(std::make_unique<CShaderCtrl>());
    EmplaceComponent(std::make_unique<CLocation>());
}

sButton::~sButton() = default;

NButton::NButton(const std::wstring& name)
    : StateObj<sButton>(NType::button, name), _sprite_buffer(std::make_shared<CSpriteBuffer>())
{
}

NButton::~NButton() = default;

std::shared_ptr<NButton> NButton::Create(const std::wstring& name, const UIBasicRes& res)
{
    auto button = std::make_shared<NButton>(name);
    sButton& state = button->GetState();
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    // All three images are loaded once up front so that a missing one fails the creation and not a
    // later state change. image_highlighted is not tried here. The last load is image_clicked, and
    // the size read below follows it, so reordering the list changes which image sets the hit area
    // and the bounds.
    for (const std::wstring* image : {&res.image_untouched, &res.image_touched, &res.image_clicked})
        if (!picture->loadTextureFromFile(*image))
            return nullptr;
    state.resources = res;
    // No callables are installed yet, so the step leaves the clickable idle.
    state.FindComponent<CClickable>()->UpdateInput();
    const CoreMath::Vector2<int> size = picture->GetCurrentTextureInfo().render_size;
    // An image of 200 by 60 pixels gives the hit area (0, 0, 200, 60), before any scale;
    // IsPointerOver applies the scale.
    state.touchArea = CoreMath::RectF(0.f, 0.f, float(size.x), float(size.y));
    state.FindComponent<CTransform>()->SetBoundsCentered(float(size.x), float(size.y));
    return button;
}

// Runs once before the button is used and again from Update when a highlight ends, so it must stay
// repeatable. The button has to be owned by a shared_ptr already, since shared_from_this throws
// otherwise; it cannot be called from the constructor.
void NButton::Init_BtnState()
{
    sButton& state = GetState();
    CClickable* clickable = state.FindComponent<CClickable>();
    // The callables find the button through a weak link: the clickable may be copied
    // into a state that outlives it.
    const std::weak_ptr<NButton> weak = std::static_pointer_cast<NButton>(shared_from_this());
    // Builds one callable per state. Both captures are by value because the callables outlive this
    // call; once the button is gone they do nothing.
    const auto request = [weak](BtnState requested) {
        return [weak, requested]() {
            if (const std::shared_ptr<NButton> button = weak.lock())
                button->Update_BtnState(requested);
        };
    };
    clickable->SetHitTest([weak](CoreMath::Vector2<float> pointer) {
        const std::shared_ptr<NButton> button = weak.lock();
        return button && button->IsPointerOver(pointer);
    });
    // The clickable's state numbers are not BtnState values: number 4 requests CLICKED, whose
    // value is 3, and number 3 requests nothing.
    clickable->SetOnState0(request(BtnState::UNTOUCHED));
    clickable->SetOnState1(request(BtnState::TOUCHED));
    clickable->SetOnState2(request(BtnState::PRESSED));
    clickable->SetOnState3(nullptr);
    clickable->SetOnState4(request(BtnState::CLICKED));
    if (const CLocation* location = state.FindComponent<CLocation>())
        clickable->_screenspace_name = location->GetScreenspaceName();
    const BtnState first =
        clickable->IsInteractable() && IsPointerOver() ? BtnState::TOUCHED : BtnState::UNTOUCHED;
    // The first state is shown and stored directly, not through Update_BtnState, which would queue
    // the touched sound for a pointer already resting on the button.
    SetImageForState(first);
    _btn_state.pushCurVal() = first;
    const CClickable::State clickableState =
        first == BtnState::TOUCHED ? CClickable::State::touched : CClickable::State::idle;
    // The clickable is set to match the state just stored, touched with TOUCHED and idle with
    // UNTOUCHED, so that both start in step.
    clickable->SetStates(clickableState, clickableState);
}

bool NButton::Update_BtnState(BtnState requested)
{
    if (!IsAlive())
        return false;
    if (triggerType == kTriggerBacklogVoice && !DisplayedVoice(backlogVoiceLine))
        return false;
    const bool highlighted = IsHighlighted();
    // The image is set before the comparison with the stored state, so a highlight that has just
    // begun or ended shows even when the request repeats that state.
    SetImageForState(highlighted ? BtnState::HIGHLIGHTED : requested);
    const BtnState stored = _btn_state.getCurVal();
    // Update requests HIGHLIGHTED on every call while the highlight holds; stopping here keeps
    // those repeats from pushing the same value again and from repeating sounds or clicks.
    if (requested == stored)
        return false;
    const UIBasicRes& res = GetState().resources;
    switch (requested)
    {
    case BtnState::TOUCHED:
        // Only the step from UNTOUCHED sounds. Going back from PRESSED to TOUCHED is silent.
        if (stored == BtnState::UNTOUCHED && !highlighted && !res.sound_touched.empty())
            QueueTouchedSound();
        break;
    case BtnState::PRESSED:
        if (!highlighted && !res.sound_clicked.empty())
            QueueClickedSound();
        break;
    case BtnState::CLICKED:
        // The click is handled before CLICKED is stored, so GetBtnState still gives the previous
        // state while HandleClick runs.
        HandleClick();
        break;
    default:
        break;
    }
    _btn_state.pushCurVal() = requested;
    return true;
}

void NButton::QueueTouchedSound()
{
    if (!CoreMgr::Exists())
        return;
    // Name and line are fixed now and the event owns its copies, so it needs nothing from the
    // button later. A button "start" uses the object "vn_start_touchedSound".
    const std::wstring object = L"vn_" + GetName() + L"_touchedSound";
    std::wstring line = fmt::format(L"soundEffect {} {}", QuoteCommandValue(object),
                                    QuoteCommandValue(GetState().resources.sound_touched));
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::ObjectState(GetName(),
                                   [object, line = std::move(line)]() { QueueObjectLine(object, line); }),
        EventPushMode::Append);
}

void NButton::QueueClickedSound()
{
    if (!CoreMgr::Exists())
        return;
    // The event reads the name when it runs; a button gone by then lends the name it had
    // when the sound was queued.
    const std::weak_ptr<NObj> weak = weak_from_this();
    const std::wstring queuedName = GetName();
    // A copy of the resources, because the event may run after the button has gone.
    const UIBasicRes res = GetState().resources;
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::ObjectState(queuedName,
                                   [weak, queuedName, res]() {
                                       const std::shared_ptr<NObj> button = weak.lock();
                                       const std::wstring name = button ? button->GetName() : queuedName;
                                       const std::wstring touched = L"vn_" + name + L"_touchedSound";
                                       // A touched sound still found under the button's name gets
                                       // its fadeout line first, then the clicked sound is queued.
                                       // The result is tested twice, as both the optional and the
                                       // pointer in it can be empty.
                                       const std::optional<std::shared_ptr<NObj>> playing =
                                           CObjHelper::getObjWithName_andOfType(touched, {NType::sound_effect}, false);
                                       if (playing && *playing)
                                           QueueObjectLine(touched, fmt::format(L"{} {} {}", L"fadeout",
                                                                                QuoteCommandValue(touched), 200));
                                       const std::wstring clicked = L"vn_" + name + L"_clickedSound";
                                       QueueObjectLine(clicked, fmt::format(L"soundEffect {} {}",
                                                                            QuoteCommandValue(clicked),
                                                                            QuoteCommandValue(res.sound_clicked)));
                                   }),
        EventPushMode::Append);
}

std::optional<std::wstring> NButton::FindWaitGroupPrefix() const
{
    if (!CoreHelper::SysVars_Exists())
        return std::nullopt;
    // Membership is by the exact name, unlike the prefix match in IsPointerOver. The prefix is
    // returned by value, so callers can look the group up again in what pushCurVal returns.
    for (const auto& [prefix, group] : CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal())
        if (group.names.count(GetName()) != 0)
            return prefix;
    return std::nullopt;
}

void NButton::HandleClick()
{
    if (const std::optional<std::wstring> prefix = FindWaitGroupPrefix())
    {
        // No check for the system variables is needed here: a prefix is found only when they
        // exist.
        SysVars::ButtonWaitGroupStates& groups = CoreHelper::SysVars().btn_wait_group_prefixes.pushCurVal();
        // From now on IsPointerOver reads this flag and refuses the pointer for the group's other
        // buttons too.
        groups[*prefix].one_clicked = true;
        // The clickable stays released for good: it ignores the pointer and the pressed
        // image stays.
        GetState().FindComponent<CClickable>()->state_forced = CClickable::State::released;
    }
    if (triggerType == kTriggerBacklogVoice)
        execBacklogVoiceReplay();
}

bool NButton::IsHighlighted()
{
    const std::wstring& condition = GetState().highlightCondition;
    if (condition.empty() || !CVarParserMgr::Exists())
        return false;
    if (!_highlight_logged || _highlight_condition_logged != condition)
    {
        _highlight_logged = true;
        _highlight_condition_logged = condition;
        return CVarParserMgr::GetInstance().ParseToString(condition) == L"true";
    }
    // The mute lasts until the function returns, so it covers the evaluation in the return
    // statement. The condition is evaluated at least once per update, and a faulty one would
    // otherwise log each time.
    const ScopedThreadLogMute mute;
    return CVarParserMgr::GetInstance().ParseToString(condition) == L"true";
}

void NButton::SetImageForState(BtnState shown)
{
    const UIBasicRes& res = GetState().resources;
    const std::wstring* image = nullptr;
    switch (shown)
    {
    case BtnState::UNTOUCHED:
        image = &res.image_untouched;
        break;
    case BtnState::TOUCHED:
        image = &res.image_touched;
        break;
    case BtnState::PRESSED:
        image = &res.image_clicked;
        break;
    case BtnState::HIGHLIGHTED:
        image = &res.image_highlighted;
        break;
    // Leaving here also ensures that image is set for each state that reaches the code after the
    // switch.
    case BtnState::CLICKED:
    case BtnState::NONE:
        return;
    }
    CSpriteAnimationCtrl* picture = GetState().FindComponent<CSpriteAnimationCtrl>();
    // Requests repeat from update to update, so the file is loaded only when another image is
    // showing.
    if (picture->GetAnimName() != *image)
        picture->loadTextureFromFile(*image);
}

bool NButton::IsPointerOver()
{
    return CInputMgr::Exists() && IsPointerOver(CInputMgr::GetInstance().GetMousePosition());
}

bool NButton::IsPointerOver(CoreMath::Vector2<float> pointer)
{
    if (triggerType == kTriggerBacklogVoice && !BacklogShowing())
        return false;
    if (CoreHelper::SysVars_Exists())
        for (const auto& [prefix, group] : CoreHelper::SysVars().btn_wait_group_prefixes.getCurVal())
            if (GetName().starts_with(group.prefix))
            {
                if (group.one_clicked)
                    return false;
                break;
            }
    sButton& state = GetState();
    if (state.touchAreaScreen && !state.touchAreaScreen->ContainsPoint(pointer))
        return false;
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> info = picture->GetCurrentTextureInfo_Optional();
    if (!info)
        return false;
    CTransform* transform = state.FindComponent<CTransform>();
    const CTransform::Vector3 scale = transform->GetScalePercent();
    // Example: a 200 by 100 image at 50 percent, centred on (400, 300), has its corner at (350,
    // 275). A touchArea of (20, 10, 100, 40) then becomes the hit rectangle (360, 280, 50, 20).
    const float sx = scale.x / 100.f;
    const float sy = scale.y / 100.f;
    const CTransform::Vector3 centre = transform->GetWorldCenter();
    const float left = centre.x - 0.5f * float(info->render_size.x) * sx;
    const float top = centre.y - 0.5f * float(info->render_size.y) * sy;
    const CoreMath::RectF hit(left + state.touchArea.x * sx, top + state.touchArea.y * sy, state.touchArea.w * sx,
                              state.touchArea.h * sy);
    if (!hit.ContainsPoint(pointer))
        return false;
    if (!_ignore_trans)
        return true;
    // Without a texture there is no pixel to test, and a zero scale would divide by zero below.
    if (!info->texture || sx == 0.f || sy == 0.f)
        return false;
    // Undoes the scale to get an image pixel, counted from the image's corner and not from the
    // touchArea's. In the example above, the pointer (380, 290) falls on pixel (60, 30). A
    // position for which GetPixel gives no colour is a miss.
    const CoreMath::Vector2<int> pixel{static_cast<int>((pointer.x - left) / sx),
                                       static_cast<int>((pointer.y - top) / sy)};
    const std::optional<CoreMath::Colour> colour = info->texture->GetPixel(pixel);
    return colour && colour->a > 0.f;
}

void NButton::Update()
{
    UpdateState();
    if (IsHighlighted())
        Update_BtnState(BtnState::HIGHLIGHTED);
    else if (_btn_state.getCurVal() == BtnState::HIGHLIGHTED)
        Init_BtnState();
    if (triggerType == kTriggerBacklogVoice && BacklogShowing())
        FollowBacklogLine();
}

void NButton::Render()
{
    if (triggerType == kTriggerBacklogVoice)
    {
        if (!DisplayedVoice(backlogVoiceLine))
            return;
        FollowBacklogLine();
    }
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

void NButton::Release()
{
    if (const std::optional<std::wstring> prefix = FindWaitGroupPrefix())
        CoreHelper::SysVars().btn_wait_group_prefixes.pushCurVal()[*prefix].names.erase(GetName());
    StateObj<sButton>::Release();
}

void NButton::FollowBacklogLine()
{
    const std::optional<NBacklog::DisplayedVoice> line = DisplayedVoice(backlogVoiceLine);
    // Backlog() can be dereferenced here because DisplayedVoice gives a line only when the backlog
    // object exists.
    NTextbox* textbox = line ? Backlog()->GetTextboxForFormatting() : nullptr;
    if (!textbox)
        return;
    sTextbox& box = textbox->GetState();
    const int32_t lineHeight = NBacklog::LineHeight(box);
    sButton& state = GetState();
    const std::optional<TextureInfo> info = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional();
    if (!info)
        return;
    const CoreMath::Vector2<int> offset = CoreHelper::SysVars().backlog_voice_button_offset.getCurVal();
    const CTransform::Vector2 textboxPosition = box.FindComponent<CTransform>()->GetPositionXY();
    // Rows count from 0. With the textbox at (100, 50), a line height of 30, row 2, a 24 by 24
    // image and the offset (-4, 0), x is 100 - 24 - 4 = 72 and y is 50 + 3 * 30 - 24 = 116.
    const float x = textboxPosition.x - float(info->render_size.x) + float(offset.x);
    const float y = textboxPosition.y + float((line->row + 1) * lineHeight) - float(info->render_size.y) + float(offset.y);
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform->GetPositionXY() != CTransform::Vector2{x, y})
    {
        transform->SetPositionXY(x, y);
        // The frame's world matrix may already be kept: a backlog opened after the objects'
        // update places the button only here, while drawing, and the kept matrix drew it at
        // the window's top-left corner until the next update.
        transform->ClearWorldTransformCache();
    }
    CColour* colour = state.FindComponent<CColour>();
    const CoreMath::Colour own = colour->GetColourWorld();
    const CColour* textboxColour = box.FindComponent<CColour>();
    // Only the alpha is taken over, so the button fades with the text while keeping its own red,
    // green and blue. A textbox without a colour component leaves the alpha as it was.
    const float alpha = textboxColour ? textboxColour->GetColourWorld().a : own.a;
    colour->SetColour(CoreMath::Colour(own.r, own.g, own.b, alpha));
}

void NButton::execBacklogVoiceReplay()
{
    const std::optional<NBacklog::DisplayedVoice> line = DisplayedVoice(backlogVoiceLine);
    if (!line)
        return;
    if (CoreHelper::SysVars().backlog_overwrite_playing_voices.getCurVal())
        DestroyVoices();
    if (!CoreMgr::Exists())
        return;
    // Copied out because the backlog may scroll or close before the event runs; the replay must be
    // of the row that was clicked.
    const BacklogVoice voice = line->voice;
    CoreMgr::GetInstance().PushEventFunction_Immediate(
        EventFunction(EventFunctionType::Untyped, L"NButton::execBacklogVoiceReplay",
                      [voice]() {
                          // The file is a plain value and goes quoted; the two extra
                          // arguments are tokens of the voice line as they stood.
                          const std::wstring replay =
                              fmt::format(L"{} {} {} {} {}", L"voice", L"vn_sysVoice_backlogReplay",
                                          QuoteCommandValue(voice.voice_file), voice.voice_extra1, voice.voice_extra2);
                          // Runs whatever the overwrite setting says, and at the time of the
                          // event, so voices started since the click are ended before the replay
                          // begins.
                          DestroyVoices();
                          // Empty extra arguments would leave blanks at the end of the line, hence
                          // the trim.
                          Handle_voice(NHelper::trim(replay), false, true);
                      }),
        EventPushMode::Append);
}

} // namespace krw
