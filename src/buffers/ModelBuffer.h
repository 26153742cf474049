#pragma once
// CModelBuffer: the GPU side of one 3D model file (binary glTF, ".glb", under Models/):
// its textures and meshes, the joint matrices of its skins, a small tree of the file's
// nodes under the model's placement, the draws made from it and the Phong programs they
// use. The buffer manager caches one per file; every model object of that file draws
// through it, each draw setting the lights and the colour of its own object first.
//
// Four programs are built with the buffer (lit and unlit, coloured and textured); a file
// with skins adds the same four with skinning. Lit programs take up to twelve lights.
//
// Where the members are defined: ModelBuffer.cpp (programs, drawing), ModelBuffer_load.cpp
// (reading the file: textures, materials, meshes), ModelBuffer_scene.cpp (skins, node
// tree, draws).
//
// Core thread only: loading and drawing make and use GL objects.

#include "components/Component.h"
#include "render/NPhong.h"
#include "resources/NFilepath.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

class GlbReader;
class NObj;
class NStream;

class CModelBuffer : public CComponent
{
public:
    // A program with the model colour last stored for it (0 to 1; zero when made). The
    // unlit textured draw reads the stored colour back as its ambient colour.
    struct PhongShader
    {
        NPhong shader;
        glm::vec4 colour{0.0f};
    };

    // One drawable part of a mesh of the file (a glTF primitive).
    struct MeshRecord
    {
        std::optional<GL::Mesh> mesh;
        uint32_t attributeCount = 0;
        uint32_t vertexCount = 0;
        uint32_t primitiveCount = 0;
        uint32_t objectIdCount = 0;
        uint32_t perVertexJointCount = 0;
        uint32_t secondaryPerVertexJointCount = 0;
        uint64_t size = 0;
        std::string name;
        bool hasTangents = false;
        bool hasBitangents = false;
        // The largest joint id the vertices name; -1 without joint ids.
        int64_t largestJointId = -1;
        // The material of the part (-1: none).
        int32_t material = -1;
    };

    // The joint matrices of one object's skin: a slice of the buffer's joint matrices.
    struct JointSlice
    {
        size_t first = 0;
        size_t count = 0;
    };

    // One node of the file's default scene.
    struct ObjectRecord
    {
        // Index into the node tree; -1 for a file id no scene entry names.
        int32_t node = -1;
        std::string name;
        std::string type = "empty";
        uint32_t meshId = UINT32_MAX;
        uint32_t childCount = 0;
        JointSlice joints;
    };

    // A node of the model's own tree. Its parent is another node, or (-1) the model's
    // placement; the transformation is relative to the parent.
    struct Node
    {
        int32_t parent = -1;
        glm::mat4 transformation{1.0f};
    };

    enum class DrawableKind : uint8_t
    {
        Coloured,
        Textured,
    };

    // One draw of a mesh part at a node, in the order the draws were added.
    struct Drawable
    {
        DrawableKind kind = DrawableKind::Coloured;
        int32_t node = -1;
        uint32_t meshId = 0;
        // Textured only: the slot in the texture list.
        uint32_t textureId = 0;
        glm::vec4 colour{1.0f};
        JointSlice joints;
        uint32_t perVertexJointCount = 0;
        uint32_t secondaryPerVertexJointCount = 0;
        bool doubleSided = false;
    };

    // Writes its node's transformation times the inverse bind matrix into a joint matrix
    // before every draw.
    struct JointDrawable
    {
        int32_t node = -1;
        glm::mat4 inverseBindMatrix{1.0f};
        size_t jointMatrix = 0;
    };

    // Builds the four programs without skinning; nothing is loaded.
    CModelBuffer();
    ~CModelBuffer() override;
    CModelBuffer(const CModelBuffer&) = delete;
    CModelBuffer& operator=(const CModelBuffer&) = delete;

    // A model buffer is never copied with an object.
    std::unique_ptr<CComponent> Clone() const override { return nullptr; }

    // A new buffer loaded from the file; none when the load failed (its lines are logged).
    static std::unique_ptr<CModelBuffer> Create(const NFilepath& path);
    // Whether a model name as written (before the path is normalised) ends in ".glb",
    // exactly so; otherwise "CModelBuffer::loadModelFromFile. unsupported format: {}" with
    // the resolved path.
    static bool IsSupportedModelName(std::wstring_view writtenName, const NFilepath& path);

