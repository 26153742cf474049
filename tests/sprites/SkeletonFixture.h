#pragma once
// The small skeleton every skeleton test uses, written by hand.
//
// Bones: root at the origin, body on root, head 40 units above body. Slots in draw order:
// body (region "body"), head (region "head", or "head2" when switched), glow on the head
// bone, 40 units to its right, drawn additively. Every attachment is 32 x 32 units showing
// a 16 x 16 region of the 64 x 16 page "hero.png":
//   body  x 0..15   red
//   head  x 16..31  green top half, white bottom half (so a picture upside down shows)
//   head2 x 32..47  yellow
//   glow  x 48..63  dark blue (0, 0, 128)
// Animations: "idle" (2 s, holds the setup pose), "walk" (1 s): root moves from x 0 to 100,
// body turns to 90 degrees by a stepped key at 0.5 s and back by 1 s, the head switches to
// "head2" at 0.5 s.

#include "buffers/SpriteScene.h"

#include <string>

namespace skeletontest {

inline constexpr const char* kHeroJson = R"({
  "skeleton": {"spine": "4.2"},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root"},
    {"name": "head", "parent": "body", "y": 40}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "body"},
    {"name": "head", "bone": "head", "attachment": "head"},
    {"name": "glow", "bone": "head", "attachment": "glow", "blend": "additive"}
  ],
  "skins": [
    {"name": "default", "attachments": {
      "body": {"body": {"width": 32, "height": 32}},
      "head": {"head": {"width": 32, "height": 32}, "head2": {"width": 32, "height": 32}},
      "glow": {"glow": {"x": 40, "width": 32, "height": 32}}
    }}
  ],
  "animations": {
    "idle": {"bones": {"body": {"translate": [{"time": 0}, {"time": 2}]}}},
    "walk": {
      "bones": {
        "root": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 100}]},
        "body": {"rotate": [{"value": 0}, {"time": 0.5, "value": 90, "curve": "stepped"}, {"time": 1, "value": 0}]}
      },
      "slots": {"head": {"attachment": [{"time": 0, "name": "head"}, {"time": 0.5, "name": "head2"}]}}
    }
  }
})";

inline constexpr const char* kHeroAtlas = R"(
hero.png
size: 64,16
format: RGBA8888
filter: Nearest,Nearest
repeat: none
body
  bounds: 0,0,16,16
head
  bounds: 16,0,16,16
head2
  bounds: 32,0,16,16
glow
  bounds: 48,0,16,16
)";

inline const spritetest::Rgba kBodyRed{255, 0, 0, 255};
inline const spritetest::Rgba kHeadGreen{0, 255, 0, 255};
inline const spritetest::Rgba kHeadWhite{255, 255, 255, 255};
inline const spritetest::Rgba kHead2Yellow{255, 255, 0, 255};
inline const spritetest::Rgba kGlowBlue{0, 0, 128, 255};

// The page image's pixel, row 0 at the top.
inline spritetest::Rgba HeroPixel(int x, int y)
{
    if (x < 16)
        return kBodyRed;
    if (x < 32)
        return y < 8 ? kHeadGreen : kHeadWhite;
    if (x < 48)
        return kHead2Yellow;
    return kGlowBlue;
}

} // namespace skeletontest
