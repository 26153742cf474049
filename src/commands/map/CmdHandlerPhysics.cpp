// Handlers of the collider, collision-check and physics-switch commands.

#include "commands/HandlerStubs.h"

namespace krw {

KRW_COMMAND_PENDING(runPhysics)
KRW_COMMAND_PENDING(entryAllowance)
KRW_COMMAND_PENDING(colliderRect)
KRW_COMMAND_PENDING(addColliderRect)
KRW_COMMAND_PENDING(addColliderSphere)
KRW_COMMAND_PENDING(colliderTile)
KRW_COMMAND_PENDING(addColliderTile)
KRW_COMMAND_PENDING(addColliderTileLayer)
KRW_COMMAND_PENDING(onCollisionStart)
KRW_COMMAND_PENDING(onCollisionCont)
KRW_COMMAND_PENDING(onCollisionExit)
KRW_COMMAND_PENDING(onFaceCollision)
KRW_COMMAND_PENDING(clearChildColliders)
KRW_COMMAND_PENDING(clearCollisionChecks)
KRW_COMMAND_PENDING(removeCollisionChecks)

} // namespace krw
