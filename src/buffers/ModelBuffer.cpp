/*
 * Picks the Phong program for a model part and draws one object with the meshes, textures and node
 * tree that loading left in the buffer. Render is the way in: it keeps the caller's light choice
 * in _applyLight, which isLit and through it the program choices read, then sends colour and
 * lights to the programs, recomputes the joint matrices and hands the parts to DrawDrawable in
 * order. Programs and joint matrices are shared by the objects drawn through one buffer, so a draw
 * has to set them again before its first part goes out.
 */
#include "buffers/ModelBuffer.h"

#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/RendererStatus.h"
#include "render/gl/PendingDraws.h"
#include "resources/NStream.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <array>

namespace krw {

namespace {

// Lights a lit program takes.
constexpr uint32_t kMaxLights = 12;

// Vertex uniform vectors the skinned programs use beside their joint matrices: the
// transformation, projection, normal and texture matrices and the joint counts, with room
// the driver may keep for itself.
constexpr int32_t kOtherVertexUniformVectors = 32;

// Maps channels from 0..255 to 0..1, alpha included: a channel of 51 becomes 0.2.
glm::vec4 ToUnit(const CoreMath::Colour& colour)
{
    return glm::vec4(colour.r, colour.g, colour.b, colour.a) / 255.0f;
}

} // namespace

// The second argument is the number of lights, and 0 gives the unlit pair. The textured programs
// differ in their flag as well, because DrawDrawable binds the picture as the diffuse texture when
// lit and as the ambient texture when not.
CModelBuffer::CModelBuffer()
    : _coloredShader{NPhong(NPhong::None, kMaxLights)},
      _texturedShader{NPhong(uint32_t(NPhong::Flag::DiffuseTexture), kMaxLights)},
      _coloredShader_flat{NPhong(NPhong::None, 0)},
      _texturedShader_flat{NPhong(uint32_t(NPhong::Flag::AmbientTexture), 0)}
{
}

CModelBuffer::~CModelBuffer() = default;

std::unique_ptr<CModelBuffer> CModelBuffer::Create(const NFilepath& path)
{
    auto buffer = std::make_unique<CModelBuffer>();
    // A failed load can leave textures or meshes behind in the buffer. Dropping the whole buffer
    // here means a caller gets a fully loaded one or none.
    if (!buffer->loadModelFromFile(path))
        return nullptr;
    return buffer;
}

bool CModelBuffer::IsSupportedModelName(std::wstring_view writtenName, const NFilepath& path)
{
    // The last dot counts, so "a.b.glb" passes; a name without a dot gives an empty extension and
    // is refused.
    const size_t dot = writtenName.rfind(L'.');
    // Quotes around the name are not part of it.
    std::wstring_view extension = dot == std::wstring_view::npos ? std::wstring_view{} : writtenName.substr(dot + 1);
    // A name written in quotes leaves glb" after the dot. Trailing quotes go one by one, and the
    // empty test stops the loop when nothing else is there.
    while (!extension.empty() && extension.back() == L'"')
        extension.remove_suffix(1);
    if (extension == L"glb")
        return true;
    LogUnsupportedFormat(path);
    return false;
}

void CModelBuffer::LogUnsupportedFormat(const NFilepath& path)
{
    // The refusal is loadModelFromFile's, also when a model's name is checked before it.
    Log(LogType::Error, AppendSourceLocation(fmt::format(L"CModelBuffer::loadModelFromFile. unsupported format: {}",
                                                         path.filepath_from_krw_top()),
                                             MakeSourceLocation(__FILE__, __LINE__, "loadModelFromFile")));
}

const glm::mat4& CModelBuffer::MirrorY()
{
    // Built on the first call and shared from then on. As a reflection it also reverses the
    // winding of triangles on the screen.
    static const glm::mat4 s_mirror = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f));
    return s_mirror;
}

uint32_t CModelBuffer::JointBudget()
{
    static const uint32_t s_budget = [] {
        // Starts at 0 so that a query that writes nothing still ends at the guaranteed minimum
        // below.
        GLint vectors = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vectors);
        // OpenGL ES 3.0 guarantees 256 vectors.
        if (vectors < 256)
            vectors = 256;
        // A 4x4 matrix fills four vectors: with the minimum of 256 this gives (256 - 32) / 4 = 56
        // joints.
        return uint32_t((vectors - kOtherVertexUniformVectors) / 4);
    }();
    return s_budget;
}

bool CModelBuffer::isLit() const
{
    return CoreHelper::SysVars().light_mode.getCurVal() != 0 && _applyLight;
}

