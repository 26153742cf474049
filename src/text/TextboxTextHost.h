#pragma once
// The script-text host over the current textbox (the textbox named by the system
// variables' curUseTextareaName): its character count, removing its last character,
// appending text shown at once, and whether it is revealing. Parser questions and the
// voice question go to the engine's default host.

namespace krw {

class IScriptTextHost;

IScriptTextHost& GetTextboxTextHost();
// Installs the textbox host unless another host (a test's) is installed already.
void InstallTextboxTextHost();

} // namespace krw
