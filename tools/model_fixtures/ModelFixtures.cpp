/*
 * Builds small glTF files in memory as byte strings, covering plain shapes, textures, skins, node
 * transforms and files that point at outside data. A fixture function fills a Builder with arrays,
 * pictures, meshes and nodes, links them by the indices the Builder hands back, lists the root
 * nodes in a scene and has the document serialised. Array data and embedded pictures are appended
 * to one shared buffer, so views are only ever added at its end. A few fixtures skip the Builder
 * and wrap handwritten JSON in a binary container instead. AllFixtures gathers the fixed set under
 * file names, while the functions with parameters before it build one file or picture to order.
 */
#include "ModelFixtures.h"

#include "buffers/TinyGltf.h"

#include <stb/stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

namespace tinygltf {
// The parser's own encoder (built with it, in the engine).
std::string base64_encode(unsigned char const* bytes, unsigned int length);
} // namespace tinygltf

namespace krwfixtures {

namespace {

std::string EncodePng(int width, int height, int channels, const uint8_t* pixels)
{
    std::string file;
    // The lambda captures nothing, so it converts to the C callback the writer takes; the string
    // reaches it through the context pointer. The last argument is the row stride, which makes the
    // rows tightly packed.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, width, height, channels, pixels, width * channels);
    return file;
}

// The PNG checksum, bit by bit with the reflected polynomial. The complement on entry undoes the
// one on exit, so an earlier result can be passed as crc to carry on over further bytes; with no
// bytes at all the default gives 0.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial
        // is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG lengths, sizes and checksums and the zlib trailer put the highest byte first: 16 becomes 00
// 00 00 10.
void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

// The type must have at least four characters, as exactly four are read.
void PngChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers type and data. An empty
    // IEND therefore has length 0 and the checksum of its four letters.
    PutBigEndian(out, uint32_t(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBigEndian(out, Crc32(reinterpret_cast<const uint8_t*>(typed.data()), typed.size()));
}

// An RGB picture of 16 bits per channel, one colour, with uncompressed deflate blocks (the
// picture writer only writes 8-bit files).
std::string Png16(int width, int height, uint16_t r, uint16_t g, uint16_t b)
{
    // The uncompressed picture: each row is one filter byte and then 6 bytes per pixel, so 4 x 4
    // pixels make 4 * (1 + 24) = 100 bytes.
    std::string raw;
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x)
            for (uint16_t v : {r, g, b})
            {
                // PNG stores 16-bit samples high byte first.
                raw.push_back(char(v >> 8));
                raw.push_back(char(v & 0xff));
            }
    }
    // The zlib header: deflate with a 32 KB window. The two bytes read as one big-endian number
    // must divide by 31, and 0x7801 = 30721 = 31 * 991 does.
    std::string zlib{char(0x78), char(0x01)};
    // A stored block holds at most 65535 bytes, so longer data is split. The test for at == 0
    // gives even empty data one block, because the stream needs a final one.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        // Bit 0 marks the final block and the two type bits above it are 0 for stored. The
        // remaining bits are padding, as the length has to start on a byte boundary.
        zlib.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its one's complement, which decoders check:
        // 100 bytes give 64 00 9B FF.
        zlib.push_back(char(n & 0xff));
        zlib.push_back(char(n >> 8));
        zlib.push_back(char(~n & 0xff));
        zlib.push_back(char((~n >> 8) & 0xff));
        zlib.append(raw, at, n);
        if (last)
            break;
    }
    // Adler-32 is taken over the uncompressed bytes, not over the blocks. Reducing at each step
    // keeps both sums below 65521, so they fit the two 16-bit halves written below.
    uint32_t a = 1, bsum = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        bsum = (bsum + a) % 65521;
    }
    PutBigEndian(zlib, (bsum << 16) | a);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    // 16 bits per sample and colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    header += std::string{char(16), char(2), char(0), char(0), char(0)};
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", zlib);
    PngChunk(png, "IEND", "");
    return png;
}

// A glTF document under construction; every array goes into buffer 0.
class Builder
{
public:
    // Buffer 0 has to exist before the first call of View, which indexes it without a check.
    Builder()
    {
        _model.asset.version = "2.0";
        _model.asset.generator = "kirrow model fixtures";
        _model.buffers.emplace_back();
    }

