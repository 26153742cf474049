#pragma once
// The inline markup of dialogue text. A styled stretch is "<", a tag, ">", the characters
// and "</>"; a tag holds commands separated by white space, "|", white space. The style
// commands textSize, textColour, textShadow and textFont take the names and token-count
// bounds of the script commands of those names; ruby, rubyAt and rubyFont attach a
// reading to the stretch. A backslash before "<" or ">" shows the bracket.
//
// The layout loop hands every character to potential_style_parse with the markup state of
// its run; the ruby spans it collects go to the ruby builder.

#include "buffers/FaceBuffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace krw {

struct sTextbox;

// One ruby span as the markup gives it. Indexes count characters of the textbox's text;
// -1 until set.
struct RubyInfo
{
    std::wstring word;
    std::wstring ruby;
    int32_t start_idx = -1;
    int32_t end_idx = -1;
    std::optional<int32_t> absolute_offset;
    std::wstring custom_font;
};

// The markup state of one layout run.
struct MarkupState
{
    bool in_tag = false;
    bool closing = false;
    std::wstring tag_buffer;
    // The face the glyphs of an open style scope take instead of the face settings.
    std::optional<CFaceBuffer> tag_style;
};

enum class MarkupResult : int32_t
{
    laid_out = 0,  // the character is not markup
    consumed = 1,  // the character belongs to markup
    malformed = 2, // the layout stops ("bad format text: '{}'" logged)
};

// Decides the character at index i of the text. In the backlog's textbox nothing is markup.
MarkupResult potential_style_parse(sTextbox& state, const std::wstring& text, bool backlog, size_t i,
                                   const CFaceBuffer& face_settings, MarkupState& markup,
                                   std::vector<RubyInfo>& out_rubyinfo);

// Applies one tag to the style and the ruby records; false when the tag does not split
// into commands or a command fails (the commands applied before it stay).
bool apply_style_string(const std::wstring& tag, CFaceBuffer& style, std::vector<RubyInfo>& out_rubyinfo);

} // namespace krw
