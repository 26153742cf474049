/*
 * Turns a frame index into a shown picture. ShowFrame is the central step: it records the index,
 * gets the texture through FrameTexture, then takes over the frame's rectangle and evaluates its
 * duration. The texture queries read that state for drawing, while nextFrameIndexFrom only
 * computes where the animation would go, so a draw can fetch the blend target without moving it.
 * Loading and showing report failure by their result and leave the previous texture in place.
 * Release ends a script's wait and gives up pooled textures.
 */
#include "components/SpriteAnimation.h"

#include "core/CoreHelper.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "components/SpriteAnimation_detail.h"
#include "components/TruncateToInt.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <fmt/format.h>

namespace krw {

namespace SpriteAnimationDetail {

// Refuses a path when one whole segment is "..": "a/../b" is refused, "a..b" is an ordinary name.
// The path is already filled in when false comes back, so callers must go by the result.
bool ResolveImagePath(std::wstring_view name, NFilepath& path)
{
    path = NFilepath::EvalKrwPath(L"Images/", name);
    const std::wstring& text = path.filepath_from_krw_top();
    size_t start = 0;
    // The comparison includes the text's size so that an empty last segment is visited too. For
    // "a/b" the segments start at 0 and 2, then start becomes 4 and the loop ends.
    while (start <= text.size())
    {
        const size_t end = std::min(text.find(L'/', start), text.size());
        if (text.compare(start, end - start, L"..") == 0)
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"path leaves the game folder: '{}'", text)));
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::shared_ptr<Texture> FetchTexture(const NFilepath& path)
{
    if (!CTextureMgr::Exists())
        return nullptr;
    return CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
}

// A refused name and an image that cannot be fetched look the same to the caller: both give null.
std::shared_ptr<Texture> FetchImage(std::wstring_view name)
{
    NFilepath path;
    return ResolveImagePath(name, path) ? FetchTexture(path) : nullptr;
}

void LogErrorIn(const char* file, int line, const char* function, const std::wstring& message)
{
    Log(LogType::Error, AppendSourceLocation(message, MakeSourceLocation(file, line, function)));
}

std::optional<double> EvaluateNumber(const std::wstring& expression)
{
    if (CVarParserMgr::Exists())
    {
        const KrwNumberResult result = CVarParserMgr::GetInstance().ParseKrwNumberExpression(expression);
        if (result.failed)
            return std::nullopt;
        return result.value;
    }
    // Without the expression manager only a plain number is a number.
    wchar_t* end = nullptr;
    const double value = std::wcstod(expression.c_str(), &end);
    // The number must use up the whole text: "12" gives 12, but "12ms" stops at the "m" and is
    // refused. Empty text needs its own test, because there the end pointer equals the start and
    // would pass as complete.
    if (expression.empty() || end != expression.c_str() + expression.size())
    {
        LogErrorIn(__FILE__, __LINE__, "ParseKrwNumberExpression",
                   fmt::format(L"{} does not evaluate to a number. result: '{}'", expression, expression));
        return std::nullopt;
    }
    return value;
}

bool IsTextSkipping()
{
    // Counts as not skipping while the system variables do not exist.
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip;
}

} // namespace SpriteAnimationDetail

using namespace SpriteAnimationDetail;

namespace {

// The rectangle holds fractions of the texture: a 400 by 200 texture with w 0.25 and h 0.5 is
// shown as 100 by 100.
CoreMath::Vector2<int> ShownSize(const Texture& texture, const CoreMath::RectF& rect)
{
    const CoreMath::Vector2<int> size = texture.GetSize();
    return {TruncateToInt(static_cast<float>(size.x) * rect.w), TruncateToInt(static_cast<float>(size.y) * rect.h)};
}

} // namespace

CSpriteAnimationCtrl::~CSpriteAnimationCtrl() = default;

std::unique_ptr<CComponent> CSpriteAnimationCtrl::Clone() const
{
    return std::make_unique<CSpriteAnimationCtrl>(*this);
}

std::optional<TextureInfo> CSpriteAnimationCtrl::GetCurrentTextureInfo_Optional()
{
    if (!_texture)
        return std::nullopt;
    // The filter setting belongs to the texture object, which others may share, so it is applied
    // again at each query.
    if (_data.texture_smooth)
        _texture->setSmooth(*_data.texture_smooth);
    TextureInfo info{_texture, texture_rect, {}};
    info.render_size = _data.texture_render_size_override ? *_data.texture_render_size_override
                                                          : ShownSize(*_texture, texture_rect);
    return info;
}

TextureInfo CSpriteAnimationCtrl::GetCurrentTextureInfo()
{
    std::optional<TextureInfo> val = GetCurrentTextureInfo_Optional();
    if (!val.has_value())
    {
        KRW_FAILED_CHECK("val.has_value()", "");
        return {};
    }
    return *val;
}