    // Appends the bytes to buffer 0 and returns the index of the view describing them. The data
    // must not point into that buffer, since growing it can move its storage. A target of 0 leaves
    // the view's purpose unspecified, as for pictures.
    int View(const void* data, size_t size, int target = 0)
    {
        std::vector<unsigned char>& bytes = _model.buffers[0].data;
        // Padding comes before the offset is taken, so each view starts at a multiple of 4 as
        // float data requires: after a picture of 101 bytes the next view starts at 104.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = bytes.size();
        view.byteLength = size;
        view.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
        _model.bufferViews.push_back(view);
        return int(_model.bufferViews.size() - 1);
    }

    // Stores the array in a view of its own and returns the accessor's index. The count is in
    // elements, not numbers: 12 floats of VEC3 are 4. The component type must match T, because
    // nothing here derives one from the other.
    template <class T>
    int Accessor(const std::vector<T>& values, int componentType, int type, size_t count, int target = 0,
                 bool normalized = false)
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = View(values.data(), values.size() * sizeof(T), target);
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        accessor.normalized = normalized;
        // glTF requires the bounds for positions. The test sees only the layout, so normals get
        // bounds too, which is allowed.
        if (type == TINYGLTF_TYPE_VEC3 && componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
        {
            accessor.minValues = {1e9, 1e9, 1e9};
            accessor.maxValues = {-1e9, -1e9, -1e9};
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c)
                {
                    // The cast lets the template compile for the integer arrays as well; they
                    // never get here, since their component type is not FLOAT.
                    const double v = double(reinterpret_cast<const float*>(values.data())[i * 3 + c]);
                    accessor.minValues[c] = std::min(accessor.minValues[c], v);
                    accessor.maxValues[c] = std::max(accessor.maxValues[c], v);
                }
        }
        _model.accessors.push_back(accessor);
        return int(_model.accessors.size() - 1);
    }

    // Expects three floats per vertex; the division turns the number of floats into the number of
    // vertices.
    int Vec3(const std::vector<float>& v) { return Accessor(v, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, v.size() / 3, TINYGLTF_TARGET_ARRAY_BUFFER); }
    int Vec2(const std::vector<float>& v) { return Accessor(v, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, v.size() / 2, TINYGLTF_TARGET_ARRAY_BUFFER); }
    // Indices are 16 bits wide, so a primitive can address vertices 0 to 65535.
    int Indices(const std::vector<uint16_t>& v)
    {
        return Accessor(v, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, v.size(),
                        TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }

    // Embeds the PNG in the buffer and returns the index of the texture, which is what Material
    // takes, not that of the image. The MIME type is needed because a picture in a buffer view has
    // no file name to tell its format.
    int Texture(const std::string& png)
    {
        tinygltf::Image image;
        image.bufferView = View(png.data(), png.size());
        image.mimeType = "image/png";
        _model.images.push_back(image);
        tinygltf::Texture texture;
        texture.source = int(_model.images.size() - 1);
        _model.textures.push_back(texture);
        return int(_model.textures.size() - 1);
    }

    // The colour multiplies the texture, so textured fixtures pass white to leave the picture as
    // it is. A texture of -1 means none.
    int Material(std::array<double, 4> colour, int texture = -1, bool doubleSided = false)
    {
        tinygltf::Material material;
        material.pbrMetallicRoughness.baseColorFactor = {colour[0], colour[1], colour[2], colour[3]};
        material.pbrMetallicRoughness.baseColorTexture.index = texture;
        material.doubleSided = doubleSided;
        _model.materials.push_back(material);
        return int(_model.materials.size() - 1);
    }

    int Mesh(tinygltf::Primitive primitive, const std::string& name = {})
    {
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives.push_back(std::move(primitive));
        _model.meshes.push_back(mesh);
        return int(_model.meshes.size() - 1);
    }

    // A mesh of -1 makes a node that draws nothing, as used for joints, and an empty translation
    // leaves the property out of the file.
    int Node(int mesh = -1, std::vector<double> translation = {}, const std::string& name = {})
    {
        tinygltf::Node node;
        node.mesh = mesh;
        node.translation = std::move(translation);
        node.name = name;
        _model.nodes.push_back(node);
        return int(_model.nodes.size() - 1);
    }

    // With isDefault false the scene is stored, but the document does not name it as the one to
    // show.
    void Scene(std::vector<int> roots, bool isDefault = true)
    {
        tinygltf::Scene scene;
        scene.nodes = std::move(roots);
        _model.scenes.push_back(scene);
        if (isDefault)
            _model.defaultScene = int(_model.scenes.size() - 1);
    }

    // Gives access to what has no helper here: skins, matrices, rotations and samplers. Callers
    // address nodes by index rather than keeping references, because adding another node can move
    // them.
    tinygltf::Model& Model() { return _model; }

    // Binary output is a GLB container with buffer 0 as its binary chunk. Otherwise the result is
    // JSON text with the buffer embedded as base64, since a stream has no second file to put it
    // in.
    std::string Write(bool binary = true)
    {
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&_model, out, false, binary);
        return out.str();
    }

