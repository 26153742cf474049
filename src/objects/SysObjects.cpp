/*
 * Finds the entity record of the newest game state, the last in the core manager's list, and
 * presents its system slots as objects. The shared pointers handed out keep their object alive,
 * while CurrentEntities and Root give plain pointers that last only as long as their owners.
 */
#include "objects/SysObjects.h"

#include "core/CoreMgr.h"
#include "gamestate/Entities.h"
#include "gamestate/VNState.h"
#include "input/Cursor.h"
#include "objects/NRoot.h"
#include "render/Camera.h"
#include "text/Backlog.h"

#include <type_traits>

namespace krw::SysObjects {

namespace {

// The backlog becomes an object with the text subsystem; until then its slot is not one.
template <class T>
std::shared_ptr<NObj> AsObj(const std::shared_ptr<T>& slot)
{
    // The branch not taken is discarded at compile time, so a slot of an unrelated class still
    // compiles and reads as null.
    if constexpr (std::is_base_of_v<NObj, T>)
        return slot;
    else
        return nullptr;
}

} // namespace

Entities* CurrentEntities()
{
    if (!CoreMgr::Exists())
        return nullptr;
    auto& states = CoreMgr::GetInstance().GetVNStates();
    if (states.empty() || !states.back())
        return nullptr;
    // Can be null even when a state exists, so callers test it.
    return states.back()->entities.get();
}

std::shared_ptr<NObj> Camera(const Entities& entities) { return AsObj(entities.pCamera); }

std::shared_ptr<NObj> Backlog(const Entities& entities) { return AsObj(entities.pBacklog); }

std::shared_ptr<NObj> MouseCursor(const Entities& entities) { return AsObj(entities.pMouseCursor); }

std::shared_ptr<NObj> Spare(const Entities& entities) { return entities.pSpareSysObj; }

NObj* Root(const Entities& entities) { return entities.pRoot.get(); }

} // namespace krw::SysObjects