std::optional<TextureInfo> CSpriteAnimationCtrl::GetNextTransitionTextureInfo_Optional()
{
    if (!_data.anim_vec.empty() && _data.transition_type != 0)
    {
        const int next = nextFrameIndex();
        // The next frame equals the shown one when a ONCE animation rests on its last frame or a
        // loop has a single frame. The current picture is then the blend target.
        if (next != _data.frame_idx)
        {
            std::shared_ptr<Texture> texture;
            if (!FrameTexture(next, texture, true))
                return std::nullopt;
            if (_data.texture_smooth)
                texture->setSmooth(*_data.texture_smooth);
            // The size is left at 0 by 0, so this record says nothing about how large to draw.
            return TextureInfo{texture, _data.anim_vec[next].texture_rect, {0, 0}};
        }
    }
    return GetCurrentTextureInfo_Optional();
}

TextureInfo CSpriteAnimationCtrl::GetNextTransitionTextureInfo()
{
    std::optional<TextureInfo> val = GetNextTransitionTextureInfo_Optional();
    if (!val.has_value())
    {
        KRW_FAILED_CHECK("val.has_value()", "");
        return {};
    }
    return *val;
}

float CSpriteAnimationCtrl::GetFrameProgress() const
{
    if (_data.anim_vec.empty())
        return 0.0f;
    // A frame without length is over as soon as it starts.
    if (_data.frame_duration_ms <= 0)
        return 1.0f;
    // 50 ms into a 200 ms frame gives 0.25; 250 ms is capped at 1, since the passed time can run
    // beyond the frame's length.
    const float progress = _data.frame_passed_ms / static_cast<float>(_data.frame_duration_ms);
    return progress < 1.0f ? progress : 1.0f;
}

bool CSpriteAnimationCtrl::getTextureForFrameIdx(int frame_index, std::shared_ptr<Texture>& slot)
{
    return FrameTexture(frame_index, slot, false);
}

bool CSpriteAnimationCtrl::FrameTexture(int frame_index, std::shared_ptr<Texture>& slot, bool everyFrame)
{
    if (frame_index < 0 || static_cast<size_t>(frame_index) >= _data.anim_vec.size())
    {
        // Every draw asks for the next frame: a play mode outside the table names one past
        // the last frame each time, and a fatal box at every draw left the game unusable.
        // Logged once for each animation.
        ReportFrameDataCheck("((frame_index >= 0) && (frame_index < data.anim_vec.size()))", __FILE__, __LINE__,
                             "getTextureForFrameIdx", NHelper::toUtf8(_data.anim_name));
        return false;
    }
    AnimFrame& frame = _data.anim_vec[frame_index];
    if (frame.texture_cached)
    {
        slot = frame.texture_cached;
        return true;
    }
    // The request object exists only for a draw or a stepping call and only around the fetch; it
    // is reset at once so that it covers nothing after it.
    std::optional<CTextureMgr::FrameRequest> everyFrameRequest;
    if (everyFrame)
        everyFrameRequest.emplace();
    std::shared_ptr<Texture> texture = FetchTexture(frame.filepath);
    everyFrameRequest.reset();
    const std::wstring& path = frame.filepath.filepath_from_krw_top();
    if (!texture)
    {
        // A frame that keeps no texture is fetched again at every draw and every step onto
        // it: a missing image wrote an error line (and queued a box) each time.
        if (!everyFrame || _missing_frames_logged.insert(path).second)
            KRW_SPRITE_ERROR("getTextureForFrameIdx", fmt::format(L"animation texture does not exist: {}", path));
        return false;
    }
    // Once the image is had again its path is forgotten, so a later loss is logged anew.
    if (!_missing_frames_logged.empty())
        _missing_frames_logged.erase(path);
    // With cache type 2 the frame keeps no reference, so each call goes through the texture
    // manager; otherwise later calls take the early return above.
    if (_data.cache_type != 2)
        frame.texture_cached = texture;
    // The slot is written only on success. ShowFrame passes _texture itself, so a missing image
    // leaves the old picture standing.
    slot = std::move(texture);
    return true;
}

