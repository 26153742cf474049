#pragma once
// Renderbuffer: one OpenGL ES renderbuffer (a depth buffer of a framebuffer). Core thread;
// name 0 without a current context.

#include "foundation/Vector.h"

#include <cstdint>

namespace krw::GL {

enum class RenderbufferFormat : uint32_t
{
    DepthComponent24 = 0x81A6,
    DepthComponent32F = 0x8CAC,
    RGBA8 = 0x8058,
};

class Renderbuffer
{
public:
    Renderbuffer();
    ~Renderbuffer();
    Renderbuffer(Renderbuffer&& other) noexcept;
    Renderbuffer& operator=(Renderbuffer&& other) noexcept;
    Renderbuffer(const Renderbuffer&) = delete;
    Renderbuffer& operator=(const Renderbuffer&) = delete;

    uint32_t id() const { return _id; }
    CoreMath::Vector2<int> size() const { return _size; }

    Renderbuffer& setStorage(RenderbufferFormat format, CoreMath::Vector2<int> size);

private:
    void Release();

    uint32_t _id = 0;
    CoreMath::Vector2<int> _size{0, 0};
};

} // namespace krw::GL
