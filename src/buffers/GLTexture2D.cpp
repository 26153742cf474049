/*
 * Owns one OpenGL texture name per object and deletes names only where a GL context is current. A
 * release on the core thread with a context deletes at once; any other release parks the name in a
 * mutex-guarded list shared by all objects. DeletePending empties that list, and the constructor
 * calls it before it generates a name of its own.
 */
#include "buffers/GLTexture2D.h"

#include "app/CoreHelper.h"

#include <SDL.h>
#include <GLES3/gl3.h>

#include <mutex>
#include <utility>
#include <vector>

namespace krw {

namespace {

std::mutex g_pendingMutex;
std::vector<GLuint> g_pendingNames;

} // namespace

bool GLTexture2D::HasCurrentContext() { return SDL_GL_GetCurrentContext() != nullptr; }

GLTexture2D::GLTexture2D()
{
    if (!HasCurrentContext())
        return;
    DeletePending();
    GLuint name = 0;
    glGenTextures(1, &name);
    _id = name;
}

GLTexture2D::~GLTexture2D() { Release(); }

GLTexture2D::GLTexture2D(GLTexture2D&& other) noexcept
    : _id(std::exchange(other._id, 0))
{
}

GLTexture2D& GLTexture2D::operator=(GLTexture2D&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

void GLTexture2D::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    if (CoreHelper::IsCoreThread() && HasCurrentContext())
    {
        glDeleteTextures(1, &name);
        return;
    }
    std::lock_guard lock(g_pendingMutex);
    g_pendingNames.push_back(name);
}

void GLTexture2D::DeletePending()
{
    if (!HasCurrentContext())
        return;
    std::vector<GLuint> names;
    {
        std::lock_guard lock(g_pendingMutex);
        // The swap keeps the lock short: the GL call below runs without it, so a thread releasing
        // a texture does not wait for GL.
        names.swap(g_pendingNames);
    }
    if (!names.empty())
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
}

size_t GLTexture2D::PendingDeletionCount()
{
    std::lock_guard lock(g_pendingMutex);
    return g_pendingNames.size();
}

} // namespace krw
