#pragma once
// NTextbox: the object that shows text, for the types text (a free-standing text object),
// textbox (a dialogue textbox) and sysBacklogTextbox (the backlog's own textbox). Its look
// and content live in its state record (sTextbox); the object adds what happens over time:
// the character-by-character reveal, the release of a script waiting for the whole text,
// repeated display, ruby textboxes appearing with their base text, and the wait-for-input
// icon while the script waits for the player. Glyphs are drawn through its CTextboxBuffer.
//
// The reveal reads the engine's clock (CTimeMgr), so it follows an injected clock.
// A textbox is idle (whole text shown), pending (the reveal starts at the next render) or
// running.
//
// Core thread only.

#include "objects/StateObj.h"
#include "text/Formatter.h"
#include "text/NTextbox_state.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class CTextboxBuffer;
class Font;

class NTextbox : public StateObj<sTextbox>
{
public:
    NTextbox(const NType& nType, const std::wstring& name, int32_t width, int32_t height);
    // The object part, the state history and the textbox fields; glyphs, fonts and the
    // buffer are shared with the original. The copy owns its state's components.
    NTextbox(const NTextbox& other);
    ~NTextbox() override;

    void Update() override { UpdateState(); }
    void Render() override;
    void Release() override;
    void SaveToData(pugi::xml_node obj_node) override;

    // Rebuilds a saved textbox (ruby textboxes included); none, with an error line naming
    // the check, when the element does not fit.
    static std::shared_ptr<NTextbox> CreateFromData(const pugi::xml_node& obj_node);

    // ---- Reveal -------------------------------------------------------------------------
    bool IsRevealingText() const { return reveal_start_pending || revealing; }
    void CompleteTextReveal();
    void RestartTextReveal();
    void AdvanceTextReveal();
    void DrawCompleteText();
    void DrawRubyText();
    void DrawWaitingForUserInputIcon();
    void ApplyReadTransition();
    void SetVisible(bool visible);

    // ---- Showing text --------------------------------------------------------------------
    // Lays the text out on a new page or after the current text, then starts the reveal
    // or shows it whole. False when the layout fails (no font, malformed markup).
    bool ShowText(const std::wstring& text, bool newPage, bool reveal, bool fromSkippableLine);
    bool ReplaceText(const std::wstring& text, bool reveal, bool fromSkippableLine)
    {
        return ShowText(text, true, reveal, fromSkippableLine);
    }
    // Shows again the cells of the CSV tables the text came from; false when a cell cannot
    // be read (the text stays).
    bool DisplayTableTextLine();
    // Fits a text object to its text.
    void ApplySize();

    // ---- Layout ---------------------------------------------------------------------------
    bool FormatText(const std::wstring& text, bool newPage);
    bool FormatHorizontalLetterWrap(const std::wstring& text, bool newPage, std::vector<RubyInfo>& out_rubyinfo);
    bool formatVerticalLetterWrap(const std::wstring& text, bool newPage, std::vector<RubyInfo>& out_rubyinfo);
    // This textbox is the one the backlog of the current game state formats its lines in.
    bool IsBacklogTextbox() const;
    // The backlog adopts the textbox: its type becomes sysBacklogTextbox.
    void BecomeBacklogTextbox() { SetNType(NType::sysBacklogTextbox); }
    NextGlyphPosition GetNextGlyphPosition();

    // ---- Alignment ------------------------------------------------------------------------
    void SetTextAlignment(int32_t alignment);
    void ApplyAlignment(int32_t alignment);

    // ---- Ruby -----------------------------------------------------------------------------
    void CreateRubyTextboxes(sTextbox& base, const std::vector<RubyInfo>& infos);

    const std::shared_ptr<CTextboxBuffer>& GetTextboxBuffer() const { return textbox_buffer; }
    const std::wstring& GetDisplayedText() const { return displayed_text; }
    int32_t GetRevealBase() const { return reveal_base; }

private:
    struct LayoutRun;
    bool RunLayout(const std::wstring& text, bool newPage, bool vertical, std::vector<RubyInfo>& out_rubyinfo);
    // Bit 0: start a new line; bit 8: do not place the current character, layout resumes
    // at the index set.
    uint32_t ApplyWordWrap(sTextbox& state, size_t& index, LayoutRun& run, const std::wstring& text, wchar_t c,
                           wchar_t prevChar);
    void trigger_textoverflow_logic(sTextbox& state, const std::wstring& text, size_t index);
    // Places the icon of wait-icon slot 0 after the text end point (moved by the last
    // line's alignment shift) or at its offset. False, the icon left where it was, for a
    // position type other than 0 and 1.
    bool PlaceWaitIcon(const CoreMath::Vector2<float>& end, const CoreMath::Vector2<float>& shift);

    bool reveal_start_pending = false;
    int32_t reveal_base = 0;
    int32_t reveal_count = 0;
    int64_t reveal_start_ns = 0;
    bool revealing = false;
    std::wstring displayed_text;
    float auto_wait_elapsed_ms = 0.f;
    std::shared_ptr<CTextboxBuffer> textbox_buffer;
};

// The move of one line for the alignment (0 left/top, 1 centre, 2 right/bottom), floored.
CoreMath::Vector2<float> get_line_offset(NTextbox& textbox, int32_t alignment,
                                         const std::vector<std::shared_ptr<NFace>>& line);

// Places one glyph on the last line of the state (indent, kerning, spacing, dash joining,
// then its transform).
void PositionGlyph(bool vertical, sTextbox& state, NFace& glyph, CoreMath::Vector2<float>& pen,
                   CFaceBuffer& faceBuffer, Font& font, const Glyph& glyph_record, uint32_t baseCharSize,
                   wchar_t& prevChar, wchar_t c, bool bold);

} // namespace krw
