#pragma once
// DefaultFramebuffer: the window's framebuffer (GL name 0). The window's context owns it;
// this object remembers the viewport the application hands it on every viewport event
// (the window's drawable size) and binds, clears and reads with it. Every call does
// nothing while no GL context is current.

#include "foundation/Rect.h"
#include "render/gl/Image2D.h"

#include <glm/vec4.hpp>

namespace krw::GL {

class DefaultFramebuffer
{
public:
    // The drawable area, in pixels from the lower left corner.
    void setViewport(const CoreMath::RectI& viewport);
    const CoreMath::RectI& viewport() const { return _viewport; }

    // Binds framebuffer 0 for drawing and applies the viewport.
    void bind() const;
    // Binds, then clears colour and depth (channels 0 to 1; depth 1).
    void clear(const glm::vec4& colour) const;
    // Binds, then clears the depth alone to 1 (the colour is drawn over whole).
    void clearDepth() const;
    // The rectangle of the back buffer as RGBA8 pixels, rows bottom-up.
    Image2D read(const CoreMath::RectI& rectangle) const;

private:
    CoreMath::RectI _viewport;
};

} // namespace krw::GL