private:
    tinygltf::Model _model;
};

// A unit cube around the origin: 24 vertices (four per face, outward normals, the whole
// texture on every face) and 36 indices.
struct CubeData
{
    // Parallel arrays: vertex i owns floats 3i to 3i + 2 of positions and normals, and 2i and 2i +
    // 1 of uvs.
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;
};

// Corners are not shared between faces, because each face needs its own normal and texture
// coordinates at them; hence 24 vertices and not 8.
CubeData Cube()
{
    // Each face: its normal n and two axes u, v with u x v = n, so the corners run
    // counter-clockwise seen from outside.
    const std::array<std::array<std::array<float, 3>, 3>, 6> faces{{
        {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}},
        {{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}},
        {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
        {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
        {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
        {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
    }};
    CubeData cube;
    const std::array<std::array<float, 2>, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    for (size_t f = 0; f < faces.size(); ++f)
    {
        const auto& [n, u, v] = faces[f];
        for (const auto& [a, b] : corners)
        {
            for (int c = 0; c < 3; ++c)
            {
                // The face centre plus or minus both axes, halved to make the edge 1. On the first
                // face, corner (1, -1) gives 0.5 * ((0, 0, 1) + (1, 0, 0) - (0, 1, 0)) = (0.5,
                // -0.5, 0.5).
                cube.positions.push_back(0.5f * (n[size_t(c)] + a * u[size_t(c)] + b * v[size_t(c)]));
                cube.normals.push_back(n[size_t(c)]);
            }
            // glTF's v runs down the picture: the face's top edge takes the picture's top.
            cube.uvs.push_back((a + 1) / 2);
            // The flip sends corner (-1, 1), the face's top left, to (0, 0), and corner (1, -1) to
            // (1, 1).
            cube.uvs.push_back(1 - (b + 1) / 2);
        }
        // Four vertices per face, so face 2 starts at 8 and gets the triangles 8, 9, 10 and 8, 10,
        // 11.
        const uint16_t base = uint16_t(f * 4);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            cube.indices.push_back(uint16_t(base + i));
    }
    return cube;
}

// Adds the cube's arrays to the builder's buffer and returns a primitive that refers to them, so
// it is valid only in a mesh of the same builder. A material of -1 leaves the choice to the
// reader's default.
tinygltf::Primitive CubePrimitive(Builder& b, bool withUvs, int material)
{
    const CubeData cube = Cube();
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = b.Vec3(cube.positions);
    primitive.attributes["NORMAL"] = b.Vec3(cube.normals);
    if (withUvs)
        primitive.attributes["TEXCOORD_0"] = b.Vec2(cube.uvs);
    primitive.indices = b.Indices(cube.indices);
    primitive.material = material;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    return primitive;
}

// A unit square facing +z, as a triangle list with normals.
tinygltf::Primitive QuadPrimitive(Builder& b, int material = -1, bool withUvs = false)
{
    // The corners run counter-clockwise from the lower left. Their texture coordinates start at
    // (0, 1), because v = 0 is the top of the picture.
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] =
        b.Vec3({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0});
    primitive.attributes["NORMAL"] = b.Vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    if (withUvs)
        primitive.attributes["TEXCOORD_0"] = b.Vec2({0, 1, 1, 1, 1, 0, 0, 0});
    primitive.indices = b.Indices({0, 1, 2, 0, 2, 3});
    primitive.material = material;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    return primitive;
}

std::string ColouredCube()
{
    Builder b;
    const int material = b.Material({1.0, 0.5, 0.25, 1.0});
    // The calls run from the inside out: primitive, mesh, node, then scene, each step passing on
    // the index the next one needs.
    b.Scene({b.Node(b.Mesh(CubePrimitive(b, false, material), "cube"), {}, "cube")});
    return b.Write();
}

std::string CheckerPng()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Integer division groups the pixels in twos, giving 4 x 4 squares: pixels (0, 0) and
            // (1, 1) are light, (2, 0) is dark and (2, 2) is light again.
            const bool light = (x / 2 + y / 2) % 2 == 0;
            for (uint8_t c : light ? std::array<uint8_t, 4>{240, 200, 80, 255} : std::array<uint8_t, 4>{40, 90, 200, 255})
                pixels.push_back(c);
        }
    return EncodePng(8, 8, 4, pixels.data());
}