// Steps one frame in the current direction and applies the play mode only at the ends. It does not
// turn the direction round: play_backwards stays for the caller to change. Without frames the
// current index comes back.
int CSpriteAnimationCtrl::nextFrameIndexFrom(int frame_index) const
{
    const int count = static_cast<int>(_data.anim_vec.size());
    if (count == 0)
        return _data.frame_idx;
    const int next = _data.play_backwards == 1 ? frame_index - 1 : frame_index + 1;
    if (next >= 0 && next < count)
        return next;
    if (next >= count)
    {
        switch (_data.anim_type)
        {
        case AnimLoopType::ONCE:
            return count - 1;
        case AnimLoopType::REPEAT:
            return 0;
        case AnimLoopType::REPEAT_BACK_AND_FORTH:
            // The last frame is not shown twice: with 4 frames, 3 is followed by 2. With 2 frames
            // the answer is 0 either way; the guard is for a single frame, where count - 2 would
            // be -1.
            return count >= 3 ? count - 2 : 0;
        }
        // A mode outside the enum gets the index just past the end, which ShowFrame and
        // FrameTexture refuse.
        return next;
    }
    // Asked on every draw: a mode that cannot run backwards is reported once.
    if (_data.anim_type != AnimLoopType::REPEAT_BACK_AND_FORTH)
        KRW_FRAME_DATA_CHECK_FAILED("data.anim_type == AnimLoopType::REPEAT_BACK_AND_FORTH", "");
    // Before frame 0 the run turns forwards to frame 1, or stays on 0 when that is the only frame.
    return count > 1 ? 1 : 0;
}

bool CSpriteAnimationCtrl::token_evalutes_to_valid_frame_time(double value)
{
    // Written as "above 0" so that NaN is refused along with zero and negative values.
    if (value > 0.0)
        return true;
    KRW_SPRITE_ERROR("token_evalutes_to_valid_frame_time",
                     fmt::format(L"invalid animation time: '{}' evaluates to <= 0", value));
    return false;
}

bool CSpriteAnimationCtrl::ShowFrame(int frame_index, bool onceForTheIndex)
{
    if (_data.anim_vec.empty() || frame_index < 0 || static_cast<size_t>(frame_index) >= _data.anim_vec.size())
    {
        // A play mode outside the table refuses the same index on every update: an error
        // box every frame would leave the game unusable.
        if (!onceForTheIndex || _refused_frame_idx != frame_index)
            KRW_SPRITE_ERROR("UpdateAnimationToIdx", fmt::format(L"cannot update animation to idx: {}", frame_index));
        if (onceForTheIndex)
            _refused_frame_idx = frame_index;
        return false;
    }
    // An index within range clears the memory, so the same refusal is logged again if it returns
    // later.
    _refused_frame_idx.reset();
    // The index moves before the texture is fetched. If the fetch fails, the old texture,
    // rectangle and timing stay, but the next step counts from the new index.
    _data.frame_idx = frame_index;
    if (!FrameTexture(frame_index, _texture, onceForTheIndex))
        return false;
    const AnimFrame& frame = _data.anim_vec[frame_index];
    texture_rect = frame.texture_rect;
    // Cleared first, so a duration that cannot be evaluated leaves 0 and not the previous frame's
    // length; GetFrameProgress then reports 1.
    _data.frame_duration_ms = 0;
    if (const std::optional<double> value = EvaluateNumber(frame.duration);
        value && token_evalutes_to_valid_frame_time(*value))
    {
        // The base is truncated before multiplying: 33.9 ms with a frame count of 3 gives 99, not
        // 101. The product is formed in 64 bits and then clamped, so 2,000,000,000 times 2 becomes
        // 2,147,483,647 instead of overflowing.
        const int64_t duration = int64_t{TruncateToInt(*value)} * frame.frame_count;
        _data.frame_duration_ms = static_cast<int32_t>(std::clamp<int64_t>(duration, INT32_MIN, INT32_MAX));
    }
    _data.frame_passed_ms = 0.0f;
    return true;
}

void CSpriteAnimationCtrl::RestartAnimation()
{
    // ShowFrame would log an error for index 0 without frames, so an empty animation is left
    // alone.
    if (!_data.anim_vec.empty())
        UpdateAnimationToIdx(0);
}

void CSpriteAnimationCtrl::ReleaseCache()
{
    if (cache_released)
        return;
    // Only type 2 touches the pool.
    if (_data.cache_type == 2 && CTextureMgr::Exists())
        for (const AnimFrame& frame : _data.anim_vec)
            CTextureMgr::GetInstance().EraseLocked(frame.filepath.filepath_from_krw_top());
    // Set even when nothing was erased, so a second release does no work.
    cache_released = true;
}

void CSpriteAnimationCtrl::ReleaseAbandonedTransitionWait()
{
    ImageTransitionInfo& transition = _image_transition_info;
    if (!transition._is_image_transition || !transition.sync_cmd)
        return;
    // Released once: the parser may wait in WAIT_CMDFIN for something else later.
    transition.sync_cmd = false;
    if (!CParserMgr::Exists())
        return;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(transition.src_script_idx);
    // The parser may have gone or moved on since the transition began. Only one still in
    // WAIT_CMDFIN is set going, so any other state stays untouched.
    if (parser && parser->getParserState() == ParserState::WAIT_CMDFIN)
        parser->setParserState(ParserState::PARSE_CONT);
}

void CSpriteAnimationCtrl::Release()
{
    // A terminated object's transition never reaches its end: without this its waiting
    // script would hang.
    ReleaseAbandonedTransitionWait();
    ReleaseCache();
}

} // namespace krw
