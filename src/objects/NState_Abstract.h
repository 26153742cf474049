#pragma once
// NState_Abstract: the base of every object state record. A record is a component
// container with the class's own fields; every record starts with a CNode (its place in
// the object tree) and a CLocation (where it was made), emplaced in that order.

#include "components/Container.h"

namespace krw {

class NState_Abstract : public CComponentContainer
{
public:
    NState_Abstract();
    // Clones every component (the container's copy); the copy keeps the source's owner.
    NState_Abstract(const NState_Abstract& other) = default;
    ~NState_Abstract() override;
};

} // namespace krw
