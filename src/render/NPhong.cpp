/*
 * Builds one lit (or, with no lights, ambient-only) 3D shader program out of a set of feature
 * flags and counts, and offers setters for its uniforms and textures. The flags and counts become
 * #define lines ahead of two fixed GLSL sources, so a feature that is off is absent from the
 * compiled program. The constructor builds the program, looks up the uniform locations and writes
 * starting values; the setters then change single values, which stay in the program until written
 * again. Setters of flagged features end with a fatal message when their flag is missing, whereas
 * the plain light and material setters do nothing in a program without lights.
 */
#include "render/NPhong.h"

#include "render/ShaderSpriteImpl.h"
#include "render/gl/Texture2D.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace krw {

namespace {

// GLSL feature macros the stages may test, as every program of the engine's 3D family has
// them, and the generic attribute locations as names.
const char* const kPrelude = R"(
#define NEW_GLSL
#define RUNTIME_CONST
#define EXPLICIT_ATTRIB_LOCATION
)";

// These numbers are a contract with whatever describes the vertex buffers: changing one here
// without the mesh side feeds the wrong data to an input. A matrix takes one location per column,
// so the mat3 at 12 fills 12, 13 and 14 and the texture offset comes at 15. The two output numbers
// are a separate series that selects the colour attachments, with the object id in the second.
const char* const kLocations = R"(
#define POSITION_ATTRIBUTE_LOCATION 0
#define TEXTURECOORDINATES_ATTRIBUTE_LOCATION 1
#define COLOR_ATTRIBUTE_LOCATION 2
#define TANGENT_ATTRIBUTE_LOCATION 3
#define OBJECT_ID_ATTRIBUTE_LOCATION 4
#define NORMAL_ATTRIBUTE_LOCATION 5
#define JOINTIDS_ATTRIBUTE_LOCATION 6
#define WEIGHTS_ATTRIBUTE_LOCATION 7
#define TRANSFORMATION_MATRIX_ATTRIBUTE_LOCATION 8
#define SECONDARY_JOINTIDS_ATTRIBUTE_LOCATION 10
#define SECONDARY_WEIGHTS_ATTRIBUTE_LOCATION 11
#define NORMAL_MATRIX_ATTRIBUTE_LOCATION 12
#define TEXTURE_OFFSET_ATTRIBUTE_LOCATION 15
#define COLOR_OUTPUT_ATTRIBUTE_LOCATION 0
#define OBJECT_ID_OUTPUT_ATTRIBUTE_LOCATION 1
)";

// The vertex stage: everything is lit in view space, so the position goes to the
// rasteriser through the projection and, with lights, to the fragment stage as it is
// before the projection, beside the turned normal (and tangent for normal maps).
const char* const kPhongVertexSource = R"(
layout(location = POSITION_ATTRIBUTE_LOCATION) in highp vec4 position;
uniform highp mat4 transformationMatrix; // model to view
uniform highp mat4 projectionMatrix;

#ifdef INSTANCED_TRANSFORMATION
layout(location = TRANSFORMATION_MATRIX_ATTRIBUTE_LOCATION) in highp mat4 instanceTransformation;
#endif

#ifdef JOINT_COUNT
layout(location = JOINTIDS_ATTRIBUTE_LOCATION) in mediump uvec4 jointIds;
layout(location = WEIGHTS_ATTRIBUTE_LOCATION) in mediump vec4 weights;
layout(location = SECONDARY_JOINTIDS_ATTRIBUTE_LOCATION) in mediump uvec4 secondaryJointIds;
layout(location = SECONDARY_WEIGHTS_ATTRIBUTE_LOCATION) in mediump vec4 secondaryWeights;
uniform highp mat4 jointMatrices[JOINT_COUNT];
uniform highp uint perInstanceJointCount;
#ifdef DYNAMIC_PER_VERTEX_JOINT_COUNT
uniform mediump uvec2 perVertexJointCount; // joints in use per vertex: primary, secondary
#endif

// The weighted sum of the joints this vertex follows: the primary slots, then the
// secondary ones, as many of each as are in use. Each instance has its own run of
// perInstanceJointCount matrices; without instancing gl_InstanceID is 0.
highp mat4 skinOfVertex()
{
    uvec2 slotsInUse = uvec2(PER_VERTEX_JOINT_COUNT, SECONDARY_PER_VERTEX_JOINT_COUNT);
#ifdef DYNAMIC_PER_VERTEX_JOINT_COUNT
    slotsInUse = min(slotsInUse, perVertexJointCount);
#endif
    highp uint firstJoint = uint(gl_InstanceID)*perInstanceJointCount;
    highp mat4 skin = mat4(0.0);
    for(uint slot = 0u; slot < slotsInUse.x; ++slot)
        skin += weights[slot]*jointMatrices[firstJoint + jointIds[slot]];
    for(uint slot = 0u; slot < slotsInUse.y; ++slot)
        skin += secondaryWeights[slot]*jointMatrices[firstJoint + secondaryJointIds[slot]];
    return skin;
}
#endif

