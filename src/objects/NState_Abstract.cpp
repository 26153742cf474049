/*
 * Default construction puts two components in the record before a derived constructor's body can
 * add more.
 */
#include "objects/NState_Abstract.h"

#include "components/Location.h"
#include "components/Node.h"

namespace krw {

NState_Abstract::NState_Abstract()
{
    EmplaceComponent(std::make_unique<CNode>());
    EmplaceComponent(std::make_unique<CLocation>());
}

NState_Abstract::~NState_Abstract() = default;

} // namespace krw
