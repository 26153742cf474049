/*
 * Owns one GL renderbuffer name from creation to deletion, along with the size last passed to
 * setStorage. Name 0 marks an object made without a current context or moved from, and turns
 * setStorage and the release into no-ops.
 */
#include "render/gl/Renderbuffer.h"

#include "render/gl/Context.h"

#include <GLES3/gl3.h>

#include <utility>

namespace krw::GL {

Renderbuffer::Renderbuffer()
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (!HasCurrentContext())
        return;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    _id = name;
}

Renderbuffer::~Renderbuffer() { Release(); }

Renderbuffer::Renderbuffer(Renderbuffer&& other) noexcept
    : _id(std::exchange(other._id, 0)), _size(std::exchange(other._size, {0, 0}))
{
}

Renderbuffer& Renderbuffer::operator=(Renderbuffer&& other) noexcept
{
    if (this != &other)
    {
        // The name held so far goes first; overwriting it would leak the renderbuffer.
        Release();
        _id = std::exchange(other._id, 0);
        _size = std::exchange(other._size, {0, 0});
    }
    return *this;
}

void Renderbuffer::Release()
{
    // Zeroed before the checks, so a repeated release stops at name 0.
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteRenderbuffers(1, &name);
}

Renderbuffer& Renderbuffer::setStorage(RenderbufferFormat format, CoreMath::Vector2<int> size)
{
    if (_id == 0)
        return *this;
    glBindRenderbuffer(GL_RENDERBUFFER, _id);
    glRenderbufferStorage(GL_RENDERBUFFER, static_cast<GLenum>(format), size.x, size.y);
    _size = size;
    return *this;
}

} // namespace krw::GL
