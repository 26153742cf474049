/*
 * Runs a character on a tile map, animated from a sheet with one row of frames per state. Create
 * loads the sheet, fills the animation table, shows a first frame and runs one Update. Each Update
 * derives the wanted state from the running tile-move tweens, pushes a new state when the name
 * changes, moves the clock on and shows the frame the clock falls in. The clock,
 * frame_time_passed_ms, belongs to the object and not to a state, so it carries over from one
 * state to the next. Render draws through a sprite buffer made on first use.
 */
#include "sprites/tile/NTileChar.h"

#include "buffers/SpriteBuffer.h"
#include "buffers/Texture.h"
#include "components/Location.h"
#include "components/SpriteAnimation.h"
#include "components/SpriteAnimation_detail.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/TimeMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NFilepath.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>

namespace krw {

namespace {

const wchar_t* IdleStateOf(int32_t direction)
{
    switch (direction)
    {
    case 1:
        return L"left.idle";
    case 2:
        return L"right.idle";
    case 3:
        return L"up.idle";
    default:
        return L"down.idle";
    }
}

// The state a new character shows before its first update picks the idle state of its
// facing: no facing (or an unknown one) gives right here, and down from the update.
const wchar_t* FirstStateOf(int32_t direction)
{
    return direction == 1 || direction == 3 || direction == 4 ? IdleStateOf(direction) : L"right.idle";
}

// Goes by the prefix alone, so "left.idle" and "left.walk" both give 1. Any name that is not left,
// right or up counts as down, matching the default of IdleStateOf.
int32_t DirectionOfStateName(const std::wstring& name)
{
    if (name.starts_with(L"left"))
        return 1;
    if (name.starts_with(L"right"))
        return 2;
    if (name.starts_with(L"up"))
        return 3;
    return 4;
}

// A cycle length the clock can run on: positive and finite. A walk speed, a value or a
// type that gives anything else stops the clock at 0 on the first frame.
bool IsUsableCycle(float total_ms) { return std::isfinite(total_ms) && total_ms > 0.f; }

} // namespace

// Gives the length of the whole cycle, not of one frame. With a value of 3, a per_walk_speed
// animation at walk speed 200 lasts 600 ms; with a value of 100, a per_frame_ms one of 4 frames
// lasts 400 ms.
float StateAnimationInfo::animation_total_time_ms(int32_t walk_speed) const
{
    switch (static_cast<AnimationTimeType>(animation_time.type))
    {
    case AnimationTimeType::total_ms:
        return animation_time.value;
    case AnimationTimeType::per_walk_speed:
        return animation_time.value * static_cast<float>(walk_speed);
    case AnimationTimeType::per_frame_ms:
        return animation_time.value * static_cast<float>(total_frames);
    }
    // The loader refuses other types: only a broken invariant gets here.
    KRW_FAILED_CHECK("false", "");
    return 0.f;
}

// Sheet rows 0 to 3 are the idle states and rows 4 to 7 the walks, both in the order down, up,
// left, right. The state names must match those built by IdleStateOf and WantedStateName, or
// Update finds no animation for them.
const std::array<NTileChar::SheetRow, 8>& NTileChar::SheetTable()
{
    constexpr int32_t walkSpeed = static_cast<int32_t>(AnimationTimeType::per_walk_speed);
    // total_frames is the sheet's frames per row, set when a sheet is read.
    static const std::array<SheetRow, 8> s_rows{{
        {L"down.idle", {0, 1, {walkSpeed, 3.f}}},
        {L"down.walk", {4, 1, {walkSpeed, 2.f}}},
        {L"up.idle", {1, 1, {walkSpeed, 3.f}}},
        {L"up.walk", {5, 1, {walkSpeed, 2.f}}},
        {L"left.idle", {2, 1, {walkSpeed, 3.f}}},
        {L"left.walk", {6, 1, {walkSpeed, 2.f}}},
        {L"right.idle", {3, 1, {walkSpeed, 3.f}}},
        {L"right.walk", {7, 1, {walkSpeed, 2.f}}},
    }};
    return s_rows;
}

NTileChar::NTileChar(const std::wstring& name) : StateObj<sTileChar>(NType::tilemap_char, name) {}

NTileChar::~NTileChar()
{
    _sprite_buffer.reset();
    obj_data.texture.reset();
}

std::shared_ptr<NTileChar> NTileChar::Create(const std::wstring& name, const std::wstring& image,
                                             const CoreMath::Vector2<int>& frame_size_px,
                                             const CoreMath::Vector2<int>& offset_from_tile_center,
                                             int32_t direction)
{
    auto obj = std::make_shared<NTileChar>(name);
    // Checked before anything is loaded, because the frame size divides the sheet size below.
    if (frame_size_px.x < 1 || frame_size_px.y < 1)
        return nullptr;
    obj->obj_data.frame_size_px = frame_size_px;

    NFilepath path;
    std::shared_ptr<Texture> texture;
    // A path that does not resolve leaves texture null, so it ends in the same error as a texture
    // that cannot be fetched.
    if (SpriteAnimationDetail::ResolveImagePath(image, path))
        texture = SpriteAnimationDetail::FetchTexture(path);
    if (!texture)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"texture does not exist: {}", path.filepath_from_krw_top())));
        return nullptr;
    }
    // Read before the move below, which leaves the local pointer null.
    const CoreMath::Vector2<int> size = texture->GetSize();
    obj->obj_data.texture = std::move(texture);

    sTileChar& state = obj->GetState(NStateGetMethod::PUSH);
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
    // A partial frame at the right edge is dropped: a sheet 130 pixels wide with frames of 32 has
    // 4 per row. A frame wider than the sheet gives 0, which CurrentFrame answers with frame 0.
    const int32_t framesPerRow = size.x / frame_size_px.x;
    for (const SheetRow& row : SheetTable())
    {
        StateAnimationInfo info = row.info;
        info.total_frames = framesPerRow;
        obj->obj_data.state_animation_infos[row.state_name] = info;
    }
    tile->direction = direction;
    state._state_name = FirstStateOf(direction);
    const auto found = obj->obj_data.state_animation_infos.find(state._state_name);
    if (found == obj->obj_data.state_animation_infos.end())
    {
        KRW_FAILED_CHECK("obj_data.state_animation_infos.find(cur_state) != obj_data.state_animation_infos.end()", "");
        return nullptr;
    }
    obj->ShowFrame(found->second, 0);
    // Must be set before Update, since WalkSpeed reads this field back to time the cycles.
    picture->_data.frames_total_duration_ms_override = DefaultWalkSpeedMs();
    tile->offset_from_tile_center = offset_from_tile_center;
    // Needs the frame shown above, as the bounds are taken from the picture's render size.
    const CoreMath::Vector2<int> shown = picture->GetCurrentTextureInfo().render_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(shown.x), static_cast<float>(shown.y));
    // With no walk running, a character created with direction 0 goes from "right.idle" to
    // "down.idle" here, and its direction becomes 4, before the caller receives it.
    obj->Update();
    return obj;
}

