// The end of loading a model file: skins and joint matrices, the skinned programs, the
// default scene's nodes under the model's placement and one draw per mesh part at a node.

#include "buffers/TinyGltf.h"

#include "buffers/GlbReader.h"
#include "buffers/ModelBuffer.h"

#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "resources/NStream.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

void SceneDebug(const std::string& text) { LibraryOutput::PrintLine(LibraryOutput::Stream::Debug, text); }
void SceneWarning(const std::string& text) { LibraryOutput::PrintLine(LibraryOutput::Stream::Warning, text); }

// A skin as loading keeps it: where its joint matrices start and, when it could be read,
// its joints (node ids) with their inverse bind matrices.
struct SkinRecord
{
    // Counted in matrices, not floats or bytes. It is set only for a skin that loaded; otherwise
    // it stays 0, which is also the first loaded skin's start, so check `loaded` before using it.
    uint64_t first = 0;
    bool loaded = false;
    std::vector<int32_t> joints;
    std::vector<glm::mat4> inverseBindMatrices;
};

// Reports failure through `loaded` instead of throwing or returning an empty value. A record
// returned early may still hold some joints or matrices, so callers must test the flag, not the
// vectors.
SkinRecord ReadSkin(const GlbReader& reader, size_t skinId)
{
    SkinRecord record;
    const tinygltf::Skin& skin = reader.Model().skins[skinId];
    for (int joint : skin.joints)
    {
        // One bad joint id rejects the whole skin. Later code uses these ids as indexes, and
        // dropping a single joint would shift every joint after it away from its matrix and from
        // the joint numbers stored in the meshes.
        if (joint < 0 || size_t(joint) >= reader.Nodes().size())
            return record;
        record.joints.push_back(joint);
    }
    // Inverse bind matrices are optional in glTF. When the skin names none, these identities are
    // the final values.
    record.inverseBindMatrices.assign(record.joints.size(), glm::mat4(1.0f));
    if (skin.inverseBindMatrices >= 0)
    {
        std::optional<std::vector<float>> floats = reader.ReadFloats(skin.inverseBindMatrices);
        const tinygltf::Accessor& accessor = reader.Model().accessors[size_t(skin.inverseBindMatrices)];
        // Each joint needs 16 floats, so 3 joints need at least 48. A longer accessor is accepted
        // and its tail ignored.
        if (!floats || accessor.type != TINYGLTF_TYPE_MAT4 || floats->size() < record.joints.size() * 16)
            return record;
        // Both glTF and glm store matrices column by column, so the floats are copied without
        // transposing.
        for (size_t j = 0; j < record.joints.size(); ++j)
            std::memcpy(&record.inverseBindMatrices[j][0][0], floats->data() + j * 16, 16 * sizeof(float));
    }
    record.loaded = true;
    return record;
}

} // namespace

