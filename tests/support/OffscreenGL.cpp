/*
 * Brings up SDL video, a hidden window and a GL context in that order, stopping at the first
 * failure with SDL's message kept, and takes them down in reverse.
 */
#include "support/OffscreenGL.h"

#include "platform/GlDriverPin.h"
#include "render/gl/Context.h"

#include <SDL.h>

namespace krwtest {

OffscreenGL::OffscreenGL(int width, int height)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        _error = SDL_GetError();
        return;
    }
    // SDL reads these attributes while creating the window and the context, so they must be set
    // before both.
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
    krw::KeepGlDriverLoaded();
    krw::GL::NotifyContextCreated();
}

OffscreenGL::~OffscreenGL()
{
    if (_context)
    {
        // The context is made non-current before it is deleted.
        SDL_GL_MakeCurrent(_window, nullptr);
        SDL_GL_DeleteContext(_context);
    }
    if (_window)
        SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace krwtest
