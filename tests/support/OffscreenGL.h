#pragma once
// An OpenGL ES 3.0 context on the calling thread, in a hidden window (SDL's offscreen
// driver in the test environment) of the given size, for tests that upload textures or
// draw and read pixels back. Gone with the object.

#include <string>

struct SDL_Window;

namespace krwtest {

class OffscreenGL
{
public:
    explicit OffscreenGL(int width = 16, int height = 16);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    // False when no context could be made (the reason is in Error()).
    bool Ready() const { return _context != nullptr; }
    const std::string& Error() const { return _error; }
    SDL_Window* Window() const { return _window; }

private:
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    std::string _error;
};

} // namespace krwtest
