#pragma once
// Entities: the entity record of a game state: the root of the object tree and the system
// objects that live outside it. The objects arrive with their subsystems; until then the
// pointers stay empty.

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
    std::shared_ptr<NRoot> pRoot;
    std::shared_ptr<NCursor> pMouseCursor;
    std::shared_ptr<NCamera> pCamera;
    std::shared_ptr<NBacklog> pBacklog;
    std::shared_ptr<NAxes> pAxes;
    std::shared_ptr<NGrid> pGrid;
    std::shared_ptr<NObj> pSpareSysObj;
};

} // namespace krw
