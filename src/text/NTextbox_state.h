#pragma once
// sTextbox: the state record of a textbox object (NTextbox). It holds what script lines
// change and a save keeps: the size, the settings the layout and the reveal follow, the
// face settings new glyphs take, the text with its glyph objects in lines, the ruby spans
// with their own small textboxes, and the wait-icon slots.
//
// Components, in order after the node and location every record has: renderable,
// playable (playing), tween control, transform, colour and mask.
//
// Copying a record (a history entry) copies every field; glyph objects, icon sprites,
// ruby textboxes and fonts are shared between the copies, not duplicated.
//
// Characters are code points: text, the character sets and every index count them.

#include "buffers/FaceBuffer.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "objects/NState_Abstract.h"
#include "resources/NFilepath.h"
#include "text/GlyphPlacement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace krw {

class Font;
class NFace;
class NSprite;
class NTextbox;
struct Glyph;

// One ruby span: the base characters (indexes into text, both inclusive), the reading and
// the textbox that shows it. The textbox is not part of the object tree.
struct RubyText
{
    std::wstring word;
    std::wstring ruby;
    int32_t start_idx = -1;
    int32_t end_idx = -1;
    std::optional<int32_t> absolute_offset;
    std::wstring custom_font;
    std::shared_ptr<NTextbox> ruby_textbox;
};

// One wait-icon slot: 0 places the icon after the end of the text, 1 at offset inside the
// textbox. Only slot 0 is placed and drawn. The sprite is not part of the object tree.
struct WaitIconInfo
{
    int32_t position_type = 0;
    CoreMath::Vector2<float> offset{0.f, 0.f};
    std::shared_ptr<NSprite> icon_sprite;
};

// A CSV table cell the current text came from.
struct TableTextInfo
{
    std::wstring filepath_from_krw_top;
    int32_t row_number = 0;
};

struct sTextbox : public NState_Abstract
{
    sTextbox();
    sTextbox(const sTextbox& other);
    ~sTextbox() override;

    // Milliseconds per character, never below 0: the own speed when set, else the auto
    // speed in auto mode (or when following it), else the text speed.
    int32_t GetTextSpeed() const;
    // The line height: the one set, else 1.5 x the character size, computed once and kept.
    int32_t getTextLineSize();
    void SetSize(int32_t w, int32_t h);
    // The path of the face settings' font; the default path without a font.
    NFilepath GetFontPath() const;
    // Loads a font under Fonts/ and makes it the face settings' font; false (with the
    // error line "failed to load font: '{}'") when it cannot be had.
    bool loadFontFromFile(const std::wstring& filename);
    void SetTextShadow(int32_t mode, int32_t thickness, const CoreMath::Vector2<int>& offset,
                       const CoreMath::Colour& colour);
    // Fills slot n with an icon sprite of the image; false for an empty name, a slot
    // number out of range, or an image no sprite can be made of.
    bool SetWaitIcon(int32_t slot, int32_t positionType, const std::wstring& filename,
                     const CoreMath::Vector2<float>& offset);
    // Appends the glyph to the last line, its character (in its base form) to text and
    // wrapped_text, and grows text_bounds unless it is a line feed or a tab.
    std::shared_ptr<NFace> AddGlyph(const std::shared_ptr<NFace>& glyph);
    void PushWrappedChar(wchar_t c) { wrapped_text.push_back(c); }
    // One character off text and wrapped_text, and the last glyph off the lines (empty
    // last lines are dropped on the way).
    void PopLastCharacter();
    void PopLastLine();
    void ClearText();
    // The text with its ruby spans written back as markup.
    std::wstring GetTextWithRubyMarkup() const;
    // The indent of continuation lines (see the layout).
    bool ApplyAutoIndent(const std::vector<std::shared_ptr<NFace>>& line, wchar_t c, const Glyph& glyph,
                         wchar_t& prevChar, CoreMath::Vector2<float>& pen, bool firstLine, const Glyph* firstGlyph);
    // Skippable text takes colour_skippable unless markup coloured the glyph.
    void ApplySkippableColour(CFaceBuffer& faceBuffer) const;

    bool visible = true;
    std::wstring text;
    std::wstring wrapped_text;
    std::map<int32_t, RubyText> rubies;
    GlyphLines lines;
    std::vector<WaitIconInfo> waitIcons;
    CoreMath::RectF text_bounds{0.f, 0.f, 0.f, 0.f};
    CFaceBuffer face_settings;
    std::vector<std::shared_ptr<Font>> loaded_fonts;
    int32_t width = 0;
    int32_t height = 0;
    int32_t textAlignment = 0;
    int32_t textSpeed = 0;
    bool has_text_speed = false;
    int32_t textFlowStrength = 8;
    bool repeat_display = false;
    bool text_speed_follow_auto = false;
    bool ignoreOverflow = false;
    bool wordWrap = false;
    bool textVertical = false;
    int32_t textLineSize = 0;
    bool has_text_line_size = false;
    int32_t textShadow = 1;
    std::set<wchar_t> auto_indent_chars;
    int32_t auto_indent_offset = 0;
    int32_t auto_indent_offset_extra = 0;
    std::set<wchar_t> disallow_start_chars;
    std::set<wchar_t> disallow_end_chars;
    CoreMath::Vector2<int> extra_spacing{0, 0};
    int32_t read_transition_dest_alpha = 255;
    int32_t read_transition_ms = 0;
    std::vector<TableTextInfo> table_text_infos;
    std::wstring text_overflow_next;
    bool cur_text_is_from_skippable_line = false;
    FaceFillColour colour_skippable;
    bool has_colour_skippable = false;
};

} // namespace krw
