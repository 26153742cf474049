/*
 * Makes the mouse cursor follow the pointer, hides it after a rest and draws it. Update compares
 * the pointer with the place it last gave the transform, which decides whether the still timer
 * runs or starts again, and then moves the transform there. Render uses the resulting shown flag
 * to choose between the image, the system arrow and nothing.
 */
#include "input/Cursor.h"

#include "buffers/SpriteBuffer.h"
#include "components/Mask.h"
#include "components/NonDestroyable.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "platform/MyAppAbstract.h"

#include <optional>

namespace krw {

namespace {

// Null while the core or its application is absent, so each caller tests the result.
CoreApp::MyAppAbstract* App() { return CoreMgr::Exists() ? CoreMgr::GetInstance().GetApp() : nullptr; }

CoreMath::Vector2<float> Pointer()
{
    return CInputMgr::Exists() ? CInputMgr::GetInstance().GetMousePosition() : CoreMath::Vector2<float>{0.0f, 0.0f};
}

} // namespace

// SetImage and Update use the picture and the transform without testing for null, so the record
// has to carry both from the start.
sCursor::sCursor()
{
    EmplaceComponent(std::make_unique<CNonDestroyable>());
    auto renderable = std::make_unique<CRenderable>();
    renderable->_camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
    EmplaceComponent(std::move(renderable));
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CTweenCtrl>());
    EmplaceComponent(std::make_unique<CMask>());
}

sCursor::~sCursor() = default;

NCursor::NCursor(const std::wstring& name) : StateObj<sCursor>(NType::sysMouseCursor, name) {}

NCursor::~NCursor()
{
    // Render may have left the system cursor hidden, and nothing would bring it back once this
    // object is gone.
    if (CoreApp::MyAppAbstract* app = App())
        app->setCursor(true);
    _sprite_buffer.reset();
}

std::shared_ptr<NCursor> NCursor::Create()
{
    auto cursor = std::make_shared<NCursor>();
    cursor->_sprite_buffer = std::make_shared<CSpriteBuffer>();
    return cursor;
}

bool NCursor::SetImage(const std::wstring& text)
{
    sCursor& state = GetState(NStateGetMethod::PUSH);
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    if (text == L"none")
    {
        // Size and anchor stay as they were: only the picture goes.
        picture->SetTexture(nullptr, CoreMath::RectF{0.0f, 0.0f, 1.0f, 1.0f});
        return true;
    }
    // On a failed load the size and the anchor below are left alone.
    if (!picture->loadTextureFromFile(text))
        return false;
    const CoreMath::Vector2<int> size = picture->GetCurrentTextureInfo().render_size;
    CTransform* transform = state.FindComponent<CTransform>();
    // The size comes from the loaded image. For one of 32 by 48, the origin at 0.5, 0.5 puts the
    // pointer 16 in and 24 down from its corner.
    transform->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    // The centre of the image is the point that sits on the pointer.
    transform->SetCreateOrigin({0.5f, 0.5f, 0.0f});
    return true;
}

void NCursor::Update()
{
    UpdateState();
    sCursor& state = GetState();
    CTransform* transform = state.FindComponent<CTransform>();
    const CoreMath::Vector2<float> pointer = Pointer();
    const CoreMath::Vector3<float> at = transform->GetPositionAtCreateOrigin();
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    if (!tweens || !tweens->HasTweens())
    {
        // This has to be compared before the move at the end of Update; afterwards the two places
        // would always agree and the pointer would never count as moved.
        if (pointer.x != at.x || pointer.y != at.y || at.z != 0.0f)
        {
            _still_ms = 0.0f;
            _shown = true;
        }
        else
        {
            const int32_t hideMs =
                CoreHelper::SysVars_Exists() ? CoreHelper::SysVars().mouseCursorAutoHide_ms.getCurVal() : 0;
            // Zero turns hiding off, and it is also the value used without system variables. With
            // a limit of 1000 ms and 16 ms ticks, the 62nd still tick reaches 992 and the 63rd
            // reaches 1008, which hides the cursor. The time stops adding up once it is hidden.
            if (hideMs > 0 && _shown)
            {
                if (CTimeMgr::Exists())
                    _still_ms += static_cast<float>(CTimeMgr::GetInstance().GetDeltaUpdateMs());
                if (_still_ms >= static_cast<float>(hideMs))
                    _shown = false;
            }
        }
    }
    transform->SetPositionAtCreateOriginXY(pointer.x, pointer.y);
}

void NCursor::Render()
{
    sCursor& state = GetState();
    if (const CRenderable* renderable = state.FindComponent<CRenderable>(); renderable && !renderable->IsRenderable())
        return;
    const std::optional<TextureInfo> image = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo_Optional();
    // The arrow shows only without an image and while not hidden. An image that is showing
    // therefore switches the arrow off, and so does hiding.
    if (CoreApp::MyAppAbstract* app = App())
        app->setCursor(!image && _shown);
    if (!image || !_shown)
        return;
    // Read again because the pointer may have moved since Update, and the image would trail behind
    // it.
    const CoreMath::Vector2<float> pointer = Pointer();
    state.FindComponent<CTransform>()->SetPositionAtCreateOriginXY(pointer.x, pointer.y);
    // A cursor built through the constructor, not Create, has no buffer until here.
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

} // namespace krw
