/*
 * Advances a sprite's picture animation and finishes its image transitions. Update first gives a
 * transform without a size the size of the picture, then lets UpdateAnimation add the elapsed time
 * to _data.frame_passed_ms. Once a frame's duration is reached, a running transition is ended by
 * EndImageTransition; otherwise the loop type and the direction decide which frame ShowFrame gets
 * next.
 */
#include "components/SpriteAnimation.h"

#include "core/TimeMgr.h"
#include "buffers/Texture.h"
#include "components/Container.h"
#include "components/SpriteAnimation_detail.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/Log.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace krw {

using namespace SpriteAnimationDetail;

void CSpriteAnimationCtrl::SetBoundsFromPicture()
{
    if (!Is_InsideContainer())
        return;
    // Not every object with a picture has a transform.
    CTransform* transform = _container->FindComponent<CTransform>();
    if (transform == nullptr)
        return;
    const CTransform::Vector3 bounds = transform->GetBounds();
    // A size in x or y set elsewhere wins; the picture only fills in a size of 0 by 0.
    if (bounds.x != 0.0f || bounds.y != 0.0f)
        return;
    const CoreMath::Vector2<int> size = _texture->GetSize();
    // texture_rect.w and h act as fractions of the texture: 400 pixels with w 0.25 give a width of
    // 100.
    transform->SetBounds({static_cast<float>(size.x) * texture_rect.w, static_cast<float>(size.y) * texture_rect.h, 0.0f});
}

void CSpriteAnimationCtrl::Update()
{
    if (_texture)
        SetBoundsFromPicture();
    // UpdateAnimation divides by the number of frames, so it must not run on an empty list.
    if (!_data.anim_vec.empty())
        UpdateAnimation();
}

void CSpriteAnimationCtrl::UpdateAnimation()
{
    Data& data = _data;
    const int count = static_cast<int>(data.anim_vec.size());
    // A negative loop_count never matches here, so such an animation has no loop limit.
    if (data.loop_count >= 0 && data.loops_played == data.loop_count)
        return;
    const bool transition = _image_transition_info._is_image_transition;
    // A stopped animation still runs on until frame_idx reaches pause_animation_at_idx; -1 means
    // there is no such frame to reach.
    if (!data.play_animation && !transition &&
        (data.pause_animation_at_idx == -1 || data.pause_animation_at_idx == data.frame_idx))
        return;
    // The total is shared evenly: 1000 ms over 4 frames gives 250 ms each.
    if (data.frames_total_duration_ms_override > 0)
        data.frame_duration_ms = data.frames_total_duration_ms_override / count;

    // While text is skipped, a transition or a counted loop gets its whole frame time at once;
    // uncounted loops keep their pace.
    if ((data.loop_count > 0 || transition) && IsTextSkipping())
        data.frame_passed_ms = static_cast<float>(data.frame_duration_ms);
    else
    {
        const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
        data.frame_passed_ms = static_cast<float>(static_cast<double>(data.frame_passed_ms) + delta);
        if (data.frame_passed_ms < static_cast<float>(data.frame_duration_ms))
            return;
    }

    if (transition)
    {
        EndImageTransition();
        return;
    }

    int next = data.play_backwards == 1 ? data.frame_idx - 1 : data.frame_idx + 1;
    if (next < 0)
    {
        // Back and forth counts a loop only here, when the way back passes frame 0.
        if (data.loop_count > 0 && data.anim_type == AnimLoopType::REPEAT_BACK_AND_FORTH)
        {
            ++data.loops_played;
            if (data.loops_played == data.loop_count)
                return;
        }
        data.play_backwards = 0;
        // Frame 0 was the last one shown, so 3 frames run 0, 1, 2, 1, 0, 1 without a repeat.
        next = count >= 2 ? 1 : 0;
    }
    else if (next >= count)
    {
        if (data.loop_count > 0 &&
            (data.anim_type == AnimLoopType::ONCE || data.anim_type == AnimLoopType::REPEAT))
        {
            ++data.loops_played;
            if (data.loops_played == data.loop_count)
            {
                // The last counted loop rests on the final frame.
                data.frame_idx = count - 1;
                return;
            }
        }
        switch (data.anim_type)
        {
        case AnimLoopType::REPEAT_BACK_AND_FORTH:
            data.play_backwards = 1;
            next = count >= 3 ? count - 2 : 0;
            break;
        case AnimLoopType::REPEAT:
            next = 0;
            break;
        case AnimLoopType::ONCE:
            data.frame_idx = count - 1;
            return;
        }
    }
    ShowFrame(next, true);
}

void CSpriteAnimationCtrl::EndImageTransition()
{
    ImageTransitionInfo& transition = _image_transition_info;
    transition._is_image_transition = false;
    if (transition.sync_cmd && CParserMgr::Exists())
    {
        std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(transition.src_script_idx);
        // A parser in another state is not waiting for this command and must keep its state.
        if (parser && parser->getParserState() == ParserState::WAIT_CMDFIN)
        {
            Logf(LogType::Info, L"[CSpriteAnimationCtrl] image transition to '{}' done: the waiting script reads on",
                 transition.dest_texture_name_in_images);
            parser->setParserState(ParserState::PARSE_CONT);
        }
    }
    // Emptied so that the load is not taken for the picture already shown.
    _data.anim_name.clear();
    if (!loadTextureFromFile(transition.dest_texture_name_in_images))
        ReportDataCheck("loadTextureFromFile(_image_transition_info.dest_texture_name_in_images)", __FILE__, __LINE__,
                        "UpdateAnimation");
}

} // namespace krw
