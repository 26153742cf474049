/*
 * Gives each default-made record its own new root, backlog, axes and grid; pointers not set here
 * start null.
 */
#include "gamestate/Entities.h"

#include "objects/NAxes.h"
#include "objects/NGrid.h"
#include "objects/NRoot.h"
#include "text/Backlog.h"

namespace krw {

Entities::Entities() : pRoot(std::make_shared<NRoot>())
{
    pBacklog = std::make_shared<NBacklog>();
    pAxes = std::make_shared<NAxes>();
    pGrid = std::make_shared<NGrid>();
}

Entities::~Entities() = default;

} // namespace krw
