/*
 * Ties a knob picture to a number in both directions. Create fills the record, and Init builds the
 * knob, hooks the hit test and the state callbacks into the clickable, and places the knob once. A
 * press or drag turns the pointer position into a value and writes it, while Update reads the
 * value back and moves the knob, so the knob follows the variable and never the pointer directly.
 * The name kBacklogPosition diverts both directions to the backlog's scroll ratio.
 */
#include "input/Trackbar.h"

#include "buffers/Texture.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/Node.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/CommandLineValue.h"
#include "input/InputMgr.h"
#include "script/ParseHandler.h"
#include "sprites/NSprite.h"
#include "text/Backlog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>

namespace krw {

namespace {

// The pointer is borrowed from the game state's entities, so callers fetch it anew for each use
// and test it for null.
NBacklog* Backlog() { return CoreHelper::SysVars_Exists() ? CoreHelper::Entities().pBacklog.get() : nullptr; }

// The backlog's scroll ratio; 1 while it is closed or there is no backlog.
float BacklogRatio()
{
    const NBacklog* backlog = Backlog();
    return backlog ? backlog->GetScrollRatio() : 1.f;
}

// Gives null when there is no variable manager, so the token has to be tested before it is read.
Calc::TokenPtr LookUp(const std::wstring& name, bool forWrite)
{
    if (!CVarParserMgr::Exists())
        return nullptr;
    return CVarParserMgr::GetInstance().getVariableValue(name, forWrite);
}

// The share of the way from start to end at which value stands; 0 for a span of no length.
template <typename T>
T Ratio(T value, T start, T end)
{
    // The result is not limited to 0..1: a value of 150 between 0 and 100 gives 1.5. Callers clamp
    // it.
    return end == start ? T(0) : (value - start) / (end - start);
}

} // namespace

// The transform, renderable and clickable added here are dereferenced without a null test in
// Create, Init and the hit test, so they must stay part of every record.
sTrackbar::sTrackbar()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CClickable>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sTrackbar::~sTrackbar() = default;

NTrackbar::NTrackbar(const std::wstring& name) : StateObj<sTrackbar>(NType::trackbar, name) {}

NTrackbar::~NTrackbar() = default;

std::shared_ptr<NTrackbar> NTrackbar::Create(const std::wstring& name, int32_t x, int32_t y, int32_t r,
                                             bool is_horizontal, int32_t length, const std::wstring& trackVarName,
                                             int32_t rangeStart, int32_t rangeEnd, const UIBasicRes& res,
                                             int32_t cameraRelationship)
{
    // The object must belong to a shared_ptr before Init runs, because Init takes weak_from_this
    // for its callbacks.
    auto trackbar = std::make_shared<NTrackbar>(name);
    sTrackbar& state = trackbar->GetState();
    state.FindComponent<CTransform>()->SetPositionAtCreateOriginXYR(float(x), float(y), float(r));
    state.FindComponent<CRenderable>()->_camera_relationship = cameraRelationship;
    state.is_horizontal = is_horizontal;
    state.trackVarName = trackVarName;
    state.trackVarRange = {rangeStart, rangeEnd};
    // Holds two ends on one axis, not a point: a vertical bar at y 50 with length 200 stores {50,
    // 250}.
    state.position_range = is_horizontal ? CoreMath::Vector2<int>{x, x + length} : CoreMath::Vector2<int>{y, y + length};
    state.resources = res;
    if (!trackbar->Init())
        return nullptr;
    return trackbar;
}

// The backlog name gets no exception here: it too must resolve to a number through the variable
// manager, although later reads and writes go to the backlog itself.
bool NTrackbar::isValid()
{
    const std::wstring& name = GetState().trackVarName;
    const Calc::TokenPtr value = LookUp(name, false);
    const wchar_t* problem = nullptr;
    if (!value || value->type == Calc::TokenType::UNDEFINED)
        problem = L"doesn't exist";
    else if (!value->IsNumber())
        problem = L"is not a number";
    if (!problem)
        return true;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"(ExecuteTrackbar) var:'{}' {}!", name, problem)));
    return false;
}

