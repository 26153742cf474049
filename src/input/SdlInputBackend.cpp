/*
 * Answers each query straight from SDL's current state and keeps none of its own, so held keys and
 * buttons are as fresh as SDL's last event pump.
 */
#include "input/SdlInputBackend.h"

#include <SDL.h>

namespace krw {

bool SdlInputBackend::IsKeycodeHeld(int32_t keycode)
{
    int count = 0;
    const Uint8* keyboard = SDL_GetKeyboardState(&count);
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(keycode);
    // A keycode without a key in the current layout maps to SDL_SCANCODE_UNKNOWN, which is 0, and
    // counts as not held.
    return keyboard && scancode > SDL_SCANCODE_UNKNOWN && scancode < count && keyboard[scancode] != 0;
}

uint32_t SdlInputBackend::GetMouseButtonMask() { return SDL_GetMouseState(nullptr, nullptr); }

std::string SdlInputBackend::GetKeyName(int32_t keycode)
{
    const char* name = SDL_GetKeyName(keycode);
    return name ? std::string(name) : std::string();
}

void SdlInputBackend::WarpMouseInWindow(CoreMath::Vector2<int> windowPos)
{
    // The application draws into one window, whose context is the current one.
    if (SDL_Window* window = SDL_GL_GetCurrentWindow())
        SDL_WarpMouseInWindow(window, windowPos.x, windowPos.y);
}

} // namespace krw