#if LIGHT_COUNT
layout(location = NORMAL_ATTRIBUTE_LOCATION) in mediump vec3 normal;
uniform mediump mat3 normalMatrix;
#ifdef INSTANCED_TRANSFORMATION
layout(location = NORMAL_MATRIX_ATTRIBUTE_LOCATION) in highp mat3 instanceNormalMatrix;
#endif
out highp vec3 v_viewPosition;
out mediump vec3 v_viewNormal;
#ifdef NORMAL_TEXTURE
layout(location = TANGENT_ATTRIBUTE_LOCATION) in mediump vec3 tangent;
out mediump vec3 v_viewTangent;
#endif
#endif

#ifdef TEXTURED
layout(location = TEXTURECOORDINATES_ATTRIBUTE_LOCATION) in mediump vec2 textureCoordinates;
#ifdef TEXTURE_TRANSFORMATION
uniform mediump mat3 textureMatrix;
#endif
#ifdef INSTANCED_TEXTURE_OFFSET
layout(location = TEXTURE_OFFSET_ATTRIBUTE_LOCATION) in mediump vec2 instanceTextureOffset;
#endif
out mediump vec2 v_texCoords;
#endif

#ifdef VERTEX_COLOR
layout(location = COLOR_ATTRIBUTE_LOCATION) in lowp vec4 vertexColour;
out lowp vec4 v_vertexColour;
#endif

#ifdef INSTANCED_OBJECT_ID
layout(location = OBJECT_ID_ATTRIBUTE_LOCATION) in highp uint instanceObjectId;
flat out highp uint v_instanceObjectId;
#endif

void main()
{
    // Skin first, then the instance's placement, then the model-view.
    highp mat4 modelToView = transformationMatrix;
#ifdef INSTANCED_TRANSFORMATION
    modelToView = modelToView*instanceTransformation;
#endif
#ifdef JOINT_COUNT
    modelToView = modelToView*skinOfVertex();
#endif
    highp vec4 viewPosition = modelToView*position;
    gl_Position = projectionMatrix*viewPosition;

#if LIGHT_COUNT
    // Normals are turned by the normal matrices only: a skinned mesh keeps its bind-pose
    // normals.
    mediump mat3 normalToView = normalMatrix;
#ifdef INSTANCED_TRANSFORMATION
    normalToView = normalToView*instanceNormalMatrix;
#endif
    v_viewPosition = viewPosition.xyz/viewPosition.w;
    v_viewNormal = normalToView*normal;
#ifdef NORMAL_TEXTURE
    v_viewTangent = normalToView*tangent;
#endif
#endif

#ifdef TEXTURED
    mediump vec2 texCoords = textureCoordinates;
#ifdef TEXTURE_TRANSFORMATION
    // An instance's offset moves its coordinates before the matrix does (the offset flag
    // always comes with the transformation one).
#ifdef INSTANCED_TEXTURE_OFFSET
    texCoords = instanceTextureOffset + texCoords;
#endif
    texCoords = (textureMatrix*vec3(texCoords, 1.0)).xy;
#endif
    v_texCoords = texCoords;
#endif

#ifdef VERTEX_COLOR
    v_vertexColour = vertexColour;
#endif
#ifdef INSTANCED_OBJECT_ID
    v_instanceObjectId = instanceObjectId;
#endif
}
)";

// The fragment stage: the ambient term, plus the diffuse (Lambert) term of every light that
// is switched on; then the alpha mask, the model colour and the object id.
const char* const kPhongFragmentSource = R"(
precision highp float;
precision highp int;

uniform lowp vec4 ambientColor;
uniform lowp vec4 modelColour;
#ifdef AMBIENT_TEXTURE
uniform lowp sampler2D ambientTexture;
#endif
#ifdef ALPHA_MASK
uniform lowp float alphaMask;
#endif
#ifdef OBJECT_ID
uniform highp uint objectId;
#endif

#if LIGHT_COUNT
uniform lowp vec4 diffuseColor;
// w = 0: the direction towards a distant light; w = 1: a light's position in view space.
uniform highp vec4 lightPositions[LIGHT_COUNT];
// An alpha of 0 switches the light off; otherwise it scales the light.
uniform lowp vec4 lightColors[LIGHT_COUNT];
uniform bool double_sided;
#ifdef DIFFUSE_TEXTURE
uniform lowp sampler2D diffuseTexture;
#endif
#ifdef SPECULAR_TEXTURE
uniform lowp sampler2D specularTexture; // bound, but no specular term is drawn
#endif
#ifdef NORMAL_TEXTURE
uniform lowp sampler2D normalTexture;
in mediump vec3 v_viewTangent;
#endif
in highp vec3 v_viewPosition;
in mediump vec3 v_viewNormal;
#endif

