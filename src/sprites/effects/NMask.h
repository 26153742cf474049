#pragma once
// NMask ("mask"): a mask image placed in the scene. Objects whose mask reference names it
// keep or hide their pixels by the alpha of the mask image at the same point of the
// screen (multiply keeps them where the mask is opaque and hides everything outside the
// mask's quad; inverse hides them where it is opaque); the mask's colour alpha weakens
// it. The mask image itself is never drawn. An overlay image of the mask's pixel size may
// be drawn at the mask's place like a sprite.
//
// Between draws the picture component always holds the mask image (the masked objects
// read it there); each draw switches it to the overlay and back. Both images are held for
// the object's whole life, so neither switch ever has to load an image again.
//
// Where the members are defined: NMask.cpp (making, drawing), NMask_save.cpp (save and
// the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "sprites/HeldPictures.h"
#include "sprites/ReportOnce.h"
#include "sprites/effects/sMask.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;

class NMask : public StateObj<sMask>
{
public:
    explicit NMask(const std::wstring& name);
    ~NMask() override;

    // The mask of the name showing the mask image (a path under "Images/" or an animation
    // name), with the overlay when overlayPath is not empty; camera relationship 2. Both
    // images must be in the texture cache and of one pixel size. None after "could not load
    // from: '{}'" naming the image that did not load. No update runs here.
    static std::shared_ptr<NMask> Create(const std::wstring& name, const std::wstring& maskPath,
                                         const std::wstring& overlayPath);
    // The saved mask made again from its two images, then its components restored. None
    // after an error line.
    static std::shared_ptr<NMask> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    // Draws the overlay, if any, and leaves the mask image in the picture component.
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;

    const HeldPictures& GetHeldPictures() const { return _held_pictures; }

    // The images as the picture component names them.
    std::wstring mask_filepath_or_anim_name;
    std::wstring mask_overlay_filepath_or_anim_name;

private:
    enum Cause : uint32_t
    {
        kOverlayNotLoaded,
        kMaskNotLoaded,
    };

    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    HeldPictures _held_pictures;
    ReportOnce _reports;
};

} // namespace krw