std::string TexturedCube()
{
    Builder b;
    const int material = b.Material({1, 1, 1, 1}, b.Texture(CheckerPng()));
    b.Scene({b.Node(b.Mesh(CubePrimitive(b, true, material), "cube"), {}, "cube")});
    return b.Write();
}

// A square facing +z as a triangle strip without normals, with or without indices.
std::string Strip(bool indexed)
{
    Builder b;
    tinygltf::Primitive primitive;
    // The order is lower left, lower right, upper left, upper right. A strip reverses the winding
    // of every second triangle, so it draws 0, 1, 2 and 2, 1, 3, both counter-clockwise from the
    // front.
    primitive.attributes["POSITION"] = b.Vec3({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0});
    // The indices only repeat the stored order, so both variants describe the same square.
    if (indexed)
        primitive.indices = b.Indices({0, 1, 2, 3});
    primitive.mode = TINYGLTF_MODE_TRIANGLE_STRIP;
    b.Scene({b.Node(b.Mesh(primitive, "strip"))});
    return b.Write();
}

// Two skins of 3 and 5 joints, each on a square whose vertices name joints 0 to 2.
std::string Skins()
{
    Builder b;
    tinygltf::Primitive primitive = QuadPrimitive(b);
    // Four joint numbers per vertex, of which only the first counts, as the weights below are 1,
    // 0, 0, 0. The four corners follow joints 0, 1, 2 and 1.
    primitive.attributes["JOINTS_0"] =
        b.Accessor(std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0},
                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    primitive.attributes["WEIGHTS_0"] =
        b.Accessor(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, TINYGLTF_COMPONENT_TYPE_FLOAT,
                   TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int mesh = b.Mesh(primitive, "skinned");
    const int first = b.Node(mesh, {}, "first");
    const int second = b.Node(mesh, {}, "second");
    std::vector<int> roots{first, second};
    // The order of the counts fixes the skin indices used below: skin 0 gets 3 joints (nodes 2 to
    // 4) and skin 1 gets 5 (nodes 5 to 9).
    for (int count : {3, 5})
    {
        tinygltf::Skin skin;
        std::vector<float> inverseBind;
        for (int j = 0; j < count; ++j)
        {
            const int joint = b.Node(-1, {}, "joint");
            skin.joints.push_back(joint);
            // Joints have no parent node, so they are listed as roots to belong to the scene.
            roots.push_back(joint);
            // Entries 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so each joint gets an
            // identity matrix.
            for (int k = 0; k < 16; ++k)
                inverseBind.push_back(k % 5 == 0 ? 1.0f : 0.0f);
        }
        skin.inverseBindMatrices =
            b.Accessor(inverseBind, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, size_t(count));
        b.Model().skins.push_back(skin);
    }
    b.Model().nodes[size_t(first)].skin = 0;
    b.Model().nodes[size_t(second)].skin = 1;
    b.Scene(roots);
    return b.Write();
}

// A file with a skin of 2 joints on a square whose vertices name joint 2 (past the skin),
// and a plain square without a skin beside it at x = 1.
std::string SkinMixed()
{
    Builder b;
    tinygltf::Primitive primitive = QuadPrimitive(b);
    // The skin below has joints 0 and 1 only, so joint 2 is the first number out of range, and it
    // carries the full weight at each corner.
    primitive.attributes["JOINTS_0"] =
        b.Accessor(std::vector<uint8_t>{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0},
                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    primitive.attributes["WEIGHTS_0"] =
        b.Accessor(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, TINYGLTF_COMPONENT_TYPE_FLOAT,
                   TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int skinned = b.Node(b.Mesh(primitive, "past"), {-1.0, 0.0, 0.0}, "skinned");
    const int plain = b.Node(b.Mesh(QuadPrimitive(b), "plain"), {1.0, 0.0, 0.0}, "plain");
    const int joint0 = b.Node(-1, {}, "joint0");
    const int joint1 = b.Node(-1, {}, "joint1");
    tinygltf::Skin skin;
    skin.joints = {joint0, joint1};
    std::vector<float> identities;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 16; ++k)
            identities.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    skin.inverseBindMatrices = b.Accessor(identities, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 2);
    b.Model().skins.push_back(skin);
    // Only this node gets a skin; the plain one keeps the default of none, so one file holds both
    // kinds.
    b.Model().nodes[size_t(skinned)].skin = 0;
    b.Scene({skinned, plain, joint0, joint1});
    return b.Write();
}

// A skin of more joints than any driver's vertex uniforms hold (all the same node).
std::string HugeSkin()
{
    Builder b;
    tinygltf::Primitive primitive = QuadPrimitive(b);
    primitive.attributes["JOINTS_0"] =
        b.Accessor(std::vector<uint8_t>(16, 0), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4,
                   TINYGLTF_TARGET_ARRAY_BUFFER);
    primitive.attributes["WEIGHTS_0"] =
        b.Accessor(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, TINYGLTF_COMPONENT_TYPE_FLOAT,
                   TINYGLTF_TYPE_VEC4, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int node = b.Node(b.Mesh(primitive), {}, "skinned");
    const int joint = b.Node(-1, {}, "joint");
    tinygltf::Skin skin;
    // Repeating one node makes a skin of 5000 entries without 5000 nodes. The vertices themselves
    // use entry 0 only.
    skin.joints.assign(5000, joint);
    // Inverse bind matrices without a buffer view: zeros, and no bytes in the file.
    tinygltf::Accessor zeros;
    zeros.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    zeros.type = TINYGLTF_TYPE_MAT4;
    // One matrix is needed per joint, so this count has to stay equal to the number of joints
    // assigned above.
    zeros.count = 5000;
    b.Model().accessors.push_back(zeros);
    skin.inverseBindMatrices = int(b.Model().accessors.size() - 1);
    b.Model().skins.push_back(skin);
    b.Model().nodes[size_t(node)].skin = 0;
    b.Scene({node, joint});
    return b.Write();
}

std::string NoDefaultScene()
{
    Builder b;
    // The file has one scene but does not say which to show, so the reader has to choose for
    // itself.
    b.Scene({b.Node(b.Mesh(CubePrimitive(b, false, -1)))}, false);
    return b.Write();
}

std::string SceneWithoutMesh()
{
    Builder b;
    // The mesh is stored, but no node refers to it; the scene's one node is empty.
    b.Mesh(QuadPrimitive(b), "lonely");
    b.Scene({b.Node(-1, {}, "empty")});
    return b.Write();
}

// A node with a translation to the right and a matrix moving it left: the translation wins.
std::string TrsAndMatrix()
{
    Builder b;
    const int node = b.Node(b.Mesh(QuadPrimitive(b)), {1.0, 0.0, 0.0});
    // Matrices are stored column by column, so the last column, (-1, 0, 0), is the move to the
    // left. A reader that took the matrix would show the square on the opposite side.
    b.Model().nodes[size_t(node)].matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    b.Scene({node});
    return b.Write();
}

// A bar 0.6 long along x, 0.12 high and deep, of the material.
tinygltf::Primitive BarPrimitive(Builder& b, int material)
{
    // Scaling takes the cube's corners from 0.5 to 0.3 along x and to 0.06 along y and z. The
    // normals stay right, because each lies along an axis and the scaling does too.
    CubeData bar = Cube();
    for (size_t i = 0; i < bar.positions.size(); i += 3)
    {
        bar.positions[i] *= 0.6f;
        bar.positions[i + 1] *= 0.12f;
        bar.positions[i + 2] *= 0.12f;
    }
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = b.Vec3(bar.positions);
    primitive.attributes["NORMAL"] = b.Vec3(bar.normals);
    primitive.indices = b.Indices(bar.indices);
    primitive.material = material;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    return primitive;
}

// A yellow bar at a node given only by its matrix: moved to (0.5, -0.25, 0) and turned 45
// degrees counter-clockwise about z (seen from the front).
std::string NodeMatrix()
{
    Builder b;
    const int node = b.Node(b.Mesh(BarPrimitive(b, b.Material({1.0, 1.0, 0.0, 1.0})), "bar"), {}, "bar");
    // Sine and cosine of 45 degrees are equal, so one number of about 0.707 serves for both. The
    // bar's end at (0.3, 0) lands at about (0.5 + 0.212, -0.25 + 0.212) = (0.712, -0.038).
    const double c = std::cos(3.14159265358979 / 4);
    // Column by column: the turned x and y axes, z, then the translation.
    b.Model().nodes[size_t(node)].matrix = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0.5, -0.25, 0, 1};
    b.Scene({node});
    return b.Write();
}

// A cyan bar skinned to one joint (identity inverse bind matrix), the joint moved to
// (-0.25, 0.5, 0) and turned 45 degrees counter-clockwise about z.
std::string SkinJointMoved()
{
    Builder b;
    tinygltf::Primitive primitive = BarPrimitive(b, b.Material({0.0, 1.0, 1.0, 1.0}));
    // This has to equal the vertex count of Cube, from which the bar is made: joints and weights
    // need one entry for each position.
    const size_t vertices = 24;
    primitive.attributes["JOINTS_0"] =
        b.Accessor(std::vector<uint8_t>(vertices * 4, 0), TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4,
                   vertices, TINYGLTF_TARGET_ARRAY_BUFFER);
    std::vector<float> weights;
    for (size_t v = 0; v < vertices; ++v)
        weights.insert(weights.end(), {1, 0, 0, 0});
    primitive.attributes["WEIGHTS_0"] = b.Accessor(weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4,
                                                   vertices, TINYGLTF_TARGET_ARRAY_BUFFER);
    const int skinned = b.Node(b.Mesh(primitive, "skinned bar"), {}, "skinned bar");
    const int joint = b.Node(-1, {-0.25, 0.5, 0.0}, "joint");
    // A quaternion holds half the angle: 45 degrees is pi / 4, so pi / 8 goes in, giving about (0,
    // 0, 0.383, 0.924).
    const double half = 3.14159265358979 / 8;
    b.Model().nodes[size_t(joint)].rotation = {0.0, 0.0, std::sin(half), std::cos(half)};
    tinygltf::Skin skin;
    skin.joints = {joint};
    // With an identity inverse bind matrix the joint's own transform is applied to the vertices
    // unchanged, so the bar is centred on the joint.
    skin.inverseBindMatrices = b.Accessor(std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                          TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 1);
    b.Model().skins.push_back(skin);
    b.Model().nodes[size_t(skinned)].skin = 0;
    b.Scene({skinned, joint});
    return b.Write();
}

std::string MeshTwice()
{
    Builder b;
    const int mesh = b.Mesh(QuadPrimitive(b));
    // Two nodes share the one mesh. The squares cover x from -1.5 to -0.5 and from 0.5 to 1.5, so
    // they do not touch.
    b.Scene({b.Node(mesh, {-1.0, 0.0, 0.0}, "left"), b.Node(mesh, {1.0, 0.0, 0.0}, "right")});
    return b.Write();
}

std::string Texture16()
{
    Builder b;
    // Full red in 16 bits, under a white factor, so the colour seen comes from the picture alone.
    const int material = b.Material({1, 1, 1, 1}, b.Texture(Png16(4, 4, 65535, 0, 0)));
    b.Scene({b.Node(b.Mesh(QuadPrimitive(b, material, true)))});
    return b.Write();
}

// A binary container around a JSON text without a binary chunk.
std::string GlbOfJson(std::string json)
{
    // Chunks must end on a multiple of 4, and JSON allows trailing spaces. The padding has to come
    // first, because the lengths written below include it.
    while (json.size() % 4 != 0)
        json.push_back(' ');
    std::string out = "glTF";
    // The container's numbers are little-endian, unlike those of PNG.
    const auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xff));
    };
    put(2);
    // The total covers the 12-byte file header, the 8-byte chunk header and the JSON: text of 30
    // bytes is padded to 32 and gives 52.
    put(uint32_t(12 + 8 + json.size()));
    put(uint32_t(json.size()));
    out += "JSON";
    return out + json;
}

