#pragma once
// NCursor: the mouse cursor object of a game state (type sysMouseCursor, named
// "vn_mousecursor"). It lives outside the object tree, in the entity record; the object
// manager updates it with the other system entities and the render manager draws it last,
// in screen space, so it is always on top.
//
// It shows either an image whose centre follows the pointer (the system cursor hidden) or,
// without an image, the system arrow. After the pointer has stood still for the system
// variables' mouseCursorAutoHide_ms it hides both until the pointer moves; while a tween
// runs on the cursor that timer neither advances nor resets.
//
// Where the members are defined: Cursor.cpp (making, image, update, drawing),
// Cursor_save.cpp (the loader).
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;

// The record: non-destroyable, renderable on the camera (screen space), the picture, the
// transform, the tween control and the mask, in this order.
struct sCursor : public NState_Abstract
{
    sCursor();
    sCursor(const sCursor&) = default;
    ~sCursor() override;
};

class NCursor : public StateObj<sCursor>
{
public:
    static constexpr const wchar_t* kName = L"vn_mousecursor";

    explicit NCursor(const std::wstring& name = kName);
    // Shows the system arrow again while the engine core exists.
    ~NCursor() override;

    // A cursor with its own sprite buffer.
    static std::shared_ptr<NCursor> Create();
    // The cursor saved in an "obj" element (base part and components). None after an
    // error line naming the failed check.
    static std::shared_ptr<NCursor> CreateFromData(const pugi::xml_node& obj_node);

    // "none": no image (the system arrow shows). Otherwise the image becomes the cursor,
    // centred on the pointer; false when it does not load.
    bool SetImage(const std::wstring& text);

    // The record's update, the still timer and the move to the pointer.
    void Update() override;
    // The system arrow or no system cursor, and the image through the sprite buffer.
    void Render() override;
    bool IsSavedInScreenshot() override { return false; }

    // False while auto-hidden.
    bool IsShown() const { return _shown; }
    float GetStillMs() const { return _still_ms; }

private:
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    bool _shown = true;
    float _still_ms = 0.0f;
};

} // namespace krw
