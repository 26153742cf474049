#include "gamestate/Entities.h"

#include "input/Cursor.h"
#include "objects/NAxes.h"
#include "objects/NGrid.h"
#include "objects/NRoot.h"
#include "text/Backlog.h"

namespace krw {

// The application runs in gameplay mode only, where every system object exists.
Entities::Entities() : pRoot(std::make_shared<NRoot>())
{
    pBacklog = std::make_shared<NBacklog>();
    pMouseCursor = NCursor::Create();
    pAxes = std::make_shared<NAxes>();
    pGrid = std::make_shared<NGrid>();
}

Entities::~Entities() = default;

} // namespace krw
