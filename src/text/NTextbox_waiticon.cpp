// The wait-for-input icon of a textbox: its slots, its place after the text, and its
// drawing while the script waits for the player.

#include "text/NTextbox.h"

#include "buffers/Texture.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "gamestate/SysVars.h"
#include "sprites/NSprite.h"

namespace krw {

namespace {

// The text the icon last showed for, over all textboxes: a new text restarts its animation.
std::wstring& RememberedIconText()
{
    // One string serves the whole program, built empty on the first call and handed out by
    // reference, so the drawing code both compares against it and assigns to it.
    static std::wstring s_text;
    return s_text;
}

} // namespace

// Slots are added up to the requested one before the sprite is made: slot 2 on an empty list gives
// three slots. When the sprite cannot be made, those slots stay without an icon and an already
// filled slot keeps its old one, because the fields are written only after success. Placing and
// drawing therefore test icon_sprite as well as the list.
bool sTextbox::SetWaitIcon(int32_t slot, int32_t positionType, const std::wstring& filename,
                           const CoreMath::Vector2<float>& offset)
{
    if (filename.empty())
        return false;
    // A negative slot would index before the first slot.
    if (slot < 0)
        return false;
    while (waitIcons.size() < size_t(slot) + 1)
        waitIcons.emplace_back();
    std::shared_ptr<NSprite> sprite = NSprite::Create(NType::cg, L"", filename);
    if (!sprite)
        return false;
    WaitIconInfo& info = waitIcons[size_t(slot)];
    info.position_type = positionType;
    info.offset = offset;
    info.icon_sprite = std::move(sprite);
    return true;
}

// False means only an unknown position type. Having no icon, or an icon without a transform,
// leaves nothing to place and counts as success.
bool NTextbox::PlaceWaitIcon(const CoreMath::Vector2<float>& end, const CoreMath::Vector2<float>& shift)
{
    sTextbox& state = GetState();
    if (state.waitIcons.empty() || !state.waitIcons.front().icon_sprite)
        return true;
    const WaitIconInfo& info = state.waitIcons.front();
    if (info.position_type != 0 && info.position_type != 1)
        return false;
    sSprite& iconState = info.icon_sprite->GetState();
    CTransform* transform = iconState.FindComponent<CTransform>();
    if (!transform)
        return true;
    // The size stays zero when the sprite has no current texture, and the icon then sits at the
    // end point without a size correction.
    CoreMath::Vector2<float> size{0.f, 0.f};
    if (CSpriteAnimationCtrl* animation = iconState.FindComponent<CSpriteAnimationCtrl>())
        if (const std::optional<TextureInfo> texture = animation->GetCurrentTextureInfo_Optional();
            texture && texture->texture)
        {
            const CoreMath::Vector2<int> pixels = texture->texture->GetSize();
            size = {float(pixels.x), float(pixels.y)};
        }
    // The shift applies only along the writing direction; across it the icon is moved by its own
    // size. With end (200, 90), shift (4, 6), a 32 x 32 image and no offset, horizontal text puts
    // it at (204, 58) and vertical text at (184, 96).
    if (info.position_type == 0)
    {
        if (state.textVertical)
            transform->SetPositionXY(end.x - 0.5f * size.x + info.offset.x, end.y + shift.y + info.offset.y);
        else
            transform->SetPositionXY(end.x + shift.x + info.offset.x, end.y - size.y + info.offset.y);
    }
    else
        transform->SetPositionXY(info.offset.x, info.offset.y);
    return true;
}

void NTextbox::DrawWaitingForUserInputIcon()
{
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::automatic)
        return;
    sTextbox& state = GetState();
    if (state.waitIcons.empty() || !state.waitIcons.front().icon_sprite)
        return;
    // This copy of the pointer keeps the sprite alive until the end of the draw, whatever happens
    // to the slot.
    const std::shared_ptr<NSprite> icon = state.waitIcons.front().icon_sprite;
    sSprite& iconState = icon->GetState();
    CRenderable* own = state.FindComponent<CRenderable>();
    if (CRenderable* renderable = iconState.FindComponent<CRenderable>(); renderable && own)
        renderable->_camera_relationship = own->_camera_relationship;
    // Texts are compared by content, so redrawing under an unchanged text lets the animation run
    // on.
    if (RememberedIconText() != state.text)
    {
        if (CSpriteAnimationCtrl* animation = iconState.FindComponent<CSpriteAnimationCtrl>())
            animation->RestartAnimation();
        RememberedIconText() = state.text;
    }
    CNode* node = state.GetComponent<CNode>();
    if (!node)
        return;
    // The icon is a child of the textbox only for this update and draw. Adding must come first and
    // the pop last; a return between them would leave the icon in the tree.
    if (!node->AddChild(icon))
    {
        KRW_FAILED_CHECK("mynode.AddChild(pIcon)", "");
        return;
    }
    icon->Update_DFS();
    icon->RenderIfAlive();
    node->PopChild();
}

} // namespace krw
