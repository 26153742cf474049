#pragma once
// Where characters go on a line: the Unicode vertical orientation of a character and
// whether it is turned in a vertical column, how far the pen moves after a glyph, the
// placement of a glyph object's transform from the pen and the glyph's metrics, the pen at
// which a textbox's next character would go, and the vertical presentation forms of
// punctuation and brackets.
//
// Characters are code points. Horizontal lines advance downward by the line size from
// y = line size; vertical columns run top to bottom and follow each other leftward from
// x = width - line size. Positions given to transforms are floored.

#include "foundation/Vector.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace krw {

class CTransform;
class NFace;
struct Glyph;

// The Unicode Vertical_Orientation values.
enum class VerticalOrientation : uint8_t
{
    U = 1,  // upright
    R = 2,  // rotated 90 degrees clockwise
    Tu = 3, // transformed, else upright
    Tr = 4, // transformed, else rotated
};

// One run of code points sharing an orientation.
struct VerticalOrientationRange
{
    char32_t first;
    char32_t last;
    VerticalOrientation orientation;
};

// The ranges of the Basic Multilingual Plane that are not R, sorted and disjoint.
std::span<const VerticalOrientationRange> GetVerticalOrientationTable();

// The table's value in the Basic Multilingual Plane (R where it lists nothing, surrogates
// included). Above it: U for the pictographs U+1F300-U+1F64F, U+1F680-U+1F6FF,
// U+1F900-U+1F9FF and the ideographs U+20000-U+3FFFD, R for everything else.
VerticalOrientation GetVerticalOrientation(char32_t c);
// Latin letters, digits and the space stand upright; otherwise R and Tr are turned.
bool IsRotatedInVerticalText(char32_t c);
// The glyph's advance in horizontal text or for a turned character, else its vertical one.
float GetGlyphAdvance(bool vertical, char32_t c, const Glyph& glyph);
// Sets the transform's bounds (the glyph texture's size, centred origin), position and,
// in vertical text, rotation for the glyph drawn at the pen.
void PlaceGlyph(CTransform& transform, bool vertical, const CoreMath::Vector2<float>& pen, char32_t c,
                const Glyph& glyph);

// The vertical presentation form of a character, or the character itself; and back.
char32_t ToVerticalForm(char32_t c);
char32_t FromVerticalForm(char32_t c);

// A textbox's glyph objects, line by line.
using GlyphLines = std::vector<std::vector<std::shared_ptr<NFace>>>;

struct NextGlyphPosition
{
    // The last glyph object, when the pen follows one on the last line.
    std::shared_ptr<NFace> last;
    CoreMath::Vector2<float> pen;
};

// The pen at which the next character of a textbox with these lines, width and line size
// would go: after the last glyph of the last line; below (or left of) the last line that
// holds glyphs, by the empty lines after it; or at the start.
NextGlyphPosition GetNextGlyphPosition(const GlyphLines& lines, float width, float lineSize, bool vertical);

} // namespace krw