std::string ExternalBuffer()
{
    // One triangle whose 36 bytes (3 vertices of 3 floats) are in a separate file that is not
    // among the fixtures, so the document parses while its geometry is missing.
    return GlbOfJson(R"({"asset":{"version":"2.0"},"buffers":[{"uri":"outside.bin","byteLength":36}],)"
                     R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
                     R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                     R"("min":[0,0,0],"max":[1,1,0]}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
                     R"("nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})");
}

std::string ExternalImage()
{
    // The picture is named by a relative path, and the scene has no nodes, so the image is the
    // only thing left to resolve.
    return GlbOfJson(R"({"asset":{"version":"2.0"},"images":[{"uri":"outside.png"}],)"
                     R"("textures":[{"source":0}],"scenes":[{"nodes":[]}],"scene":0})");
}

} // namespace

// Expects three floats per vertex and three indices per triangle. The translation is put on the
// node, so the stored positions and their bounds stay as given. Normals and material are left out.
std::string SurfaceModel(const std::vector<float>& positions, const std::vector<uint16_t>& indices,
                         std::array<double, 3> translation)
{
    Builder b;
    tinygltf::Primitive primitive;
    primitive.attributes["POSITION"] = b.Vec3(positions);
    primitive.indices = b.Indices(indices);
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    b.Scene({b.Node(b.Mesh(primitive, "surface"), {translation[0], translation[1], translation[2]}, "surface")});
    return b.Write();
}

