#pragma once
// The system objects of an entity record that the object manager and the lookups visit
// besides the tree (camera, backlog, mouse cursor, the spare slot), seen as objects. A
// slot whose class is not an object yet reads as empty.

#include <memory>

namespace krw {

class NObj;
struct Entities;

namespace SysObjects {

// The entity record of the current game state; null before the first game state exists.
Entities* CurrentEntities();

std::shared_ptr<NObj> Camera(const Entities& entities);
std::shared_ptr<NObj> Backlog(const Entities& entities);
std::shared_ptr<NObj> MouseCursor(const Entities& entities);
std::shared_ptr<NObj> Spare(const Entities& entities);
// The root as an object.
NObj* Root(const Entities& entities);

} // namespace SysObjects

} // namespace krw
