#pragma once
// What the text command handlers share: the escapes of shown text, the one routine every
// dialogue line goes through (script lines, lines of a text block, rows of a CSV text
// table), and the textboxes a text command acts on.
//
//   const TextEscapes escaped = ApplyTextEscapes(info, L"\"Hi\\nthere\\c\"");
//   // escaped.text == L"Hi\nthere", escaped.continue_flag
//
// Core thread, inside a command handler.

#include "buffers/FaceBuffer.h"
#include "foundation/CommandResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace krw {

class NTextbox;
struct ParseInfo;
struct TableTextInfo;

struct TextEscapes
{
    std::wstring text;
    // "\c": the line never stops the parser by itself.
    bool continue_flag = false;
    // "\w": the line stops the parser whatever the wait method.
    bool wait_flag = false;
};

// The text unquoted when it is quoted whole, its {{ }} expressions replaced, carriage
// returns dropped, the backslash escapes applied, then, when the source parser uses
// macros, the string macros in their order.
TextEscapes ApplyTextEscapes(const ParseInfo& info, const std::wstring& text);

// Shows one dialogue line in the textbox of that name (the current textbox for an empty
// name), records it in the backlog, offers it to the clipboard and stops the parser when
// the wait rules say so. The line text is the segment's line behind its one-character
// new-page or two-character continuation prefix. A table line (null: none) marks a row of a CSV table:
// it starts no text block and is never a blank line.
CommandResult Handle_line(const std::wstring& name, const ParseInfo& info, bool newPage,
                          const TableTextInfo* tableLine = nullptr);

// Called at each stop of the parser made by a text line while rollbackPointAutoAddMethod
// is 1, in place of the game state's own rollback point (tests count the stops with it);
// empty restores the game state's.
void SetTextStopRollbackPointAdder(std::function<void()> adder);

// The textboxes (types textbox, text and sysBacklogTextbox) a text command acts on: with
// tokenOneIsPattern, every one whose name matches token 1 (unquoted, {{ }} replaced) as a
// regular expression; else the current textbox, when there is one.
std::vector<std::shared_ptr<NTextbox>> GetTargetTextboxes(std::span<const std::wstring> tokens,
                                                          bool tokenOneIsPattern);

// Formats the textbox's text (with its ruby) again from its current settings, shown whole
// at once; a text object is fitted to it again.
void RefreshTextboxText(NTextbox& textbox);

// Calls the function on the face of every character shown, then on those of the ruby
// textboxes. False, after an error line naming the textbox, when the function refuses one.
bool ApplyStyleFunctionToWholeString(NTextbox& textbox, const std::function<bool(CFaceBuffer&)>& function);

// The fill a textColour line names, and whether its first argument is a textbox name.
struct ParsedFill
{
    bool named = false;
    FaceFillColour fill;
};
// [name] colour [stop% colour]: the colour as NHelper::getColourFromTokens reads it; the
// first percent word after it, followed by a second colour, gives the blend (the stop
// clamped to 0..1); a percent word without a colour after it is ignored. None for a
// missing or unreadable first colour.
std::optional<ParsedFill> ParseFillColourArgs(std::span<const std::wstring> tokens);

// [name] true|false: sets or clears the style bits in the face settings of the targets,
// and with a name in every character shown.
CommandResult ExecuteTextStyle(std::span<const std::wstring> tokens, int32_t style);

// Reading back to normal: neither skipping nor automatic, and the main parser's read method
// decided again. The body of textReadNormal, and what continueRead runs first when
// restoreReadOnContinue is set. CMD_PLAY_MODE_ONLY outside gameplay mode.
CommandResult TextReadNormal();

} // namespace krw