// Needs `_meshes` filled beforehand, with one record per primitive in file order, because
// drawables refer to meshes by that position. Returns false only for a repeated load or a skin
// over the joint budget; unreadable skins, unusable meshes and joints outside the scene cost a
// warning or are skipped.
bool CModelBuffer::load_scene(const GlbReader& reader, const MaterialList& materials)
{
    // A nonzero count means an earlier call already loaded skins into this object, so a second
    // load is refused before anything is changed.
    if (_maxJointCount != 0)
    {
        KRW_FAILED_CHECK("(_maxJointCount == 0)", fmt::format("_maxJointCount: {}", _maxJointCount));
        return false;
    }
    const tinygltf::Model& model = reader.Model();

    std::vector<SkinRecord> skins;
    uint64_t totalJoints = 0;
    size_t loadedSkins = 0;
    for (size_t i = 0; i < model.skins.size(); ++i)
    {
        SkinRecord skin = ReadSkin(reader, i);
        if (skin.loaded)
        {
            _maxJointCount = std::max(_maxJointCount, uint32_t(skin.joints.size()));
            // Loaded skins are packed end to end in one matrix array. With skins of 4 joints,
            // unreadable, and 3 joints, the loaded ones start at 0 and 4, the total is 7 and the
            // maximum is 4.
            skin.first = totalJoints;
            totalJoints += skin.joints.size();
            ++loadedSkins;
        }
        else
        {
            SceneWarning(fmt::format("Cannot load 3D skin {} {}", i, model.skins[i].name));
        }
        // Failed skins are kept too, so that an index into `skins` remains the file's skin id,
        // which nodes use below.
        skins.push_back(std::move(skin));
    }
    SceneDebug(fmt::format("Loaded {} skins with {} joints in total and at most {} joints per skin", loadedSkins,
                      totalJoints, _maxJointCount));
    // The skinned programs hold one matrix per joint of the largest skin: a skin the driver
    // has no room for would fail to link, which ends the process. Refused here instead.
    if (_maxJointCount > JointBudget())
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"[CModelBuffer::loadModelFromFile] {}: a skin of {} joints is more than "
                                          L"the {} joints the graphics driver allows",
                                          _stream ? _stream->filepath().filepath_from_krw_top() : std::wstring(),
                                          _maxJointCount, JointBudget())));
        return false;
    }
    // Joints outside the scene are never written by the joint pass: they stay the identity.
    _jointMatrices.assign(totalJoints, glm::mat4(1.0f));

    // All four programs are sized for the largest skin, so one set serves every skin. A model
    // without loaded joints skips building them.
    if (_maxJointCount != 0)
    {
        const uint32_t dynamic = uint32_t(NPhong::Flag::DynamicPerVertexJointCount);
        _p_coloredShader_skinned =
            std::make_shared<PhongShader>(PhongShader{NPhong(dynamic, 12, _maxJointCount, 4, 4)});
        _p_texturedShader_skinned = std::make_shared<PhongShader>(
            PhongShader{NPhong(dynamic | uint32_t(NPhong::Flag::DiffuseTexture), 12, _maxJointCount, 4, 4)});
        _p_coloredShader_flat_skinned =
            std::make_shared<PhongShader>(PhongShader{NPhong(dynamic, 0, _maxJointCount, 4, 4)});
        _p_texturedShader_flat_skinned = std::make_shared<PhongShader>(
            PhongShader{NPhong(dynamic | uint32_t(NPhong::Flag::AmbientTexture), 0, _maxJointCount, 4, 4)});
    }

    const int32_t sceneId = reader.DefaultScene();
    // A file without a default scene still loads successfully, but gets no nodes, drawables or
    // joint entries from here on.
    if (sceneId < 0)
        return true;
    SceneDebug(fmt::format("Adding default scene {}", model.scenes[size_t(sceneId)].name));

    const std::vector<GlbReader::Node>& fileNodes = reader.Nodes();
    const std::vector<int32_t> sceneNodes = reader.SceneNodes(sceneId);
    // Both arrays are indexed by file node id, not by position in the scene. Nodes outside the
    // scene keep a default record, and the tests on a negative `node` below rely on that to tell
    // them apart.
    _objects.assign(fileNodes.size(), ObjectRecord{});
    _nodes.assign(fileNodes.size(), Node{});
    for (int32_t id : sceneNodes)
    {
        ObjectRecord& object = _objects[size_t(id)];
        object.node = id;
        object.name = fileNodes[size_t(id)].name.empty() ? fmt::format("object #{}", id) : fileNodes[size_t(id)].name;
    }
    // This has to be a second pass: the parent test reads `node` of another record, and a parent
    // may come later in the list than its child.
    for (int32_t id : sceneNodes)
    {
        const int32_t parent = fileNodes[size_t(id)].parent;
        // A parent outside the scene (a scene root that is someone's child elsewhere)
        // leaves the node at the model's placement.
        const bool inScene = parent >= 0 && _objects[size_t(parent)].node >= 0;
        _nodes[size_t(id)].parent = inScene ? parent : -1;
        if (inScene)
            ++_objects[size_t(parent)].childCount;
        // Translation, rotation and scaling win over a matrix given beside them.
        _nodes[size_t(id)].transformation = fileNodes[size_t(id)].LocalTransform();
    }
    for (int32_t id : sceneNodes)
    {
        const int32_t skin = fileNodes[size_t(id)].skin;
        // A node whose skin failed to load keeps the default joint range and can still be drawn,
        // without skin matrices.
        if (skin >= 0 && skins[size_t(skin)].loaded)
            _objects[size_t(id)].joints = {size_t(skins[size_t(skin)].first), skins[size_t(skin)].joints.size()};
    }

    // Each file mesh's first part among the mesh records.
    std::vector<uint32_t> firstPart(model.meshes.size() + 1, 0);
    // Running sum of primitive counts. Meshes with 2, 1 and 3 primitives give 0, 2, 3, 6, so mesh
    // 1 owns part 2 only. The extra last entry lets the final mesh find its end the same way.
    for (size_t m = 0; m < model.meshes.size(); ++m)
        firstPart[m + 1] = firstPart[m] + uint32_t(model.meshes[m].primitives.size());

    bool hasMeshField = false;
    for (int32_t id : sceneNodes)
    {
        const int32_t meshId = fileNodes[size_t(id)].mesh;
        if (meshId < 0)
            continue;
        hasMeshField = true;
        ObjectRecord& object = _objects[size_t(id)];
        for (uint32_t part = firstPart[size_t(meshId)]; part < firstPart[size_t(meshId) + 1]; ++part)
        {
            const MeshRecord& mesh = _meshes[part];
            if (!mesh.mesh)
                continue;
            // Overwritten for each part that has a mesh, so an object with several ends up with
            // the last one. The drawables carry the exact part.
            object.meshId = part;
            // Joint ids count from 0 within the skin: with 4 joints, 3 is the highest usable id
            // and 4 is refused.
            if (object.joints.count != 0 && mesh.largestJointId >= int64_t(object.joints.count))
            {
                // The program would read past the skin's matrices.
                SceneWarning(fmt::format("Mesh {} names joint {} but the skin of object {} has {} joints, not drawing it",
                                    mesh.name, mesh.largestJointId, object.name, object.joints.count));
                continue;
            }
            Drawable drawable;
            drawable.node = id;
            drawable.meshId = part;
            drawable.joints = object.joints;
            drawable.perVertexJointCount = mesh.perVertexJointCount;
            drawable.secondaryPerVertexJointCount = mesh.secondaryPerVertexJointCount;
            const int32_t materialId = mesh.material;
            const bool materialLoaded =
                materialId >= 0 && size_t(materialId) < materials.size() && materials[size_t(materialId)].has_value();
            // Without a loaded material the drawable keeps its default kind, colour and sidedness,
            // and is still drawn.
            if (materialLoaded)
            {
                const Material& material = *materials[size_t(materialId)];
                drawable.doubleSided = material.doubleSided;
                if (material.diffuseTexture >= 0)
                {
                    // When the material names a texture that is not available, the drawable stays
                    // at its default kind and the material's diffuse colour is not applied.
                    if (HasTexture(size_t(material.diffuseTexture)))
                    {
                        drawable.kind = DrawableKind::Textured;
                        drawable.textureId = uint32_t(material.diffuseTexture);
                    }
                }
                else
                {
                    drawable.colour = material.diffuseColor;
                }
            }
            _drawables.push_back(drawable);
        }
    }

    // Reached when the scene exists but none of its nodes names a mesh. Having named a mesh is
    // enough to prevent this, even if no part of it could be drawn.
    if (!hasMeshField && !_meshes.empty() && _meshes[0].mesh)
    {
        SceneDebug("No scene, loading the first mesh");
        _objects.assign(1, ObjectRecord{});
        _objects[0].name = "object #0";
        _objects[0].meshId = 0;
        Drawable drawable;
        // No node backs this drawable, so -1 marks it as having none.
        drawable.node = -1;
        drawable.meshId = 0;
        _drawables.push_back(drawable);
    }

    for (size_t s = 0; s < skins.size(); ++s)
    {
        const SkinRecord& skin = skins[s];
        if (!skin.loaded)
            continue;
        for (size_t j = 0; j < skin.joints.size(); ++j)
        {
            const int32_t joint = skin.joints[j];
            // The size test matters after the fallback above, which shrinks `_objects` to one
            // entry while joint ids still refer to the file's nodes.
            if (size_t(joint) >= _objects.size() || _objects[size_t(joint)].node < 0)
            {
                SceneWarning(fmt::format("Skin {} references object {} which is not part of the hierarchy, animation may "
                                    "be broken",
                                    s, joint));
                continue;
            }
            // The last value is the joint's slot in `_jointMatrices`: joint 2 of a skin starting
            // at 4 goes to slot 6. A node used by two skins gets an entry for each, since its
            // inverse bind matrix can differ between them.
            _jointDrawables.push_back({joint, skin.inverseBindMatrices[j], size_t(skin.first + j)});
        }
    }
    return true;
}

} // namespace krw