#if defined(AMBIENT_TEXTURE) || defined(DIFFUSE_TEXTURE) || defined(SPECULAR_TEXTURE) || defined(NORMAL_TEXTURE)
in mediump vec2 v_texCoords;
#endif
#ifdef VERTEX_COLOR
in lowp vec4 v_vertexColour;
#endif
#ifdef INSTANCED_OBJECT_ID
flat in highp uint v_instanceObjectId;
#endif

layout(location = COLOR_OUTPUT_ATTRIBUTE_LOCATION) out lowp vec4 FragColor;
#ifdef OBJECT_ID
layout(location = OBJECT_ID_OUTPUT_ATTRIBUTE_LOCATION) out highp uint FragObjectId;
#endif

#if LIGHT_COUNT
// The surface normal in view space: turned towards the viewer on the back of a two-sided
// surface, and bent by the normal map through the tangent frame.
mediump vec3 surfaceNormal()
{
    mediump vec3 n = normalize(v_viewNormal);
    if(double_sided && !gl_FrontFacing)
        n = -n;
#ifdef NORMAL_TEXTURE
    mediump vec3 t = normalize(v_viewTangent);
    mediump mat3 tangentToView = mat3(t, normalize(cross(n, t)), n);
    n = tangentToView*(texture(normalTexture, v_texCoords).rgb*2.0 - vec3(1.0));
#endif
    return n;
}
#endif

void main()
{
    // The vertex colour tints both material colours; white when the mesh has none.
    lowp vec4 tint = vec4(1.0);
#ifdef VERTEX_COLOR
    tint = v_vertexColour;
#endif

#ifdef AMBIENT_TEXTURE
    lowp vec4 colour = texture(ambientTexture, v_texCoords)*tint*ambientColor;
#else
    lowp vec4 colour = tint*ambientColor;
#endif

#if LIGHT_COUNT
#ifdef DIFFUSE_TEXTURE
    lowp vec4 diffuse = texture(diffuseTexture, v_texCoords)*tint*diffuseColor;
#else
    lowp vec4 diffuse = tint*diffuseColor;
#endif
    mediump vec3 n = surfaceNormal();
    for(int light = 0; light < LIGHT_COUNT; ++light) {
        lowp vec4 lightColour = lightColors[light];
        if(lightColour.a == 0.0)
            continue;
        highp vec4 lightPlace = lightPositions[light];
        highp vec3 towardsLight = normalize(lightPlace.xyz - v_viewPosition*lightPlace.w);
        highp float facing = max(0.0, dot(n, towardsLight));
        // Only rgb grows: the surface keeps the alpha of its ambient term.
        colour.rgb += diffuse.rgb*lightColour.rgb*facing*(lightColour.a*diffuse.a);
    }
#endif

#ifdef ALPHA_MASK
    if(colour.a <= alphaMask)
        discard;
#endif

    FragColor = colour*modelColour;

#ifdef OBJECT_ID
#ifdef INSTANCED_OBJECT_ID
    FragObjectId = v_instanceObjectId + objectId;
#else
    FragObjectId = objectId;
#endif
#endif
}
)";

// The order matters to FlagsName, which takes bits away as it names them. Keep the size equal to
// the number of entries: a larger size would add entries of value 0 with a null name. A flag left
// out of the table still prints, but as a hexadecimal number.
constexpr std::array<std::pair<NPhong::Flag, const char*>, 12> kFlagNames{{
    // Composite flags first, so a set names them instead of their parts.
    {NPhong::Flag::InstancedObjectId, "InstancedObjectId"},
    {NPhong::Flag::InstancedTextureOffset, "InstancedTextureOffset"},
    {NPhong::Flag::AmbientTexture, "AmbientTexture"},
    {NPhong::Flag::DiffuseTexture, "DiffuseTexture"},
    {NPhong::Flag::SpecularTexture, "SpecularTexture"},
    {NPhong::Flag::AlphaMask, "AlphaMask"},
    {NPhong::Flag::NormalTexture, "NormalTexture"},
    {NPhong::Flag::VertexColor, "VertexColor"},
    {NPhong::Flag::TextureTransformation, "TextureTransformation"},
    {NPhong::Flag::ObjectId, "ObjectId"},
    {NPhong::Flag::InstancedTransformation, "InstancedTransformation"},
    {NPhong::Flag::DynamicPerVertexJointCount, "DynamicPerVertexJointCount"},
}};

// A single expression, so it can be the whole body of an if without braces. The arguments are a
// fmt format string and its values.
#define KRW_PHONG_FATAL(...) ::krw::EndWithFatalMessage(fmt::format(__VA_ARGS__))

// True when at least one of the four maps is in use. They share one set of coordinates, so this
// one answer decides whether the vertex stage passes coordinates on, whether a texture matrix
// makes sense and whether bindTextures may be called.
bool AnyTexture(NPhong::Flags flags)
{
    return NPhong::Has(flags, NPhong::Flag::AmbientTexture) || NPhong::Has(flags, NPhong::Flag::DiffuseTexture) ||
           NPhong::Has(flags, NPhong::Flag::SpecularTexture) || NPhong::Has(flags, NPhong::Flag::NormalTexture);
}

} // namespace

