// Reading a model file into the buffer: the stream, the parse, textures, materials and
// meshes; the node tree and the draws follow in ModelBuffer_scene.cpp.

#include "buffers/TinyGltf.h"

#include "buffers/GlbReader.h"
#include "buffers/ModelBuffer.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "render/gl/Buffer.h"
#include "render/gl/Image2D.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <string_view>

namespace krw {

namespace {

void Debug(const std::string& text) { LibraryOutput::PrintLine(LibraryOutput::Stream::Debug, text); }
void Warning(const std::string& text) { LibraryOutput::PrintLine(LibraryOutput::Stream::Warning, text); }

GL::SamplerWrapping Wrapping(int wrap)
{
    // Repeat is glTF's default, and it also takes in values that are not known here.
    switch (wrap)
    {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return GL::SamplerWrapping::ClampToEdge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return GL::SamplerWrapping::MirroredRepeat;
    default: return GL::SamplerWrapping::Repeat;
    }
}

// A GL texture of the decoded picture with the sampler's filters and wrapping, and a full
// mipmap chain.
GL::Texture2D MakeTexture(const tinygltf::Image& image, GL::PixelFormat format, const tinygltf::Sampler& sampler)
{
    const CoreMath::Vector2<int> size{image.width, image.height};
    // A sampler without a magnification filter gets linear filtering.
    GL::SamplerFilter magnification = GL::SamplerFilter::Linear;
    if (sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST)
        magnification = GL::SamplerFilter::Nearest;
    // The starting values are linear filtering between linearly blended mipmap levels. Each case
    // changes only what differs from that, so a missing filter and LINEAR_MIPMAP_LINEAR both end
    // in the default branch.
    GL::SamplerFilter minification = GL::SamplerFilter::Linear;
    GL::SamplerMipmap mipmap = GL::SamplerMipmap::Linear;
    switch (sampler.minFilter)
    {
    case TINYGLTF_TEXTURE_FILTER_NEAREST: minification = GL::SamplerFilter::Nearest; mipmap = GL::SamplerMipmap::Base; break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR: mipmap = GL::SamplerMipmap::Base; break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST: minification = GL::SamplerFilter::Nearest; mipmap = GL::SamplerMipmap::Nearest; break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST: mipmap = GL::SamplerMipmap::Nearest; break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: minification = GL::SamplerFilter::Nearest; break;
    default: break;
    }
    // The order of the calls matters: storage must exist before rows are copied into it, and the
    // smaller levels are computed from the filled first level. The row length passed is unpadded,
    // 9 bytes for three RGB pixels. LoadTextures has checked that the picture holds exactly the
    // bytes this reads.
    GL::Texture2D gl;
    gl.setMagnificationFilter(magnification)
        .setMinificationFilter(minification, mipmap)
        .setWrapping(Wrapping(sampler.wrapS), Wrapping(sampler.wrapT))
        .setStorage(GL::Texture2D::FullMipmapLevels(size), GL::TextureFormatFor(format), size)
        .setSubImageRows({0, 0}, size, format, image.image.data(), size_t(size.x) * size_t(GL::PixelSize(format)))
        .generateMipmap();
    return gl;
}

// A texture transformation as KHR_texture_transform gives it, with the coordinate set it
// may name instead of the texture's own.
struct TextureTransform
{
    std::array<double, 5> values{0.0, 0.0, 0.0, 1.0, 1.0}; // offset x, y, rotation, scale x, y
    // Set 0 is the only one LoadMaterials accepts.
    int texCoord = 0;
    // Compares exactly and includes the coordinate set, which is why LoadMaterials clears the set
    // before comparing.
    friend bool operator==(const TextureTransform&, const TextureTransform&) = default;
};

double NumberOr(const tinygltf::Value& value, double fallback)
{
    // Anything that is not a number, such as a string in the extension's JSON, gives the fallback
    // instead of failing the material.
    return value.IsNumber() || value.IsInt() || value.IsReal() ? value.GetNumberAsDouble() : fallback;
}

TextureTransform TransformOf(const tinygltf::ExtensionMap& extensions, int texCoord)
{
    TextureTransform transform;
    // The texture's own set holds unless the extension names another one further down.
    transform.texCoord = texCoord;
    const auto found = extensions.find("KHR_texture_transform");
    if (found == extensions.end() || !found->second.IsObject())
        return transform;
    const tinygltf::Value& ext = found->second;
    // An offset that is not an array of exactly two is ignored as a whole; in one of the right
    // length, a single entry that is no number falls back alone. The scale below follows the same
    // rule with 1 as its fallback.
    if (ext.Has("offset") && ext.Get("offset").IsArray() && ext.Get("offset").ArrayLen() == 2)
    {
        transform.values[0] = NumberOr(ext.Get("offset").Get(0), 0.0);
        transform.values[1] = NumberOr(ext.Get("offset").Get(1), 0.0);
    }
    if (ext.Has("rotation"))
        transform.values[2] = NumberOr(ext.Get("rotation"), 0.0);
    if (ext.Has("scale") && ext.Get("scale").IsArray() && ext.Get("scale").ArrayLen() == 2)
    {
        transform.values[3] = NumberOr(ext.Get("scale").Get(0), 1.0);
        transform.values[4] = NumberOr(ext.Get("scale").Get(1), 1.0);
    }
    // The extension's set wins over the texture's: set 0 on the texture and 1 in the extension
    // gives 1, and the material is then refused.
    if (ext.Has("texCoord"))
        transform.texCoord = int(NumberOr(ext.Get("texCoord"), double(texCoord)));
    return transform;
}

// Attributes the meshes are drawn with, by glTF name, at their program locations.
struct KnownAttribute
{
    std::string_view name;
    // Passed on unchanged as the vertex attribute location, so it has to agree with the programs'
    // inputs.
    uint32_t location;
};
// LoadMeshes keeps views of these names, which the static table makes possible, and writes the
// location of NORMAL as a plain 5 for generated normals. Change both places together.
constexpr std::array<KnownAttribute, 9> kKnownAttributes{{
    {"POSITION", 0},
    {"TEXCOORD_0", 1},
    {"COLOR_0", 2},
    {"TANGENT", 3},
    {"NORMAL", 5},
    {"JOINTS_0", 6},
    {"WEIGHTS_0", 7},
    {"JOINTS_1", 10},
    {"WEIGHTS_1", 11},
}};

// Further texture coordinate and colour sets: standard, but no program reads them.
bool IsUnusedStandardSet(std::string_view name)
{
    // Finding the prefix at position 0 is a starts-with test. Names in the table above are matched
    // before this is asked, so JOINTS_0 does not get here but JOINTS_2 does. The answer only
    // decides whether a warning is printed; the attribute is ignored either way.
    return (name.rfind("TEXCOORD_", 0) == 0 || name.rfind("COLOR_", 0) == 0 || name.rfind("JOINTS_", 0) == 0 ||
            name.rfind("WEIGHTS_", 0) == 0);
}

const char* ComponentTypeName(uint32_t type)
{
    // The names are used only in the warning about an attribute of an unfitting format.
    switch (type)
    {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return "Byte";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return "UnsignedByte";
    case TINYGLTF_COMPONENT_TYPE_SHORT: return "Short";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return "UnsignedShort";
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return "UnsignedInt";
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return "Float";
    default: return "Unknown";
    }
}

// Whether a program can read the attribute in the format the file stores it in.
bool FormatFits(std::string_view name, const GlbReader::Attribute& attribute)
{
    const uint32_t type = attribute.componentType;
    const bool isFloat = type == TINYGLTF_COMPONENT_TYPE_FLOAT;
    // Integers count as fractions only when the accessor is marked normalized: an unsigned byte of
    // 255 then reads as 1.0. Signed and 32-bit integers do not qualify.
    const bool unorm = attribute.normalized && (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                               type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    // PositionAt depends on this: it reads 12 bytes per vertex without looking at the format.
    if (name == "POSITION" || name == "NORMAL")
        return isFloat && attribute.components == 3;
    if (name == "TANGENT")
        return isFloat && attribute.components == 4;
    // Leaves exactly three storage forms, float, byte and short, which the flip of the texture
    // coordinates in LoadMeshes handles.
    if (name == "TEXCOORD_0")
        return (isFloat || unorm) && attribute.components == 2;
    if (name == "COLOR_0")
        return (isFloat || unorm) && (attribute.components == 3 || attribute.components == 4);
    // Joint ids are whole numbers, so normalized ones are refused. LargestJointId relies on there
    // being four of them, of one or two bytes each.
    if (name == "JOINTS_0" || name == "JOINTS_1")
        return !attribute.normalized && attribute.components == 4 &&
               (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
    if (name == "WEIGHTS_0" || name == "WEIGHTS_1")
        return (isFloat || unorm) && attribute.components == 4;
    return false;
}

const char* PrimitiveName(int mode)
{
    // Used for the wording of debug lines only.
    switch (mode)
    {
    case TINYGLTF_MODE_POINTS: return "MeshPrimitive::Points";
    case TINYGLTF_MODE_LINE: return "MeshPrimitive::Lines";
    case TINYGLTF_MODE_LINE_LOOP: return "MeshPrimitive::LineLoop";
    case TINYGLTF_MODE_LINE_STRIP: return "MeshPrimitive::LineStrip";
    case TINYGLTF_MODE_TRIANGLE_STRIP: return "MeshPrimitive::TriangleStrip";
    case TINYGLTF_MODE_TRIANGLE_FAN: return "MeshPrimitive::TriangleFan";
    default: return "MeshPrimitive::Triangles";
    }
}

// Elements picked by index: element i of the result is element order[i] of the input.
std::vector<uint8_t> Gather(const std::vector<uint8_t>& bytes, size_t elementSize, const std::vector<uint32_t>& order)
{
    // An element may be picked more than once: the order 0, 1, 2, 2, 1, 3 turns four elements of
    // 12 bytes into six, 72 bytes in all. The indices are not tested here, so the caller must have
    // checked them against the input.
    std::vector<uint8_t> out(order.size() * elementSize);
    for (size_t i = 0; i < order.size(); ++i)
        std::memcpy(out.data() + i * elementSize, bytes.data() + size_t(order[i]) * elementSize, elementSize);
    return out;
}

glm::vec3 PositionAt(const std::vector<uint8_t>& bytes, uint32_t index)
{
    glm::vec3 p;
    // Copied out because a byte array gives no promise of float alignment.
    std::memcpy(&p, bytes.data() + size_t(index) * 12, 12);
    return p;
}

// A unit normal; a degenerate triangle's zero normal points along +z rather than nowhere.
glm::vec3 Unit(const glm::vec3& v)
{
    const float length = glm::length(v);
    // The comparison also fails for a NaN length, so that case gets +z too. A vertex that belongs
    // to no triangle arrives here with a zero sum and is treated the same.
    return length > 0.0f ? v / length : glm::vec3(0.0f, 0.0f, 1.0f);
}

// The largest joint id of a joint-id attribute.
int64_t LargestJointId(const GlbReader::Attribute& attribute)
{
    // Stays -1 when the attribute has no vertices.
    int64_t largest = -1;
    // Four ids make up an element, so 4 bytes mean one byte per id and 8 bytes mean two.
    const size_t componentSize = attribute.elementSize / 4;
    for (size_t i = 0; i < attribute.count * 4; ++i)
    {
        const uint8_t* p = attribute.bytes.data() + i * componentSize;
        uint32_t value = *p;
        if (componentSize == 2)
        {
            uint16_t v16;
            std::memcpy(&v16, p, 2);
            value = v16;
        }
        largest = std::max<int64_t>(largest, value);
    }
    return largest;
}

GL::MeshPrimitive DrawPrimitive(int mode)
{
    // Strips and fans have no case of their own: LoadMeshes has turned them into separate
    // triangles and passes the mode that is drawn, not the file's.
    switch (mode)
    {
    case TINYGLTF_MODE_POINTS: return GL::MeshPrimitive::Points;
    case TINYGLTF_MODE_LINE: return GL::MeshPrimitive::Lines;
    case TINYGLTF_MODE_LINE_LOOP: return GL::MeshPrimitive::LineLoop;
    case TINYGLTF_MODE_LINE_STRIP: return GL::MeshPrimitive::LineStrip;
    default: return GL::MeshPrimitive::Triangles;
    }
}

} // namespace

bool CModelBuffer::loadModelFromFile(const NFilepath& path)
{
    // A joint count other than 0 is taken as the sign of an earlier load. The test comes before
    // any member is changed, so a refusal leaves the buffer as it was.
    if (_maxJointCount != 0)
    {
        KRW_FAILED_CHECK("(_maxJointCount == 0)", fmt::format("_maxJointCount: {}", _maxJointCount));
        return false;
    }
    // A missing stream manager ends in the same error line as a file that could not be read.
    std::shared_ptr<NStream> stream =
        CStreamLoadMgr::Exists()
            ? CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR)
            : nullptr;
    if (!stream)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[CModelBuffer::getNewResource] loadFromStream FAILED. "
                                                          L"filepath:{}",
                                                          path.filepath_from_krw_top())));
        return false;
    }
    // The extension is judged on the path the stream reports, not on the one asked for. The
    // comparison is exact and runs to the end of the path, so "GLB" and "glb2" are both refused.
    const std::wstring& streamPath = stream->filepath().filepath_from_krw_top();
    const size_t dot = streamPath.rfind(L'.');
    if (dot == std::wstring::npos || streamPath.compare(dot + 1, std::wstring::npos, L"glb") != 0)
    {
        LogUnsupportedFormat(path);
        return false;
    }

    // The reader lives only as long as this call, so whatever the buffer needs from the file must
    // be taken over before it returns.
    GlbReader reader;
    std::string error;
    std::string warning;
    const bool opened = reader.Open(stream->data(), error, warning);
    // Printed before the result is looked at, so warnings also appear for a file that is then
    // refused.
    if (!warning.empty())
        Warning(fmt::format("Trade::GltfImporter::openData(): {}", warning));
    if (!opened)
    {
        // The parser's own words, on the library's error output as any importer reports.
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error, fmt::format("Trade::GltfImporter::openData(): {}", error));
        // A file refused by a bound or a path rule of the engine (not by the parser) also
        // gets the line naming it and the bound, as every file refused for a bound does.
        if (reader.RefusedByEngine())
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[CModelBuffer::loadModelFromFile] {}: {}",
                                                              path.filepath_from_krw_top(), NHelper::fromUtf8(error))));
        return false;
    }
    // Stored before the steps below because LoadTextures and LogAccessorRefused take the file's
    // name from it. If one of those steps fails, getFilepath already answers with the path
    // although nothing will be drawn.
    _stream = std::move(stream);

    // Too many texture bytes refuse the whole file, whereas a material or mesh part that cannot be
    // used is skipped and the load goes on.
    if (!LoadTextures(reader))
        return false;
    const MaterialList materials = LoadMaterials(reader);
    LoadMeshes(reader);
    if (!load_scene(reader, materials))
        return false;
    if (!reader.Model().animations.empty())
        Debug(fmt::format("Importing the first animation out of {}", reader.Model().animations.size()));
    // Set last, so each return above leaves a buffer that Render ignores.
    _loaded = true;
    return true;
}

