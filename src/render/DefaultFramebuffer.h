#pragma once
// The window's default framebuffer (GL name 0). It is owned by the window's context, not
// by this object; the object only remembers the viewport the window handed it and clears
// and binds with it. Every call is a no-op while no GL context is current (tests, a window
// that failed).

#include "foundation/Rect.h"

namespace krw {

class GLDefaultFramebuffer
{
public:
    // The drawable area, in pixels from the lower left corner.
    void setViewport(const CoreMath::RectI& viewport);
    const CoreMath::RectI& viewport() const { return _viewport; }

    // Binds framebuffer 0 for drawing and applies the viewport.
    void bind() const;
    // Binds, then clears colour and depth to the given colour (components 0 to 1).
    void clear(float red, float green, float blue, float alpha) const;

private:
    CoreMath::RectI _viewport;
};

// True when the calling thread has a current GL context.
bool HasCurrentGLContext();

} // namespace krw
