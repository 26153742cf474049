#pragma once
// NTrackbar: the slider object (type trackbar). It ties a numeric script variable, or the
// backlog's scroll position ("vn_backlog_pos"), to the place of a knob image along a
// horizontal or vertical span: dragging the knob writes the variable, and every frame the
// knob is placed from it. The track itself is not drawn.
//
// The knob is a picture object outside the object tree. It becomes a child of the
// trackbar's node only while the trackbar runs its update phases, so it moves and fades
// with the trackbar but is never found, saved or destroyed as an object of its own.
//
// The knob's images and sounds are a UIBasicRes: untouched, touched (on hover, with
// sound_touched when coming from idle) and clicked (pressed, held and released; the press
// plays sound_clicked). Both sounds play as the sound effect "vn_<name>_sound".
//
// A span of zero length or a range whose two values are equal gives the ratio 0: no
// division by zero reaches the knob or the variable.
//
// Core thread only. Save and load live in Trackbar_save.cpp.

#include "foundation/Vector.h"
#include "input/UIBasicRes.h"
#include "objects/StateObj.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NSprite;

struct sTrackbar : public NState_Abstract
{
    // After the node and location of every record: renderable, transform, colour,
    // clickable, playable (playing), tween control. No picture: the knob has it.
    sTrackbar();
    sTrackbar(const sTrackbar&) = default;
    ~sTrackbar() override;

    UIBasicRes resources;
    // Start and end of the span in pointer coordinates along the axis.
    CoreMath::Vector2<int> position_range{-1, -1};
    bool is_horizontal = true;
    std::wstring trackVarName;
    // The variable's value at the start (x) and at the end (y) of the span.
    CoreMath::Vector2<int> trackVarRange{0, 0};
    bool ignore_transparent_pixels = false;
};

class NTrackbar : public StateObj<sTrackbar>
{
public:
    // The name of the variable that stands for the backlog's scroll position.
    static constexpr const wchar_t* kBacklogPosition = L"vn_backlog_pos";
    // The backlog's own scroll bar: saved without its properties.
    static constexpr const wchar_t* kBacklogScrollbar = L"~vn_backlog_scrollbarBall";

    explicit NTrackbar(const std::wstring& name);
    ~NTrackbar() override;

    // A trackbar whose create origin stands at (x, y) with depth r, its span running
    // length pixels from x (horizontal) or y (vertical), bound to the variable with the
    // values at the span's two ends. None when the variable is missing or no number, or
    // the knob's image does not load. The caller adds it to the tree.
    static std::shared_ptr<NTrackbar> Create(const std::wstring& name, int32_t x, int32_t y, int32_t r,
                                             bool is_horizontal, int32_t length, const std::wstring& trackVarName,
                                             int32_t rangeStart, int32_t rangeEnd, const UIBasicRes& res,
                                             int32_t cameraRelationship);

    void SetIgnoreTrans(bool ignore) { GetState().ignore_transparent_pixels = ignore; }

    // The knob's phases as a child, the record's update (the drag), then the knob placed
    // from the variable.
    void Update() override;
    // Draws the knob.
    void Render() override;
    // The base part, then "properties"; nothing for the backlog's scroll bar.
    void SaveToData(pugi::xml_node obj_node) override;
    // The trackbar saved in an "obj" element; none after an error line naming the failed
    // check. The backlog's scroll bar, saved without properties, is passed over silently.
    static std::shared_ptr<NTrackbar> CreateFromData(const pugi::xml_node& obj_node);

    // The bound variable exists and is a number; else the error line "(ExecuteTrackbar)
    // var:'<name>' doesn't exist!" or "... is not a number!".
    bool isValid();
    // The knob's image (and sound) for a clickable state; false when the image does not load.
    bool UpdateClickableState(uint8_t state);
    // The drag: the pointer's place along the span written to the variable.
    void setTrackballVal();
    // The knob placed from the variable; false (one error line per trackbar) while the
    // variable is missing or no number, the knob then staying where it is.
    bool UpdateTrackballVal();
    // The hit test, on the knob only, at the pointer's game-screen position.
    bool IsPointerOver(CoreMath::Vector2<float> pointer);

    const std::shared_ptr<NSprite>& GetTrackball() const { return _trackball; }

private:
    bool Init();
    // The ratio 0 to 1 of the variable inside its range (reversed for a falling range);
    // none when the variable is missing or no number.
    std::optional<double> VariableRatio();

    std::shared_ptr<NSprite> _trackball;
};

} // namespace krw
