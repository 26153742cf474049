#pragma once
// NSprite: the object that shows one picture, a background ("bg") or a character or
// foreground picture ("cg"); the type given at construction decides which. The picture,
// its frames and size override live in the record's picture component; position, bounds,
// colour, tweens, mask and effects in the other components of sSprite. A background is
// fitted to the application resolution when it is made or loaded, never later.
//
// The object itself only holds the sprite buffer through which it draws, made on its
// first draw. The buffer is not part of the record: the object pass draws a record that
// holds a sprite buffer through it and never calls that object's Render.
//
// Where the members are defined: NSprite.cpp (making, update, drawing), NSprite_save.cpp
// (the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "sprites/sSprite.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;

class NSprite : public StateObj<sSprite>
{
public:
    // Loads nothing: callers that only construct (the loader, the trackbar) set the
    // picture themselves.
    NSprite(NType nType, const std::wstring& name);
    ~NSprite() override;

    // A picture object of type cg or bg showing the image or animation named by path (an
    // enclosing pair of double quotes is removed): a background fitted to the application
    // resolution, bounds centred on the shown size, updated once. None when the picture
    // cannot be loaded (the picture component logs why). The caller fetches the image
    // first and attaches the object to the tree.
    static std::shared_ptr<NSprite> Create(NType nType, const std::wstring& name, const std::wstring& path);

    // The object saved in an "obj" element, as the tree loader dispatched it by its type
    // (cg or bg): base fields and components restored, a background fitted to the
    // resolution as it is now. None after an error line naming the failed check.
    static std::shared_ptr<NSprite> CreateFromData(const pugi::xml_node& obj_node, NType nType);

    // When the shown size differs from the application resolution in width or height, the
    // picture is drawn at the resolution (its size override); an equal size changes nothing.
    void FitToScreen();

    // The record's update and nothing more.
    void Update() override;
    // Draws the current picture through the sprite buffer, made on the first call.
    void Render() override;

    // Empty until the first Render.
    const std::shared_ptr<CSpriteBuffer>& GetSpriteBuffer() const { return _sprite_buffer; }

private:
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

} // namespace krw