bool CModelBuffer::LoadTextures(const GlbReader& reader)
{
    const tinygltf::Model& model = reader.Model();
    _textures.clear();
    // One slot per texture of the file, empty to begin with. Skipped textures keep their empty
    // slot, so the file's own indices stay valid and HasTexture tells the two apart.
    _textures.resize(model.textures.size());
    // One GL texture per picture and sampling, however many textures of the file name them;
    // what they hold is bound as the decoded pictures are.
    std::map<std::tuple<int32_t, int, int, int, int>, std::shared_ptr<GL::Texture2D>> made;
    const uint64_t bound = GlbReader::MaxPictureBytes();
    uint64_t madeBytes = 0;
    for (size_t i = 0; i < model.textures.size(); ++i)
    {
        const tinygltf::Texture& texture = model.textures[i];
        // The texture's source is not used as an index directly; PictureOf turns it into the index
        // of the picture in model.images, negative when there is none to use.
        const int32_t picture = texture.source >= 0 ? reader.PictureOf(texture.source) : -1;
        if (picture < 0)
        {
            Warning("Cannot load texture properties, skipping");
            continue;
        }
        const tinygltf::Image& image = model.images[size_t(picture)];
        GL::PixelFormat format;
        // Only 8-bit RGB and RGBA pictures are taken; other layouts leave the slot empty.
        if (image.bits == 8 && image.component == 3)
            format = GL::PixelFormat::RGB8Unorm;
        else if (image.bits == 8 && image.component == 4)
            format = GL::PixelFormat::RGBA8Unorm;
        else
        {
            Warning("Cannot load texture image, skipping");
            continue;
        }
        const CoreMath::Vector2<int> size{image.width, image.height};
        const size_t rowBytes = size_t(size.x) * size_t(GL::PixelSize(format));
        // The byte count must match exactly because MakeTexture gives GL a bare pointer: a 2 x 2
        // RGB picture has to hold 12 bytes. Empty sizes are refused here as well.
        if (size.x <= 0 || size.y <= 0 || image.image.size() != rowBytes * size_t(size.y))
        {
            Warning("Cannot load texture image, skipping");
            continue;
        }
        // A texture without a sampler, or with an index past the list, uses the library's default
        // one.
        tinygltf::Sampler sampler;
        if (texture.sampler >= 0 && size_t(texture.sampler) < model.samplers.size())
            sampler = model.samplers[size_t(texture.sampler)];
        // Looking the key up inserts an empty pointer when it is new, and the reference lets the
        // code below fill that entry. Two textures with the same picture and sampler values
        // therefore share one GL texture and are counted once, while a different wrapS alone makes
        // a second one.
        std::shared_ptr<GL::Texture2D>& shared =
            made[{picture, sampler.magFilter, sampler.minFilter, sampler.wrapS, sampler.wrapT}];
        if (!shared)
        {
            // Counted as the pictures are, four bytes a pixel.
            const uint64_t bytes = uint64_t(size.x) * uint64_t(size.y) * 4;
            // Compared by subtraction so that the sum cannot overflow. madeBytes never passes the
            // bound, so the difference does not wrap: with a bound of 100 and 60 used, 40 more
            // bytes fit and 41 are refused.
            if (bytes > bound - madeBytes)
            {
                Log(LogType::Error,
                    KRW_WITH_LOCATION(fmt::format(L"[CModelBuffer::loadModelFromFile] {}: the textures of the model "
                                                  L"take more than {} bytes (texture {})",
                                                  _stream ? _stream->filepath().filepath_from_krw_top() : std::wstring(),
                                                  bound, i)));
                return false;
            }
            madeBytes += bytes;
            shared = std::make_shared<GL::Texture2D>(MakeTexture(image, format, sampler));
        }
        // The slots share ownership, so the textures outlive the map, which ends with this call.
        _textures[i] = shared;
    }
    return true;
}

