/*
 * Answers questions about the calling thread's GL context and counts the contexts announced to it.
 * The queries return nothing when no context is current, so callers can tell that from a real
 * limit. The generation counter is the only state kept here, and is atomic so that any thread may
 * read it.
 */
#include "render/gl/Context.h"

#include "core/CoreHelper.h"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace krw::GL {

namespace {

std::atomic<uint64_t> g_contextGeneration{0};

} // namespace

bool HasCurrentContext() { return SDL_GL_GetCurrentContext() != nullptr; }

std::optional<Version> CurrentVersion()
{
    if (!HasCurrentContext())
        return std::nullopt;
    // Drop older errors so that the answer of the two queries below is our own.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (glGetError() == GL_NO_ERROR && major > 0)
        return Version{major, minor};
    // Before ES 3.0 the two queries are invalid enums; the version text is
    // "OpenGL ES <major>.<minor> ...".
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Both numbers must be parsed: "OpenGL ES 2.0" gives 2 and 0, while missing or different text
    // falls through to the assumed 2.0.
    Version version;
    if (text && std::sscanf(text, "OpenGL ES %d.%d", &version.major, &version.minor) == 2)
        return version;
    return Version{2, 0};
}

std::optional<int32_t> LargestTargetSide()
{
    if (!HasCurrentContext())
        return std::nullopt;
    GLint viewport[2] = {0, 0};
    GLint texture = 0;
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // With viewport limits of 8192 by 8192, textures up to 4096 and renderbuffers up to 16384, the
    // answer is 4096.
    return std::min({viewport[0], viewport[1], texture, renderbuffer});
}

std::optional<int32_t> FragmentTextureUnits()
{
    if (!HasCurrentContext())
        return std::nullopt;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    return units;
}

void NotifyContextCreated() { g_contextGeneration.fetch_add(1); }

uint64_t ContextGeneration() { return g_contextGeneration.load(); }

bool OnOwningThread()
{
    // A default thread id stands for no thread, so equality means none has been recorded yet.
    return CoreHelper::CoreVars().core_thread_id.load() == std::thread::id() || CoreHelper::IsCoreThread();
}

} // namespace krw::GL