bool NTrackbar::Init()
{
    if (!isValid())
        return false;
    _trackball = std::make_shared<NSprite>(NType::cg, L"");
    // Loads the untouched image first, since the size read below comes from the knob's current
    // texture.
    if (!UpdateClickableState(0))
        return false;
    sTrackbar& state = GetState();
    const CoreMath::Vector2<int> size =
        _trackball->GetState().FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo().render_size;
    sSprite& knob = _trackball->GetState();
    CTransform* knobTransform = knob.FindComponent<CTransform>();
    // Centres the knob on the trackbar's origin: an 80 by 40 image goes to (-40, -20).
    // UpdateTrackballVal later replaces only the coordinate along the bar, so the other one keeps
    // the value set here.
    knobTransform->SetPositionXY(-0.5f * float(size.x), -0.5f * float(size.y));
    knobTransform->SetBoundsCentered(float(size.x), float(size.y));
    knobTransform->SetR(0.f);
    knob.FindComponent<CRenderable>()->_camera_relationship =
        state.FindComponent<CRenderable>()->_camera_relationship;

    CClickable* clickable = state.FindComponent<CClickable>();
    // The callbacks are stored in a component of the trackbar's own record. A shared pointer in
    // them would form a cycle and keep the trackbar alive for good; the weak one makes them do
    // nothing once it is gone.
    const std::weak_ptr<NObj> weak = weak_from_this();
    const auto self = [weak]() { return std::static_pointer_cast<NTrackbar>(weak.lock()); };
    clickable->SetHitTest([self](CoreMath::Vector2<float> pointer) {
        const std::shared_ptr<NTrackbar> trackbar = self();
        return trackbar && trackbar->IsPointerOver(pointer);
    });
    clickable->SetKeepPressOutside(true);
    for (uint8_t s = 0; s <= 4; ++s)
    {
        auto callback = [self, s]() {
            const std::shared_ptr<NTrackbar> trackbar = self();
            if (!trackbar)
                return;
            // Only press and hold write the value. State 4 changes just the picture, so a release
            // leaves the last dragged value in place.
            if (s == 2 || s == 3)
                trackbar->setTrackballVal();
            trackbar->UpdateClickableState(s);
        };
        switch (s)
        {
        case 0: clickable->SetOnState0(callback); break;
        case 1: clickable->SetOnState1(callback); break;
        case 2: clickable->SetOnState2(callback); break;
        case 3: clickable->SetOnState3(callback); break;
        default: clickable->SetOnState4(callback); break;
        }
    }
    if (const CLocation* location = state.FindComponent<CLocation>())
        clickable->_screenspace_name = location->GetScreenspaceName();
    // The first placement decides the outcome as well: if it fails, Create returns null.
    return UpdateTrackballVal();
}

// Picks the image and perhaps a sound for the state, loads the image into the knob and only then
// queues the sound, so a failed load is silent and returns false. An unknown state fails the check
// before the knob is touched.
bool NTrackbar::UpdateClickableState(uint8_t clickableState)
{
    const UIBasicRes& res = GetState().resources;
    const std::wstring* image = nullptr;
    const std::wstring* sound = nullptr;
    switch (clickableState)
    {
    case 0:
        image = &res.image_untouched;
        break;
    case 1:
        image = &res.image_touched;
        // The hover sound is tied to arriving from idle, so falling back to state 1 after a press
        // does not play it again.
        if (GetState().FindComponent<CClickable>()->GetPreviousState() == CClickable::State::idle)
            sound = &res.sound_touched;
        break;
    case 2:
        image = &res.image_clicked;
        sound = &res.sound_clicked;
        break;
    case 3:
    case 4:
        image = &res.image_clicked;
        break;
    default:
        KRW_FAILED_CHECK("false", "");
        return false;
    }
    if (!_trackball)
        return false;
    if (!_trackball->GetState().FindComponent<CSpriteAnimationCtrl>()->loadTextureFromFile(*image))
        return false;
    if (sound && !sound->empty() && CoreMgr::Exists())
    {
        const std::wstring object = L"vn_" + GetName() + L"_sound";
        std::wstring line = fmt::format(L"soundEffect {} {}", QuoteCommandValue(object), QuoteCommandValue(*sound));
        // The sound command runs later from the core's queue. The lambda owns copies of the object
        // name and the line, so it does not need the trackbar to exist by then.
        CoreMgr::GetInstance().PushEventFunction_Immediate(
            EventFunction::ObjectState(GetName(),
                                       [object, line = std::move(line)]() {
                                           ParseHandler::PushTemporaryParse(
                                               -1, ParseHandler::ParseInfo(object, line), false);
                                       }),
            EventPushMode::Append);
    }
    return true;
}

