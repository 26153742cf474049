// The one source file that compiles the glTF parser.
#define TINYGLTF_IMPLEMENTATION
#include "buffers/TinyGltf.h"

#include "buffers/GlbReader.h"

#include "buffers/ImageDecoder.h"
#include "foundation/HelperJson.h"

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace krw {

namespace {

// The bit depth a PNG file's header states; 0 for anything else.
int PngBitDepth(const unsigned char* bytes, int size)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A PNG starts with 8 signature bytes and a 4-byte chunk length, so the chunk name sits at 12,
    // width at 16, height at 20 and the depth at 24. That last byte is why 25 bytes are needed.
    if (size < 25 || std::memcmp(bytes, kSignature, 8) != 0 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return 0;
    return bytes[24];
}

// The pictures of one read: the image that holds each picture's pixels, and what the
// decoded pictures take.
class PictureLoad
{
public:
    explicit PictureLoad(std::vector<int32_t>& pictureOf) : _pictureOf(pictureOf), _bound(GlbReader::MaxPictureBytes())
    {
        // The list belongs to the reader and outlives this object; entries of an earlier Open must
        // not leak into this read.
        _pictureOf.clear();
    }

    // The earlier image of the same picture, or -1 after remembering this image as the
    // picture's first. A picture in the file's binary data is known by the bytes it spans
    // (the parser keeps them for the whole read); one of a "data:" URI by its bytes, which
    // the parser keeps only during the call.
    int32_t FirstOf(const tinygltf::Image& image, int32_t index, std::span<const uint8_t> bytes)
    {
        if (index < 0)
            return -1;
        // Images passed over on the way keep -1, which PictureOf reads as "holds its own pixels".
        if (_pictureOf.size() <= size_t(index))
            _pictureOf.resize(size_t(index) + 1, -1);
        int32_t first = -1;
        if (image.bufferView >= 0)
        {
            // try_emplace leaves an existing entry alone, so the lowest caller wins: if images 0
            // and 3 span the same bytes, the call for 3 finds the entry of 0 and returns 0.
            const auto [at, added] = _byPlace.try_emplace({bytes.data(), bytes.size()}, index);
            first = added ? -1 : at->second;
        }
        else
        {
            const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            const size_t hash = std::hash<std::string_view>{}(text);
            // The hash only narrows the search. The full text is compared as well, because
            // different pictures can share a hash.
            for (auto [at, end] = _byBytes.equal_range(hash); at != end && first < 0; ++at)
                if (at->second.first == text)
                    first = at->second.second;
            if (first < 0)
                _byBytes.emplace(hash, std::pair<std::string, int32_t>(text, index));
        }
        // The entry names the first image directly, not another duplicate, so PictureOf needs a
        // single lookup and no chain.
        _pictureOf[size_t(index)] = first >= 0 ? first : index;
        return first;
    }

    // Counts a picture of the size about to be decoded; false, with the reason, when it
    // would take the pictures past the bound.
    bool Take(CoreMath::Vector2<int> size, int32_t index, std::string* error)
    {
        // The sides are widened before the product, and four bytes are counted whatever the
        // channels: 4096 x 4096 pixels count as 67,108,864 bytes.
        const uint64_t bytes = uint64_t(size.x) * uint64_t(size.y) * 4;
        // Compared by subtraction, which cannot wrap because the sum of accepted pictures stays
        // within the bound. Adding first could overflow.
        if (bytes <= _bound - _decodedBytes)
        {
            _decodedBytes += bytes;
            return true;
        }
        // Open reads this flag afterwards to tell a refusal for the bound from an error of the
        // parser.
        _refused = true;
        if (error)
            *error += fmt::format("the pictures of the model decode to more than {} bytes: image {} of {} x {} pixels "
                                  "would bring them to {} bytes",
                                  _bound, index, size.x, size.y, _decodedBytes + bytes);
        return false;
    }
    // Whether a picture was refused for the bound.
    bool Refused() const { return _refused; }

private:
    std::vector<int32_t>& _pictureOf;
    std::map<std::pair<const uint8_t*, size_t>, int32_t> _byPlace;
    // By the hash of their bytes: the bytes and the first image.
    std::unordered_multimap<size_t, std::pair<std::string, int32_t>> _byBytes;
    const uint64_t _bound;
    uint64_t _decodedBytes = 0;
    bool _refused = false;
};

// A size the decoder takes on: one it refuses is left to it, and counts for nothing.
bool DecoderTakes(CoreMath::Vector2<int> size)
{
    // The sign tests come first, so the casts in the product see positive sides only.
    return size.x > 0 && size.y > 0 && size.x <= ImageDecoder::MaxSide && size.y <= ImageDecoder::MaxSide &&
           uint64_t(size.x) * uint64_t(size.y) <= ImageDecoder::MaxPixels();
}

// The parser's image callback: the engine's decoder, keeping the file's channels and the
// rows bottom-up as textures take them, each picture once (PictureLoad). The read goes on
// without a picture that cannot be used (the texture is skipped later); it fails only when
// the pictures would take more than their bound.
bool DecodeImageForParser(tinygltf::Image* image, const int index, std::string* error, std::string* warning, int, int,
                          const unsigned char* bytes, int size, void* user)
{
    // Reset to an empty 8-bit picture first, so that each early return below leaves an image
    // without pixels but with defined fields.
    image->width = 0;
    image->height = 0;
    image->component = 0;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image.clear();
    if (size <= 0 || bytes == nullptr)
        return true;
    const std::span<const std::uint8_t> data(bytes, size_t(size));
    PictureLoad& load = *static_cast<PictureLoad*>(user);
    // A duplicate stays empty and costs nothing of the bound; PictureOf leads to the image with
    // the pixels. The first image is remembered before it is decoded, so a picture that fails is
    // not tried again for its duplicates.
    if (load.FirstOf(*image, index, data) >= 0)
        return true;
    // Tested before the picture is counted, so a 16-bit one uses up nothing of the bound. The
    // fields record its depth while the pixels stay empty.
    if (PngBitDepth(bytes, size) == 16)
    {
        image->bits = 16;
        image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        return true;
    }
    // Counted from the header before a pixel is decoded, or, when the header says nothing,
    // from what the decoder made.
    const std::optional<CoreMath::Vector2<int>> stated = ImageDecoder::ReadSize(data);
    // A stated size the decoder would refuse is not counted; the decode below then fails and
    // leaves a warning. Returning false here makes the parser give up the whole read.
    if (stated && DecoderTakes(*stated) && !load.Take(*stated, index, error))
        return false;
    std::string reason;
    std::optional<GL::Image2D> decoded = ImageDecoder::DecodeImage(data, &reason);
    if (!decoded)
    {
        if (warning)
            *warning += fmt::format("image {} cannot be decoded: {}\n", index, reason);
        return true;
    }
    // Reached only without a stated size, so each picture is counted once: either from its header
    // or here.
    if (!stated && !load.Take(decoded->size(), index, error))
        return false;
    image->width = decoded->size().x;
    image->height = decoded->size().y;
    // With 8-bit channels the bytes of one pixel equal the channel count.
    image->component = GL::PixelSize(decoded->format());
    image->image = decoded->release();
    return true;
}

// The parser's file access: nothing outside the model's bytes exists for it, so a URI
// naming a file fails the read with "File not found : <uri>".
bool NoFileExists(const std::string&, void*) { return false; }
// The parser's path expansion, which hands the path back unchanged.
std::string KeepPath(const std::string& path, void*) { return path; }
bool ReadNoFile(std::vector<unsigned char>*, std::string* error, const std::string& path, void*)
{
    if (error)
        *error += "not read: " + path;
    return false;
}
bool WriteNoFile(std::string* error, const std::string& path, const std::vector<unsigned char>&, void*)
{
    if (error)
        *error += "not written: " + path;
    return false;
}

// The JSON chunk of a binary glTF file; empty when the container is not one.
std::string_view JsonChunk(std::string_view bytes)
{
    // The container has a 12-byte header, then the first chunk's length at 12, its type at 16 and
    // its data from 20. The size test comes first because both substr calls and the copy below
    // rely on those 20 bytes.
    if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF" || bytes.substr(16, 4) != "JSON")
        return {};
    uint32_t length = 0;
    // Copied rather than read through a cast pointer, since the view's data may be unaligned.
    std::memcpy(&length, bytes.data() + 12, 4);
    // The stated length is held against what follows the 20 bytes, so a chunk claiming more than
    // the file has counts as no chunk.
    return length <= bytes.size() - 20 ? bytes.substr(20, length) : std::string_view{};
}

// The parser keeps only the matrix of a node that gives both: its translation, rotation and
// scaling come from the document itself, since they are what the node means.
void ReadTrsBesideMatrices(std::string_view bytes, std::vector<GlbReader::Node>& nodes)
{
    // The last argument turns exceptions off: text that does not parse gives a discarded value,
    // which is not an object and ends the function at the next test.
    const nlohmann::json document = nlohmann::json::parse(JsonChunk(bytes), nullptr, false);
    if (!document.is_object() || !document.contains("nodes") || !document["nodes"].is_array())
        return;
    const nlohmann::json& list = document["nodes"];
    // Gives exactly `count` numbers or an empty list. One entry that is not a number leaves the
    // list short, and the whole property is then ignored.
    const auto numbers = [](const nlohmann::json& node, const char* key, size_t count) {
        std::vector<float> values;
        if (!node.contains(key) || !node[key].is_array() || node[key].size() != count)
            return values;
        for (const nlohmann::json& v : node[key])
            if (v.is_number())
                values.push_back(v.get<float>());
        return values.size() == count ? values : std::vector<float>{};
    };
    for (size_t i = 0; i < nodes.size() && i < list.size(); ++i)
    {
        GlbReader::Node& node = nodes[i];
        // Only nodes with a matrix can have lost their parts; the others already got them from the
        // parser's node.
        if (!node.hasMatrix || !list[i].is_object())
            continue;
        if (std::vector<float> t = numbers(list[i], "translation", 3); !t.empty())
        {
            node.hasTrs = true;
            node.translation = glm::vec3(t[0], t[1], t[2]);
        }
        if (std::vector<float> r = numbers(list[i], "rotation", 4); !r.empty())
        {
            node.hasTrs = true;
            // The glm constructor takes w first, hence index 3 ahead of 0, 1 and 2: the stored [0,
            // 0, 0, 1] becomes the identity.
            node.rotation = glm::normalize(glm::quat(r[3], r[0], r[1], r[2]));
        }
        if (std::vector<float> sc = numbers(list[i], "scale", 3); !sc.empty())
        {
            node.hasTrs = true;
            node.scaling = glm::vec3(sc[0], sc[1], sc[2]);
        }
    }
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan a long URI.
bool IsDataUri(const std::string& uri) { return uri.rfind("data:", 0) == 0; }

// Bytes per component; 0 marks an unknown type, which ReadAttribute refuses before it divides or
// allocates by it.
size_t ComponentSize(int componentType)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// Components per element, with 0 for an unknown type as in ComponentSize.
int32_t ComponentCount(int type)
{
    switch (type)
    {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4:
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

// One component as a float, normalised integers scaled as glTF defines them.
float ComponentAsFloat(const uint8_t* p, int componentType, bool normalized)
{
    switch (componentType)
    {
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
    {
        float value;
        // The packed bytes carry no alignment promise for wider types, so this and the cases below
        // copy the value out.
        std::memcpy(&value, p, 4);
        return value;
    }
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    {
        const auto value = static_cast<int8_t>(*p);
        // The signed range has one value more below zero: -128 / 127 is about -1.008 and is
        // clamped to -1, while 127 gives exactly 1.
        return normalized ? std::max(float(value) / 127.0f, -1.0f) : float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? float(*p) / 255.0f : float(*p);
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    {
        int16_t value;
        std::memcpy(&value, p, 2);
        return normalized ? std::max(float(value) / 32767.0f, -1.0f) : float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
    {
        uint16_t value;
        std::memcpy(&value, p, 2);
        return normalized ? float(value) / 65535.0f : float(value);
    }
    // 32-bit integers are converted without scaling, whatever the flag says. Above 2^24 a float
    // can no longer hold every integer exactly.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    {
        uint32_t value;
        std::memcpy(&value, p, 4);
        return float(value);
    }
    case TINYGLTF_COMPONENT_TYPE_INT:
    {
        int32_t value;
        std::memcpy(&value, p, 4);
        return float(value);
    }
    default: return 0.0f;
    }
}

} // namespace

glm::mat4 GlbReader::Node::LocalTransform() const
{
    // Scaling acts first, then rotation, then translation: with scaling 2, no rotation and
    // translation (1, 0, 0), the point (1, 0, 0) goes to 2 and then to (3, 0, 0).
    if (hasTrs)
        return glm::translate(glm::mat4(1.0f), translation) * glm::mat4_cast(rotation) *
               glm::scale(glm::mat4(1.0f), scaling);
    if (hasMatrix)
        return matrix;
    return glm::mat4(1.0f);
}

GlbReader::GlbReader() : _model(std::make_unique<tinygltf::Model>()) {}

GlbReader::~GlbReader() = default;

bool GlbReader::Open(std::string_view bytes, std::string& error, std::string& warning)
{
    *_model = tinygltf::Model();
    _nodes.clear();
    // Set ahead of the checks because each failure below except a failed parse is one of the
    // engine's own rules. The value means something only when Open returns false.
    _refusedByEngine = true;
    // The parser walks the document recursively: a deep one would overflow the stack.
    if (std::optional<std::string> deep = NHelperJson::NestingError(JsonChunk(bytes), "the JSON chunk"))
    {
        error = std::move(*deep);
        return false;
    }
    tinygltf::TinyGLTF parser;
    // The parser gets a bare pointer to this object for its image callback, so it has to live
    // until the load has returned.
    PictureLoad pictures(_pictureOf);
    parser.SetImageLoader(&DecodeImageForParser, &pictures);
    parser.SetFsCallbacks({&NoFileExists, &KeepPath, &ReadNoFile, &WriteNoFile, nullptr});
    if (!parser.LoadBinaryFromMemory(_model.get(), &error, &warning,
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(bytes.size()), ""))
    {
        // The caller is promised a reason, so a parser that fails silently gets a general one.
        if (error.empty())
            error = "the file cannot be read as binary glTF";
        // A failed parse counts as the engine's refusal only if the picture bound stopped it.
        _refusedByEngine = pictures.Refused();
        return false;
    }
    for (size_t i = 0; i < _model->images.size(); ++i)
    {
        // Tested on the parsed model, so an outside URI refuses the file even where the parse
        // itself went through. An empty URI means the image's bytes lie in a buffer view.
        const std::string& uri = _model->images[i].uri;
        if (!uri.empty() && !IsDataUri(uri))
        {
            error = fmt::format("image {} refers to a file outside the model, which is not read: {}", i, uri);
            return false;
        }
    }
    for (size_t i = 0; i < _model->buffers.size(); ++i)
    {
        // The same rule for buffers; one without a URI takes its bytes from the file's binary
        // chunk.
        const std::string& uri = _model->buffers[i].uri;
        if (!uri.empty() && !IsDataUri(uri))
        {
            error = fmt::format("buffer {} refers to a file outside the model, which is not read: {}", i, uri);
            return false;
        }
    }

    const size_t count = _model->nodes.size();
    // Kept index for index with the parser's nodes: parents, children and scene roots all use the
    // same numbers.
    _nodes.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const tinygltf::Node& source = _model->nodes[i];
        Node& node = _nodes[i];
        node.name = source.name;
        // An index outside the model becomes -1, here and for the skin, so users need to test only
        // for a negative value.
        node.mesh = source.mesh >= 0 && size_t(source.mesh) < _model->meshes.size() ? source.mesh : -1;
        node.skin = source.skin >= 0 && size_t(source.skin) < _model->skins.size() ? source.skin : -1;
        if (source.translation.size() == 3)
        {
            node.hasTrs = true;
            node.translation = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
        }
        if (source.rotation.size() == 4)
        {
            node.hasTrs = true;
            // glTF stores x, y, z, w.
            node.rotation = glm::normalize(
                glm::quat(float(source.rotation[3]), float(source.rotation[0]), float(source.rotation[1]),
                          float(source.rotation[2])));
        }
        if (source.scale.size() == 3)
        {
            node.hasTrs = true;
            node.scaling = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
        }
        if (source.matrix.size() == 16)
        {
            node.hasMatrix = true;
            // Both sides store columns first, so element c * 4 + r goes to column c, row r; the
            // translation at 12 to 14 lands in column 3.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    node.matrix[c][r] = float(source.matrix[size_t(c * 4 + r)]);
        }
    }
    // Has to follow the loop above, since it looks only at nodes whose hasMatrix is set. It sets
    // hasTrs, which LocalTransform tests before the matrix.
    ReadTrsBesideMatrices(bytes, _nodes);
    // The first parent that names a node as its child keeps it; a node cannot be its own
    // ancestor (a cycle would have no root).
    for (size_t i = 0; i < count; ++i)
        for (int child : _model->nodes[i].children)
            if (child >= 0 && size_t(child) < count && size_t(child) != i && _nodes[size_t(child)].parent < 0)
                _nodes[size_t(child)].parent = int32_t(i);
    // Walks up from each node and cuts its parent link when a node comes up twice. With parents 0
    // -> 2, 2 -> 1 and 1 -> 0, the walk from 0 meets 0 again, so 0 becomes a root and the walks
    // from 1 and 2 end there. Afterwards each chain ends at -1, which WorldTransform needs to
    // finish.
    for (size_t i = 0; i < count; ++i)
    {
        std::unordered_set<int32_t> seen{int32_t(i)};
        for (int32_t up = _nodes[i].parent; up >= 0; up = _nodes[size_t(up)].parent)
            if (!seen.insert(up).second)
            {
                _nodes[i].parent = -1;
                break;
            }
    }
    return true;
}

uint64_t GlbReader::MaxPictureBytes()
{
    // The constant is 64 bits wide, so the product is too. For a limit of 67,108,864 pixels it is
    // 2 * 67,108,864 * 4 = 536,870,912 bytes.
    return LargestPicturesPerFile * ImageDecoder::MaxPixels() * 4;
}

int32_t GlbReader::PictureOf(int32_t image) const
{
    if (image < 0 || size_t(image) >= _model->images.size())
        return -1;
    // An image the decoder was not asked about (no bytes) holds its own, empty, pixels.
    return size_t(image) < _pictureOf.size() && _pictureOf[size_t(image)] >= 0 ? _pictureOf[size_t(image)] : image;
}

int32_t GlbReader::DefaultScene() const
{
    const int scene = _model->defaultScene;
    // A default scene outside the list is treated like a missing one.
    return scene >= 0 && size_t(scene) < _model->scenes.size() ? scene : -1;
}

std::vector<int32_t> GlbReader::SceneNodes(int32_t scene) const
{
    std::vector<int32_t> order;
    if (scene < 0 || size_t(scene) >= _model->scenes.size())
        return order;
    // Depth first with a stack of its own, so a deep tree costs heap rather than call stack. If
    // node 0 has children 1 and 2, and 1 has child 3, the order is 0, 1, 3, 2.
    std::vector<bool> taken(_nodes.size(), false);
    std::vector<int32_t> stack;
    // Pushed last to first, here and for the children below, because the stack hands back the
    // latest entry first.
    for (auto root = _model->scenes[size_t(scene)].nodes.rbegin(); root != _model->scenes[size_t(scene)].nodes.rend();
         ++root)
        stack.push_back(*root);
    while (!stack.empty())
    {
        const int32_t node = stack.back();
        stack.pop_back();
        // Root numbers come straight from the file, so the range is tested when a node is popped,
        // before it indexes anything.
        if (node < 0 || size_t(node) >= _nodes.size() || taken[size_t(node)])
            continue;
        taken[size_t(node)] = true;
        order.push_back(node);
        const std::vector<int>& children = _model->nodes[size_t(node)].children;
        // Only children whose kept parent is this node are followed: one claimed by two nodes
        // appears under the parent Open chose, and a link cut there is not followed either.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            if (*child >= 0 && size_t(*child) < _nodes.size() && _nodes[size_t(*child)].parent == node)
                stack.push_back(*child);
    }
    return order;
}

glm::mat4 GlbReader::WorldTransform(int32_t node) const
{
    glm::mat4 transform(1.0f);
    // Each ancestor is multiplied on the left, so the result is root * ... * parent * node. A node
    // outside the list gives the identity.
    for (int32_t at = node; at >= 0 && size_t(at) < _nodes.size(); at = _nodes[size_t(at)].parent)
        transform = _nodes[size_t(at)].LocalTransform() * transform;
    return transform;
}

size_t GlbReader::LargestStoredAccessorCount() const
{
    size_t largest = 0;
    // Accessors without a buffer view are left out; otherwise such an accessor would raise the
    // very bound it is held to.
    for (const tinygltf::Accessor& accessor : _model->accessors)
        if (accessor.bufferView >= 0)
            largest = std::max(largest, accessor.count);
    return largest;
}

std::optional<GlbReader::Attribute> GlbReader::ReadAttribute(int32_t accessorId, std::string* why) const
{
    // Every refusal goes through here, so the text always names the accessor, and `why` may be
    // null.
    const auto refuse = [why, accessorId](std::string text) -> std::optional<Attribute> {
        if (why)
            *why = fmt::format("accessor {}: {}", accessorId, text);
        return std::nullopt;
    };
    if (accessorId < 0 || size_t(accessorId) >= _model->accessors.size())
        return refuse("no such accessor");
    const tinygltf::Accessor& accessor = _model->accessors[size_t(accessorId)];
    // Refused outright, because a sparse accessor's replacement values would be missing from a
    // plain copy of its buffer view.
    if (accessor.sparse.isSparse)
        return refuse("sparse accessors are not read");
    Attribute attribute;
    attribute.componentType = uint32_t(accessor.componentType);
    attribute.components = ComponentCount(accessor.type);
    attribute.normalized = accessor.normalized;
    attribute.count = accessor.count;
    const size_t componentSize = ComponentSize(accessor.componentType);
    if (componentSize == 0 || attribute.components == 0)
        return refuse("unknown component type or element type");
    // Three float components make 3 * 4 = 12 bytes. The refusal above keeps this from being 0,
    // which the divisions further down depend on.
    attribute.elementSize = componentSize * size_t(attribute.components);

    // Every size the file declares is checked against the bytes it has before anything is
    // allocated.
    if (accessor.bufferView < 0)
    {
        // An accessor without a buffer view holds zeros; it stands beside stored
        // attributes of the same vertices, so it is never longer than the longest of them,
        // or than a small table (a skin's matrices) when the file stores less.
        constexpr size_t kZeroFilledFloor = 65536;
        // If the longest stored accessor has 1,000 elements the bound is 65,536; if it has
        // 100,000, the bound is 100,000.
        const size_t bound = std::max(LargestStoredAccessorCount(), kZeroFilledFloor);
        if (accessor.count > bound)
            return refuse(fmt::format("count {} without a buffer view exceeds the bound of {}", accessor.count, bound));
        attribute.bytes.assign(attribute.elementSize * accessor.count, 0);
        return attribute;
    }
    if (size_t(accessor.bufferView) >= _model->bufferViews.size())
        return refuse("no such buffer view");
    const tinygltf::BufferView& view = _model->bufferViews[size_t(accessor.bufferView)];
    if (view.buffer < 0 || size_t(view.buffer) >= _model->buffers.size())
        return refuse("buffer view names no buffer");
    const std::vector<unsigned char>& buffer = _model->buffers[size_t(view.buffer)].data;
    // The length is compared with what remains after the offset, and only once the offset is known
    // to fit: the sum of the two could overflow.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        return refuse(fmt::format("buffer view of {} bytes at {} exceeds its buffer of {} bytes", view.byteLength,
                                  view.byteOffset, buffer.size()));
    // A stride of 0 means tightly packed elements. Interleaved data gives a larger one, such as 24
    // for a 12-byte position followed by a 12-byte normal.
    const size_t stride = view.byteStride != 0 ? view.byteStride : attribute.elementSize;
    // A shorter stride would make elements overlap. The test also keeps the divisor below from
    // being 0.
    if (stride < attribute.elementSize)
        return refuse(fmt::format("byte stride {} is below the element size {}", stride, attribute.elementSize));
    // Left early with empty bytes, since count - 1 in the next test would wrap around.
    if (accessor.count == 0)
        return attribute;
    // The last element ends inside the view: count <= (length - offset - element) / stride + 1,
    // tested without an overflowing product.
    if (accessor.byteOffset > view.byteLength || view.byteLength - accessor.byteOffset < attribute.elementSize ||
        accessor.count - 1 > (view.byteLength - accessor.byteOffset - attribute.elementSize) / stride)
        return refuse(fmt::format("count {} with byte stride {} at offset {} exceeds its buffer view of {} bytes",
                                  accessor.count, stride, accessor.byteOffset, view.byteLength));
    // The test above also bounds this size by the view's length. With a view of 100 bytes, offset
    // 4, element size 12 and stride 24, (100 - 4 - 12) / 24 = 3 allows four elements, the last one
    // at bytes 76 to 87.
    attribute.bytes.resize(attribute.elementSize * accessor.count);
    const uint8_t* start = buffer.data() + view.byteOffset + accessor.byteOffset;
    // Copies element by element and drops the gaps of the stride; ReadFloats and ReadIndices count
    // on the packed result.
    for (size_t i = 0; i < accessor.count; ++i)
        std::memcpy(attribute.bytes.data() + i * attribute.elementSize, start + i * stride, attribute.elementSize);
    return attribute;
}

std::optional<std::vector<float>> GlbReader::ReadFloats(int32_t accessor, std::string* why) const
{
    std::optional<Attribute> attribute = ReadAttribute(accessor, why);
    if (!attribute)
        return std::nullopt;
    const size_t componentSize = attribute->elementSize / size_t(attribute->components);
    const size_t total = attribute->count * size_t(attribute->components);
    std::vector<float> values(total);
    // The elements are packed, so one running index covers all components: for three-component
    // elements, value 5 is the z of element 1.
    for (size_t i = 0; i < total; ++i)
        values[i] =
            ComponentAsFloat(attribute->bytes.data() + i * componentSize, int(attribute->componentType), attribute->normalized);
    return values;
}

std::optional<std::vector<uint32_t>> GlbReader::ReadIndices(int32_t accessor, std::string* why) const
{
    std::optional<Attribute> attribute = ReadAttribute(accessor, why);
    if (!attribute || attribute->components != 1)
        return std::nullopt;
    const int type = int(attribute->componentType);
    // Signed and float types are refused, which leaves element sizes of 1, 2 and 4 for the
    // branches below.
    if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return std::nullopt;
    std::vector<uint32_t> indices(attribute->count);
    for (size_t i = 0; i < attribute->count; ++i)
    {
        const uint8_t* p = attribute->bytes.data() + i * attribute->elementSize;
        if (attribute->elementSize == 1)
            indices[i] = *p;
        else if (attribute->elementSize == 2)
        {
            uint16_t value;
            std::memcpy(&value, p, 2);
            indices[i] = value;
        }
        else
            std::memcpy(&indices[i], p, 4);
    }
    return indices;
}

std::vector<uint32_t> GlbReader::TriangleCorners(int mode, const std::vector<uint32_t>& order)
{
    std::vector<uint32_t> corners;
    const size_t n = order.size();
    if (mode == TINYGLTF_MODE_TRIANGLES)
    {
        // Corners left over after the last whole triangle are dropped: of 8, the first 6 are kept.
        corners.assign(order.begin(), order.begin() + std::ptrdiff_t(n - n % 3));
    }
    else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
    {
        // Order 0, 1, 2, 3 gives (0, 1, 2) and (2, 1, 3); swapping the first two corners of odd
        // triangles keeps them facing the same way. The bound is written as i + 2 < n because n -
        // 2 would wrap for a short list.
        for (size_t i = 0; i + 2 < n; ++i)
        {
            if (i % 2 == 0)
                corners.insert(corners.end(), {order[i], order[i + 1], order[i + 2]});
            else
                corners.insert(corners.end(), {order[i + 1], order[i], order[i + 2]});
        }
    }
    else if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
    {
        // Five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4); fewer than three give nothing.
        for (size_t i = 1; i + 1 < n; ++i)
            corners.insert(corners.end(), {order[0], order[i], order[i + 1]});
    }
    return corners;
}

std::vector<glm::vec3> GlbReader::MeshTriangles(int32_t mesh) const
{
    std::vector<glm::vec3> triangles;
    if (mesh < 0 || size_t(mesh) >= _model->meshes.size())
        return triangles;
    // A primitive without positions is skipped, but one that cannot be read empties the whole
    // result, so a caller does not get part of a mesh.
    for (const tinygltf::Primitive& primitive : _model->meshes[size_t(mesh)].primitives)
    {
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end())
            continue;
        std::optional<std::vector<float>> floats = ReadFloats(position->second);
        // The accessor can be indexed directly here because ReadFloats has already accepted its
        // number.
        if (!floats || _model->accessors[size_t(position->second)].type != TINYGLTF_TYPE_VEC3)
            return {};
        const size_t vertexCount = floats->size() / 3;
        std::vector<uint32_t> order;
        if (primitive.indices >= 0)
        {
            std::optional<std::vector<uint32_t>> indices = ReadIndices(primitive.indices);
            if (!indices)
                return {};
            order = std::move(*indices);
        }
        else
        {
            // Without indices the vertices are used in stored order, so both cases go through
            // TriangleCorners.
            order.resize(vertexCount);
            for (size_t i = 0; i < vertexCount; ++i)
                order[i] = uint32_t(i);
        }
        for (uint32_t corner : TriangleCorners(primitive.mode, order))
        {
            // Index values come from the file and nothing has compared them with the vertex count
            // before: with 4 vertices, corner 4 is refused.
            if (corner >= vertexCount)
                return {};
            // Positions stay in the mesh's own space; no node's transformation is applied here.
            triangles.emplace_back((*floats)[corner * 3], (*floats)[corner * 3 + 1], (*floats)[corner * 3 + 2]);
        }
    }
    return triangles;
}

} // namespace krw
