#pragma once
// Keeps Mesa's DRI driver (dri/<name>_dri.so), loaded with the first GL context, mapped
// until the process ends. Otherwise SDL unloads it when the video subsystem quits, and the
// leak check at exit of the sanitizer build (tools/sanitize.sh) finds the few blocks the
// driver keeps in its own static data with frames in no mapped library: the suppression
// file names the driver's library, which only matches while the library is mapped.

namespace krw {

// Call with a context current; the first call pins the driver, later calls do nothing.
void KeepGlDriverLoaded();

} // namespace krw
