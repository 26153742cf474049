#pragma once
// GlbReader: reads the bytes of a binary glTF file (".glb") for the engine: the node tree
// with each node's transformation, the scenes, and the vertex data of the meshes, with
// every offset checked against the file. The model buffer builds its GPU objects from it,
// and the 3D walk surface takes its triangles from it.
//
// Only the file's own binary chunk and "data:" URIs are read. A buffer or an image that
// names any other URI fails the whole read: a game file never makes the engine open
// another file. Images are decoded by the engine's image decoder in the file's own channel
// count (an image that cannot be decoded stays empty, and so does one of 16-bit
// channels, which the textures do not take). A picture several images name (the same
// bytes of the file, or the same "data:" URI) is decoded once, for the first of them; the
// others point at it. The pictures of one file may not decode to more than
// MaxPictureBytes(): the read then fails before the picture past the bound is decoded.
//
// The parser's types stay out of this header; the loader's sources reach them through
// Model().

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tinygltf {
class Model;
}

namespace krw {

class GlbReader
{
public:
    struct Node
    {
        std::string name;
        // The node whose child this is; -1 for a node nobody names as a child.
        int32_t parent = -1;
        int32_t mesh = -1;
        int32_t skin = -1;
        // Translation, rotation and scaling, when the file gives any of them (the others
        // then keep their neutral values); they win over a matrix given beside them.
        bool hasTrs = false;
        glm::vec3 translation{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 scaling{1.0f};
        bool hasMatrix = false;
        glm::mat4 matrix{1.0f};

        // The node's transformation relative to its parent.
        glm::mat4 LocalTransform() const;
    };

    // One vertex attribute, its elements packed tightly (elementSize bytes each).
    struct Attribute
    {
        // The glTF component type (5120 byte ... 5126 float).
        uint32_t componentType = 0;
        int32_t components = 0;
        bool normalized = false;
        size_t elementSize = 0;
        size_t count = 0;
        std::vector<uint8_t> bytes;
    };

    // The decoded pictures of one file may take as much as this many pictures of the most
    // pixels one picture may have (ImageDecoder::MaxPixels), each counted at four bytes a
    // pixel (the most a decoded pixel takes): MaxPictureBytes(), 512 MB by default.
    static constexpr uint64_t LargestPicturesPerFile = 2;
    static uint64_t MaxPictureBytes();

    GlbReader();
    ~GlbReader();
    GlbReader(const GlbReader&) = delete;
    GlbReader& operator=(const GlbReader&) = delete;

    // Parses the file. False with the reason in `error` (the parser's text, or the outside
    // URI that was refused); `warning` gets what the parser warned about either way.
    bool Open(std::string_view bytes, std::string& error, std::string& warning);
    // After a failed Open: whether the file was refused by one of the engine's own rules
    // (the nesting or picture bound, a URI outside the model) rather than by the parser.
    bool RefusedByEngine() const { return _refusedByEngine; }

    // The image whose decoded pixels show the image's picture: the image itself, or the
    // first image that names the same picture. -1 for an image the file does not have.
    int32_t PictureOf(int32_t image) const;

    // The scene the file names as its default; -1 when it names none.
    int32_t DefaultScene() const;
    const std::vector<Node>& Nodes() const { return _nodes; }
    // The nodes of a scene, each after its parent, roots in the scene's order; empty for a
    // scene the file does not have. A node reached twice (a malformed tree) is taken once.
    std::vector<int32_t> SceneNodes(int32_t scene) const;
    // The node's transformation within the file's space (its parents' applied).
    glm::mat4 WorldTransform(int32_t node) const;

    // The corners of a mesh's triangles, three per triangle, strips and fans turned into
    // lists, every primitive of the mesh in order; points and lines give nothing. Empty
    // when the mesh cannot be read.
    std::vector<glm::vec3> MeshTriangles(int32_t mesh) const;

    // The accessor's elements, or none when it does not fit its buffer (or is sparse); the
    // reason then goes to `why` when given. Declared sizes are checked against the bytes
    // the file has before anything is allocated: an accessor without a buffer view (zeros)
    // is no longer than the longest accessor that has one.
    std::optional<Attribute> ReadAttribute(int32_t accessor, std::string* why = nullptr) const;
    // The accessor's elements as floats (normalised integers scaled as glTF says), all
    // components of each element in a row.
    std::optional<std::vector<float>> ReadFloats(int32_t accessor, std::string* why = nullptr) const;
    // An index accessor (unsigned byte, short or int, one component).
    std::optional<std::vector<uint32_t>> ReadIndices(int32_t accessor, std::string* why = nullptr) const;

    // Triangle corners from a primitive's vertex order (glTF mode 4 triangles, 5 strip, 6
    // fan): lists as they are, strips keeping every triangle's winding, fans around the
    // first vertex; nothing for the other modes.
    static std::vector<uint32_t> TriangleCorners(int mode, const std::vector<uint32_t>& order);

    // The parsed file, for the loader's sources (which include the parser).
    const tinygltf::Model& Model() const { return *_model; }

private:
    // The count of the longest accessor backed by a buffer view; 0 when there is none.
    size_t LargestStoredAccessorCount() const;

    std::unique_ptr<tinygltf::Model> _model;
    std::vector<Node> _nodes;
    // Per image: the image holding its pixels (PictureOf).
    std::vector<int32_t> _pictureOf;
    bool _refusedByEngine = false;
};

} // namespace krw
