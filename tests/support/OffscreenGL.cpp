#include "support/OffscreenGL.h"

#include "render/gl/Context.h"

#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string_view>

namespace krwtest {

namespace {

// Mesa's DRI driver (dri/<name>_dri.so), loaded with the first context, stays loaded until
// the process ends. Otherwise SDL unloads it when the video subsystem quits, and the
// leak check at exit of the sanitizer build (tools/sanitize.sh) finds the few blocks the
// driver keeps in its own static data with frames in no mapped library: the suppression
// file names the driver's library, which only matches while the library is mapped.
void KeepGlDriverLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] {
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void*) -> int {
                const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
                if (name.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"))
                    // The handle is kept on purpose: it is what keeps the library mapped.
                    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                return 0;
            },
            nullptr);
    });
}

} // namespace

OffscreenGL::OffscreenGL(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        _error = SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    _window = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!_window)
    {
        _error = SDL_GetError();
        return;
    }
    _context = SDL_GL_CreateContext(_window);
    if (!_context)
    {
        _error = SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(_window, _context);
    KeepGlDriverLoaded();
    krw::GL::NotifyContextCreated();
}

OffscreenGL::~OffscreenGL()
{
    if (_context)
    {
        SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(_context);
    }
    if (_window)
        SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace krwtest
