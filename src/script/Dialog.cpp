#include "script/Dialog.h"

#include "app/CoreHelper.h"
#include "app/ManagerTrace.h"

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
