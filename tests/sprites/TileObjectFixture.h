#pragma once
// Fixture of the tile sprite and tile character tests: the effect-object scene (an
// offscreen 1280 x 720 GL window, the engine on a temporary game folder on a fake clock,
// pictures written as PNG files, texel-exact sampling) with a walk area made of a tile
// layer, and walk tweens put on objects as the tile-walk commands put them.
//
//   WalkArea(32, 32);                                   // layer "walk", cells of 32 x 32
//   Sheet("hero.png", 3, 8, 32);                        // 3 x 8 frames, one colour each
//   auto hero = Added(NTileChar::Create(L"hero", L"hero.png", {32, 32}, {0, 0}, 4));
//   Walk(*hero, TweenType::tile_move_x, 672, 640);      // walking left

#include "sprites/EffectObjectFixture.h"
#include "tweens/TweenInfo.h"

#include <string>
#include <utility>
#include <vector>

namespace krw {
class NObj;
}

namespace tileobjtest {

using effectobjtest::Rgba;

class TileObjectTest : public effectobjtest::EffectObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The tile layer "walk" of a 4 x 4 map of cells of that size under the root, made the
    // path finder's walk area with that cell size.
    void WalkArea(int cellWidth, int cellHeight);
    // No walk area.
    static void NoWalkArea();
    // Data/Maps/<name>: a map of width x height tiles of the size on a one-tile set of that
    // colour, with the layers (name, tile ids) in order.
    void WriteMap(const std::string& name, int width, int height, int tileWidth, int tileHeight,
                  const std::vector<std::pair<std::string, std::vector<int>>>& layers, const Rgba& colour);

    // The colour of frame (column, row) of a sheet written by Sheet.
    static Rgba FrameColour(int column, int row);
    // Images/<name>: columns x rows frames of side x side pixels, each of one colour.
    void Sheet(const std::string& name, int columns, int rows, int side);

    // A tile walk along one axis from one pixel coordinate to another, lasting ms, pushed on
    // the object's tween control as a tile-walk command pushes it. True when taken.
    static bool Walk(krw::NObj& obj, krw::TweenType axis, float from, float to, double ms = 100000.0,
                     const std::wstring* screenspace = nullptr);

    // The pixel at the object's world centre after a drawn frame.
    Rgba CentrePixel(krw::NObj& obj);
};

} // namespace tileobjtest