CModelBuffer::PhongShader& CModelBuffer::GetColoredShaderFor(bool skinned)
{
    // Without both skinned programs of the pair the choice falls through to the plain ones. Render
    // relies on this: it asks for both values of skinned even when the file has no skins, and then
    // sets the plain programs twice.
    if (skinned && _p_coloredShader_skinned && _p_coloredShader_flat_skinned)
        return isLit() ? *_p_coloredShader_skinned : *_p_coloredShader_flat_skinned;
    return isLit() ? _coloredShader : _coloredShader_flat;
}

CModelBuffer::PhongShader& CModelBuffer::GetTexturedShaderFor(bool skinned)
{
    if (skinned && _p_texturedShader_skinned && _p_texturedShader_flat_skinned)
        return isLit() ? *_p_texturedShader_skinned : *_p_texturedShader_flat_skinned;
    return isLit() ? _texturedShader : _texturedShader_flat;
}

CModelBuffer::PhongShader& CModelBuffer::getColoredShader()
{
    if (!_jointMatrices.empty() && !(_p_coloredShader_flat_skinned && _p_coloredShader_skinned))
        KRW_FAILED_CHECK("_p_coloredShader_flat_skinned && _p_coloredShader_skinned", "");
    return GetColoredShaderFor(!_jointMatrices.empty());
}

CModelBuffer::PhongShader& CModelBuffer::getTexturedShader()
{
    // The skinned programs are made together, so the coloured pair stands for all four.
    if (!_jointMatrices.empty() && !(_p_coloredShader_flat_skinned && _p_coloredShader_skinned))
        KRW_FAILED_CHECK("_p_coloredShader_flat_skinned && _p_coloredShader_skinned", "");
    return GetTexturedShaderFor(!_jointMatrices.empty());
}

NFilepath CModelBuffer::getFilepath() const
{
    if (!_stream)
    {
        KRW_FAILED_CHECK("_stream", "");
        return NFilepath();
    }
    return _stream->filepath();
}

glm::mat4 CModelBuffer::NodeTransformation(int32_t node) const
{
    glm::mat4 transformation(1.0f);
    // Climbs from the node to its root and puts each parent on the left, so a child C under a root
    // R gives R * C. A node of -1 gives the identity. The walk ends only at a parent outside the
    // list, so the tree must not contain a cycle.
    for (int32_t at = node; at >= 0 && size_t(at) < _nodes.size(); at = _nodes[size_t(at)].parent)
        transformation = _nodes[size_t(at)].transformation * transformation;
    return transformation;
}

void CModelBuffer::Render(NObj& model, bool applyLight)
{
    if (!_loaded)
        return;
    // Has to be stored before the first program is chosen below, since isLit reads it.
    _applyLight = applyLight;

    NState_Abstract& state = model.GetAbstractState();
    // Without a transform (reported by GetComponent) there is no place to draw at.
    CTransform* transform = state.GetComponent<CTransform>();
    if (!transform)
        return;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const CColour* colourComponent = state.FindComponent<CColour>();
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    CCameraMgr& cameras = CCameraMgr::GetInstance();
    const glm::mat4 view = cameras.GetViewMatrix(relationship);
    const glm::mat4 projection = cameras.GetProjectionMatrix(relationship);

    const glm::vec4 colour = colourComponent ? ToUnit(colourComponent->GetColourWorld()) : glm::vec4(1.0f);
    // Every program this draw may use gets the colour: in a file with skins, parts without
    // a skin draw through the programs without skinning.
    for (bool skinned : {false, true})
    {
        // Reaches only the programs of the current lighting state; the other set keeps its old
        // colour until a draw uses it and sets it here.
        for (PhongShader* program : {&GetColoredShaderFor(skinned), &GetTexturedShaderFor(skinned)})
        {
            program->colour = colour;
            program->shader.setModelColour(colour);
        }
    }

    if (isLit())
    {
        const CObjHelper::ObjList lights = CObjHelper::getObjsWithNType(NType::light);
        // Only a save can bring more lights than the programs take; the model is left out
        // until the count fits again.
        if (lights.size() > kMaxLights)
        {
            // Leaves before blend mode or depth comparison are touched, so there is nothing to
            // restore.
            KRW_FRAME_DATA_CHECK_FAILED("static_cast<int>(lights.size()) <= NLight::g_max_lights", "");
            return;
        }
        // Both arrays start at zero and are sent whole: with two lights the other ten slots go out
        // as zeros and replace what an earlier draw left there. A light without a transform or a
        // colour component keeps zeros in the same way.
        std::array<glm::vec4, kMaxLights> positions{};
        std::array<glm::vec4, kMaxLights> colours{};
        for (size_t i = 0; i < lights.size(); ++i)
        {
            NState_Abstract& lightState = lights[i]->GetAbstractState();
            if (CTransform* lightTransform = lightState.FindComponent<CTransform>())
            {
                const CTransform::Vector3 centre = lightTransform->GetWorldCenter();
                // Lights go to the programs in view space, through the view matrix of this
                // object's own camera relationship.
                const glm::vec4 p = view * glm::vec4(centre.x, centre.y, centre.z, 1.0f);
                positions[i] = glm::vec4(glm::vec3(p) / p.w, 1.0f);
            }
            if (const CColour* lightColour = lightState.FindComponent<CColour>())
                colours[i] = ToUnit(lightColour->GetColourWorld());
        }
        for (bool skinned : {false, true})
        {
            for (PhongShader* program : {&GetColoredShaderFor(skinned), &GetTexturedShaderFor(skinned)})
            {
                program->shader.setLightPositions(std::span<const glm::vec4>(positions));
                program->shader.setLightColors(std::span<const glm::vec4>(colours));
            }
        }
    }

    // Written as a negation so that a NaN alpha also draws nothing.
    if (!(colour.a > 0.0f))
        return;

    KRW_CHECK_RENDERER_STATUS();
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
    // Sent before the depth comparison changes, so that draws still held back do not run under the
    // one meant for the model.
    GL::SendPendingDraws();
    glDepthFunc(GL_LESS);

    // The joint pass: each joint's matrix in model space.
    for (const JointDrawable& joint : _jointDrawables)
        _jointMatrices[joint.jointMatrix] = NodeTransformation(joint.node) * joint.inverseBindMatrix;

    // The joint matrices above stay in model space; this placement is applied to skinned and
    // unskinned parts alike in DrawDrawable.
    const glm::mat4 placement = view * transform->GetWorldMatrix();
    for (const Drawable& drawable : _drawables)
        DrawDrawable(drawable, placement, projection);

    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    CRenderMgr::ApplyBlendMode(render ? render->GetDefaultBlendMode() : BlendModes::BlendAlpha);
    GL::SendPendingDraws();
    // The comparison is set to this fixed value, not to the one found on entry.
    glDepthFunc(GL_LEQUAL);
    KRW_CHECK_RENDERER_STATUS();
}

