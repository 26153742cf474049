#include "objects/ObjNameCheck.h"

#include "foundation/DataCheck.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/ObjHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The lines name the operation whose rules they are.
std::wstring WithAddLocation(const std::wstring& message, int32_t line)
{
    return AppendSourceLocation(message, MakeSourceLocation(__FILE__, line, "AddToEntities"));
}

} // namespace

bool CanTakeObjName(const std::wstring& name, const NObj* replaced)
{
    if (name.empty())
    {
        ReportFailedCheck("!name.empty()", __FILE__, __LINE__, "AddToEntities", {});
        DebugBreakIfAttached();
        return false;
    }
    if (!CObjHelper::isValidObjNameFormat(name))
    {
        Log(LogType::Error, WithAddLocation(fmt::format(L"(AddToEntities) name:{} is not a valid object name", name),
                                            __LINE__));
        return false;
    }
    const std::shared_ptr<NObj> existing = CObjHelper::getObjWithName(name);
    if (existing && existing.get() != replaced)
    {
        // Objects that exist from the start (the root, the camera) have no creation line: the
        // check getCreatedLineNo makes, raised by the script's name, is an error line.
        int line = -1;
        if (existing->GetRunStateTrack().History().empty())
            ReportDataCheck("!_runState.empty()", __FILE__, __LINE__, "getCreatedLineNo");
        else
            line = existing->getCreatedLineNo();
        Log(LogType::Error,
            WithAddLocation(fmt::format(L"(AddToEntities) name:{} already exists at line:{}", name, line), __LINE__));
        return false;
    }
    return true;
}

} // namespace krw
