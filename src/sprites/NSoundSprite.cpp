/*
 * Switches a sprite's picture by the amplitude of a named sound. Create fills the threshold table,
 * shows the default image, takes the bounds from it and runs the first update. Each Update
 * advances a timer; when it is due, the sound is found again if none is attached, its amplitude is
 * read, and the table gives the image to load or to blend to. _sound_obj links the steps: while it
 * is null the default image is shown, and it is set only once the sound has a player. Failures
 * that could recur at every update are reported once per object.
 */
#include "sprites/NSoundSprite.h"

#include "audio/SoundPlayer.h"
#include "buffers/SpriteBuffer.h"
#include "components/SoundPlayerComponent.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/ObjHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cstdint>

namespace krw {

namespace {

// The objects whose sound may drive the sprite.
const CObjHelper::TypeSet& AudioTypes()
{
    static const CObjHelper::TypeSet s_types{NType::sysBackgroundMusic, NType::sound_effect, NType::sound_voice,
                                             NType::sound_bgvoice};
    return s_types;
}

// Without a time manager the delta is 0, so a running interval stands still.
double UpdateDeltaMs() { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0; }

} // namespace

NSoundSprite::NSoundSprite(const std::wstring& name) : StateObj<sSoundSprite>(NType::sound_cg, name) {}

NSoundSprite::~NSoundSprite() = default;

std::optional<std::shared_ptr<NObj>> NSoundSprite::FindSound(const char* function)
{
    // The two empty results differ: no value means that the name belongs to an object of another
    // type, while a null pointer means that no object has it yet. Create refuses the first and
    // accepts the second.
    std::optional<std::shared_ptr<NObj>> found = CObjHelper::getObjWithName_andOfType(_sound_obj_name, AudioTypes(), true);
    if (!found && _reports.First(kNotAudio))
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"{} is not an audio object", _sound_obj_name),
                                                 MakeSourceLocation(__FILE__, __LINE__, function)));
    return found;
}

std::shared_ptr<NSoundSprite> NSoundSprite::Create(const std::wstring& name, const std::wstring& soundName,
                                                   int32_t intervalMs, int32_t offsetMs,
                                                   const std::vector<ThresholdImage>& infos, int32_t transitionType)
{
    auto obj = std::make_shared<NSoundSprite>(name);
    if (infos.empty())
        return nullptr;
    obj->_sound_obj_name = soundName;
    // A sound that does not exist yet is looked up again at the due updates.
    if (!obj->FindSound("Create"))
        return nullptr;
    obj->_judge_next_frame_time = intervalMs;
    obj->_time_passed_since_texture_change = static_cast<float>(intervalMs);
    obj->_judge_relative_offset_ms = offsetMs;
    obj->_transition_type = transitionType;
    // This counts the pairs passed in, not distinct thresholds: two pairs at threshold 0 pass and
    // leave a single image in the table.
    if (infos.size() < 2)
    {
        ReportOnce::Check("infos.size() >= 2", KRW_SITE);
        return nullptr;
    }
    // A later pair of the same threshold replaces the earlier one's image.
    for (const ThresholdImage& info : infos)
        obj->_image_thresholds[info.first] = info.second;
    if (!obj->LoadDefaultTexture())
        return nullptr;
    obj->HoldThresholdImages();
    sSoundSprite& state = obj->GetState();
    // The size is that of the default image, so LoadDefaultTexture has to succeed before the
    // bounds are set.
    const CoreMath::Vector2<int> size = state.FindComponent<CSpriteAnimationCtrl>()->GetCurrentTextureInfo().render_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));
    // The timer stands at the interval: this first update chooses.
    obj->Update();
    return obj;
}

void NSoundSprite::HoldThresholdImages()
{
    for (const auto& [threshold, image] : _image_thresholds)
        _held_pictures.Hold(image);
}

bool NSoundSprite::LoadDefaultTexture()
{
    // Negative thresholds are skipped: with -5, 10 and 80 the default is the image at 10, and with
    // -5 alone there is none.
    const auto iter = _image_thresholds.lower_bound(0);
    if (iter == _image_thresholds.end())
    {
        if (_reports.First(kNoDefault))
            ReportOnce::Check("iter != _image_thresholds.end()", KRW_SITE);
        return false;
    }
    return GetState().FindComponent<CSpriteAnimationCtrl>()->loadTextureFromFile(iter->second);
}

