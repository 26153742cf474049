/*
 * Binds and clears framebuffer 0 with a remembered viewport, each GL call guarded by a check for a
 * current SDL context.
 */
#include "render/DefaultFramebuffer.h"

#include <GLES3/gl3.h>
#include <SDL.h>

namespace krw {

bool HasCurrentGLContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

void GLDefaultFramebuffer::setViewport(const CoreMath::RectI& viewport)
{
    // Stored even without a context, so a later bind() applies it.
    _viewport = viewport;
    if (HasCurrentGLContext())
        bind();
}

void GLDefaultFramebuffer::bind() const
{
    if (!HasCurrentGLContext())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
}

void GLDefaultFramebuffer::clear(float red, float green, float blue, float alpha) const
{
    if (!HasCurrentGLContext())
        return;
    bind();
    glClearColor(red, green, blue, alpha);
    glClearDepthf(1.0f);
    // glClear skips depth while depth writes are masked off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace krw
