#pragma once
// Mesh: a vertex array with the buffers it draws from, its primitive and its vertex or
// index count. The mesh owns its buffers. Core thread; nothing is drawn without a current
// context.

#include "render/gl/Buffer.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace krw::GL {

enum class MeshPrimitive : uint32_t
{
    Lines = 0x0001,
    Triangles = 0x0004,
    TriangleStrip = 0x0005,
};

enum class MeshIndexType : uint32_t
{
    UnsignedByte = 0x1401,
    UnsignedShort = 0x1403,
    UnsignedInt = 0x1405,
};

// One float vertex attribute read from a vertex buffer.
struct VertexAttribute
{
    uint32_t location = 0;
    int32_t components = 3;
    size_t offset = 0;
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
    Mesh& setIndexBuffer(Buffer&& buffer, MeshIndexType type);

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
