#pragma once
// NBacklog: the backlog object of a game state ("vn_backlog", type sysBacklog): the text
// the player has read, oldest line first, with the voices played with it, and the view
// window through which the player scrolls back over it. It lives outside the object tree,
// in the entity record, alive from construction.
//
// The backlog draws nothing itself. It borrows one textbox (retyped to sysBacklogTextbox):
// while the backlog is closed the hidden textbox wraps each new piece of text at its width,
// so every stored line is one textbox line; while it is open the textbox shows the window
// of stored lines. Beside the window stand the voice buttons ("~vn_backlog_btn" + row),
// through which a line's voice is heard again.
//
// States: detached (no textbox: lines are not stored), closed (textbox hidden, lines
// stored) and open (backlog_showing: the textbox shows the window, and a line pushed
// meanwhile is refused with an error). A textbox that died is dropped at the next operation
// that reaches it, with every line and voice.
//
// Where the members are defined: Backlog.cpp (the textbox, the buttons, the frame step),
// Backlog_lines.cpp (storing lines and voices), Backlog_view.cpp (scrolling and the
// window), Backlog_save.cpp (save and load).
//
// Core thread only.

#include "gamestate/LineTrackVar.h"
#include "input/UIBasicRes.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class NTextbox;
struct sTextbox;

// The voice played with a backlog line: the voice command's file argument (unquoted, braces
// replaced) and its fourth and fifth tokens as they stood (empty when absent).
struct BacklogVoice
{
    std::wstring voice_file;
    std::wstring voice_extra1;
    std::wstring voice_extra2;

    bool IsPresent() const { return !voice_file.empty(); }
    friend bool operator==(const BacklogVoice&, const BacklogVoice&) = default;
};

class NBacklog : public NObj
{
public:
    static constexpr const wchar_t* kName = L"vn_backlog";
    // The voice buttons are named this prefix followed by their row in decimal.
    static constexpr const wchar_t* kVoiceButtonPrefix = L"~vn_backlog_btn";

    NBacklog();
    NBacklog(const NBacklog&) = delete;
    ~NBacklog() override;

    // Re-attaches the textbox named by curBacklogUseTextboxName while none is attached,
    // drops a dead textbox, and keeps the textbox hidden while the backlog is closed.
    void Update() override;
    void Render() override {}
    // "obj_properties", then "properties" holding the buttons' UIBasicRes: the setup, not
    // the lines or voices.
    void SaveToData(pugi::xml_node obj_node) override;
    // The backlog's own record (node and location), never shared with other objects.
    NState_Abstract& GetAbstractState(const NStateGetMethod& method = NStateGetMethod::GET) override;

    // A new, empty backlog with the saved button resources; none for an empty node or an
    // element the base part does not accept. A missing UIBasicRes gives empty resources
    // (error line "resources"). Lines and voices in the element (older saves) are ignored.
    static std::shared_ptr<NBacklog> CreateFromData(const pugi::xml_node& obj_node);

    // ---- Textbox and buttons ------------------------------------------------------------
    // Adopts the textbox (retyped, hidden, its name in curBacklogUseTextboxName) unless it
    // indents continuation lines; false then, and nothing changes.
    bool SetBacklogTextbox(const std::shared_ptr<NTextbox>& textbox);
    // Measures the window and makes one voice button per row; true only when every button
    // was made. Buttons are attached at once outside the object manager's walks, else at
    // the end of the tick.
    bool Init(const UIBasicRes& res);
    // Drops the textbox with every line and voice and the stored textbox name.
    void ForgetTextbox();
    // The textbox the backlog lays its lines out in; null while it has none.
    NTextbox* GetTextboxForFormatting() const { return _textbox_for_formatting.getCurVal().get(); }
    // The height of one window row: the textbox's line size, or its font's line spacing
    // when that size is -1 or 0; 0 without a font.
    static int32_t LineHeight(sTextbox& state);

    // ---- Lines and voices ---------------------------------------------------------------
    // Stores a shown text, after the prefix (new-page prefix and speaker) when asked, with
    // the oldest queued voice on the line where the text begins. False, storing nothing and
    // keeping the queued voices, while the backlog is open; false on a voice conflict; true
    // storing nothing when detached, when lines are not added or for no text. What the
    // textbox makes of the text is not looked at.
    bool pushNewLine(const std::wstring& text, bool with_prefix);
    // Lays the text out behind the last stored line and stores the resulting lines.
    bool AppendText(std::wstring text);
    void QueueVoice(const BacklogVoice& voice);
    // Empties the lines and their voices; queued voices stay.
    void Reset();
    // The index of the last line; 0 for fewer than two lines.
    int32_t GetLastLineIndex() const;

    // ---- The view window ----------------------------------------------------------------
    // Opens (negative delta while closed), moves or, past the newest line with allow_close,
    // closes the window.
    void scrollBacklog(int32_t delta, bool allow_close);
    // Shows the window's pending text in the textbox at once, without wrapping.
    void ApplyPendingText();
    void SetShowing(bool showing);
    // 0 at the top, 1 at the newest line, while closed, or before the window was measured.
    float GetScrollRatio() const;
    // Moves the window to the ratio; never closes.
    void SetScrollRatio(float ratio);
    struct DisplayedVoice
    {
        int32_t row = -1;
        BacklogVoice voice;
    };
    // The n-th voiced line inside the window: its row and voice; row -1 when there is none.
    DisplayedVoice GetDisplayedVoice(int32_t n) const;

    UIBasicRes _button_res;
    bool _add_lines = true;
    // Each at most one textbox line wide, oldest first.
    std::vector<std::wstring> _lines;
    // The backlog's textbox; no entry means none.
    LineTrackVar<std::shared_ptr<NTextbox>> _textbox_for_formatting;
    // Index of the bottom line of the view window; -1 until the first scroll.
    int32_t _last_line_in_view = -1;
    // Lines the view window holds; -1 until Init has measured the textbox.
    int32_t _max_lines_to_display_in_view = -1;
    // Line index -> the voice played with it.
    std::map<int32_t, BacklogVoice> _voices;
    // Voices played since the last line was stored, oldest first.
    std::deque<BacklogVoice> _pending_voices;
    // The window's text, still to be put into the textbox.
    std::wstring _pending_text;

private:
    // The textbox when it is alive; a dead one is forgotten first.
    NTextbox* LiveTextbox();

    NState_Abstract _record;
};

} // namespace krw
