#pragma once
// GLTexture2D: owns one OpenGL ES 2D texture name. Made on the core thread only (the GL
// context lives there). Whoever lets go of the last Texture may be the loader's worker,
// so a texture destroyed off the core thread hands its name to the core thread, which
// deletes it on its next DeletePending (every tick of the texture manager, and before
// each new texture is made).

#include <cstddef>
#include <cstdint>

namespace krw {

class GLTexture2D
{
public:
    // A new texture name; 0 when the calling thread has no current GL context.
    GLTexture2D();
    ~GLTexture2D();
    GLTexture2D(GLTexture2D&& other) noexcept;
    GLTexture2D& operator=(GLTexture2D&& other) noexcept;
    GLTexture2D(const GLTexture2D&) = delete;
    GLTexture2D& operator=(const GLTexture2D&) = delete;

    uint32_t id() const { return _id; }

    // Deletes the names handed over by other threads. Core thread.
    static void DeletePending();
    // Names waiting for the core thread.
    static size_t PendingDeletionCount();
    // True when the calling thread has a current GL context.
    static bool HasCurrentContext();

private:
    void Release();

    uint32_t _id = 0;
};

} // namespace krw
