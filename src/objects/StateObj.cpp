/*
 * Compares the record's owner with the object by address; a mismatch is reported and the update
 * carries on.
 */
#include "objects/StateObj.h"

#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"

namespace krw {

void CheckStateOwner(const NState_Abstract& state, const NObj& self)
{
    if (state.GetOwnerObj() == &self)
        return;
    ReportFailedCheck("owner == this", __FILE__, __LINE__, "UpdateState");
    DebugBreakIfAttached();
}

} // namespace krw