std::string TwoColourPng(int width, int height, unsigned top, unsigned bottom)
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Colours are 0xRRGGBBAA, as the shifts below take red first: 0xFF0000FF is opaque
            // red. With an odd height the extra row goes to the bottom: 5 rows split into 2 and 3.
            const unsigned c = y < height / 2 ? top : bottom;
            for (int shift : {24, 16, 8, 0})
                pixels.push_back(uint8_t((c >> shift) & 0xff));
        }
    return EncodePng(width, height, 4, pixels.data());
}

// Makes the given number of textures, all showing the same PNG, with one material each. The
// sharing decides where they meet: in one image, in separate images over one buffer view, or in
// separate images repeating one data URI. At least one texture is needed, because the square uses
// material 0.
std::string SharedPictureModel(const std::string& png, int textures, PictureSharing sharing)
{
    Builder b;
    const int view = sharing == PictureSharing::ImagesOfOneDataUri ? -1 : b.View(png.data(), png.size());
    const std::string uri =
        "data:image/png;base64," +
        tinygltf::base64_encode(reinterpret_cast<const unsigned char*>(png.data()), unsigned(png.size()));
    for (int t = 0; t < textures; ++t)
    {
        const bool oneImage = sharing == PictureSharing::OneImage || sharing == PictureSharing::OneImageManySamplers;
        if (!oneImage || t == 0)
        {
            tinygltf::Image image;
            if (view >= 0)
            {
                image.bufferView = view;
                image.mimeType = "image/png";
            }
            else
            {
                image.uri = uri;
            }
            b.Model().images.push_back(image);
        }
        tinygltf::Texture texture;
        // Without a shared image each round adds exactly one, so image t belongs to texture t.
        texture.source = oneImage ? 0 : t;
        if (sharing == PictureSharing::OneImageManySamplers)
        {
            constexpr int kWraps[3] = {TINYGLTF_TEXTURE_WRAP_REPEAT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE,
                                       TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT};
            tinygltf::Sampler sampler;
            // The wrap mode changes with each texture and the filter with every third, giving six
            // combinations before they repeat: texture 4 is clamped with nearest filtering, and
            // texture 6 equals texture 0.
            sampler.wrapS = kWraps[t % 3];
            sampler.magFilter = (t / 3) % 2 == 0 ? TINYGLTF_TEXTURE_FILTER_LINEAR : TINYGLTF_TEXTURE_FILTER_NEAREST;
            b.Model().samplers.push_back(sampler);
            texture.sampler = int(b.Model().samplers.size() - 1);
        }
        b.Model().textures.push_back(texture);
        // Textures and materials are added in step from zero, so material t uses texture t.
        b.Material({1, 1, 1, 1}, t);
    }
    b.Scene({b.Node(b.Mesh(QuadPrimitive(b, 0, true), "square"), {}, "square")});
    return b.Write();
}

