#include "support/TestInputBackend.h"

#include "input/InputMgr.h"

#include <SDL.h>

#include <memory>

namespace krwtest {

TestInputBackend& TestInputBackend::Install(krw::CInputMgr& input)
{
    auto backend = std::make_unique<TestInputBackend>();
    TestInputBackend& devices = *backend;
    input.SetBackend(std::move(backend));
    return devices;
}

std::string TestInputBackend::GetKeyName(int32_t keycode)
{
    auto name = keyNames.find(keycode);
    if (name != keyNames.end())
        return name->second;
    // SDL names keys from its own tables; no device or video system is asked.
    return SDL_GetKeyName(keycode);
}

} // namespace krwtest
