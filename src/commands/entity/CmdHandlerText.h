#pragma once
// What the text command handlers share: the escapes of shown text, the one routine every
// dialogue line goes through (script lines, lines of a text block, rows of a CSV text
// table), and the textboxes a text command acts on.
//
//   const TextEscapes escaped = ApplyTextEscapes(info, L"\"Hi\\nthere\\c\"");
//   // escaped.text == L"Hi\nthere", escaped.continue_flag
//
// Core thread, inside a command handler.

#include "foundation/CommandResult.h"

#include <functional>
#include <memory>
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

} // namespace krw
