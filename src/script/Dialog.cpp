#include "script/Dialog.h"

#include "core/CoreHelper.h"
#include "core/ManagerTrace.h"

namespace krw {

NDialog::NDialog() { ManagerTrace::Created("NDialog"); }

NDialog::~NDialog() { ManagerTrace::Destroyed("NDialog"); }

void NDialog::Update()
{
    ManagerTrace::Called("NDialog::Update");
    if (!CoreHelper::CoreVars().gameplaymode)
        _active = false;
}

} // namespace krw