// Gives the frame's rectangle as fractions of the texture. In a sheet of 128 by 256 with frames of
// 32 by 32, frame 1 of row 4 has x 32/128 = 0.25, y (8 - 1 - 4) * 32/256 = 0.375, width 0.25 and
// height 0.125. Without a texture or a usable size there is no rectangle, and ShowFrame then
// leaves the picture as it was.
std::optional<CoreMath::RectF> NTileChar::FrameRect(const StateAnimationInfo& info, int32_t frame) const
{
    if (!obj_data.texture || obj_data.frame_size_px.x < 1 || obj_data.frame_size_px.y < 1)
        return std::nullopt;
    const CoreMath::Vector2<int> size = obj_data.texture->GetSize();
    if (size.x < 1 || size.y < 1)
        return std::nullopt;
    const float w = static_cast<float>(size.x);
    const float h = static_cast<float>(size.y);
    const CoreMath::Vector2<int>& frameSize = obj_data.frame_size_px;
    const int32_t rows = size.y / frameSize.y;
    // Textures keep the image's bottom row at y 0; rows are counted from the top.
    return CoreMath::RectF(static_cast<float>(frame * frameSize.x) / w,
                           static_cast<float>((rows - 1 - info.row_index) * frameSize.y) / h,
                           static_cast<float>(frameSize.x) / w, static_cast<float>(frameSize.y) / h);
}

void NTileChar::ShowFrame(const StateAnimationInfo& info, int32_t frame)
{
    const std::optional<CoreMath::RectF> rect = FrameRect(info, frame);
    if (!rect)
        return;
    GetState().FindComponent<CSpriteAnimationCtrl>()->SetTexture(obj_data.texture, *rect);
}

// The walk speed lives in the current state's picture component, so a change to that override
// alters the cycle length from the next Update.
int32_t NTileChar::WalkSpeed()
{
    return GetState().FindComponent<CSpriteAnimationCtrl>()->_data.frames_total_duration_ms_override;
}