// Compares for equality, so a composite flag matches its own entry and not that of one of its
// parts.
std::string NPhong::FlagName(Flag flag)
{
    for (const auto& [value, name] : kFlagNames)
        if (value == flag)
            return fmt::format("Shaders::NPhong::Flag::{}", name);
    return fmt::format("Shaders::NPhong::Flag(0x{:x})", uint32_t(flag));
}

// Walks the table and joins the names with "|". For a set that holds InstancedObjectId and
// VertexColor the text is
// "Shaders::NPhong::Flag::InstancedObjectId|Shaders::NPhong::Flag::VertexColor".
std::string NPhong::FlagsName(Flags flags)
{
    if (flags == None)
        return "Shaders::NPhong::Flags{}";
    std::string text;
    Flags left = flags;
    for (const auto& [value, name] : kFlagNames)
    {
        if (!Has(left, value))
            continue;
        // Clears all bits of the named flag, so the parts of a composite are no longer found when
        // the loop reaches their own entries.
        left &= ~uint32_t(value);
        if (!text.empty())
            text += "|";
        text += FlagName(value);
    }
    // Bits no entry claimed are printed together as one number, so nothing in the set is lost from
    // the text.
    if (left != 0)
        text += fmt::format("{}Shaders::NPhong::Flag(0x{:x})", text.empty() ? "" : "|", left);
    return text;
}

