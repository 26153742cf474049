/*
 * Starts the change from the picture now shown to another one by building a list of two frames:
 * the old picture with the transition's duration, then the new one. The running flag is set after
 * all checks have passed, but the frame list and the stored names can already have changed when a
 * check fails. For a sync start the current script is put to waiting and its id is kept for the
 * end of the transition. A duration of 0 builds no frames and loads the destination directly.
 */
#include "components/SpriteAnimation.h"

#include "core/CoreHelper.h"
#include "buffers/Texture.h"
#include "components/SpriteAnimation_detail.h"
#include "components/TruncateToInt.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/format.h>

namespace krw {

using namespace SpriteAnimationDetail;

namespace {

// Frame 1 never starts while a transition runs: the transition ends with frame 0.
constexpr int32_t kTransitionTargetDuration = 1073741823;

CoreMath::Vector2<int> TransitionShownSize(const Texture& texture, const CoreMath::RectF& rect)
{
    const CoreMath::Vector2<int> size = texture.GetSize();
    return {TruncateToInt(static_cast<float>(size.x) * rect.w), TruncateToInt(static_cast<float>(size.y) * rect.h)};
}

} // namespace

// True also when there is nothing to start, because the destination is already the running target
// or the current name. These early returns come before the sync step, so they put no script to
// waiting.
bool CSpriteAnimationCtrl::StartImageTransition(const std::wstring& destination, const std::wstring& rule_image,
                                                int duration_ms, bool sync)
{
    ImageTransitionInfo& transition = _image_transition_info;
    if (duration_ms < 0)
    {
        Log(LogType::Error, L"CSpriteAnimationCtrl::StartImageTransition. duration < 0");
        return false;
    }
    if (duration_ms == 0)
    {
        if (rule_image.empty())
            _alpha_transition_texture.reset();
        return loadTextureFromFile(destination);
    }
    if (transition._is_image_transition)
    {
        // A repeated request for the running target leaves its passed time alone.
        if (destination == transition.dest_texture_name_in_images)
            return true;
        // The running transition is finished at once. A script waiting for it reads on:
        // the new transition takes over sync_cmd, so its end would never release that
        // script, which would hang.
        ReleaseAbandonedTransitionWait();
        // Puts the old target in place, so the new transition starts from that picture and not
        // from the one before it.
        loadTextureFromFile(transition.dest_texture_name_in_images);
    }
    if (destination == GetAnimName())
        return true;

    const std::optional<TextureInfo> info = GetCurrentTextureInfo_Optional();
    if (!info)
    {
        KRW_DATA_CHECK_FAILED("GetCurrentTextureInfo_Optional()", "");
        return false;
    }
    transition.dest_texture_name_in_images = destination;
    transition.alpha_texture_name_in_images = rule_image;

    _data.anim_vec.clear();
    AnimFrame oldFrame;
    oldFrame.filepath = info->texture->GetFilepath();
    // Texture and rectangle are taken as they are now, so an animation is held at the cell it
    // shows at this moment.
    oldFrame.texture_cached = _texture;
    oldFrame.texture_rect = texture_rect;
    oldFrame.duration = std::to_wstring(duration_ms);
    _data.anim_vec.push_back(std::move(oldFrame));

    AnimFrame newFrame;
    newFrame.duration = std::to_wstring(kTransitionTargetDuration);
    std::shared_ptr<Texture> newTexture;
    const SysVars::AnimResCache* animations =
        CoreHelper::SysVars_Exists() ? &CoreHelper::SysVars().animations.getCurVal() : nullptr;
    const auto definition = animations != nullptr ? animations->find(destination) : SysVars::AnimResCache::const_iterator{};
    if (animations != nullptr && definition != animations->end())
    {
        // The definition's first picture: the first body token that is not a number. One
        // that cannot be read (a damaged save) has none.
        const std::vector<std::wstring>& tokens = definition->second.tokens;
        const bool readable = IsValidAnimationDefinition(definition->second);
        const int body = readable && IsPlayCountToken(tokens[1]) ? 2 : 1;
        for (size_t i = body; readable && i < tokens.size(); ++i)
        {
            if (NHelper::checkStringIsNumber(tokens[i]))
                continue;
            newTexture = FetchImage(tokens[i]);
            break;
        }
        // A texture was fetched above just for a readable definition, so the numbers can be
        // dereferenced here without a test.
        if (definition->second.type == 2 && newTexture)
        {
            // The cell the animation shows first, placed as the sheet loader places it.
            const CoreMath::Vector2<int> sheet = newTexture->GetSize();
            const float cellWidth = static_cast<float>(*ParseWholeNumber(tokens[body + 1]));
            const float cellHeight = static_cast<float>(*ParseWholeNumber(tokens[body + 2]));
            const float column = static_cast<float>(*ParseWholeNumber(tokens[body + 3]));
            const float row = static_cast<float>(*ParseWholeNumber(tokens[body + 4]));
            const float u = 1.0f / (static_cast<float>(sheet.x) / cellWidth);
            const float v = 1.0f / (static_cast<float>(sheet.y) / cellHeight);
            newFrame.texture_rect = CoreMath::RectF(column * u, 1.0f - (row + 1.0f) * v, u, v);
        }
    }
    else
        newTexture = FetchImage(destination);

    if (!newTexture)
    {
        KRW_SPRITE_ERROR("StartImageTransition",
                         fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. '{}' doesn't exist.", destination));
        return false;
    }
    // The size comparison dereferences the old frame's texture, so a control without one has to
    // leave here.
    if (_data.anim_vec.size() != 1 || !_data.anim_vec[0].texture_cached)
    {
        KRW_FAILED_CHECK("_data.anim_vec.size() == 1 && info.texture_cached", "");
        return false;
    }
    const CoreMath::Vector2<int> oldSize = TransitionShownSize(*_data.anim_vec[0].texture_cached, _data.anim_vec[0].texture_rect);
    const CoreMath::Vector2<int> newSize = TransitionShownSize(*newTexture, newFrame.texture_rect);
    if (oldSize != newSize)
    {
        KRW_SPRITE_ERROR("StartImageTransition",
                         fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. texture sizes not equal. "
                                     L"current:({},{}), new:({},{})",
                                     oldSize.x, oldSize.y, newSize.x, newSize.y));
        return false;
    }
    newFrame.filepath = newTexture->GetFilepath();
    newFrame.texture_cached = std::move(newTexture);
    _data.anim_vec.push_back(std::move(newFrame));

    // Without a rule image, the one left from an earlier transition is dropped, so it does not
    // carry over into this one.
    if (!rule_image.empty())
    {
        _alpha_transition_texture = FetchImage(rule_image);
        if (!_alpha_transition_texture)
        {
            KRW_SPRITE_ERROR("StartImageTransition",
                             fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. '{}' doesn't exist.", rule_image));
            return false;
        }
    }
    else
        _alpha_transition_texture.reset();

    if (sync)
    {
        // The last check that can fail. Putting the script to waiting any earlier could leave it
        // waiting for a transition that was then refused.
        std::shared_ptr<Parser> parser = CParserMgr::Exists() ? CParserMgr::GetInstance().CurParser() : nullptr;
        if (!parser || parser->getParserState() != ParserState::TRY_WAIT_CMDFIN)
        {
            KRW_FAILED_CHECK("curparser.getParserState() == ParserState::TRY_WAIT_CMDFIN", "");
            return false;
        }
        transition.src_script_idx = parser->unique_id;
        parser->setParserState(ParserState::WAIT_CMDFIN);
    }
    // Written for a start without sync too, so that a true value from an earlier transition does
    // not remain.
    transition.sync_cmd = sync;

    transition._is_image_transition = true;
    // From here on the playback state of the earlier picture or animation is replaced: frame 0
    // from time 0, no loop limit, and playing even if it was stopped before.
    _data.transition_type = 1;
    _data.frame_passed_ms = 0.0f;
    // SaveToData writes this value, and CreateFromData passes it back as the duration when it
    // restarts the transition.
    _data.frame_duration_ms = duration_ms;
    _data.frame_idx = 0;
    _data.loop_count = -1;
    _data.play_animation = true;
    _data.frames_total_duration_ms_override = 0;
    return true;
}

} // namespace krw
