#pragma once
// What the script-flow handlers share among themselves and with the dialog: starting a
// script on the parser stack, the floor screen space, and the input reset of a screen-space
// change.

#include "foundation/CommandResult.h"

#include <cstdint>
#include <list>
#include <string>
#include <utility>

namespace krw {

struct ParseInfo;

// Starts the script a script-call segment names ("script FILE [LABEL [ARG...]]", "script
// ID FILE ...", "script current ...") above the stack, as an ordinary (1) or parallel (2)
// script, and reads its first lines at once. The result, and the unique id of the parser
// that read first (-1 when none was started).
std::pair<CommandResult, int32_t> Handle_script(const ParseInfo& info, uint8_t scriptType);

// The floor screen space: walking down from the top entry, the first one not started with
// freeOnReturnToMain, else the bottom entry. Empty for an empty stack.
struct FloorScreenSpace
{
    std::wstring name;
    int32_t source_parser_unique_id = -1;
};
FloorScreenSpace FindFloorScreenSpace();

// The text read method back to normal: not skipping, not reading automatically.
void ResetTextReadMethodToNormal();

// Keys held count as released, and the deferred event functions queued for the screen
// space being left are dropped (generic ones stay).
void ResetInputForScreenSpace();

} // namespace krw
