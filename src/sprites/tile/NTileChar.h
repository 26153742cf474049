#pragma once
// NTileChar ("tilemap_char"): a figure walking on the walk area, drawn from one sprite
// sheet of eight rows of frames: the idle rows of down, up, left and right (rows 0 to 3,
// counted from the top) and their walk rows (4 to 7). Every row holds as many frames as
// fit across the sheet.
//
// The tile-walk tweens move the character; every update it looks at them: while one
// runs it shows the walk of its direction of travel (a walk along x decides over one
// along y), otherwise the idle state of the way it faces. Its frames step at a pace tied
// to its walk speed: an idle cycle lasts three cells' worth of walking, a walk cycle two.
// A walk's frames stand still while the character is outside the current screen space
// and none of its tweens was started there.
//
// The sheet and the animation clock live in the object (obj_data), outside the
// line-tracked record; they are saved with the object.
//
// Where the members are defined: NTileChar.cpp (making, update, drawing),
// NTileChar_save.cpp (save and the loader).
//
// Core thread only.

#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "objects/StateObj.h"
#include "sprites/tile/sTileChar.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;
class Texture;

// How long one cycle of an animation lasts.
enum class AnimationTimeType : int32_t
{
    total_ms = 0,       // value milliseconds
    per_walk_speed = 1, // value x the walk speed
    per_frame_ms = 2,   // value x the number of frames
};

struct AnimationTime
{
    int32_t type = static_cast<int32_t>(AnimationTimeType::per_walk_speed);
    float value = 0.f;
};

// One animation of the sheet: a row (from the top, from 0) read left to right from its
// first column.
struct StateAnimationInfo
{
    int32_t row_index = 0;
    int32_t total_frames = 1;
    AnimationTime animation_time;

    // The length of one cycle in milliseconds at the walk speed (milliseconds per cell).
    // A type outside the three is a failed check and 0.
    float animation_total_time_ms(int32_t walk_speed) const;
};

class NTileChar : public StateObj<sTileChar>
{
public:
    struct ObjData
    {
        // One frame's size in pixels; (0, 0) until Create, both at least 1 afterwards.
        CoreMath::Vector2<int> frame_size_px{0, 0};
        std::shared_ptr<Texture> texture;
        // Milliseconds into the cycle of the shown animation.
        float frame_time_passed_ms = 0.f;
        std::unordered_map<std::wstring, StateAnimationInfo> state_animation_infos;
    };

    // The animations every sheet holds, in sheet-table order (which is also the order of
    // the saved "info" elements).
    struct SheetRow
    {
        const wchar_t* state_name;
        StateAnimationInfo info;
    };
    static const std::array<SheetRow, 8>& SheetTable();

    explicit NTileChar(const std::wstring& name);
    ~NTileChar() override;

    // The character of the sheet image (resolved under "Images/") with frames of
    // frame_size_px, facing direction (1 left, 2 right, 3 up, 4 down, 0 none) and standing
    // at the offset from its cell's centre, showing the first frame of its idle state, at
    // the default walk speed, updated once. None for a frame size below 1 (silently) and a
    // texture the texture manager cannot give ("texture does not exist: {}"). A sheet with
    // fewer than eight rows is taken: the rows it lacks lie outside the picture; one
    // narrower than a frame has rows of no frames and shows its first. The caller has
    // fetched the image.
    static std::shared_ptr<NTileChar> Create(const std::wstring& name, const std::wstring& image,
                                             const CoreMath::Vector2<int>& frame_size_px,
                                             const CoreMath::Vector2<int>& offset_from_tile_center,
                                             int32_t direction);
    // The character saved in an "obj" element: made again from its sheet and frame size,
    // its components restored, then its state, clock and animations (each saved animation
    // checked against the sheet), updated once. None after an error line naming the
    // failed check.
    static std::shared_ptr<NTileChar> CreateFromData(const pugi::xml_node& obj_node);

    // The record's update, then the state chosen from the tile-walk tweens or the facing,
    // the clock advanced and the frame shown.
    void Update() override;
    // Draws the current frame through the sprite buffer, made on the first call.
    void Render() override;
    // The base writer, then "properties": the state, the sheet's path, the frame size,
    // the clock and the animations.
    void SaveToData(pugi::xml_node obj_node) override;

    const ObjData& GetObjData() const { return obj_data; }
    ObjData& GetObjData() { return obj_data; }
    // The sheet's rectangle, in texture units with y from the bottom, of the frame of the
    // animation; none without a sheet.
    std::optional<CoreMath::RectF> FrameRect(const StateAnimationInfo& info, int32_t frame) const;
    // Empty until the first Render.
    const std::shared_ptr<CSpriteBuffer>& GetSpriteBuffer() const { return _sprite_buffer; }

private:
    // The state the tweens or the facing ask for; a tween sets the facing it walks in.
    std::wstring WantedStateName();
    // The frame the clock stands in, 0 to total_frames - 1.
    int32_t CurrentFrame(const StateAnimationInfo& info, float total_ms) const;
    // The walk speed of the record's picture.
    int32_t WalkSpeed();
    void ShowFrame(const StateAnimationInfo& info, int32_t frame);

    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    ObjData obj_data;
};

} // namespace krw