// Maps the pointer to a ratio along the span, then the ratio to a value in the variable's range.
// The clamp keeps a drag past either end at that end's value.
void NTrackbar::setTrackballVal()
{
    if (!CInputMgr::Exists())
        return;
    sTrackbar& state = GetState();
    const CoreMath::Vector2<float> pointer = CInputMgr::GetInstance().GetMousePosition();
    const float p = state.is_horizontal ? pointer.x : pointer.y;
    const float ratio = std::clamp(
        Ratio(p, float(state.position_range.x), float(state.position_range.y)), 0.f, 1.f);
    // The backlog takes the ratio itself, so trackVarRange plays no part in this write. Without a
    // backlog the drag is dropped.
    if (state.trackVarName == kBacklogPosition)
    {
        if (NBacklog* backlog = Backlog())
            backlog->SetScrollRatio(ratio);
        return;
    }
    const int32_t start = state.trackVarRange.x;
    const int32_t end = state.trackVarRange.y;
    const float lo = float(std::min(start, end));
    const float hi = float(std::max(start, end));
    // A falling range is mirrored so that the span's start still yields rangeStart. With span 100
    // to 300 and the pointer at 150 the ratio is 0.25: range 0 to 50 gives 12.5, range 50 to 0
    // gives t 0.75 and 37.5.
    const float t = start > end ? 1.f - ratio : ratio;
    const float value = lo + (hi - lo) * t;
    const Calc::TokenPtr token = LookUp(state.trackVarName, true);
    if (!token || !token->IsNumber())
    {
        KRW_FRAME_DATA_CHECK_FAILED("var_val && var_val->IsNumber()", NHelper::toUtf8(GetName()));
        return;
    }
    // In place: an integer variable keeps its type and literal and holds the fraction.
    token->number = value;
}

// Measures from the lower to the higher end of the range and leaves both the reversal and the
// clamp to UpdateTrackballVal. For range 50 to 0 a value of 37.5 returns 0.75, and 75 returns 1.5.
std::optional<double> NTrackbar::VariableRatio()
{
    sTrackbar& state = GetState();
    if (state.trackVarName == kBacklogPosition)
        return BacklogRatio();
    const Calc::TokenPtr token = LookUp(state.trackVarName, false);
    if (!token || !token->IsNumber())
        return std::nullopt;
    const double lo = double(std::min(state.trackVarRange.x, state.trackVarRange.y));
    const double hi = double(std::max(state.trackVarRange.x, state.trackVarRange.y));
    return Ratio(token->number, lo, hi);
}