std::string LargeTexturedModel(int triangles, int textures, int size)
{
    Builder b;
    std::vector<int> materials;
    for (int t = 0; t < textures; ++t)
    {
        // Noise, so the pictures do not compress away: the file is about as large as its
        // pixels.
        std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
        // The seed depends on t, so the pictures differ from one another but are the same on each
        // run.
        uint32_t state = 2166136261u ^ uint32_t(t);
        for (uint8_t& p : pixels)
        {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            p = uint8_t(state >> 24);
        }
        materials.push_back(b.Material({1, 1, 1, 1}, b.Texture(EncodePng(size, size, 4, pixels.data()))));
    }
    // Each part a grid of quads in a plane of the box, two triangles per quad.
    const int parts = std::max(1, textures);
    // Rounding down may give slightly fewer triangles than asked for: 1000 triangles over 3
    // textures are 166 quads, or 332 triangles, per part, 996 in all. The lower limits of 1 keep a
    // part and a quad even for zero input, and avoid a division by zero.
    const int quadsPerPart = std::max(1, triangles / 2 / parts);
    // The smallest square grid with room for the quads: 166 need a side of 13, which has 169
    // cells.
    const int side = std::max(1, int(std::ceil(std::sqrt(double(quadsPerPart)))));
    std::vector<int> roots;
    for (int part = 0; part < parts; ++part)
    {
        std::vector<float> positions, normals, uvs;
        std::vector<uint16_t> indices;
        for (int y = 0; y <= side; ++y)
            for (int x = 0; x <= side; ++x)
            {
                positions.insert(positions.end(), {float(x) / side - 0.5f, float(y) / side - 0.5f, 0.5f});
                normals.insert(normals.end(), {0, 0, 1});
                uvs.insert(uvs.end(), {float(x) / side, float(y) / side});
            }
        int quads = 0;
        // Filling stops at the exact number of quads, so the last cells may stay empty; their
        // vertices are still stored.
        for (int y = 0; y < side && quads < quadsPerPart; ++y)
            for (int x = 0; x < side && quads < quadsPerPart; ++x, ++quads)
            {
                // Rows hold side + 1 vertices, so i + s is the vertex above i. The 16-bit numbers
                // reach the whole grid up to a side of 255, which has 256 * 256 vertices.
                const uint16_t i = uint16_t(y * (side + 1) + x);
                const uint16_t s = uint16_t(side + 1);
                indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + s + 1), i, uint16_t(i + s + 1),
                                               uint16_t(i + s)});
            }
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = b.Vec3(positions);
        primitive.attributes["NORMAL"] = b.Vec3(normals);
        primitive.attributes["TEXCOORD_0"] = b.Vec2(uvs);
        primitive.indices = b.Indices(indices);
        // With textures there is one material per part; without them the single part gets none.
        primitive.material = materials.empty() ? -1 : materials[size_t(part)];
        const int node = b.Node(b.Mesh(primitive));
        // Turn the parts onto the sides of the box.
        const double angle = 3.14159265358979 / 2 * part;
        // A quarter turn about y per part, as a quaternion of half the angle. Part 1 turns the
        // front face towards +x, and part 4 lands on part 0 again.
        b.Model().nodes[size_t(node)].rotation = {0.0, std::sin(angle / 2), 0.0, std::cos(angle / 2)};
        roots.push_back(node);
    }
    b.Scene(roots);
    return b.Write();
}

