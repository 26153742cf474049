#pragma once
// NBacklog: the backlog object: the lines of text already shown, oldest first, and the
// view window through which the player scrolls back over them. The text subsystem builds
// the rest of it (its textbox, voices, formatting, saving); what is here is the state the
// scroll position is computed from, which the variable vn_backlog_pos reads.

#include "gamestate/LineTrackVar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krw {

class NTextbox;

class NBacklog
{
public:
    // The view window's position: 0 at the top, 1 at the newest line, while the backlog is
    // closed, or before its window has been measured.
    float GetScrollRatio() const;
    // The textbox the backlog lays its lines out in; null while it has none.
    NTextbox* GetTextboxForFormatting() const { return _textbox_for_formatting.getCurVal().get(); }

    // The stored lines, oldest first, each already wrapped to the backlog's textbox.
    std::vector<std::wstring> _lines;
    // Index of the bottom line of the view window; -1 until the first scroll.
    int32_t _last_line_in_view = -1;
    // Lines the view window holds; -1 until the textbox has been measured.
    int32_t _max_lines_to_display_in_view = -1;
    // The backlog's textbox; an empty current value means none.
    LineTrackVar<std::shared_ptr<NTextbox>> _textbox_for_formatting;
};

} // namespace krw