// Works in a fixed order: check the configuration, write the defines, build, look up locations,
// write starting values. Locations exist only in a linked program, and the starting values need
// the locations. The conditions that guard a define, its lookup and its starting value have to
// agree, so a new feature usually needs a change in each of these steps.
NPhong::NPhong(Flags flags, uint32_t lightCount, uint32_t jointCount, uint32_t perVertexJointCount,
               uint32_t secondaryPerVertexJointCount)
    : _flags(flags), _lightCount(lightCount), _lightColorsUniform(10 + int32_t(lightCount)), _jointCount(jointCount),
      _perVertexJointCount(perVertexJointCount), _secondaryPerVertexJointCount(secondaryPerVertexJointCount)
{
    // The matrix acts on texture coordinates, and without a texture the vertex stage has none.
    if (Has(flags, Flag::TextureTransformation) && !AnyTexture(flags))
        KRW_PHONG_FATAL("Shaders::NPhong: texture transformation enabled but the shader is not textured");
    if (jointCount != 0)
    {
        // The joint ids and weights of a vertex come in four-component attributes, so a primary or
        // secondary set has at most 4 slots; a vertex can thus follow up to 8 joints.
        if (perVertexJointCount > 4)
            KRW_PHONG_FATAL("Shaders::PhongGL::Configuration::setJointCount(): expected at most 4 per-vertex joints, "
                            "got {}",
                            perVertexJointCount);
        if (secondaryPerVertexJointCount > 4)
            KRW_PHONG_FATAL("Shaders::PhongGL::Configuration::setJointCount(): expected at most 4 secondary "
                            "per-vertex joints, got {}",
                            secondaryPerVertexJointCount);
        // Joints that no vertex slot could refer to are a configuration mistake. After this check
        // a non-zero joint count means that at least one of the two per-vertex counts is non-zero
        // as well.
        if (perVertexJointCount == 0 && secondaryPerVertexJointCount == 0)
            KRW_PHONG_FATAL("Shaders::PhongGL::Configuration::setJointCount(): count has to be zero if per-vertex "
                            "joint count is zero");
    }

    // The vertex stage gets only the defines it tests: the alpha mask, for instance, matters to
    // the fragment stage alone.
    std::string vertexDefines;
    if (AnyTexture(flags))
        vertexDefines += "#define TEXTURED\n";
    if (Has(flags, Flag::NormalTexture))
        vertexDefines += "#define NORMAL_TEXTURE\n";
    if (Has(flags, Flag::VertexColor))
        vertexDefines += "#define VERTEX_COLOR\n";
    if (Has(flags, Flag::TextureTransformation))
        vertexDefines += "#define TEXTURE_TRANSFORMATION\n";
    // Written even when it is 0, because the GLSL tests it with #if and needs a value there,
    // unlike the other switches, which are tested with #ifdef.
    vertexDefines += fmt::format("#define LIGHT_COUNT {}\n", lightCount);
    if (Has(flags, Flag::InstancedObjectId))
        vertexDefines += "#define INSTANCED_OBJECT_ID\n";
    if (Has(flags, Flag::InstancedTransformation))
        vertexDefines += "#define INSTANCED_TRANSFORMATION\n";
    if (Has(flags, Flag::InstancedTextureOffset))
        vertexDefines += "#define INSTANCED_TEXTURE_OFFSET\n";
    // A joint count of 0 with per-vertex counts is not refused above; the array would have
    // no element, so such a program is built without skinning.
    if ((perVertexJointCount != 0 || secondaryPerVertexJointCount != 0) && jointCount != 0)
    {
        // The u suffix makes the per-vertex counts unsigned, to match the uvec2 they are put into.
        // With 32 joints, 4 primary and no secondary slots the lines end in 32, 4u and 0u, and the
        // secondary loop runs zero times.
        vertexDefines += fmt::format("#define JOINT_COUNT {0}\n#define PER_VERTEX_JOINT_COUNT {1}u\n"
                                     "#define SECONDARY_PER_VERTEX_JOINT_COUNT {2}u\n",
                                     jointCount, perVertexJointCount, secondaryPerVertexJointCount);
        if (Has(flags, Flag::DynamicPerVertexJointCount))
            vertexDefines += "#define DYNAMIC_PER_VERTEX_JOINT_COUNT\n";
    }

    // The shared features must be defined the same way as for the vertex stage, because they
    // declare the varyings: a fragment input that is read without a matching vertex output fails
    // to link.
    std::string fragmentDefines;
    if (Has(flags, Flag::AmbientTexture))
        fragmentDefines += "#define AMBIENT_TEXTURE\n";
    if (Has(flags, Flag::DiffuseTexture))
        fragmentDefines += "#define DIFFUSE_TEXTURE\n";
    if (Has(flags, Flag::SpecularTexture))
        fragmentDefines += "#define SPECULAR_TEXTURE\n";
    if (Has(flags, Flag::NormalTexture))
        fragmentDefines += "#define NORMAL_TEXTURE\n";
    if (Has(flags, Flag::VertexColor))
        fragmentDefines += "#define VERTEX_COLOR\n";
    if (Has(flags, Flag::AlphaMask))
        fragmentDefines += "#define ALPHA_MASK\n";
    if (Has(flags, Flag::ObjectId))
        fragmentDefines += "#define OBJECT_ID\n";
    if (Has(flags, Flag::InstancedObjectId))
        fragmentDefines += "#define INSTANCED_OBJECT_ID\n";
    fragmentDefines +=
        fmt::format("#define LIGHT_COUNT {}\n#define LIGHT_COLORS_LOCATION {}\n", lightCount, lightCount + 10);

    // The defines come first because the preprocessor reads from top to bottom: the #if and #ifdef
    // tests in the stage sources must already see them. The attribute names likewise have to
    // precede the layout lines that use them.
    _vertexSource = vertexDefines + kPrelude + kLocations + kPhongVertexSource;
    _fragmentSource = fragmentDefines + kPrelude + kLocations + kPhongFragmentSource;
    // Everything below asks the finished program for locations, so the build and its check must
    // stay ahead of it.
    BuildFromSources(_vertexSource, _fragmentSource);
    KRW_CHECK_PROGRAM_BUILT(*this);

    // The same condition that put JOINT_COUNT into the vertex source. If the two drift apart, the
    // lookups below ask for uniforms the program does not declare.
    const bool skinned = _jointCount != 0 && (_perVertexJointCount != 0 || _secondaryPerVertexJointCount != 0);
    if (Has(flags, Flag::DynamicPerVertexJointCount) && skinned)
        _perVertexJointCountUniform = uniformLocation("perVertexJointCount");
    _transformationMatrixUniform = uniformLocation("transformationMatrix");
    if (Has(flags, Flag::TextureTransformation))
        _textureMatrixUniform = uniformLocation("textureMatrix");
    _projectionMatrixUniform = uniformLocation("projectionMatrix");
    _ambientColorUniform = uniformLocation("ambientColor");
    // The GLSL declares these five only under #if LIGHT_COUNT, so they are not looked up in a
    // program without lights.
    if (lightCount != 0)
    {
        _normalMatrixUniform = uniformLocation("normalMatrix");
        _diffuseColorUniform = uniformLocation("diffuseColor");
        _lightPositionsUniform = uniformLocation("lightPositions");
        _lightColorsUniform = uniformLocation("lightColors");
        _doubleSidedUniform = uniformLocation("double_sided");
    }
    if (Has(flags, Flag::AlphaMask))
        _alphaMaskUniform = uniformLocation("alphaMask");
    if (Has(flags, Flag::ObjectId))
        _objectIdUniform = uniformLocation("objectId");
    if (skinned)
    {
        _jointMatricesUniform = uniformLocation("jointMatrices");
        _perInstanceJointCountUniform = uniformLocation("perInstanceJointCount");
    }
    _modelColourUniform = uniformLocation("modelColour");

    // The sampler units are fixed here once: 0 ambient, 1 diffuse, 2 specular, 3 normal. The bind
    // methods below use the same numbers and must change along with these.
    if (Has(flags, Flag::AmbientTexture))
        setUniform(uniformLocation("ambientTexture"), int32_t(0));
    // The other three samplers sit inside the lit part of the fragment stage; only the ambient one
    // exists without lights.
    if (lightCount != 0)
    {
        if (Has(flags, Flag::DiffuseTexture))
            setUniform(uniformLocation("diffuseTexture"), int32_t(1));
        if (Has(flags, Flag::SpecularTexture))
            setUniform(uniformLocation("specularTexture"), int32_t(2));
        if (Has(flags, Flag::NormalTexture))
            setUniform(uniformLocation("normalTexture"), int32_t(3));
    }

    // Initial values; the light positions and the model colour keep GLSL's zero, so a model
    // draws nothing until its colour is set.
    if (_perVertexJointCountUniform >= 0)
        setUniform(_perVertexJointCountUniform, glm::uvec2(_perVertexJointCount, _secondaryPerVertexJointCount));
    // A white ambient colour shows the ambient texture unchanged. Without a texture the start is
    // black, so only lights add colour, but with alpha 1, because the surface takes its alpha from
    // the ambient term.
    setUniform(_ambientColorUniform,
               Has(flags, Flag::AmbientTexture) ? glm::vec4(1.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    setUniform(_transformationMatrixUniform, glm::mat4(1.0f));
    setUniform(_projectionMatrixUniform, glm::mat4(1.0f));
    if (lightCount != 0)
    {
        setUniform(_diffuseColorUniform, glm::vec4(1.0f));
        // An alpha of 0 means a light is off, so GLSL's zero would leave every light dark. White
        // with alpha 1 switches all of them on at full strength.
        const std::vector<glm::vec4> white(lightCount, glm::vec4(1.0f));
        setUniform(_lightColorsUniform, std::span<const glm::vec4>(white));
        setUniform(_normalMatrixUniform, glm::mat3(1.0f));
        setUniform(_doubleSidedUniform, false);
    }
    if (Has(flags, Flag::TextureTransformation))
        setUniform(_textureMatrixUniform, glm::mat3(1.0f));
    // The shader discards at or below this value: a fragment with alpha 0.5 is dropped, one with
    // 0.6 stays.
    if (Has(flags, Flag::AlphaMask))
        setUniform(_alphaMaskUniform, 0.5f);
    if (skinned)
    {
        // With identity joints a vertex whose weights add up to 1 stays where it is, so a mesh
        // shows its unposed shape until matrices arrive. The per-instance joint count keeps GLSL's
        // zero, which makes all instances read from matrix 0 onwards.
        const std::vector<glm::mat4> identities(_jointCount, glm::mat4(1.0f));
        setUniform(_jointMatricesUniform, std::span<const glm::mat4>(identities));
    }
}

NPhong::~NPhong() = default;

// The alpha given here, times the ambient texture's and the vertex colour's, becomes the alpha of
// the surface; that is the value the alpha mask is tested against. Lights never change it.
NPhong& NPhong::setAmbientColor(const glm::vec4& colour)
{
    setUniform(_ambientColorUniform, colour);
    return *this;
}

// Model to view, not model to world: lighting happens in view space, so light positions have to be
// given in that space too. The normal matrix is not derived from this one; when the rotation or
// scale changes, setNormalMatrix has to be called as well.
NPhong& NPhong::setTransformationMatrix(const glm::mat4& matrix)
{
    setUniform(_transformationMatrixUniform, matrix);
    return *this;
}

// Kept apart from the model-view matrix because the fragment stage needs the view position from
// before the projection.
NPhong& NPhong::setProjectionMatrix(const glm::mat4& matrix)
{
    setUniform(_projectionMatrixUniform, matrix);
    return *this;
}

// For a matrix with uneven scale this should be the inverse transpose of the model-view's upper 3
// x 3, or normals tilt off the surface. Their length does not matter, as the fragment stage
// normalises them.
NPhong& NPhong::setNormalMatrix(const glm::mat3& matrix)
{
    if (_lightCount != 0)
        setUniform(_normalMatrixUniform, matrix);
    return *this;
}

// The alpha does not make the surface transparent; it scales the light received. A diffuse alpha
// of 0.5 under a light of alpha 0.5 lets through 0.25 of that light's colour.
NPhong& NPhong::setDiffuseColor(const glm::vec4& colour)
{
    if (_lightCount != 0)
        setUniform(_diffuseColorUniform, colour);
    return *this;
}

// The fragment stage has no specular term, so the colour is dropped; callers can still chain the
// call.
NPhong& NPhong::setSpecularColor(const glm::vec4&) { return *this; }

// Turns the normal round on back faces so that they are lit from their own side. It does not touch
// face culling, which decides whether back faces are drawn at all.
NPhong& NPhong::setDoubleSided(bool doubleSided)
{
    if (_lightCount != 0)
        setUniform(_doubleSidedUniform, doubleSided);
    return *this;
}

// Multiplies the finished colour, after the alpha mask test, so fading a model out through this
// alpha does not make fragments fail the mask. It starts at zero and therefore has to be set
// before anything shows.
NPhong& NPhong::setModelColour(const glm::vec4& colour)
{
    setUniform(_modelColourUniform, colour);
    return *this;
}

// Applied to (u, v, 1), so the third column moves the coordinates. An instance's own offset is
// added before the matrix and is scaled or turned with the rest.
NPhong& NPhong::setTextureMatrix(const glm::mat3& matrix)
{
    if (!Has(_flags, Flag::TextureTransformation))
        KRW_PHONG_FATAL("Shaders::NPhong::setTextureMatrix(): the shader was not created with texture "
                        "transformation enabled");
    setUniform(_textureMatrixUniform, matrix);
    return *this;
}

// The comparison is "at or below": a mask of 0 still drops fully transparent fragments, and a mask
// of 1 drops every fragment whose alpha is 1 or less.
NPhong& NPhong::setAlphaMask(float mask)
{
    if (!Has(_flags, Flag::AlphaMask))
        KRW_PHONG_FATAL("Shaders::NPhong::setAlphaMask(): the shader was not created with alpha mask enabled");
    setUniform(_alphaMaskUniform, mask);
    return *this;
}

// With instanced ids this is a base that is added to each instance's own: a base of 100 and an
// instance id of 7 write 107.
NPhong& NPhong::setObjectId(uint32_t id)
{
    if (!Has(_flags, Flag::ObjectId))
        KRW_PHONG_FATAL("Shaders::NPhong::setObjectId(): the shader was not created with object ID enabled");
    setUniform(_objectIdUniform, id);
    return *this;
}

// Replaces all positions at once and insists on the exact count, so no light can keep a stale
// place. Without lights an empty span passes and writes nothing. With w = 0 the vector points
// towards the light; with w = 1 it is a place in view space.
NPhong& NPhong::setLightPositions(std::span<const glm::vec4> positions)
{
    if (positions.size() != _lightCount)
        KRW_PHONG_FATAL("Shaders::NPhong::setLightPositions(): expected {} items but got {}", _lightCount,
                        positions.size());
    if (_lightCount != 0)
        setUniform(_lightPositionsUniform, positions);
    return *this;
}

NPhong& NPhong::setLightPositions(std::initializer_list<glm::vec4> positions)
{
    // The span points into the list's temporary array, which lives until the end of the caller's
    // full expression, long enough for the call but not for keeping.
    return setLightPositions(std::span<const glm::vec4>(positions.begin(), positions.size()));
}

// Takes exactly one colour per light, like the positions. To switch a light off, pass alpha 0 in
// its slot instead of a shorter list; the shader then skips it.
NPhong& NPhong::setLightColors(std::span<const glm::vec4> colours)
{
    if (colours.size() != _lightCount)
        KRW_PHONG_FATAL("Shaders::NPhong::setLightColors(): expected {} items but got {}", _lightCount,
                        colours.size());
    // With no lights _lightColorsUniform still holds its initial 10, which looks like a real
    // location, so the test must come before the write.
    if (_lightCount != 0)
        setUniform(_lightColorsUniform, colours);
    return *this;
}

NPhong& NPhong::setLightColors(std::initializer_list<glm::vec4> colours)
{
    return setLightColors(std::span<const glm::vec4>(colours.begin(), colours.size()));
}

// Changes one light and leaves the others. The id counts from 0, so 3 lights accept 0 to 2, and a
// program without lights refuses every id.
NPhong& NPhong::setLightPosition(uint32_t id, const glm::vec4& position)
{
    if (id >= _lightCount)
        KRW_PHONG_FATAL("Shaders::NPhong::setLightPosition(): light ID {} is out of bounds for {} lights", id,
                        _lightCount);
    // Builds the element's name, such as "lightPositions[1]", and looks it up on each call; the
    // span version uses the stored location and suits updating all lights.
    setUniform(uniformLocation(fmt::format("lightPositions[{}]", id).c_str()), position);
    return *this;
}

// The way to dim or switch off a single light through its alpha without resending the rest.
NPhong& NPhong::setLightColor(uint32_t id, const glm::vec4& colour)
{
    if (id >= _lightCount)
        KRW_PHONG_FATAL("Shaders::NPhong::setLightColor(): light ID {} is out of bounds for {} lights", id,
                        _lightCount);
    setUniform(uniformLocation(fmt::format("lightColors[{}]", id).c_str()), colour);
    return *this;
}

// Fewer matrices than the program was built for are accepted: they fill the array from the front
// and the remaining elements keep what they had. Sending 20 to a program of 32 joints leaves 20 to
// 31 untouched. With instancing the matrices of all instances follow one another in this one
// array.
NPhong& NPhong::setJointMatrices(std::span<const glm::mat4> matrices)
{
    if (matrices.size() > _jointCount)
        KRW_PHONG_FATAL("Shaders::PhongGL::setJointMatrices(): expected at most {} items but got {}", _jointCount,
                        matrices.size());
    // A program without joints accepts only an empty span, and there is then no array to write to.
    if (_jointCount != 0)
        setUniform(_jointMatricesUniform, matrices);
    return *this;
}

NPhong& NPhong::setJointMatrices(std::initializer_list<glm::mat4> matrices)
{
    return setJointMatrices(std::span<const glm::mat4>(matrices.begin(), matrices.size()));
}

// The id counts through the whole array, not within an instance: with 10 joints per instance,
// joint 2 of instance 3 is id 32.
NPhong& NPhong::setJointMatrix(uint32_t id, const glm::mat4& matrix)
{
    if (id >= _jointCount)
        KRW_PHONG_FATAL("Shaders::PhongGL::setJointMatrix(): joint ID {} is out of bounds for {} joints", id,
                        _jointCount);
    setUniform(uniformLocation(fmt::format("jointMatrices[{}]", id).c_str()), matrix);
    return *this;
}

// Sets how far apart the instances' runs of matrices lie: with 10, instance 3 starts at matrix 30.
// The joint count given at construction must therefore cover the instances drawn together times
// this number. At 0 all instances share one pose.
NPhong& NPhong::setPerInstanceJointCount(uint32_t count)
{
    setUniform(_perInstanceJointCountUniform, count);
    return *this;
}

// Lets one program draw meshes with fewer joints per vertex by shortening the skinning loops. The
// counts from construction remain the upper limits and are not overwritten, so a later call can
// raise the numbers again.
NPhong& NPhong::setPerVertexJointCount(uint32_t count, uint32_t secondaryCount)
{
    if (!Has(_flags, Flag::DynamicPerVertexJointCount))
        KRW_PHONG_FATAL("Shaders::PhongGL::setPerVertexJointCount(): the shader was not created with dynamic "
                        "per-vertex joint count enabled");
    // The loop bounds were compiled in, and the shader takes the smaller of both values, so a
    // larger count could never take effect.
    if (count > _perVertexJointCount)
        KRW_PHONG_FATAL("Shaders::PhongGL::setPerVertexJointCount(): expected at most {} per-vertex joints, got {}",
                        _perVertexJointCount, count);
    if (secondaryCount > _secondaryPerVertexJointCount)
        KRW_PHONG_FATAL("Shaders::PhongGL::setPerVertexJointCount(): expected at most {} secondary per-vertex "
                        "joints, got {}",
                        _secondaryPerVertexJointCount, secondaryCount);
    setUniform(_perVertexJointCountUniform, glm::uvec2(count, secondaryCount));
    return *this;
}

// The one texture that works without lights, since its sampler lies outside the lit part of the
// shader.
NPhong& NPhong::bindAmbientTexture(GL::Texture2D& texture)
{
    if (!Has(_flags, Flag::AmbientTexture))
        KRW_PHONG_FATAL("Shaders::NPhong::bindAmbientTexture(): the shader was not created with ambient texture "
                        "enabled");
    texture.bind(0);
    return *this;
}

NPhong& NPhong::bindDiffuseTexture(GL::Texture2D& texture)
{
    if (!Has(_flags, Flag::DiffuseTexture))
        KRW_PHONG_FATAL("Shaders::NPhong::bindDiffuseTexture(): the shader was not created with diffuse texture "
                        "enabled");
    // Without lights the shader has no diffuse sampler, so unit 1 is left with whatever is bound
    // there. The flag is still checked first.
    if (_lightCount != 0)
        texture.bind(1);
    return *this;
}

// Follows the same rules as the diffuse texture, on unit 2, although the picture does not depend
// on it.
NPhong& NPhong::bindSpecularTexture(GL::Texture2D& texture)
{
    if (!Has(_flags, Flag::SpecularTexture))
        KRW_PHONG_FATAL("Shaders::NPhong::bindSpecularTexture(): the shader was not created with specular texture "
                        "enabled");
    if (_lightCount != 0)
        texture.bind(2);
    return *this;
}

// The mesh must also supply normals and tangents, from which the shader builds the frame for the
// map. A texel of (0.5, 0.5, 1) decodes to (0, 0, 1) and leaves the surface normal as it was.
NPhong& NPhong::bindNormalTexture(GL::Texture2D& texture)
{
    if (!Has(_flags, Flag::NormalTexture))
        KRW_PHONG_FATAL("Shaders::NPhong::bindNormalTexture(): the shader was not created with normal texture "
                        "enabled");
    if (_lightCount != 0)
        texture.bind(3);
    return *this;
}

// Checks only that the program has some texture, not that each one passed has its flag, and binds
// regardless of the light count, unlike the single bind methods. A null pointer skips its unit and
// leaves the earlier binding there; it does not unbind.
NPhong& NPhong::bindTextures(GL::Texture2D* ambient, GL::Texture2D* diffuse, GL::Texture2D* specular,
                             GL::Texture2D* normal)
{
    if (!AnyTexture(_flags))
        KRW_PHONG_FATAL("Shaders::NPhong::bindTextures(): the shader was not created with any textures enabled");
    const std::array<std::pair<GL::Texture2D*, int>, 4> units{{{ambient, 0}, {diffuse, 1}, {specular, 2}, {normal, 3}}};
    for (const auto& [texture, unit] : units)
        if (texture != nullptr)
            texture->bind(unit);
    return *this;
}

} // namespace krw
