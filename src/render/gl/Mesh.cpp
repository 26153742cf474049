/*
 * Records vertex layouts and an index buffer in a GL vertex array, then draws from it with one
 * call. Buffers are moved into the mesh as they are added, which keeps them alive as long as the
 * vertex array that refers to them. The count starts at 0, so setCount must be called before draw
 * has any effect.
 */
#include "render/gl/Mesh.h"

#include "render/gl/Context.h"
#include "render/gl/PendingDraws.h"

#include <GLES3/gl3.h>

#include <utility>

namespace krw::GL {

Mesh::Mesh(MeshPrimitive primitive) : _primitive(primitive)
{
    KRW_GL_ASSERT_OWNING_THREAD();
    if (!HasCurrentContext())
        return;
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    _id = name;
}

Mesh::~Mesh() { Release(); }

// The source ends with name 0 and count 0, so drawing or destroying it does nothing in GL.
Mesh::Mesh(Mesh&& other) noexcept
    : _id(std::exchange(other._id, 0)), _primitive(other._primitive), _count(std::exchange(other._count, 0)),
      _indexed(std::exchange(other._indexed, false)), _indexType(other._indexType), _buffers(std::move(other._buffers))
{
}

Mesh& Mesh::operator=(Mesh&& other) noexcept
{
    if (this != &other)
    {
        Release();
        _id = std::exchange(other._id, 0);
        _primitive = other._primitive;
        _count = std::exchange(other._count, 0);
        _indexed = std::exchange(other._indexed, false);
        _indexType = other._indexType;
        _buffers = std::move(other._buffers);
    }
    return *this;
}

void Mesh::Release()
{
    const GLuint name = std::exchange(_id, 0);
    if (name != 0)
    {
        KRW_GL_ASSERT_OWNING_THREAD();
        if (HasCurrentContext())
            glDeleteVertexArrays(1, &name);
    }
    // Runs even for name 0, because buffers are also stored when there is no vertex array.
    _buffers.clear();
}

Mesh& Mesh::setCount(int32_t count)
{
    _count = count;
    return *this;
}

Mesh& Mesh::addVertexBuffer(Buffer&& buffer, int32_t stride, std::initializer_list<VertexAttribute> attributes)
{
    return addVertexBufferAttributes(std::move(buffer), stride,
                                     std::span<const VertexAttribute>(attributes.begin(), attributes.size()));
}

Mesh& Mesh::addVertexBufferAttributes(Buffer&& buffer, int32_t stride, std::span<const VertexAttribute> attributes)
{
    if (_id != 0)
    {
        glBindVertexArray(_id);
        // Each attribute pointer call below records the vertex buffer bound at that moment, so the
        // bind must come first.
        buffer.bind();
        for (const VertexAttribute& attribute : attributes)
        {
            glEnableVertexAttribArray(attribute.location);
            // With a vertex buffer bound, GL takes this pointer argument as a byte offset into it.
            const void* offset = reinterpret_cast<const void*>(attribute.offset);
            if (attribute.integer)
                glVertexAttribIPointer(attribute.location, attribute.components, static_cast<GLenum>(attribute.type),
                                       stride, offset);
            else
                glVertexAttribPointer(attribute.location, attribute.components, static_cast<GLenum>(attribute.type),
                                      attribute.normalized ? GL_TRUE : GL_FALSE, stride, offset);
        }
        glBindVertexArray(0);
    }
    _buffers.push_back(std::move(buffer));
    return *this;
}

Mesh& Mesh::setIndexBuffer(Buffer&& buffer, MeshIndexType type)
{
    if (_id != 0)
    {
        glBindVertexArray(_id);
        // The index buffer binding is part of the vertex array's state, so it is made while the
        // array is bound and stays recorded after the unbind.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.id());
        glBindVertexArray(0);
    }
    _indexed = true;
    _indexType = type;
    _buffers.push_back(std::move(buffer));
    return *this;
}

void Mesh::draw() const
{
    if (_id == 0 || _count <= 0)
        return;
    // The sender may draw and bind objects of its own, so it runs before this mesh's vertex array
    // is bound.
    SendPendingDraws();
    CountDrawCall();
    glBindVertexArray(_id);
    // The null pointer is offset 0 in the recorded index buffer.
    if (_indexed)
        glDrawElements(static_cast<GLenum>(_primitive), _count, static_cast<GLenum>(_indexType), nullptr);
    else
        glDrawArrays(static_cast<GLenum>(_primitive), 0, _count);
    glBindVertexArray(0);
}

} // namespace krw::GL