void CModelBuffer::DrawDrawable(const Drawable& drawable, const glm::mat4& placement, const glm::mat4& projection)
{
    // A mesh part that LoadMeshes skipped keeps its record but has no mesh.
    if (drawable.meshId >= _meshes.size() || !_meshes[drawable.meshId].mesh)
        return;
    const bool skinned = drawable.joints.count != 0;
    // The mirror comes after the node's transformation within the model (for a skinned
    // part, the joint matrices carry it): the file's y points up on the screen for a node's
    // offset and turn as for its vertices.
    const glm::mat4 transformation =
        skinned ? placement * MirrorY() : placement * MirrorY() * NodeTransformation(drawable.node);
    const bool lit = isLit();
    // A textured part whose slot stayed empty in LoadTextures is drawn as a coloured one, with its
    // own colour.
    const bool textured = drawable.kind == DrawableKind::Textured && HasTexture(drawable.textureId);
    PhongShader& program = textured ? GetTexturedShaderFor(skinned) : GetColoredShaderFor(skinned);
    NPhong& shader = program.shader;

    if (lit)
    {
        // The inverse transpose keeps normals perpendicular under uneven scaling: a scale of (2,
        // 1, 1) multiplies them by (0.5, 1, 1).
        shader.setNormalMatrix(glm::inverseTranspose(glm::mat3(transformation)))
            .setTransformationMatrix(transformation)
            .setProjectionMatrix(projection);
        if (textured)
            shader.bindDiffuseTexture(*_textures[drawable.textureId]);
        else
            shader.setDiffuseColor(drawable.colour);
        shader.setAmbientColor(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)).setDoubleSided(drawable.doubleSided);
    }
    else
    {
        shader.setTransformationMatrix(transformation).setProjectionMatrix(projection);
        if (textured)
            shader.bindAmbientTexture(*_textures[drawable.textureId]).setAmbientColor(program.colour);
        else
            shader.setAmbientColor(drawable.colour);
    }
    // The joint count is 0 when the choice fell back to a plain program, which has no joint
    // matrices to set.
    if (skinned && shader.jointCount() != 0)
    {
        // Only the part's own slice is sent, so joint ids count from its start: with first 10 and
        // count 4, joint 0 reads matrix 10 and joint 3 matrix 13.
        shader.setJointMatrices(std::span<const glm::mat4>(_jointMatrices.data() + drawable.joints.first,
                                                           drawable.joints.count));
        shader.setPerVertexJointCount(drawable.perVertexJointCount, drawable.secondaryPerVertexJointCount);
    }
    shader.draw(*_meshes[drawable.meshId].mesh);
    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().CountRenderCall();
}

} // namespace krw
