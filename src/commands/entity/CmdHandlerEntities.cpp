// Handlers of the commands that create image-like objects: empty objects, backgrounds,
// sprites, sound-reactive and nine-slice images, models, flowing images, skeletal
// sprites and the skybox.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(empty)
KRW_COMMAND_PENDING(bg)
KRW_COMMAND_PENDING(cg)
KRW_COMMAND_PENDING(sound_cg)
KRW_COMMAND_PENDING(ninecg)
KRW_COMMAND_PENDING(model)
KRW_COMMAND_PENDING(flow_cg)
KRW_COMMAND_PENDING(flow_cg_set)
KRW_COMMAND_PENDING(spine_cg)
KRW_COMMAND_PENDING(sky)

} // namespace krw