bool NTrackbar::UpdateTrackballVal()
{
    std::optional<double> ratio = VariableRatio();
    if (!ratio)
    {
        KRW_FRAME_DATA_CHECK_FAILED("var_val && var_val->IsNumber()", NHelper::toUtf8(GetName()));
        return false;
    }
    sTrackbar& state = GetState();
    // Undoes the mirroring of setTrackballVal: 0.75 from a falling range becomes 0.25 of the way
    // along the span.
    if (state.trackVarRange.x > state.trackVarRange.y)
        *ratio = 1.0 - *ratio;
    // A script may set the variable outside the range; the knob then stops at the end while the
    // variable keeps its value.
    const double clamped = std::clamp(*ratio, 0.0, 1.0);
    if (!_trackball)
        return false;
    const std::optional<TextureInfo> info =
        _trackball->GetState().FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional();
    if (!info)
        return false;
    // The position is relative to the trackbar, so only the span's length counts, not its start.
    // For span 100 to 300, ratio 0.25 and a knob 40 wide, the result is 200 * 0.25 - 20 = 30.
    const double span = double(state.position_range.y - state.position_range.x);
    CTransform* knob = _trackball->GetState().FindComponent<CTransform>();
    const CTransform::Vector2 position = knob->GetPositionXY();
    // The knob stands half its width back from the value, on a vertical bar too.
    const float along = float(span * clamped - 0.5 * info->render_size.x);
    if (state.is_horizontal)
        knob->SetPositionXY(along, position.y);
    else
        knob->SetPositionXY(position.x, along);
    // The knob's phases ran before it moved: its world place is taken again when it is drawn.
    knob->ClearWorldTransformCache();
    return true;
}

bool NTrackbar::IsPointerOver(CoreMath::Vector2<float> pointer)
{
    if (IsDeadOrDying() || !_trackball)
        return false;
    sTrackbar& state = GetState();
    // The knob cannot be hit while the trackbar has tweens.
    if (const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>(); tweens && tweens->HasTweens())
        return false;
    const std::optional<TextureInfo> info =
        _trackball->GetState().FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional();
    if (!info)
        return false;
    // The knob's rectangle is scaled by the trackbar's percentages around the knob's world centre.
    // A 40 by 20 image at 150 percent centred on (200, 100) covers 60 by 30 from (170, 85).
    const CTransform::Vector3 scale = state.FindComponent<CTransform>()->GetScalePercent();
    const float sx = scale.x / 100.f;
    const float sy = scale.y / 100.f;
    const CTransform::Vector3 centre = _trackball->GetState().FindComponent<CTransform>()->GetWorldCenter();
    const float w = float(info->render_size.x);
    const float h = float(info->render_size.y);
    const float left = centre.x - 0.5f * w * sx;
    const float top = centre.y - 0.5f * h * sy;
    if (!CoreMath::RectF(left, top, w * sx, h * sy).ContainsPoint(pointer))
        return false;
    if (!state.ignore_transparent_pixels)
        return true;
    // The pixel test needs a texture to read, and a zero scale would divide by zero below.
    if (!info->texture || sx == 0.f || sy == 0.f)
        return false;
    // Dividing by the scale leads back to image pixels: with left 170 and scale 1.5, pointer x 185
    // reads column 10.
    const std::optional<CoreMath::Colour> colour = info->texture->GetPixel(
        {static_cast<int>((pointer.x - left) / sx), static_cast<int>((pointer.y - top) / sy)});
    return colour && colour->a > 0.f;
}

void NTrackbar::Update()
{
    // The knob is attached just for its three update passes and detached before the trackbar's own
    // state update. If it cannot be attached, the whole update is skipped, drag and placement
    // included.
    CNode* node = GetState().FindComponent<CNode>();
    if (!_trackball || !node || !node->AddChild(_trackball))
    {
        KRW_FAILED_CHECK("mynode.AddChild(_trackball)", "");
        return;
    }
    _trackball->Update_First_DFS();
    _trackball->Update_DFS();
    _trackball->Update_Last_DFS();
    node->PopChild();
    // Runs before the placement, so a value written by a drag in this update moves the knob in the
    // same update.
    UpdateState();
    UpdateTrackballVal();
}

void NTrackbar::Render()
{
    // The knob is no longer a child of the node after Update, so it has to be drawn explicitly
    // here.
    if (_trackball)
        _trackball->RenderIfAlive();
}

} // namespace krw