// Not a plain query: it also writes the facing into the current state's tile configuration. A move
// along x from 5 to 3 gives "left.walk" and direction 1; the same move along y gives "up.walk" and
// direction 3. Equal ends count as forwards, so right or down.
std::wstring NTileChar::WantedStateName()
{
    sTileChar& state = GetState();
    CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    // The last running walk of an axis decides; one along x decides over one along y.
    for (const TweenType axis : {TweenType::tile_move_x, TweenType::tile_move_y})
    {
        if (!tweens->HasTweenOfTypes({axis}))
            continue;
        const bool alongX = axis == TweenType::tile_move_x;
        // Kept as the answer when no tween of this axis has both a start and an end value.
        std::wstring wanted = state._state_name;
        for (const TweenInfo& tween : tweens->GetTweenList())
        {
            if (tween.tweenType != axis || tween.initVals.empty() || tween.destVals.empty())
                continue;
            const bool backwards = tween.initVals[0] > tween.destVals[0];
            tile->direction = alongX ? (backwards ? 1 : 2) : (backwards ? 3 : 4);
            wanted = alongX ? (backwards ? L"left.walk" : L"right.walk") : (backwards ? L"up.walk" : L"down.walk");
        }
        return wanted;
    }
    // The direction written during the last walk is still there, so a character that stops goes on
    // facing the way it went.
    return IdleStateOf(tile->direction);
}

// At 250 ms into a 400 ms cycle of 4 frames, 250 / 400 * 4 = 2.5 gives frame 2. The clamp also
// matters when the clock is paused beyond a shorter new cycle: 500 ms would give frame 5 and is
// held at 3.
int32_t NTileChar::CurrentFrame(const StateAnimationInfo& info, float total_ms) const
{
    if (!IsUsableCycle(total_ms) || info.total_frames < 1)
        return 0;
    const double frame = std::floor(static_cast<double>(obj_data.frame_time_passed_ms) / total_ms * info.total_frames);
    // Rounding can land a time just below the cycle's end on total_frames itself.
    return static_cast<int32_t>(std::clamp(frame, 0.0, static_cast<double>(info.total_frames - 1)));
}

void NTileChar::Update()
{
    UpdateState();
    const std::wstring wanted = WantedStateName();
    if (wanted != GetState()._state_name)
    {
        sTileChar& state = GetState(NStateGetMethod::PUSH);
        state._state_name = wanted;
        // The new animation goes on from the start of the frame the time falls in: the
        // clock is not reset.
        if (const auto next = obj_data.state_animation_infos.find(wanted); next != obj_data.state_animation_infos.end())
        {
            // WalkSpeed reads the state just pushed. The max keeps a sheet with no whole frame
            // from dividing by zero.
            const float frameMs = next->second.animation_total_time_ms(WalkSpeed()) /
                                  static_cast<float>(std::max(next->second.total_frames, 1));
            // With frames of 100 ms, a clock at 250 goes back to 200. The check is needed because
            // fmod by zero gives NaN, which would then stay in the clock.
            if (IsUsableCycle(frameMs))
                obj_data.frame_time_passed_ms -= std::fmod(obj_data.frame_time_passed_ms, frameMs);
            else
                obj_data.frame_time_passed_ms = 0.f;
        }
        // Makes the pushed state's direction agree with its name, which also turns an unknown
        // facing into 4.
        state.FindComponent<CTileConfiguration>()->direction = DirectionOfStateName(wanted);
    }

    // Fetched after the possible push, so the components used below belong to the state that is
    // now current.
    sTileChar& state = GetState();
    const auto found = obj_data.state_animation_infos.find(state._state_name);
    // A state name without an animation leaves both the picture and the clock untouched.
    if (found == obj_data.state_animation_infos.end())
        return;
    const StateAnimationInfo& info = found->second;
    const float total = info.animation_total_time_ms(WalkSpeed());
    const CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>();
    const CLocation* location = state.FindComponent<CLocation>();
    // Idle animations run everywhere; a walk moves on only while its location or one of its tweens
    // is in the current screenspace. Otherwise the clock holds still and the same frame is shown
    // again.
    const bool runs = state._state_name.find(L"idle") != std::wstring::npos ||
                      (location != nullptr && location->IsInCurrentScreenspace()) ||
                      tweens->HasTweenInCurrentScreenspace();
    if (!IsUsableCycle(total))
        obj_data.frame_time_passed_ms = 0.f;
    else if (runs)
    {
        const double delta = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaUpdateMs() : 0.0;
        const double sum = static_cast<double>(obj_data.frame_time_passed_ms) + delta;
        // Wraps instead of restarting, so the time past the end is kept: 390 ms plus 16 ms in a
        // 400 ms cycle gives 6 ms.
        obj_data.frame_time_passed_ms = std::fmod(static_cast<float>(sum), total);
    }
    ShowFrame(info, CurrentFrame(info, total));
}

void NTileChar::Render()
{
    // Made on the first draw and kept for later ones, so a character that is never rendered needs
    // no buffer.
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

} // namespace krw
