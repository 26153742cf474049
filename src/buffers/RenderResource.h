#pragma once
// The render resource of CBufferMgr: two off-screen RGBA8 targets of one pixel size that a
// sprite's picture ping-pongs between while a chain of programs is applied to it, and the
// matrix that maps a point (x, y, z) in the target's pixels, origin top left and y down,
// to clip coordinates (2x/w - 1, 1 - 2y/h, z/100).
//
// A resource carries nothing from one use to the next (its user clears a target before
// drawing into it), so one resource serves every sprite of its size in turn.

#include "buffers/BufferMgr.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <memory>

namespace krw {

namespace GL {
class Framebuffer;
class Texture2D;
} // namespace GL

struct CBufferMgr::RenderResource
{
    // Framebuffer i draws into texture i (colour attachment 0); its viewport is the
    // whole target.
    std::array<std::shared_ptr<GL::Framebuffer>, 2> framebuffers;
    std::array<std::shared_ptr<GL::Texture2D>, 2> textures;
    glm::mat4 matrix{1.0f};

    // Both targets of that size (filtering and wrapping at the GL defaults) and the matrix.
    static std::shared_ptr<RenderResource> Create(int width, int height);
    // The pixel-to-clip matrix of a target of that size.
    static glm::mat4 PixelMatrix(int width, int height);
};

} // namespace krw
