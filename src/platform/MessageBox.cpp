#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace krw {

namespace {

bool HasDisplay()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

void ShowMessageBox(const std::string& title, const std::string& text, SDL_Window* parent)
{
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    // Without a display SDL would still try its back-ends (X11, a helper program for
    // Wayland) before giving up; headless runs skip that.
    if (!HasDisplay())
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), text.c_str(), parent);
}

} // namespace krw
