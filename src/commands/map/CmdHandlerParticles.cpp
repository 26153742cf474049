// Handlers of the particle commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(particleMaker)
KRW_COMMAND_PENDING(spawnDelayRange)
KRW_COMMAND_PENDING(positionRange)
KRW_COMMAND_PENDING(rotationRange)
KRW_COMMAND_PENDING(zoomRange)
KRW_COMMAND_PENDING(velocityRange)
KRW_COMMAND_PENDING(acceleration)
KRW_COMMAND_PENDING(RGBARange)
KRW_COMMAND_PENDING(endRotationRange)
KRW_COMMAND_PENDING(endZoomRange)
KRW_COMMAND_PENDING(endRGBARange)

} // namespace krw
