#pragma once
// NButton: the button object (type button): one image per interaction state, driven by the
// pointer through its clickable component. Its state record sButton holds the images and
// sounds, the hit area and the highlight condition; the object holds the current button
// state, what a click triggers and the sprite buffer it draws through.
//
// A button of trigger type 1 is a backlog voice button: it stands beside row
// backlogVoiceLine of the open backlog's window and replays that row's voice. While the
// backlog is closed its hit test answers false.
//
// The clickable component runs the pointer's state machine and the click's command; the
// button installs the hit test and the state callables, and on each change shows the
// state's image, queues the touched and clicked sounds (as "soundEffect" lines of the
// objects "vn_<name>_touchedSound" and "vn_<name>_clickedSound"), keeps the button wait
// groups of the system variables, and replays a backlog voice. A highlight condition that
// evaluates to "true" shows image_highlighted and silences the sounds. Save and load live
// in Button_save.cpp.
//
// Core thread only.

#include "foundation/Rect.h"
#include "gamestate/LineTrackVar.h"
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

class CSpriteBuffer;

enum class BtnState : uint8_t
{
    UNTOUCHED = 0,
    TOUCHED = 1,
    PRESSED = 2,
    CLICKED = 3,
    HIGHLIGHTED = 5,
    NONE = 6,
};

struct sButton : public NState_Abstract
{
    // After the node and location of every record: renderable, picture, transform, colour,
    // playable (playing), tween control, clickable, mask, shader control, and a location
    // of its own in place of the first.
    sButton();
    sButton(const sButton&) = default;
    ~sButton() override;

    UIBasicRes resources;
    // The hit area in image pixels from the image's top-left corner; the whole image once
    // the button is made.
    CoreMath::RectF touchArea{0.f, 0.f, 0.f, 0.f};
    // An area in pointer coordinates the pointer must also be inside.
    std::optional<CoreMath::RectF> touchAreaScreen;
    // An expression; the button is highlighted while it evaluates to "true".
    std::wstring highlightCondition;
};

class NButton : public StateObj<sButton>
{
public:
    enum TriggerType : uint8_t
    {
        kTriggerNone = 0,
        kTriggerBacklogVoice = 1,
        kTriggerCommand = 2,
    };

    explicit NButton(const std::wstring& name);
    ~NButton() override;

    // A button showing the resources' images (the defaults chain already applied); none
    // when image_untouched, image_touched or image_clicked cannot be loaded. The button is
    // not in the tree: the caller places it, sets its trigger, runs Init_BtnState and adds
    // it.
    static std::shared_ptr<NButton> Create(const std::wstring& name, const UIBasicRes& res);

    // The record's update, then the highlight rule, then (voice buttons) the backlog line.
    void Update() override;
    // The current image through the sprite buffer; a voice button only while its line is
    // in the open backlog.
    void Render() override;
    // Leaves the button's wait group, then releases the record's components.
    void Release() override;
    // The base part, then "properties": trigger type, transparency flag, the resources,
    // the touch areas and the highlight condition.
    void SaveToData(pugi::xml_node obj_node) override;
    // The button saved in an "obj" element; none after an error line naming the failed
    // check ("obj_node", "resources", "obj", "obj->InitFromData(obj_node)").
    static std::shared_ptr<NButton> CreateFromData(const pugi::xml_node& obj_node);

    // The first state: TOUCHED when the clickable may take the pointer and the pointer is
    // on the button, else UNTOUCHED, shown with its image, without sound.
    void Init_BtnState();
    // Stores the requested state (true) after showing its image, or the highlighted image
    // while the highlight holds; queues the sounds and handles a click. False, changing
    // nothing more, for a button that is not alive, a voice button without its line, or a
    // request equal to the stored state (its image is still shown).
    bool Update_BtnState(BtnState requested);
    // The row of the backlog window whose voice a voice button replays.
    void SetBacklogVoiceLine(int32_t line) { backlogVoiceLine = line; }

    BtnState GetBtnState() const { return _btn_state.getCurVal(); }
    int32_t GetBacklogVoiceLine() const { return backlogVoiceLine; }

    // A non-transparent image pixel under the pointer is also required for a hit.
    bool _ignore_trans = false;
    uint8_t triggerType = kTriggerNone;

    // The hit test: the pointer inside the hit area (rotation ignored), inside the screen
    // area when there is one, on an opaque pixel with _ignore_trans; never for a voice
    // button while the backlog is closed, nor for a member of a wait group that was clicked.
    // Without a position, the pointer where it is now.
    bool IsPointerOver();
    bool IsPointerOver(CoreMath::Vector2<float> pointer);
    // The highlight condition evaluates to the text "true". Its evaluation errors are
    // logged the first time for each condition text, not every frame.
    bool IsHighlighted();

private:
    // Shows the state's image; CLICKED and NONE keep the image shown.
    void SetImageForState(BtnState state);
    // The click: freezes a wait-group member pressed, replays a voice button's line.
    void HandleClick();
    // The wait group (its prefix) whose names hold this button; empty when none does.
    std::optional<std::wstring> FindWaitGroupPrefix() const;
    // Places a voice button beside its backlog line in the textbox's alpha.
    void FollowBacklogLine();
    void execBacklogVoiceReplay();
    void QueueTouchedSound();
    void QueueClickedSound();

    LineTrackVar<BtnState> _btn_state{BtnState::NONE};
    int32_t backlogVoiceLine = -1;
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    // The highlight condition whose evaluation has logged its errors once.
    std::wstring _highlight_condition_logged;
    bool _highlight_logged = false;
};

} // namespace krw
