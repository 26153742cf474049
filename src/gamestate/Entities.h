#pragma once
// Entities: the entity record of a game state: the root of the object tree and the system
// objects that live outside it. A new record makes the root, the backlog, the mouse cursor
// and the debug axes and grid, in that order; the engine core sets the camera. The spare
// slot stays empty. Copies share the objects.

#include <memory>

namespace krw {

class NRoot;
class NCursor;
class NCamera;
class NBacklog;
class NAxes;
class NGrid;
class NObj;

struct Entities
{
    Entities();
    Entities(const Entities&) = default;
    Entities& operator=(const Entities&) = default;
    ~Entities();

    std::shared_ptr<NRoot> pRoot;
    std::shared_ptr<NCursor> pMouseCursor;
    std::shared_ptr<NCamera> pCamera;
    std::shared_ptr<NBacklog> pBacklog;
    std::shared_ptr<NAxes> pAxes;
    std::shared_ptr<NGrid> pGrid;
    std::shared_ptr<NObj> pSpareSysObj;
};

} // namespace krw
