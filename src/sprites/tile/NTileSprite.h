#pragma once
// NTileSprite ("tilemap_cg"): a still picture or a frame animation standing on a cell of
// the walk area. The record's tile configuration holds its cell, offset from the cell's
// centre and facing; its picture holds the image and the walk speed; the tile-walk tweens
// move it from cell to cell. The creating command places it on its cell and hangs it
// under the walk-area object; the draw order sorts it by its cell.
//
// Where the members are defined: NTileSprite.cpp (making, update, drawing),
// NTileSprite_save.cpp (save and the loader).
//
// Core thread only.

#include "foundation/Vector.h"
#include "objects/StateObj.h"
#include "sprites/tile/sTileSprite.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;

class NTileSprite : public StateObj<sTileSprite>
{
public:
    explicit NTileSprite(const std::wstring& name);
    ~NTileSprite() override;

    // The picture of image (an image under "Images/" or an animation name; enclosing
    // quotes removed) with centred bounds of its size, the offset from the cell's centre,
    // the default walk speed, updated once. None when the picture does not load (the
    // picture says why) or, as a failed check, while no walk area is set. Cells that are
    // not square give a warning: a walk along x then lasts as long as one along y over a
    // different distance. The caller has fetched the image.
    static std::shared_ptr<NTileSprite> Create(const std::wstring& name, const std::wstring& image,
                                               const CoreMath::Vector2<int>& offset_from_tile_center);
    // The object saved in an "obj" element with its components, walk speed included; no
    // walk-area check and no update. None after an error line naming the failed check.
    static std::shared_ptr<NTileSprite> CreateFromData(const pugi::xml_node& obj_node);

    // The record's update and nothing more: the picture animates itself.
    void Update() override;
    // Draws the current picture through the sprite buffer, made on the first call.
    void Render() override;
    // The base writer and an empty "properties".
    void SaveToData(pugi::xml_node obj_node) override;

    // Empty until the first Render.
    const std::shared_ptr<CSpriteBuffer>& GetSpriteBuffer() const { return _sprite_buffer; }

private:
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

} // namespace krw
