/*
 * Owns one GL framebuffer name and wraps attaching images to it, checking it, drawing into it,
 * clearing it and reading it back. The constructor generates the name only when a context is
 * current, and methods that call GL on the framebuffer return early when it is 0. Before binding,
 * each of them sends the held-back draws, so those still land in the target they were queued for.
 * Attach the images and check the status first, then call bind before drawing, because only bind
 * applies the stored viewport.
 */
#include "render/gl/Framebuffer.h"

#include "render/gl/Context.h"
#include "render/gl/PendingDraws.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <utility>

namespace krw::GL {

std::string FramebufferStatusName(FramebufferStatus status)
{
    const char* name = nullptr;
    switch (status)
    {
    case FramebufferStatus::Complete: name = "Complete"; break;
    case FramebufferStatus::IncompleteAttachment: name = "IncompleteAttachment"; break;
    case FramebufferStatus::IncompleteMissingAttachment: name = "IncompleteMissingAttachment"; break;
    case FramebufferStatus::IncompleteDimensions: name = "IncompleteDimensions"; break;
    case FramebufferStatus::Unsupported: name = "Unsupported"; break;
    case FramebufferStatus::IncompleteMultisample: name = "IncompleteMultisample"; break;
    case FramebufferStatus::Undefined: name = "Undefined"; break;
    case FramebufferStatus::NoContext: name = "NoContext"; break;
    }
    // A value outside the switch leaves the name null and is printed as a number: 0x8CD8 gives
    // "GL::Framebuffer::Status(0x8cd8)".
    if (name)
        return fmt::format("GL::Framebuffer::Status::{}", name);
    return fmt::format("GL::Framebuffer::Status(0x{:x})", static_cast<uint32_t>(status));
}

Framebuffer::Framebuffer(const CoreMath::RectI& viewport) : _viewport(viewport)
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (!HasCurrentContext())
        return;
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    _id = name;
}

Framebuffer::~Framebuffer() { Release(); }

// The source keeps its viewport but is left with name 0, so its destructor deletes nothing.
Framebuffer::Framebuffer(Framebuffer&& other) noexcept : _id(std::exchange(other._id, 0)), _viewport(other._viewport) {}

Framebuffer& Framebuffer::operator=(Framebuffer&& other) noexcept
{
    if (this != &other)
    {
        // The name held so far is deleted before it is overwritten, or it would leak. The
        // self-assignment test above keeps this from deleting the name about to be kept.
        Release();
        _id = std::exchange(other._id, 0);
        _viewport = other._viewport;
    }
    return *this;
}

void Framebuffer::Release()
{
    // Zeroing the member first makes a second Release harmless. A moved-from object returns before
    // the thread assertion.
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteFramebuffers(1, &name);
}

Framebuffer& Framebuffer::setViewport(const CoreMath::RectI& viewport)
{
    // Only stored here; GL sees the new rectangle at the next bind.
    _viewport = viewport;
    return *this;
}

Framebuffer& Framebuffer::attachColorTexture(int index, Texture2D& texture)
{
    if (_id == 0)
        return *this;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _id);
    // The colour attachment enums are consecutive, so index 2 gives GL_COLOR_ATTACHMENT2. Only the
    // texture's GL name is passed on and no reference is kept here.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index), GL_TEXTURE_2D,
                           texture.id(), 0);
    return *this;
}

Framebuffer& Framebuffer::attachDepthRenderbuffer(Renderbuffer& renderbuffer)
{
    if (_id == 0)
        return *this;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _id);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer.id());
    return *this;
}

FramebufferStatus Framebuffer::checkStatus(FramebufferTarget target)
{
    if (_id == 0)
        return FramebufferStatus::NoContext;
    const GLenum glTarget = static_cast<GLenum>(target);
    SendPendingDraws();
    glBindFramebuffer(glTarget, _id);
    // The enumerators carry GL's own values, so the answer needs only a cast.
    return static_cast<FramebufferStatus>(glCheckFramebufferStatus(glTarget));
}

Framebuffer& Framebuffer::bind()
{
    if (_id == 0)
        return *this;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _id);
    // The viewport belongs to the context, not to the framebuffer, so it has to be set again on
    // every bind.
    glViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
    return *this;
}

Framebuffer& Framebuffer::clearColor(int index, const glm::vec4& colour)
{
    if (_id == 0)
        return *this;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _id);
    const GLfloat value[4] = {colour.r, colour.g, colour.b, colour.a};
    glClearBufferfv(GL_COLOR, index, value);
    return *this;
}

Framebuffer& Framebuffer::clearDepth(float depth)
{
    if (_id == 0)
        return *this;
    SendPendingDraws();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _id);
    // GL accepts only draw buffer index 0 for a depth clear.
    glClearBufferfv(GL_DEPTH, 0, &depth);
    return *this;
}

Image2D Framebuffer::read(const CoreMath::RectI& rectangle, PixelFormat format)
{
    if (_id == 0 || format != PixelFormat::RGBA8Unorm || rectangle.w <= 0 || rectangle.h <= 0)
        return Image2D();
    Image2D image(PixelFormat::RGBA8Unorm, {rectangle.w, rectangle.h}, 4);
    // Every queued draw finishes first: Mesa's software rasteriser, short of cores, has been
    // seen to answer the read with the target's previous frame.
    SendPendingDraws();
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _id);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Matches the row alignment the image was created with, so GL writes exactly the bytes
    // allocated: 3 x 2 pixels take two rows of 12 bytes, 24 in all.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(rectangle.x, rectangle.y, rectangle.w, rectangle.h, GL_RGBA, GL_UNSIGNED_BYTE, image.data().data());
    return image;
}

} // namespace krw::GL
