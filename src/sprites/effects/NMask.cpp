/*
 * Makes a mask object from one or two images and draws its optional overlay. A single picture
 * component serves both images, so Create loads the mask last and Render switches to the overlay,
 * draws it and switches back. The two stored names drive those switches, and an empty overlay name
 * means that Render has nothing to do.
 */
#include "sprites/effects/NMask.h"

#include "buffers/SpriteBuffer.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

constexpr int32_t k2DView = 2;

// The location comes from the caller, so the line can point at the load that failed and not at
// this helper.
void LogNotLoaded(const std::wstring& path, std::string location)
{
    Log(LogType::Error, AppendSourceLocation(fmt::format(L"could not load from: '{}'", path), location));
}

} // namespace

NMask::NMask(const std::wstring& name)
    : StateObj<sMask>(NType::mask, name), _sprite_buffer(std::make_shared<CSpriteBuffer>())
{
}

NMask::~NMask() = default;

std::shared_ptr<NMask> NMask::Create(const std::wstring& name, const std::wstring& maskPath,
                                     const std::wstring& overlayPath)
{
    auto obj = std::make_shared<NMask>(name);
    sMask& state = obj->GetState();
    CSpriteAnimationCtrl& picture = *state.FindComponent<CSpriteAnimationCtrl>();
    // The overlay first: the picture component then refuses a mask of another size.
    if (!overlayPath.empty())
    {
        if (!picture.loadTextureFromFile(overlayPath))
        {
            LogNotLoaded(overlayPath, KRW_LOCATION);
            return nullptr;
        }
        // Stores the component's own name for the image, not the path passed in, because Render
        // compares this with GetAnimName.
        obj->mask_overlay_filepath_or_anim_name = picture.GetAnimName();
    }
    // Loaded last so that the component is left showing the mask, the state the masked objects
    // need between draws.
    if (!picture.loadTextureFromFile(maskPath))
    {
        LogNotLoaded(maskPath, KRW_LOCATION);
        return nullptr;
    }
    obj->mask_filepath_or_anim_name = picture.GetAnimName();
    // Reached after the loads have succeeded, so a failed Create holds neither image.
    obj->_held_pictures.Hold(obj->mask_filepath_or_anim_name);
    if (!obj->mask_overlay_filepath_or_anim_name.empty())
        obj->_held_pictures.Hold(obj->mask_overlay_filepath_or_anim_name);
    state.FindComponent<CRenderable>()->_camera_relationship = k2DView;
    return obj;
}

void NMask::Update() { UpdateState(); }

void NMask::Render()
{
    // Without an overlay the component is never switched, so it keeps the mask from Create.
    if (mask_overlay_filepath_or_anim_name.empty())
        return;
    CSpriteAnimationCtrl& animationctrl = *GetState().FindComponent<CSpriteAnimationCtrl>();
    // The name test skips the load when the overlay is already showing, as it can be after a draw
    // whose switch back failed.
    if (animationctrl.GetAnimName() != mask_overlay_filepath_or_anim_name &&
        !animationctrl.loadTextureFromFile(mask_overlay_filepath_or_anim_name))
    {
        if (_reports.First(kOverlayNotLoaded))
            ReportOnce::Check("animationctrl.loadTextureFromFile(mask_overlay_filepath_or_anim_name)", __FILE__,
                              __LINE__, "Draw");
        // Drawing now would not show the overlay, so the draw is skipped.
        return;
    }
    _sprite_buffer->Render(*this);
    // The switch back must follow the draw, or masked objects would sample the overlay. The load
    // stands first in the condition so that it runs at each draw; First is asked just when it
    // fails.
    if (!animationctrl.loadTextureFromFile(mask_filepath_or_anim_name) && _reports.First(kMaskNotLoaded))
        ReportOnce::Check("animationctrl.loadTextureFromFile(mask_filepath_or_anim_name)", __FILE__, __LINE__,
                          "Draw");
}

} // namespace krw
