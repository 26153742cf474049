#pragma once
// Framebuffer: an off-screen OpenGL ES framebuffer with its attachments and the viewport
// it is drawn with. Core thread; name 0 without a current context, and then every call
// does nothing (a status check answers "no context").

#include "foundation/Rect.h"
#include "render/gl/Image2D.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>

namespace krw::GL {

class Renderbuffer;
class Texture2D;

enum class FramebufferTarget : uint32_t
{
    Read = 0x8CA8,
    Draw = 0x8CA9,
};

// The completeness status, as glCheckFramebufferStatus answers it.
enum class FramebufferStatus : uint32_t
{
    Complete = 0x8CD5,
    IncompleteAttachment = 0x8CD6,
    IncompleteMissingAttachment = 0x8CD7,
    IncompleteDimensions = 0x8CD9,
    Unsupported = 0x8CDD,
    IncompleteMultisample = 0x8D56,
    Undefined = 0x8219,
    // No current context (or no framebuffer name): nothing could be asked.
    NoContext = 0,
};

// "GL::Framebuffer::Status::Complete" and so on; an unknown value in hexadecimal.
std::string FramebufferStatusName(FramebufferStatus status);

class Framebuffer
{
public:
    explicit Framebuffer(const CoreMath::RectI& viewport);
    ~Framebuffer();
    Framebuffer(Framebuffer&& other) noexcept;
    Framebuffer& operator=(Framebuffer&& other) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    uint32_t id() const { return _id; }
    const CoreMath::RectI& viewport() const { return _viewport; }
    Framebuffer& setViewport(const CoreMath::RectI& viewport);

    // Level 0 of the texture as colour attachment `index`.
    Framebuffer& attachColorTexture(int index, Texture2D& texture);
    Framebuffer& attachDepthRenderbuffer(Renderbuffer& renderbuffer);

    FramebufferStatus checkStatus(FramebufferTarget target);

    // Binds for drawing and applies the viewport.
    Framebuffer& bind();
    // Clear colour attachment `index` (channels 0 to 1) or the depth buffer. Either leaves
    // the framebuffer bound for drawing.
    Framebuffer& clearColor(int index, const glm::vec4& colour);
    Framebuffer& clearDepth(float depth);
    // The rectangle of colour attachment 0 as RGBA8 pixels, rows bottom-up. Only
    // RGBA8Unorm is read (what every ES 3.0 implementation supports); an empty image
    // without a context.
    Image2D read(const CoreMath::RectI& rectangle, PixelFormat format = PixelFormat::RGBA8Unorm);

private:
    void Release();

    uint32_t _id = 0;
    CoreMath::RectI _viewport;
};

} // namespace krw::GL
