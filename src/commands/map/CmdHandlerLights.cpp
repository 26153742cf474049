// Handlers of the light commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(light)
KRW_COMMAND_PENDING(lightMode)
KRW_COMMAND_PENDING(lightApply)

} // namespace krw
