/*
 * Completes a set of UI images and starts fetching what a set names. The fetch function returns at
 * the first request that answers and keeps no position; a caller that waits and calls again gets
 * past the resources cached by then.
 */
#include "input/UIBasicRes.h"

#include "audio/AudioMgr.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"

namespace krw {

UIBasicRes UIBasicRes::WithDefaults(const UIBasicRes& res)
{
    UIBasicRes out = res;
    if (out.image_untouched.empty())
        return out;
    // The order matters, since each step may copy what the one before filled: with untouched a and
    // clicked c, touched becomes a, highlighted c and disabled a.
    if (out.image_touched.empty())
        out.image_touched = out.image_untouched;
    if (out.image_clicked.empty())
        out.image_clicked = out.image_touched;
    if (out.image_highlighted.empty())
        out.image_highlighted = out.image_clicked;
    if (out.image_disabled.empty())
        out.image_disabled = out.image_untouched;
    return out;
}

std::optional<CommandResult> UIBasicRes::CommandTriggerFetchResources_IfNeeded(const UIBasicRes& res, bool keep)
{
    for (const std::wstring* image : {&res.image_untouched, &res.image_touched, &res.image_clicked,
                                      &res.image_highlighted, &res.image_disabled})
    {
        if (image->empty())
            continue;
        // An error ends the walk as a fetch does, so later entries are not asked for.
        if (std::optional<CommandResult> result =
                CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(*image, LIFETIME_DEFAULT, keep))
            return result;
    }
    for (const std::wstring* sound : {&res.sound_touched, &res.sound_clicked})
    {
        if (sound->empty())
            continue;
        // The file the sound effect will play, so what is fetched is what is heard.
        const NFilepath path = NFilepath::EvalKrwPath(L"SFX/", NHelper::unquoteString(*sound));
        if (std::optional<CommandResult> result =
                CAudioMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(path, LIFETIME_DEFAULT))
            return result;
    }
    return std::nullopt;
}

} // namespace krw