std::wstring NSoundSprite::GetImageForAmplitude(int amplitude) const
{
    if (_image_thresholds.empty())
        return {};
    // upper_bound finds the first threshold above the amplitude, and the one before it is the
    // match. With 10, 50 and 120, amplitude 50 lands on 120 and steps back to 50; amplitude 3
    // lands on 10, the first entry, which is used as it is.
    auto iter = _image_thresholds.upper_bound(amplitude);
    if (iter == _image_thresholds.begin())
        return iter->second;
    return std::prev(iter)->second;
}

std::wstring NSoundSprite::GetImageForAmplitude(SoundPlayer& player, int32_t offsetMs) const
{
    return GetImageForAmplitude(player.getCurAmplitude(offsetMs));
}

void NSoundSprite::Update()
{
    UpdateState();
    CSpriteAnimationCtrl& picture = *GetState().FindComponent<CSpriteAnimationCtrl>();
    // Runs before the timer, so without a sound the default is set again at every update. If it
    // fails, the timer does not advance either.
    if (!_sound_obj && !LoadDefaultTexture())
    {
        if (_reports.First(kDefaultNotShown))
            ReportOnce::Check("LoadDefaultTexture()", KRW_SITE);
        return;
    }
    // At most one choice per interval; the time past it is dropped.
    if (_time_passed_since_texture_change < static_cast<float>(_judge_next_frame_time))
    {
        // With an interval of 100 ms and 16 ms per update, seven updates after a reset bring the
        // timer to 112, and the eighth chooses. An interval of 0 or less chooses at every update.
        _time_passed_since_texture_change += static_cast<float>(UpdateDeltaMs());
        return;
    }
    // Reset before the lookup, so a sound that is not found is also searched for only once per
    // interval.
    _time_passed_since_texture_change = 0.f;

    if (!_sound_obj || !_sound_obj->IsAlive())
    {
        // Lets go of a sound that is no longer alive; if the lookup finds no replacement, the next
        // update returns to the default image.
        _sound_obj.reset();
        const std::optional<std::shared_ptr<NObj>> found = FindSound("Update");
        if (!found || !*found)
            return;
        NObj& sound = **found;
        const CSoundPlayer* component = sound.GetAbstractState().FindComponent<CSoundPlayer>();
        if (!component)
        {
            if (_reports.First(kNoPlayerComponent))
                ReportOnce::Check("search.foundEntity->GetAbstractState().HasComponent<CSoundPlayer>()", KRW_SITE);
            return;
        }
        if (!component->GetPlayer())
        {
            if (_reports.First(kNoPlayer))
                ReportOnce::Check("search.foundEntity->GetObjComponent<CSoundPlayer>().GetPlayer()", KRW_SITE);
            return;
        }
        // Attached only after both checks, so a sound without a player leaves the default image in
        // place.
        _sound_obj = *found;
    }

    const CSoundPlayer* component = _sound_obj->GetAbstractState().FindComponent<CSoundPlayer>();
    if (!component || !component->GetPlayer())
    {
        // The sound let its player go: looked up again at the next due update.
        _sound_obj.reset();
        return;
    }
    SoundPlayer& player = *component->GetPlayer();
    if (_transition_type == 1)
    {
        // Read where the transition will end, so the picture arrives with the sound.
        // Added in 64 bits: both come from scripts and saves.
        const int64_t ahead = std::clamp<int64_t>(int64_t{_judge_relative_offset_ms} + _judge_next_frame_time,
                                                  INT32_MIN, INT32_MAX);
        // With an offset of -50 and an interval of 200, the amplitude is read 150 ms from the play
        // position. The clamp keeps the sum within what the cast to int32_t can hold.
        const std::wstring image = GetImageForAmplitude(player, static_cast<int32_t>(ahead));
        picture.StartImageTransition(image, L"", _judge_next_frame_time, false);
    }
    else
    {
        picture.loadTextureFromFile(GetImageForAmplitude(player, _judge_relative_offset_ms));
    }
}

void NSoundSprite::Render()
{
    // The buffer is made at the first draw and kept for the later ones.
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

} // namespace krw