CModelBuffer::MaterialList CModelBuffer::LoadMaterials(const GlbReader& reader)
{
    const tinygltf::Model& model = reader.Model();
    Debug(fmt::format("Loading {} materials", model.materials.size()));
    // Has the same length as the file's list. An unusable material stays an empty entry, so the
    // material index of a mesh part still finds its place.
    MaterialList materials(model.materials.size());
    for (size_t i = 0; i < model.materials.size(); ++i)
    {
        const tinygltf::Material& source = model.materials[i];
        // Every texture the material uses: one shared transformation and the first
        // coordinate set, or the material is not used.
        struct Used
        {
            int index;
            TextureTransform transform;
        };
        // All five uses are gathered although only the base colour texture is kept below, because
        // each of them can make the material unusable.
        const std::array<Used, 5> textures{{
            {source.pbrMetallicRoughness.baseColorTexture.index,
             TransformOf(source.pbrMetallicRoughness.baseColorTexture.extensions,
                         source.pbrMetallicRoughness.baseColorTexture.texCoord)},
            {source.pbrMetallicRoughness.metallicRoughnessTexture.index,
             TransformOf(source.pbrMetallicRoughness.metallicRoughnessTexture.extensions,
                         source.pbrMetallicRoughness.metallicRoughnessTexture.texCoord)},
            {source.normalTexture.index, TransformOf(source.normalTexture.extensions, source.normalTexture.texCoord)},
            {source.occlusionTexture.index,
             TransformOf(source.occlusionTexture.extensions, source.occlusionTexture.texCoord)},
            {source.emissiveTexture.index, TransformOf(source.emissiveTexture.extensions, source.emissiveTexture.texCoord)},
        }};
        bool usable = true;
        std::optional<TextureTransform> shared;
        for (const Used& used : textures)
        {
            // A texture the material does not have places no condition on the others.
            if (used.index < 0)
                continue;
            // The programs get TEXCOORD_0 and no further set, so a texture that asks for set 1
            // could not be drawn as the file means it.
            if (used.transform.texCoord != 0)
                usable = false;
            // With the set cleared, the comparison covers offset, rotation and scale alone.
            TextureTransform withoutSet = used.transform;
            withoutSet.texCoord = 0;
            // Comparing with the texture before is enough, since one difference anywhere already
            // rules the material out. A base colour scaled by 2 beside a normal map without the
            // extension, scaled by 1, is such a difference.
            if (shared && !(*shared == withoutSet))
                usable = false;
            shared = withoutSet;
        }
        if (!usable)
        {
            Warning(fmt::format("Cannot load material {} {}", i, source.name));
            continue;
        }
        Material material;
        const std::vector<double>& factor = source.pbrMetallicRoughness.baseColorFactor;
        // A factor of any other length leaves the colour white.
        if (factor.size() == 4)
            material.diffuseColor = glm::vec4(float(factor[0]), float(factor[1]), float(factor[2]), float(factor[3]));
        // Can be -1, or name a slot that LoadTextures left empty; DrawDrawable asks HasTexture
        // before it binds.
        material.diffuseTexture = source.pbrMetallicRoughness.baseColorTexture.index;
        material.doubleSided = source.doubleSided;
        materials[i] = material;
    }
    return materials;
}

