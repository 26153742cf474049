/*
 * Makes, fits, updates and draws an object showing one picture. Create loads the picture into the
 * record's component, fits a background, and only then takes the bounds from the shown size, so
 * the order of those steps matters. Drawing goes through a buffer kept from one draw to the next.
 */
#include "sprites/NSprite.h"

#include "buffers/SpriteBuffer.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"

#include <optional>

namespace krw {

NSprite::NSprite(NType nType, const std::wstring& name) : StateObj<sSprite>(nType, name) {}

NSprite::~NSprite() { _sprite_buffer.reset(); }

std::shared_ptr<NSprite> NSprite::Create(NType nType, const std::wstring& name, const std::wstring& path)
{
    auto obj = std::make_shared<NSprite>(nType, name);
    sSprite& state = obj->GetState();
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    if (!picture->loadTextureFromFile(NHelper::unquoteString(path)))
        return nullptr;
    if (nType == NType::bg)
        obj->FitToScreen();
    // Read after the fit, so a 640 by 480 background at a resolution of 1280 by 720 gets bounds of
    // 1280 by 720.
    const CoreMath::Vector2<int> size = picture->GetCurrentTextureInfo().render_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    obj->Update();
    return obj;
}

void NSprite::FitToScreen()
{
    CSpriteAnimationCtrl* picture = GetState().FindComponent<CSpriteAnimationCtrl>();
    // A loaded background whose picture could not be restored has no size (the picture's
    // loader has said why); it is fitted like any other.
    const std::optional<TextureInfo> info = picture->GetCurrentTextureInfo_Optional();
    const CoreMath::Vector2<int> shown = info ? info->render_size : CoreMath::Vector2<int>{0, 0};
    const CoreMath::Vector2<int> resolution = CoreHelper::CoreVars().appResolution;
    // Without a picture the size is 0 by 0, which differs from any real resolution, so the
    // override is set.
    if (shown.x != resolution.x || shown.y != resolution.y)
        picture->_data.texture_render_size_override = resolution;
}

void NSprite::Update() { UpdateState(); }

void NSprite::Render()
{
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

} // namespace krw
