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
// What is here: the record, making a button from its images, marking it for the backlog,
// and its first state with that state's image. The clickable's state callbacks, the
// sounds, the highlight, drawing, following the backlog line, the replay and the saving of
// buttons are not built yet: a button shows its first image and reacts to nothing.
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

    void Update() override { UpdateState(); }

    // The first state: TOUCHED when the clickable may take the pointer and the pointer is
    // on the button, else UNTOUCHED, shown with its image, without sound.
    void Init_BtnState();
    // The row of the backlog window whose voice a voice button replays.
    void SetBacklogVoiceLine(int32_t line) { backlogVoiceLine = line; }

    BtnState GetBtnState() const { return _btn_state.getCurVal(); }
    int32_t GetBacklogVoiceLine() const { return backlogVoiceLine; }

    // A non-transparent image pixel under the pointer is also required for a hit.
    bool _ignore_trans = false;
    uint8_t triggerType = kTriggerNone;

private:
    // The pointer is inside the hit area (rotation ignored); a voice button is never hit
    // while the backlog is closed.
    bool IsPointerOver();
    // Shows the state's image; CLICKED and NONE keep the image shown.
    void SetImageForState(BtnState state);

    LineTrackVar<BtnState> _btn_state{BtnState::NONE};
    int32_t backlogVoiceLine = -1;
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

} // namespace krw
