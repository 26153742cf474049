#include "input/PointerWarp.h"

#include <SDL.h>

namespace krw {

namespace {

PointerWarp& InstalledWarp()
{
    static PointerWarp warp;
    return warp;
}

} // namespace

void WarpPointerInWindow(CoreMath::Vector2<int> windowPos)
{
    if (const PointerWarp& warp = InstalledWarp())
    {
        warp(windowPos);
        return;
    }
    // Without a window system there is no pointer to move.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_WarpMouseInWindow(SDL_GetMouseFocus(), windowPos.x, windowPos.y);
}

void SetPointerWarp(PointerWarp warp) { InstalledWarp() = std::move(warp); }

} // namespace krw
