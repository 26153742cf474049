#pragma once
// The GL context the render code runs on: whether the calling thread has one, which
// OpenGL ES version it reports, and a generation number that grows each time a context is
// made, so that caches of GL state (the blend mode) can tell a fresh context from the one
// they last wrote to.
//
// GL objects are made and destroyed on the core thread, which owns the context. Debug
// builds assert it; before a core thread is recorded (tests, tools) any thread may.

#include <cstdint>
#include <optional>

namespace krw::GL {

struct Version
{
    int major = 0;
    int minor = 0;

    // 300 for 3.0, 320 for 3.2: the number GLSL ES names the matching language by.
    constexpr int AsNumber() const { return major * 100 + minor * 10; }
    friend constexpr bool operator==(const Version&, const Version&) = default;
};

// True when the calling thread has a current GL context.
bool HasCurrentContext();

// The version the current context reports (GL_MAJOR_VERSION, GL_MINOR_VERSION; an ES 2.0
// context, which knows neither query, from its version text). None without a context.
std::optional<Version> CurrentVersion();

// The longest side a drawing target of the current context may have (a window, a texture
// drawn into, a renderbuffer): the smallest of its largest viewport (GL_MAX_VIEWPORT_DIMS,
// both sides), texture (GL_MAX_TEXTURE_SIZE) and renderbuffer (GL_MAX_RENDERBUFFER_SIZE).
// None without a context.
std::optional<int32_t> LargestTargetSide();

// How many texture units a fragment stage may read (GL_MAX_TEXTURE_IMAGE_UNITS); none
// without a context.
std::optional<int32_t> FragmentTextureUnits();

// Called by whoever makes a GL context current for the first time (the window, test and
// benchmark contexts): state that code cached for the previous context no longer holds.
void NotifyContextCreated();
// Grows by one with every NotifyContextCreated.
uint64_t ContextGeneration();

// True on the core thread, and on any thread while no core thread is recorded.
bool OnOwningThread();

} // namespace krw::GL

#ifdef NDEBUG
#define KRW_GL_ASSERT_OWNING_THREAD() ((void)0)
#else
#include <cassert>
#define KRW_GL_ASSERT_OWNING_THREAD() assert(::krw::GL::OnOwningThread() && "GL objects live on the core thread")
#endif
