#include "input/Button.h"

#include "buffers/SpriteBuffer.h"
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
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"

namespace krw {

namespace {

bool BacklogShowing() { return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().backlog_showing.getCurVal(); }

} // namespace

sButton::sButton()
{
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
    for (const std::wstring* image : {&res.image_untouched, &res.image_touched, &res.image_clicked})
        if (!picture->loadTextureFromFile(*image))
            return nullptr;
    state.resources = res;
    // No callables are installed yet, so the step leaves the clickable idle.
    state.FindComponent<CClickable>()->UpdateInput();
    const CoreMath::Vector2<int> size = picture->GetCurrentTextureInfo().render_size;
    state.touchArea = CoreMath::RectF(0.f, 0.f, float(size.x), float(size.y));
    state.FindComponent<CTransform>()->SetBoundsCentered(float(size.x), float(size.y));
    return button;
}

void NButton::Init_BtnState()
{
    sButton& state = GetState();
    CClickable* clickable = state.FindComponent<CClickable>();
    if (const CLocation* location = state.FindComponent<CLocation>())
        clickable->_screenspace_name = location->GetScreenspaceName();
    const BtnState first =
        clickable->IsInteractable() && IsPointerOver() ? BtnState::TOUCHED : BtnState::UNTOUCHED;
    SetImageForState(first);
    _btn_state.pushCurVal() = first;
    const CClickable::State clickableState =
        first == BtnState::TOUCHED ? CClickable::State::touched : CClickable::State::idle;
    clickable->SetStates(clickableState, clickableState);
}

bool NButton::IsPointerOver()
{
    if (triggerType == kTriggerBacklogVoice && !BacklogShowing())
        return false;
    if (!CInputMgr::Exists())
        return false;
    const CoreMath::Vector2<float> pointer = CInputMgr::GetInstance().GetMousePosition();
    sButton& state = GetState();
    if (state.touchAreaScreen && !state.touchAreaScreen->ContainsPoint(pointer))
        return false;
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    const std::optional<TextureInfo> info = picture->GetCurrentTextureInfo_Optional();
    if (!info)
        return false;
    CTransform* transform = state.FindComponent<CTransform>();
    const CTransform::Vector3 scale = transform->GetScalePercent();
    const float sx = scale.x / 100.f;
    const float sy = scale.y / 100.f;
    const CTransform::Vector3 centre = transform->GetWorldCenter();
    const float left = centre.x - 0.5f * float(info->render_size.x) * sx;
    const float top = centre.y - 0.5f * float(info->render_size.y) * sy;
    const CoreMath::RectF hit(left + state.touchArea.x * sx, top + state.touchArea.y * sy, state.touchArea.w * sx,
                              state.touchArea.h * sy);
    return hit.ContainsPoint(pointer);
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
    case BtnState::CLICKED:
    case BtnState::NONE:
        return;
    }
    CSpriteAnimationCtrl* picture = GetState().FindComponent<CSpriteAnimationCtrl>();
    if (picture->GetAnimName() != *image)
        picture->loadTextureFromFile(*image);
}

} // namespace krw
