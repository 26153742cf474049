/*
 * Binds, clears and reads the window's framebuffer using a remembered viewport. Drawing and
 * clearing go through bind, which sends pending draws first so that they still reach the target
 * they were queued for.
 */
#include "render/gl/DefaultFramebuffer.h"

#include "render/gl/Context.h"
#include "render/gl/PendingDraws.h"

#include <GLES3/gl3.h>

namespace krw::GL {

void DefaultFramebuffer::setViewport(const CoreMath::RectI& viewport)
{
    // Stored even without a context, so that a later bind can apply it.
    _viewport = viewport;
    if (HasCurrentContext())
        bind();
}

void DefaultFramebuffer::bind() const
{
    if (!HasCurrentContext())
        return;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
}

void DefaultFramebuffer::clear(const glm::vec4& colour) const
{
    if (!HasCurrentContext())
        return;
    bind();
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepthf(1.0f);
    // glClear obeys the depth write mask, so a mask left off would keep the old depth. It stays on
    // afterwards.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DefaultFramebuffer::clearDepth() const
{
    if (!HasCurrentContext())
        return;
    bind();
    glClearDepthf(1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
}

Image2D DefaultFramebuffer::read(const CoreMath::RectI& rectangle) const
{
    if (!HasCurrentContext() || rectangle.w <= 0 || rectangle.h <= 0)
        return Image2D();
    Image2D image(PixelFormat::RGBA8Unorm, {rectangle.w, rectangle.h}, 4);
    SendPendingDraws();
    glFinish(); // as Framebuffer::read
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows of 4-byte pixels are always multiples of 4, so this matches the image's alignment
    // without padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(rectangle.x, rectangle.y, rectangle.w, rectangle.h, GL_RGBA, GL_UNSIGNED_BYTE, image.data().data());
    return image;
}

} // namespace krw::GL
