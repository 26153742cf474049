#pragma once
// The one place that moves the system pointer: the tween that moves the mouse-cursor
// object takes the pointer along. By default the window library warps the pointer in the
// window that has it; tests, which have no pointer, install their own warp.

#include "foundation/Vector.h"

#include <functional>

namespace krw {

// Moves the system pointer to the position in window pixels.
void WarpPointerInWindow(CoreMath::Vector2<int> windowPos);

using PointerWarp = std::function<void(CoreMath::Vector2<int> windowPos)>;
// Replaces the warp; empty restores the window library's.
void SetPointerWarp(PointerWarp warp);

} // namespace krw