// The keys are the file names and the values the complete contents; nothing is written to disk
// here.
std::map<std::string, std::string> AllFixtures()
{
    std::map<std::string, std::string> files;
    // Comes first because the next two entries copy it: the same binary bytes under the extension
    // of the text form and under an upper-case one.
    files["cube_coloured.glb"] = ColouredCube();
    files["cube_coloured.gltf"] = files["cube_coloured.glb"];
    files["cube_coloured_upper.GLB"] = files["cube_coloured.glb"];
    files["cube_textured.glb"] = TexturedCube();
    files["strip_indexed.glb"] = Strip(true);
    files["strip_plain.glb"] = Strip(false);
    files["skins_3_5.glb"] = Skins();
    files["skin_too_large.glb"] = HugeSkin();
    files["skin_mixed.glb"] = SkinMixed();
    files["no_default_scene.glb"] = NoDefaultScene();
    files["scene_without_mesh.glb"] = SceneWithoutMesh();
    files["trs_and_matrix.glb"] = TrsAndMatrix();
    files["mesh_twice.glb"] = MeshTwice();
    files["node_matrix.glb"] = NodeMatrix();
    files["skin_joint_moved.glb"] = SkinJointMoved();
    files["texture_16bit.glb"] = Texture16();
    files["external_buffer.glb"] = ExternalBuffer();
    files["external_image.glb"] = ExternalImage();
    {
        // The reverse case: JSON text under the extension of the binary form.
        Builder b;
        b.Scene({b.Node(b.Mesh(CubePrimitive(b, false, -1)))});
        files["json_named_binary.glb"] = b.Write(false);
    }
    return files;
}

} // namespace krwfixtures
