/*
 * Marks the root permanent twice: in its record and in its run state.
 */
#include "objects/NRoot.h"

namespace krw {

sRoot::sRoot() { EmplaceComponent_CNonDestroyable(*this); }

sRoot::~sRoot() = default;

NRoot::NRoot() : StateObj<sRoot>(NType::root, kName) { MakeRunStatePermanent(); }

NRoot::~NRoot() = default;

} // namespace krw
