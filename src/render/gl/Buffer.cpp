/*
 * Owns one GL buffer name and fills its store, either whole or in part. setData and allocate make
 * a new store and record its size, which setSubData checks its writes against, so one of them has
 * to come first. The upload calls leave the buffer bound to its target, and do nothing when the
 * name is 0.
 */
#include "render/gl/Buffer.h"

#include "render/gl/Context.h"

#include <GLES3/gl3.h>

#include <utility>

namespace krw::GL {

Buffer::Buffer(BufferTarget target) : _target(target)
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (!HasCurrentContext())
        return;
    GLuint name = 0;
    glGenBuffers(1, &name);
    _id = name;
}

Buffer::~Buffer() { Release(); }

// Name and size move together, so the emptied source neither deletes the buffer nor accepts a
// partial write.
Buffer::Buffer(Buffer&& other) noexcept
    : _id(std::exchange(other._id, 0)), _target(other._target), _size(std::exchange(other._size, 0))
{
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
        _target = other._target;
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

void Buffer::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name == 0)
        return;
    KRW_GL_ASSERT_OWNING_THREAD();
    if (HasCurrentContext())
        glDeleteBuffers(1, &name);
}

void Buffer::bind() const { glBindBuffer(static_cast<GLenum>(_target), _id); }

Buffer& Buffer::setData(std::span<const std::byte> data, BufferUsage usage)
{
    if (_id == 0)
        return *this;
    // An element buffer bound now would attach itself to whatever vertex array is bound.
    if (_target == BufferTarget::ElementArray)
        glBindVertexArray(0);
    bind();
    glBufferData(static_cast<GLenum>(_target), static_cast<GLsizeiptr>(data.size()), data.data(),
                 static_cast<GLenum>(usage));
    _size = data.size();
    return *this;
}

Buffer& Buffer::allocate(size_t size, BufferUsage usage)
{
    if (_id == 0)
        return *this;
    // The element buffer binding belongs to the bound vertex array, so that is unbound first. It
    // stays unbound afterwards, and an indexed draw must bind its own again.
    if (_target == BufferTarget::ElementArray)
        glBindVertexArray(0);
    bind();
    glBufferData(static_cast<GLenum>(_target), static_cast<GLsizeiptr>(size), nullptr, static_cast<GLenum>(usage));
    _size = size;
    return *this;
}

Buffer& Buffer::setSubData(size_t offset, std::span<const std::byte> data)
{
    // A write past the end is dropped whole: in a store of 64 bytes, offset 48 accepts 16 bytes
    // and refuses 17.
    if (_id == 0 || offset + data.size() > _size)
        return *this;
    if (_target == BufferTarget::ElementArray)
        glBindVertexArray(0);
    bind();
    glBufferSubData(static_cast<GLenum>(_target), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                    data.data());
    return *this;
}

} // namespace krw::GL
