#include "script/Parser.h"

// The read-line tracker. Until it keeps its ranges, every parser answers as one that is
// not the main parser does: nothing changes and no line counts as read.

namespace krw {

void Parser::UpdateSkipMode() {}

Parser::LineReadInfo Parser::IsLineRead() { return {}; }

bool Parser::SaveCurReadlineTracker() { return true; }

bool Parser::LoadCurReadlineTracker() { return false; }

} // namespace krw
