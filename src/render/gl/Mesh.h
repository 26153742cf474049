#pragma once
// Mesh: a vertex array with the buffers it draws from, its primitive and its vertex or
// index count. The mesh owns its buffers. Core thread; nothing is drawn without a current
// context.

#include "render/gl/Buffer.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace krw::GL {

enum class MeshPrimitive : uint32_t
{
    Points = 0x0000,
    Lines = 0x0001,
    LineLoop = 0x0002,
    LineStrip = 0x0003,
    Triangles = 0x0004,
    TriangleStrip = 0x0005,
    TriangleFan = 0x0006,
};

enum class MeshIndexType : uint32_t
{
    UnsignedByte = 0x1401,
    UnsignedShort = 0x1403,
    UnsignedInt = 0x1405,
};

// The component type of a vertex attribute in its buffer (the GL enum values).
enum class VertexComponent : uint32_t
{
    Byte = 0x1400,
    UnsignedByte = 0x1401,
    Short = 0x1402,
    UnsignedShort = 0x1403,
    UnsignedInt = 0x1405,
    Float = 0x1406,
};

// One vertex attribute read from a vertex buffer: floats unless told otherwise. Integer
// components reach the program as floats (scaled to 0..1 or -1..1 when normalised), or as
// integers for an integer input (uvec4 joint ids).
struct VertexAttribute
{
    uint32_t location = 0;
    int32_t components = 3;
    size_t offset = 0;
    VertexComponent type = VertexComponent::Float;
    bool normalized = false;
    bool integer = false;
};

class Mesh
{
public:
    explicit Mesh(MeshPrimitive primitive = MeshPrimitive::Triangles);
    ~Mesh();
    Mesh(Mesh&& other) noexcept;
    Mesh& operator=(Mesh&& other) noexcept;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    uint32_t id() const { return _id; }
    MeshPrimitive primitive() const { return _primitive; }
    int32_t count() const { return _count; }
    bool isIndexed() const { return _indexed; }

    // Vertices (without index buffer) or indices (with one) drawn.
    Mesh& setCount(int32_t count);
    // Takes the buffer; the attributes read interleaved vertices of `stride` bytes.
    Mesh& addVertexBuffer(Buffer&& buffer, int32_t stride, std::initializer_list<VertexAttribute> attributes);
    // The same with attributes listed at run time.
    Mesh& addVertexBufferAttributes(Buffer&& buffer, int32_t stride, std::span<const VertexAttribute> attributes);
    Mesh& setIndexBuffer(Buffer&& buffer, MeshIndexType type);
    // The buffers taken, in the order given (vertex buffers and the index buffer), so that
    // their contents can be replaced while the mesh keeps reading them.
    size_t bufferCount() const { return _buffers.size(); }
    Buffer& buffer(size_t index) { return _buffers[index]; }

    // Draws with whatever program is in use (AbstractShaderProgram::draw uses one first).
    void draw() const;

private:
    void Release();

    uint32_t _id = 0;
    MeshPrimitive _primitive;
    int32_t _count = 0;
    bool _indexed = false;
    MeshIndexType _indexType = MeshIndexType::UnsignedShort;
    std::vector<Buffer> _buffers;
};

} // namespace krw::GL
