// Handlers of the system dialog, message, error and log commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(SystemDialog)
KRW_COMMAND_PENDING(SystemMessage)
KRW_COMMAND_PENDING(SystemError)
KRW_COMMAND_PENDING(SystemLog)

} // namespace krw
