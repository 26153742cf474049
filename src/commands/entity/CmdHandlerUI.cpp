// Handlers of the button, touch, trackbar and dialog commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(button)
KRW_COMMAND_PENDING(btnText)
KRW_COMMAND_PENDING(touchableRes)
KRW_COMMAND_PENDING(touchArea)
KRW_COMMAND_PENDING(touchAreaScreen)
KRW_COMMAND_PENDING(touchAlpha)
KRW_COMMAND_PENDING(highlight_if)
KRW_COMMAND_PENDING(onTouchStart)
KRW_COMMAND_PENDING(onTouchExit)
KRW_COMMAND_PENDING(setButtonGroup)
KRW_COMMAND_PENDING(defaultTouchMode)
KRW_COMMAND_PENDING(touchMode)
KRW_COMMAND_PENDING(touchStateForce)
KRW_COMMAND_PENDING(trackbar)
KRW_COMMAND_PENDING(setDialogScript)
KRW_COMMAND_PENDING(dialog)
KRW_COMMAND_PENDING(dialogResult)

} // namespace krw