void CModelBuffer::LogAccessorRefused(const std::string& mesh, const std::string& why) const
{
    // A refusal without a reason writes no line here; LoadMeshes still prints its warning that the
    // mesh is skipped.
    if (why.empty())
        return;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"model '{}', mesh {}: {}",
                                                      _stream ? _stream->filepath().filepath_from_krw_top() : std::wstring(),
                                                      NHelper::fromUtf8(mesh), NHelper::fromUtf8(why))));
}

void CModelBuffer::LoadMeshes(const GlbReader& reader)
{
    const tinygltf::Model& model = reader.Model();
    _meshes.clear();
    for (size_t meshId = 0; meshId < model.meshes.size(); ++meshId)
    {
        const tinygltf::Mesh& source = model.meshes[meshId];
        for (const tinygltf::Primitive& primitive : source.primitives)
        {
            // Added before anything can fail, so records follow the file's primitives one for one:
            // a first mesh of two parts and a second of one give records 0, 1 and 2. The reference
            // holds until the next record is added, which is the next turn of the loop.
            MeshRecord& record = _meshes.emplace_back();
            record.name = source.name.empty() ? fmt::format("#{}", meshId) : source.name;
            record.material = primitive.material;
            // A negative mode means the file gave none, and glTF's default is triangles.
            const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
            const bool triangles = mode == TINYGLTF_MODE_TRIANGLES || mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
                                   mode == TINYGLTF_MODE_TRIANGLE_FAN;

            // Every attribute a program reads, in the file's own format.
            struct Loaded
            {
                uint32_t location;
                std::string_view name;
                // An own copy of the values, since the steps below reorder, convert and replace
                // them.
                GlbReader::Attribute data;
            };
            std::vector<Loaded> attributes;
            bool failed = false;
            size_t vertexCount = 0;
            bool first = true;
            for (const auto& [name, accessor] : primitive.attributes)
            {
                const auto known = std::find_if(kKnownAttributes.begin(), kKnownAttributes.end(),
                                                [&name = name](const KnownAttribute& k) { return k.name == name; });
                if (known == kKnownAttributes.end())
                {
                    if (!IsUnusedStandardSet(name))
                        Warning(fmt::format("Mesh {} has a custom mesh attribute {}, ignoring", record.name, name));
                    // An ignored attribute does not cost the mesh; the part is drawn without it.
                    continue;
                }
                std::string why;
                std::optional<GlbReader::Attribute> data = reader.ReadAttribute(accessor, &why);
                // An accessor that cannot be read drops the whole part, while an unfitting format
                // only drops the attribute. For POSITION both end the same way, because a part
                // without positions is skipped below.
                if (!data)
                {
                    LogAccessorRefused(record.name, why);
                    failed = true;
                    break;
                }
                if (!FormatFits(name, *data))
                {
                    Warning(fmt::format("Mesh {} has {} of format VertexFormat::{}x{}{}, ignoring", record.name, name,
                                        ComponentTypeName(data->componentType), data->components,
                                        data->normalized ? " normalized" : ""));
                    continue;
                }
                // The first attribute that is kept sets the vertex count, and the others kept must
                // agree with it. Ignored ones are not compared.
                if (first)
                    vertexCount = data->count;
                else if (data->count != vertexCount)
                {
                    failed = true;
                    break;
                }
                first = false;
                attributes.push_back({known->location, known->name, std::move(*data)});
            }
            const auto findAttribute = [&attributes](std::string_view name) -> Loaded* {
                for (Loaded& loaded : attributes)
                    if (loaded.name == name)
                        return &loaded;
                return nullptr;
            };
            if (failed || !findAttribute("POSITION"))
            {
                Warning("Cannot load the mesh, skipping");
                continue;
            }

            // The vertex order: the file's indices, or the vertices in turn.
            std::optional<std::vector<uint32_t>> indices;
            // A negative index means the part has no index accessor and its vertices are drawn in
            // turn.
            if (primitive.indices >= 0)
            {
                std::string why;
                indices = reader.ReadIndices(primitive.indices, &why);
                if (!indices)
                {
                    LogAccessorRefused(record.name, why);
                    Warning("Cannot load the mesh, skipping");
                    continue;
                }
                // An index past the vertices would make the draw read outside its buffers.
                if (std::any_of(indices->begin(), indices->end(), [vertexCount](uint32_t i) { return i >= vertexCount; }))
                {
                    // With four vertices only 0 to 3 pass. PositionAt and Gather depend on this
                    // test too, as they do not check their indices.
                    Warning(fmt::format("Mesh {} has an index past its {} vertices", record.name, vertexCount));
                    Warning("Cannot load the mesh, skipping");
                    continue;
                }
            }
            // Noted before strips and fans get an index list made for them, since it decides
            // between smooth and flat normals by what the file itself held.
            const bool hadIndices = indices.has_value();
            const bool stripOrFan = mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN;
            if (stripOrFan)
            {
                // Unindexed vertices are numbered 0, 1, 2 and so on, so that both forms can be
                // expanded in one way. A strip of four vertices becomes two triangles with six
                // corners.
                std::vector<uint32_t> order = indices ? *indices : std::vector<uint32_t>(vertexCount);
                if (!indices)
                    for (size_t i = 0; i < vertexCount; ++i)
                        order[i] = uint32_t(i);
                indices = GlbReader::TriangleCorners(mode, order);
            }
            // From here on strips and fans are drawn and counted as separate triangles.
            const int drawnMode = stripOrFan ? TINYGLTF_MODE_TRIANGLES : mode;

            // Points into the attribute list, so it must not be used after the generated normals
            // are appended, which may move the list.
            Loaded* position = findAttribute("POSITION");
            // Normals ignored for their format are missing from the list as well and are replaced
            // here. Points and lines get none.
            if (triangles && !findAttribute("NORMAL"))
            {
                const std::string tail = stripOrFan ? fmt::format(" for a {}", PrimitiveName(mode)) : std::string();
                std::vector<glm::vec3> normals;
                if (hadIndices)
                {
                    Debug(fmt::format("Mesh {} doesn't have normals, generating smooth ones using information from "
                                      "the index buffer{}",
                                      record.name, tail));
                    // Each vertex: the sum of its triangles' normals weighted by their area.
                    normals.assign(vertexCount, glm::vec3(0.0f));
                    // Runs over whole triples only: one or two indices left at the end are passed
                    // over, and an empty list does nothing.
                    for (size_t t = 0; t + 2 < indices->size(); t += 3)
                    {
                        const uint32_t a = (*indices)[t], b = (*indices)[t + 1], c = (*indices)[t + 2];
                        const glm::vec3 pa = PositionAt(position->data.bytes, a);
                        // The cross product is as long as twice the triangle's area, so adding it
                        // unscaled gives the weighting: legs of 2 and 3 at a right angle give
                        // length 6 for an area of 3. Its direction follows the order a, b, c.
                        const glm::vec3 n = glm::cross(PositionAt(position->data.bytes, b) - pa,
                                                       PositionAt(position->data.bytes, c) - pa);
                        normals[a] += n;
                        normals[b] += n;
                        normals[c] += n;
                    }
                }
                else
                {
                    Debug(fmt::format("Mesh {} doesn't have normals, generating flat ones{}", record.name, tail));
                    // Every triangle gets vertices of its own.
                    if (indices)
                    {
                        // Reached by unindexed strips and fans, whose triangles share vertices.
                        // Each attribute is spread over the corners, four vertices becoming six
                        // for the strip above, so that a corner can carry its own triangle's
                        // normal. All attributes have to be spread together to keep one vertex
                        // count, and the index list is then no longer needed.
                        for (Loaded& loaded : attributes)
                        {
                            loaded.data.bytes = Gather(loaded.data.bytes, loaded.data.elementSize, *indices);
                            loaded.data.count = indices->size();
                        }
                        vertexCount = indices->size();
                        indices.reset();
                    }
                    normals.assign(vertexCount, glm::vec3(0.0f));
                    // Vertices after the last whole triangle keep a zero normal, which Unit turns
                    // to +z.
                    for (size_t t = 0; t + 2 < vertexCount; t += 3)
                    {
                        const glm::vec3 pa = PositionAt(position->data.bytes, uint32_t(t));
                        const glm::vec3 n = glm::cross(PositionAt(position->data.bytes, uint32_t(t + 1)) - pa,
                                                       PositionAt(position->data.bytes, uint32_t(t + 2)) - pa);
                        normals[t] = normals[t + 1] = normals[t + 2] = n;
                    }
                }
                // Scaled to length one only now, because doing it earlier would lose the weighting
                // by area.
                for (glm::vec3& n : normals)
                    n = Unit(n);
                // Described as FormatFits demands of a file's normals, three floats in 12 bytes,
                // so the upload below needs no special case.
                GlbReader::Attribute generated;
                generated.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
                generated.components = 3;
                generated.elementSize = 12;
                generated.count = vertexCount;
                generated.bytes.resize(vertexCount * 12);
                std::memcpy(generated.bytes.data(), normals.data(), generated.bytes.size());
                attributes.push_back({5, "NORMAL", std::move(generated)});
            }

            // Texture coordinates: glTF's v runs down the picture, the textures' rows up.
            if (Loaded* coordinates = findAttribute("TEXCOORD_0"))
            {
                GlbReader::Attribute& data = coordinates->data;
                // The coordinates are rewritten as floats whatever the file stored, so the flip
                // has a single form for the upload: a byte of 51 becomes 0.2 as u and 0.8 as v.
                std::vector<float> flipped(data.count * 2);
                const size_t componentSize = data.elementSize / 2;
                for (size_t i = 0; i < data.count * 2; ++i)
                {
                    const uint8_t* p = data.bytes.data() + i * componentSize;
                    float value;
                    if (data.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
                        std::memcpy(&value, p, 4);
                    else if (componentSize == 1)
                        value = float(*p) / 255.0f;
                    else
                    {
                        uint16_t v16;
                        std::memcpy(&v16, p, 2);
                        value = float(v16) / 65535.0f;
                    }
                    // Odd entries are the v coordinates; 0.25 becomes 0.75, and u is left alone.
                    flipped[i] = i % 2 == 1 ? 1.0f - value : value;
                }
                // The description must change along with the bytes, since the upload below takes
                // type, normalisation and stride from it.
                data.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
                data.normalized = false;
                data.elementSize = 8;
                data.bytes.resize(flipped.size() * 4);
                std::memcpy(data.bytes.data(), flipped.data(), data.bytes.size());
            }

            GL::Mesh mesh(DrawPrimitive(drawnMode));
            uint64_t size = 0;
            for (Loaded& loaded : attributes)
            {
                // Each attribute gets a buffer of its own, tightly packed, hence the offset of 0
                // and a stride of one element.
                const GlbReader::Attribute& data = loaded.data;
                GL::VertexAttribute attribute;
                attribute.location = loaded.location;
                attribute.components = data.components;
                attribute.offset = 0;
                // glTF uses GL's own numbers for component types, so the cast works as long as the
                // enum holds the same values.
                attribute.type = static_cast<GL::VertexComponent>(data.componentType);
                attribute.normalized = data.normalized;
                // Joint ids have to arrive in the program as integers; the other attributes are
                // read as floats.
                attribute.integer = loaded.name == "JOINTS_0" || loaded.name == "JOINTS_1";
                GL::Buffer buffer(GL::BufferTarget::Array);
                buffer.setData(std::span<const uint8_t>(data.bytes));
                size += data.bytes.size();
                mesh.addVertexBufferAttributes(std::move(buffer), int32_t(data.elementSize),
                                     std::span<const GL::VertexAttribute>(&attribute, 1));
                if (loaded.name == "JOINTS_0")
                {
                    // One set names four joints per vertex, and a part with both sets has up to
                    // eight.
                    record.perVertexJointCount = 4;
                    record.largestJointId = std::max(record.largestJointId, LargestJointId(data));
                }
                else if (loaded.name == "JOINTS_1")
                {
                    record.secondaryPerVertexJointCount = 4;
                    record.largestJointId = std::max(record.largestJointId, LargestJointId(data));
                }
                record.hasTangents = record.hasTangents || loaded.name == "TANGENT";
            }
            if (indices)
            {
                GL::Buffer buffer(GL::BufferTarget::ElementArray);
                // The largest index picks the width: up to 300, say, each index takes two bytes,
                // up to 70000 it takes four. The empty test is needed because an empty list has no
                // largest element to read.
                const uint32_t largest = indices->empty() ? 0 : *std::max_element(indices->begin(), indices->end());
                if (largest <= 0xffff)
                {
                    std::vector<uint16_t> packed(indices->begin(), indices->end());
                    buffer.setData(std::span<const uint16_t>(packed));
                    mesh.setIndexBuffer(std::move(buffer), GL::MeshIndexType::UnsignedShort);
                    size += packed.size() * 2;
                }
                else
                {
                    buffer.setData(std::span<const uint32_t>(*indices));
                    mesh.setIndexBuffer(std::move(buffer), GL::MeshIndexType::UnsignedInt);
                    size += indices->size() * 4;
                }
                mesh.setCount(int32_t(indices->size()));
            }
            else
            {
                mesh.setCount(int32_t(vertexCount));
            }
            // Counts corners when there is an index list and vertices otherwise, as the draw does.
            const size_t drawnCount = indices ? indices->size() : vertexCount;
            // The number the file lists, so ignored attributes are included and generated normals
            // are not.
            record.attributeCount = uint32_t(primitive.attributes.size());
            record.vertexCount = uint32_t(vertexCount);
            // 36 corners make 12 triangles, or 18 separate lines. For points, line strips and line
            // loops the number of vertices drawn is stored instead.
            record.primitiveCount = uint32_t(drawnMode == TINYGLTF_MODE_TRIANGLES ? drawnCount / 3
                                             : drawnMode == TINYGLTF_MODE_LINE ? drawnCount / 2
                                                                               : drawnCount);
            record.size = size;
            // Stored as the last step: a part skipped on the way here keeps an empty mesh, and
            // DrawDrawable passes over it.
            record.mesh = std::move(mesh);
        }
    }
}

} // namespace krw
