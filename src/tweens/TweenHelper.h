#pragma once
// CTweenHelper: what the tween commands share. Here: the handshake that turns a script's
// request to wait for its command into the wait itself.

namespace krw {

class CTweenHelper
{
public:
    // When the parser being parsed now asks to wait for its command (TRY_WAIT_CMDFIN), it
    // now waits (WAIT_CMDFIN); true when it was asking, also if the parser refused.
    static bool finalise_parser_sync_cmd_state();
};

} // namespace krw