    // Lighting on: light_mode is not 0 and the object drawn last applies light.
    bool isLit() const;
    // The program for untextured (textured) parts as the lighting stands: the skinned one
    // when the file has joints.
    PhongShader& getColoredShader();
    PhongShader& getTexturedShader();
    // The same choice for a part with or without a skin: in a file with skins, parts
    // without one draw through the programs without skinning.
    PhongShader& GetColoredShaderFor(bool skinned);
    PhongShader& GetTexturedShaderFor(bool skinned);

    // Draws the model object: its colour, its camera space, the light objects while
    // lighting is on. Nothing before a successful load, nothing at colour alpha 0. Nothing
    // either while lighting is on and the tree holds more light objects than the lit
    // programs take (only a save can bring them): the failed check
    // "static_cast<int>(lights.size()) <= NLight::g_max_lights", logged once.
    void Render(NObj& model, bool applyLight);

    // The path the model was loaded from; the default path (failed check "_stream") before.
    NFilepath getFilepath() const;

    // Loads the file into this (empty) buffer. False after the error lines.
    bool loadModelFromFile(const NFilepath& path);

    // A model's y axis points up: the whole model, its nodes placed as the file says, is
    // mirrored into the engine's y-down space by this.
    static const glm::mat4& MirrorY();

    // The largest number of joints one skin of the file may have: what the skinned
    // programs' joint matrices and the rest of their vertex uniforms leave of the driver's
    // GL_MAX_VERTEX_UNIFORM_VECTORS (asked once).
    static uint32_t JointBudget();

    // What loading made, for inspection.
    uint32_t MaxJointCount() const { return _maxJointCount; }
    const std::vector<glm::mat4>& JointMatrices() const { return _jointMatrices; }
    const std::vector<ObjectRecord>& Objects() const { return _objects; }
    const std::vector<MeshRecord>& Meshes() const { return _meshes; }
    const std::vector<Drawable>& Drawables() const { return _drawables; }
    const std::vector<JointDrawable>& JointDrawables() const { return _jointDrawables; }
    size_t TextureCount() const { return _textures.size(); }
    bool HasTexture(size_t id) const { return id < _textures.size() && _textures[id] != nullptr; }
    // The GL texture of a texture slot; textures of one picture and sampling share it.
    const GL::Texture2D* TextureAt(size_t id) const { return HasTexture(id) ? _textures[id].get() : nullptr; }
    bool HasSkinnedPrograms() const { return _p_coloredShader_skinned != nullptr; }

private:
    // "CModelBuffer::loadModelFromFile. unsupported format: {}" with the path.
    static void LogUnsupportedFormat(const NFilepath& path);
    // The Phong view of a usable glTF material, while loading.
    struct Material
    {
        glm::vec4 diffuseColor{1.0f};
        // The texture slot of the base colour texture; -1 without one.
        int32_t diffuseTexture = -1;
        bool doubleSided = false;
    };
    using MaterialList = std::vector<std::optional<Material>>;

    // False, after the error line, when the textures would take more than the decoded
    // pictures may.
    bool LoadTextures(const GlbReader& reader);
    MaterialList LoadMaterials(const GlbReader& reader);
    void LoadMeshes(const GlbReader& reader);
    // An error line naming the model file, the mesh and why one of its accessors was refused.
    void LogAccessorRefused(const std::string& mesh, const std::string& why) const;
    bool load_scene(const GlbReader& reader, const MaterialList& materials);
    // The model-space transformation of a node of the tree.
    glm::mat4 NodeTransformation(int32_t node) const;
    void DrawDrawable(const Drawable& drawable, const glm::mat4& placement, const glm::mat4& projection);

    PhongShader _coloredShader;
    PhongShader _texturedShader;
    PhongShader _coloredShader_flat;
    PhongShader _texturedShader_flat;
    std::shared_ptr<PhongShader> _p_coloredShader_skinned;
    std::shared_ptr<PhongShader> _p_texturedShader_skinned;
    std::shared_ptr<PhongShader> _p_coloredShader_flat_skinned;
    std::shared_ptr<PhongShader> _p_texturedShader_flat_skinned;
    std::vector<ObjectRecord> _objects;
    std::vector<MeshRecord> _meshes;
    std::vector<std::shared_ptr<GL::Texture2D>> _textures;
    uint32_t _maxJointCount = 0;
    std::vector<glm::mat4> _jointMatrices;
    std::vector<Node> _nodes;
    std::vector<Drawable> _drawables;
    std::vector<JointDrawable> _jointDrawables;
    // Set once the file loaded; the buffer draws nothing before.
    bool _loaded = false;
    bool _applyLight = true;
    std::shared_ptr<NStream> _stream;
};

} // namespace krw
