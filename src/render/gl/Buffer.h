#pragma once
// Buffer: one OpenGL ES buffer object (vertices or indices). Core thread; name 0 without a
// current context.

#include <cstddef>
#include <cstdint>
#include <span>

namespace krw::GL {

enum class BufferTarget : uint32_t
{
    Array = 0x8892,
    ElementArray = 0x8893,
};

enum class BufferUsage : uint32_t
{
    StaticDraw = 0x88E4,
    DynamicDraw = 0x88E8,
    StreamDraw = 0x88E0,
};

class Buffer
{
public:
    explicit Buffer(BufferTarget target = BufferTarget::Array);
    ~Buffer();
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    uint32_t id() const { return _id; }
    BufferTarget target() const { return _target; }
    size_t size() const { return _size; }

    // Replaces the whole store with the bytes.
    Buffer& setData(std::span<const std::byte> data, BufferUsage usage = BufferUsage::StaticDraw);
    template <typename T>
    Buffer& setData(std::span<const T> data, BufferUsage usage = BufferUsage::StaticDraw)
    {
        return setData(std::as_bytes(data), usage);
    }
    // A new store of the size, its contents undefined. The old store goes once the draws
    // that read it are done, so writing the new one waits for none of them (Mesa's
    // software rasteriser waits for every queued draw before it overwrites a store they read).
    Buffer& allocate(size_t size, BufferUsage usage);
    // Overwrites bytes from the offset on; the store keeps its size.
    Buffer& setSubData(size_t offset, std::span<const std::byte> data);

    void bind() const;

private:
    void Release();

    uint32_t _id = 0;
    BufferTarget _target;
    size_t _size = 0;
};

} // namespace krw::GL
