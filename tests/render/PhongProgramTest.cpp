// The model program: what builds, what its lighting and optional inputs draw (read back from
// a 4 x 4 target covered by one square), and that every misuse ends the process with its message.

#include "render/NPhong.h"
#include "render/RenderFixture.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Mesh.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace krw;
using namespace rendertest;

namespace {

using Flag = NPhong::Flag;

// Gives the tests one short path: build an NPhong, set its uniforms, pass a mesh to Draw and
// compare the single pixel it returns. Uniforms stay in a program between draws, so a test can
// draw, change one setting and draw again to show what that setting alone does.
class PhongProgramTest : public RenderFixture
{
protected:
    // The window's 16 x 16 size has no bearing on the results: pixels are read from _framebuffer,
    // not from the window.
    PhongProgramTest() : RenderFixture(16, 16) {}

    // The base set-up runs first, then the texture gets its storage before it is attached. Its 4 x
    // 4 size has to match the rectangle of _framebuffer and the one Draw reads.
    void SetUp() override
    {
        RenderFixture::SetUp();
        _target.setStorage(GL::TextureFormat::RGBA8, {4, 4});
        _framebuffer.attachColorTexture(0, _target);
    }

    // The whole target as one square at z = 0 with the normal given, wound
    // counter-clockwise (a front face) or clockwise (a back face). Vertices name joint
    // `joint` with weight 1.
    static GL::Mesh Square(bool frontFace, glm::vec3 normal, uint8_t joint = 0)
    {
        // A triangle strip takes its facing from its first triangle: (-1,-1), (1,-1), (-1,1) turns
        // counter-clockwise, and swapping the middle two vertices turns it clockwise. GL accounts
        // for the alternating order in a strip, so both triangles face the same way. No test sets
        // a transformation or projection, so corners at -1 and 1 land on the target's edges.
        std::vector<float> positions = frontFace ? std::vector<float>{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}
                                                 : std::vector<float>{-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
        std::vector<float> normals;
        std::vector<uint8_t> joints;
        std::vector<float> weights;
        for (int i = 0; i < 4; ++i)
        {
            // All four vertices carry the same normal, so interpolation cannot vary it across the
            // square and the pixel read stands for the whole face.
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            joints.insert(joints.end(), {joint, 0, 0, 0});
            weights.insert(weights.end(), {1, 0, 0, 0});
        }
        GL::Mesh mesh(GL::MeshPrimitive::TriangleStrip);
        GL::Buffer p, n, j, w;
        p.setData(std::span<const float>(positions));
        n.setData(std::span<const float>(normals));
        j.setData(std::span<const uint8_t>(joints));
        w.setData(std::span<const float>(weights));
        // Strides are in bytes: 12 for three floats, 16 for four floats, 4 for four joint bytes.
        // The buffers are moved into the mesh because the local ones end with this function. No
        // secondary joints are supplied here, so a program built with them must have that count
        // set to 0 before drawing this mesh.
        mesh.addVertexBuffer(std::move(p), 12, {{0, 3, 0}})
            .addVertexBuffer(std::move(n), 12, {{5, 3, 0}})
            .addVertexBuffer(std::move(j), 4, {{6, 4, 0, GL::VertexComponent::UnsignedByte, false, true}})
            .addVertexBuffer(std::move(w), 16, {{7, 4, 0}})
            .setCount(4);
        return mesh;
    }

    // What FullSquare's four vertices carry besides their place.
    struct Inputs
    {
        // White leaves a tinted colour unchanged, so cases not about vertex colour can keep the
        // default.
        glm::vec4 colour{1.0f};
        std::array<uint8_t, 4> joints{};
        // By default the whole weight lies on the first primary joint, and the secondary weights
        // below are zero, so secondary joints add nothing unless a case asks for them.
        glm::vec4 weights{1.0f, 0.0f, 0.0f, 0.0f};
        std::array<uint8_t, 4> secondaryJoints{};
        glm::vec4 secondaryWeights{0.0f};
    };

    // Square's front face with every optional input as well: texture coordinates running
    // 0 to 1 left to right and bottom to top, the normal +z, the tangent +x, and one vertex
    // colour and set of primary and secondary joints for all four vertices.
    static GL::Mesh FullSquare(const Inputs& in)
    {
        const std::vector<float> positions{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        // One pair per vertex, in the order of the positions above: each is (x + 1) / 2, (y + 1) /
        // 2, so the corner (1, -1) gets (1, 0). Reordering one list means reordering the other.
        const std::vector<float> texCoords{0, 0, 1, 0, 0, 1, 1, 1};
        std::vector<float> normals, tangents, colours, weights, secondaryWeights;
        std::vector<uint8_t> joints, secondaryJoints;
        for (int i = 0; i < 4; ++i)
        {
            normals.insert(normals.end(), {0, 0, 1});
            tangents.insert(tangents.end(), {1, 0, 0});
            colours.insert(colours.end(), {in.colour.r, in.colour.g, in.colour.b, in.colour.a});
            joints.insert(joints.end(), in.joints.begin(), in.joints.end());
            weights.insert(weights.end(), {in.weights.x, in.weights.y, in.weights.z, in.weights.w});
            secondaryJoints.insert(secondaryJoints.end(), in.secondaryJoints.begin(), in.secondaryJoints.end());
            secondaryWeights.insert(secondaryWeights.end(), {in.secondaryWeights.x, in.secondaryWeights.y,
                                                             in.secondaryWeights.z, in.secondaryWeights.w});
        }
        // Returns the buffer by value, so each call below hands a temporary straight to the mesh,
        // which keeps it after the vectors here are gone.
        const auto floats = [](const std::vector<float>& data) {
            GL::Buffer buffer;
            buffer.setData(std::span<const float>(data));
            return buffer;
        };
        const auto bytes = [](const std::vector<uint8_t>& data) {
            GL::Buffer buffer;
            buffer.setData(std::span<const uint8_t>(data));
            return buffer;
        };
        const GL::VertexAttribute jointIds{6, 4, 0, GL::VertexComponent::UnsignedByte, false, true};
        const GL::VertexAttribute secondaryJointIds{10, 4, 0, GL::VertexComponent::UnsignedByte, false, true};
        GL::Mesh mesh(GL::MeshPrimitive::TriangleStrip);
        // Each input has its own buffer, and the attribute numbers match those in Square. Programs
        // built without some of the flags can draw this mesh too, since GL ignores an enabled
        // attribute that the program does not read.
        mesh.addVertexBuffer(floats(positions), 12, {{0, 3, 0}})
            .addVertexBuffer(floats(texCoords), 8, {{1, 2, 0}})
            .addVertexBuffer(floats(colours), 16, {{2, 4, 0}})
            .addVertexBuffer(floats(tangents), 12, {{3, 3, 0}})
            .addVertexBuffer(floats(normals), 12, {{5, 3, 0}})
            .addVertexBuffer(bytes(joints), 4, {jointIds})
            .addVertexBuffer(floats(weights), 16, {{7, 4, 0}})
            .addVertexBuffer(bytes(secondaryJoints), 4, {secondaryJointIds})
            .addVertexBuffer(floats(secondaryWeights), 16, {{11, 4, 0}})
            .setCount(4);
        return mesh;
    }

    // A texture of `width` x 1 texels, nearest sampling, clamped.
    static GL::Texture2D Row(int width, const std::vector<uint8_t>& rgba)
    {
        // Nearest sampling keeps the texels unmixed. With linear filtering, u = 0.375 in a
        // two-texel row would lie a quarter of the way from the first texel centre to the second
        // and give a blend of both colours. The bytes must hold four per texel, so width x 4 in
        // all.
        GL::Texture2D texture;
        texture.setStorage(GL::TextureFormat::RGBA8, {width, 1})
            .setSubImage({0, 0}, GL::Image2D(GL::PixelFormat::RGBA8Unorm, {width, 1}, rgba, 4))
            .setMinificationFilter(GL::SamplerFilter::Nearest)
            .setMagnificationFilter(GL::SamplerFilter::Nearest)
            .setWrapping(GL::SamplerWrapping::ClampToEdge);
        return texture;
    }

    // Draws over a clear target of (10, 20, 30, 255) with blending off; the centre pixel.
    Rgba Draw(NPhong& program, const GL::Mesh& mesh)
    {
        // The background is a colour no drawing case expects, so reading it back means that no
        // fragment was written: discarded, collapsed or moved off the target.
        _framebuffer.clearColor(0, {10 / 255.f, 20 / 255.f, 30 / 255.f, 1.f}).bind();
        // Depth testing and blending are set on every draw, so state left by other rendering
        // cannot change the result. Without blending the pixel is the shader's output itself,
        // alpha included: an alpha of 0.6 reads back as 153.
        glDisable(GL_DEPTH_TEST);
        CRenderMgr::ApplyBlendMode(BlendModes::BlendNone);
        program.draw(mesh);
        // Column 1 and row 1 from the top have their centre at u = 1.5 / 4 = 0.375 and, counted
        // from the bottom, v = 2.5 / 4 = 0.625. In the square's own units that is (-0.25, 0.25).
        // Expectations that depend on texture coordinates rely on this choice.
        return PixelFromTop(_framebuffer.read({0, 0, 4, 4}), 1, 1);
    }

    // Declared before the framebuffer it is attached to, so it is destroyed after it.
    GL::Texture2D _target;
    GL::Framebuffer _framebuffer{CoreMath::RectI{0, 0, 4, 4}};
};

// One set of NPhong constructor arguments, in the constructor's order, with a name for failure
// messages. Rows that leave out the joint counts build a program without skinning.
struct Build
{
    const char* name;
    NPhong::Flags flags;
    uint32_t lights;
    uint32_t joints = 0;
    // Primary and secondary joints per vertex may each be at most 4, and they cannot both be 0
    // when there are joints; the constructor ends the process otherwise, as the misuse test below
    // checks.
    uint32_t perVertex = 0;
    uint32_t secondary = 0;
};

TEST_F(PhongProgramTest, EveryConfigurationLinks)
{
    // A lone flag is cast to a number, whereas two flags joined with | are passed without a cast.
    const uint32_t dynamic = uint32_t(Flag::DynamicPerVertexJointCount);
    const std::vector<Build> builds{
        // What a model buffer builds.
        {"lit coloured", NPhong::None, 12},
        {"lit textured", uint32_t(Flag::DiffuseTexture), 12},
        {"flat coloured", NPhong::None, 0},
        {"flat textured", uint32_t(Flag::AmbientTexture), 0},
        {"lit coloured skinned", dynamic, 12, 5, 4, 4},
        {"lit textured skinned", dynamic | uint32_t(Flag::DiffuseTexture), 12, 5, 4, 4},
        {"flat coloured skinned", dynamic, 0, 5, 4, 4},
        {"flat textured skinned", dynamic | uint32_t(Flag::AmbientTexture), 0, 5, 4, 4},
        // The rest of the flags.
        {"alpha mask", uint32_t(Flag::AlphaMask), 3},
        {"vertex colour", uint32_t(Flag::VertexColor), 3},
        {"object id", uint32_t(Flag::ObjectId), 0},
        {"instanced object id", uint32_t(Flag::InstancedObjectId), 2},
        {"instanced transformation", uint32_t(Flag::InstancedTransformation), 2},
        {"instanced texture offset", Flag::InstancedTextureOffset | Flag::DiffuseTexture, 2},
        {"texture transformation", Flag::TextureTransformation | Flag::AmbientTexture, 0},
        {"normal texture", Flag::NormalTexture | Flag::DiffuseTexture, 4},
        {"specular texture", uint32_t(Flag::SpecularTexture), 1},
        {"all four textures", Flag::AmbientTexture | Flag::DiffuseTexture | Flag::SpecularTexture | Flag::NormalTexture,
         12},
        {"static joint count", NPhong::None, 1, 3, 2, 0},
        {"secondary joints only", dynamic, 0, 3, 0, 2},
    };
    for (const Build& build : builds)
    {
        // Each row gets its own program, released at the end of the iteration. A failed EXPECT
        // names the row and lets the others still be tried.
        NPhong program(build.flags, build.lights, build.joints, build.perVertex, build.secondary);
        EXPECT_TRUE(program.IsLinked()) << build.name;
    }
}

TEST_F(PhongProgramTest, WithoutLightsTheColourIsAmbientTimesModelColour)
{
    // Red is 0.2 x 0.5 x 255 = 25.5, green 0.4 x 255 = 102 and blue 0.6 x 0.5 x 255 = 76.5. The
    // halves may round either way, hence Near and not an exact comparison.
    NPhong program(NPhong::None, 0);
    program.setAmbientColor({0.2f, 0.4f, 0.6f, 1.0f}).setModelColour({0.5f, 1.0f, 0.5f, 1.0f});
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(26, 102, 77, 255)));
    // The model colour starts at zero: nothing but transparent black until it is set.
    NPhong unset(NPhong::None, 0);
    // Getting (0, 0, 0, 0) and not the background shows that the square was drawn and that its
    // zero alpha was written too.
    unset.setAmbientColor({1, 1, 1, 1});
    EXPECT_EQ(Draw(unset, Square(true, {0, 0, 1})), Rgba(0, 0, 0, 0));
}

TEST_F(PhongProgramTest, OneWhiteLightAlongTheNormalGivesTheDiffuseColourExactly)
{
    // The light's w of 0 makes it a direction. It runs along the normal, so the cosine is 1 and
    // the diffuse colour arrives whole: 0.8, 0.4 and 0.2 times 255 are 204, 102 and 51.
    NPhong program(NPhong::None, 1);
    program.setAmbientColor({0, 0, 0, 1})
        .setModelColour({1, 1, 1, 1})
        .setDiffuseColor({0.8f, 0.4f, 0.2f, 1.0f})
        .setLightPositions({glm::vec4(0, 0, 1, 0)})
        .setLightColors({glm::vec4(1, 1, 1, 1)});
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(204, 102, 51, 255)));
    // A point light straight in front lights the same, whatever its distance.
    program.setLightPositions({glm::vec4(0, 0, 50, 1)});
    // With w = 1 the light is a point 50 units away. The pixel lies about 0.35 off the axis, so
    // the cosine is still above 0.9999 and no channel moves by a whole step. Any weakening with
    // distance would show here.
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(204, 102, 51, 255)));
}

TEST_F(PhongProgramTest, ALightOfAlphaZeroAddsNothing)
{
    // The first light is white and faces the square, so its alpha of 0 is what keeps it out,
    // leaving the ambient 26, 51, 77. The second has to be passed as well, because the setters
    // demand exactly one item per light.
    NPhong program(NPhong::None, 2);
    program.setAmbientColor({0.1f, 0.2f, 0.3f, 1})
        .setModelColour({1, 1, 1, 1})
        .setDiffuseColor({1, 1, 1, 1})
        .setLightPositions({glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 0)})
        .setLightColors({glm::vec4(1, 1, 1, 0), glm::vec4(0, 0, 0, 0)});
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(26, 51, 77, 255)));
    // The same light switched on.
    program.setLightColor(0, {1, 0, 0, 1});
    // Light 0 alone is changed. Red becomes 0.1 + 1, which the target clamps to 255, while green
    // and blue keep their ambient values.
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(255, 51, 77, 255)));
}

TEST_F(PhongProgramTest, ABackFaceIsDarkUnlessDoubleSided)
{
    // A square facing away from the viewer (and the light), seen from behind.
    NPhong program(NPhong::None, 1);
    program.setAmbientColor({0, 0, 0, 1})
        .setModelColour({1, 1, 1, 1})
        .setDiffuseColor({0, 1, 0, 1})
        .setLightPositions({glm::vec4(0, 0, 1, 0)})
        .setLightColors({glm::vec4(1, 1, 1, 1)});
    // The normal points away from the light, so the cosine is -1 and counts as no light.
    // Double-sided lighting turns the normal round for a back face, which makes it 1.
    const GL::Mesh back = Square(false, {0, 0, -1});
    const struct
    {
        // The unlit result is black with alpha 255, not the background, so the face is drawn but
        // dark; it is not culled.
        bool doubleSided;
        Rgba expected;
    } cases[] = {{false, Rgba(0, 0, 0, 255)}, {true, Rgba(0, 255, 0, 255)}};
    for (const auto& c : cases)
    {
        program.setDoubleSided(c.doubleSided);
        EXPECT_TRUE(Near(Draw(program, back), c.expected)) << "double_sided " << c.doubleSided;
    }
    // A front face is lit either way.
    program.setDoubleSided(false);
    EXPECT_TRUE(Near(Draw(program, Square(true, {0, 0, 1})), Rgba(0, 255, 0, 255)));
}

TEST_F(PhongProgramTest, FewerJointMatricesThanTheCountUpdateTheFirstOnes)
{
    // The program allows four secondary joints per vertex but Square supplies none. Setting the
    // counts to (1, 0) keeps the shader from reading inputs that the mesh does not feed.
    NPhong program(uint32_t(Flag::DynamicPerVertexJointCount), 0, 3, 4, 4);
    program.setAmbientColor({1, 0, 1, 1}).setModelColour({1, 1, 1, 1}).setPerVertexJointCount(1, 0);
    // Scaling by zero puts all four vertices on one point. Triangles without area produce no
    // fragments, so the background shows through.
    const glm::mat4 collapse = glm::scale(glm::mat4(1.0f), glm::vec3(0.0f));
    program.setJointMatrices({collapse});
    // Joint 0 now collapses its square to a point; joint 1 kept its identity.
    EXPECT_EQ(Draw(program, Square(true, {0, 0, 1}, 0)), Rgba(10, 20, 30, 255));
    EXPECT_EQ(Draw(program, Square(true, {0, 0, 1}, 1)), Rgba(255, 0, 255, 255));
    // Sets the matrix at index 1 alone. The same square that was magenta a line earlier now
    // vanishes, so the index reaches the right joint.
    program.setJointMatrix(1, collapse);
    EXPECT_EQ(Draw(program, Square(true, {0, 0, 1}, 1)), Rgba(10, 20, 30, 255));
}

TEST_F(PhongProgramTest, TheOptionalInputsDrawAsTheirFlagsSay)
{
    // The centre pixel read back sits at texture coordinates (0.375, 0.625): the left texel
    // of a two-texel row, the right one once u is moved on by 0.5.
    GL::Texture2D redThenBlue = Row(2, {255, 0, 0, 255, 0, 0, 255, 255});
    // Normal maps: (1, 0, 0) and (0, 1, 0) in the tangent frame, to within 1/255.
    GL::Texture2D bentToTangent = Row(1, {255, 128, 128, 255});
    // A byte b in a normal map means 2b / 255 - 1, so 255 gives 1 and 128 gives 1/255, not quite
    // 0. That remainder is why the map bent to the tangent still gets a green of 1 from a light
    // along the vertex normal.
    GL::Texture2D bentToBitangent = Row(1, {128, 255, 128, 255});
    // glm takes columns, so the third one holds the offset: u = 0.375 becomes 0.875, past the
    // texel border at 0.5.
    const glm::mat3 uOnByHalf(glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.5f, 0, 1));
    // The target spans 2 units, from -1 to 1. Moving by half of 4 puts the square at 1 to 3, just
    // off the target; a smaller move could leave part of it in view.
    const glm::mat4 fourToTheRight = glm::translate(glm::mat4(1.0f), glm::vec3(4, 0, 0));
    const uint32_t dynamic = uint32_t(Flag::DynamicPerVertexJointCount);
    // Half the weight on a joint that stays, half on one four units to the right, once as a
    // primary and once as a secondary joint: together the square moves two units away.
    Inputs halfAndHalf;
    halfAndHalf.joints = {0, 0, 0, 0};
    // The two halves add up to 1 when both sets count. With one set left out the total is just
    // 0.5, but whether the square then comes out at half size or, after the division by w, at full
    // size, it still covers the pixel read at (-0.25, 0.25).
    halfAndHalf.weights = {0.5f, 0, 0, 0};
    halfAndHalf.secondaryJoints = {1, 0, 0, 0};
    halfAndHalf.secondaryWeights = {0.5f, 0, 0, 0};
    const Rgba background(10, 20, 30, 255);
    const auto litGreen = [](glm::vec4 towardsLight) {
        // The direction is captured by value, since the outer parameter is gone by the time the
        // returned setter runs. The cases bind their normal map in the argument, so that happens
        // before the light is set.
        return [towardsLight](NPhong& p) {
            p.setDiffuseColor({0, 1, 0, 1}).setLightPositions({towardsLight}).setLightColors({glm::vec4(1)});
        };
    };
    const struct
    {
        Build build;
        Inputs inputs;
        // Runs after the model colour has been set to white, so a case may override it. The mask
        // cases that set no mask rely on a starting value of 0.5: alpha 0.5 is discarded and 0.6
        // kept. In the model colour case, alpha 1 passes the mask and is then scaled to 0.2 x 255
        // = 51; testing the mask afterwards would have discarded it.
        std::function<void(NPhong&)> set;
        Rgba expected;
    } cases[] = {
        {{"the vertex colour tints the ambient colour", uint32_t(Flag::VertexColor), 0},
         {.colour = {0.4f, 1, 0.2f, 1}},
         [](NPhong& p) { p.setAmbientColor({1, 0.5f, 1, 1}); },
         Rgba(102, 128, 51, 255)},
        {{"the vertex colour tints the diffuse colour", uint32_t(Flag::VertexColor), 1},
         {.colour = {0.4f, 1, 0.2f, 1}},
         [](NPhong& p) {
             // The light is head-on, so the diffuse term is the vertex colour itself: 0.4, 1 and
             // 0.2 give 102, 255 and 51.
             p.setDiffuseColor({1, 1, 1, 1}).setLightPositions({glm::vec4(0, 0, 1, 0)}).setLightColors(
                 {glm::vec4(1)});
         },
         Rgba(102, 255, 51, 255)},
        {{"an alpha at the mask is discarded", uint32_t(Flag::AlphaMask), 0},
         {},
         [](NPhong& p) { p.setAmbientColor({1, 0, 0, 0.5f}); },
         background},
        {{"an alpha above the mask is kept", uint32_t(Flag::AlphaMask), 0},
         {},
         [](NPhong& p) { p.setAmbientColor({1, 0, 0, 0.6f}); },
         Rgba(255, 0, 0, 153)},
        {{"a mask of 1 discards everything", uint32_t(Flag::AlphaMask), 0},
         {},
         [](NPhong& p) { p.setAmbientColor({1, 0, 0, 1}).setAlphaMask(1.0f); },
         background},
        {{"the mask is tested before the model colour applies", uint32_t(Flag::AlphaMask), 0},
         {},
         [](NPhong& p) { p.setAmbientColor({1, 0, 0, 1}).setModelColour({1, 1, 1, 0.2f}); },
         Rgba(255, 0, 0, 51)},
        {{"the identity texture matrix keeps the coordinates",
          Flag::AmbientTexture | Flag::TextureTransformation, 0},
         {},
         [&](NPhong& p) { p.setAmbientColor({1, 1, 1, 1}).bindAmbientTexture(redThenBlue); },
         Rgba(255, 0, 0, 255)},
        {{"the texture matrix moves the coordinates", Flag::AmbientTexture | Flag::TextureTransformation, 0},
         {},
         [&](NPhong& p) {
             p.setAmbientColor({1, 1, 1, 1}).bindAmbientTexture(redThenBlue).setTextureMatrix(uOnByHalf);
         },
         Rgba(0, 0, 255, 255)},
        {{"a normal map bent to the tangent faces a light along it", uint32_t(Flag::NormalTexture), 1},
         {},
         [&](NPhong& p) { litGreen(glm::vec4(1, 0, 0, 0))(p.bindNormalTexture(bentToTangent)); },
         Rgba(0, 255, 0, 255)},
        {{"a normal map bent to the tangent turns away from a light along the vertex normal",
          uint32_t(Flag::NormalTexture), 1},
         {},
         [&](NPhong& p) { litGreen(glm::vec4(0, 0, 1, 0))(p.bindNormalTexture(bentToTangent)); },
         Rgba(0, 1, 0, 255)},
        {{"the bitangent is the normal across the tangent", uint32_t(Flag::NormalTexture), 1},
         {},
         [&](NPhong& p) { litGreen(glm::vec4(0, 1, 0, 0))(p.bindNormalTexture(bentToBitangent)); },
         Rgba(0, 255, 0, 255)},
        {{"secondary joints add to the primary ones", dynamic, 0, 2, 4, 4},
         halfAndHalf,
         [&](NPhong& p) { p.setAmbientColor({1, 0, 1, 1}).setJointMatrix(1, fourToTheRight); },
         background},
        {{"a secondary joint count of 0 leaves them out", dynamic, 0, 2, 4, 4},
         halfAndHalf,
         [&](NPhong& p) {
             // The secondary joint would carry the square away, so still seeing magenta proves
             // that it no longer counts.
             p.setAmbientColor({1, 0, 1, 1}).setJointMatrix(1, fourToTheRight).setPerVertexJointCount(4, 0);
         },
         Rgba(255, 0, 255, 255)},
        {{"with a primary joint count of 0 only the secondary joint moves the square", dynamic, 0, 2, 4, 4},
         halfAndHalf,
         [&](NPhong& p) {
             // The roles are swapped: now the primary joint has the moving matrix and the
             // secondary one keeps its identity. If primary joints still counted, the background
             // would be read.
             p.setAmbientColor({1, 0, 1, 1}).setJointMatrix(0, fourToTheRight).setPerVertexJointCount(0, 4);
         },
         Rgba(255, 0, 255, 255)},
    };
    for (const auto& c : cases)
    {
        // A fresh program for each case keeps one case's matrices, mask and joint counts from
        // leaking into the next, and lets cases rely on starting values.
        NPhong program(c.build.flags, c.build.lights, c.build.joints, c.build.perVertex, c.build.secondary);
        program.setModelColour({1, 1, 1, 1});
        c.set(program);
        const Rgba drawn = Draw(program, FullSquare(c.inputs));
        EXPECT_TRUE(Near(drawn, c.expected)) << c.build.name << ": " << drawn;
    }
}

using PhongProgramDeathTest = PhongProgramTest;

// The suite name ends in DeathTest, which makes GoogleTest run it ahead of the ordinary suites.
TEST_F(PhongProgramDeathTest, EveryMisuseEndsTheProcessWithItsMessage)
{
    // In the fast style the child process is forked at the EXPECT_EXIT and goes straight into the
    // statement, so the programs built below already exist there.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The expected messages quote these counts: 2 lights, 0 lights, and 3 joints with 2 primary
    // and 1 secondary per vertex. Changing a count here means changing the messages that name it.
    NPhong plain(NPhong::None, 2);
    NPhong flat(NPhong::None, 0);
    NPhong skinned(uint32_t(Flag::DynamicPerVertexJointCount), 0, 3, 2, 1);
    // Has joints but lacks the dynamic flag, so changing its per-vertex count is refused whatever
    // the numbers are.
    NPhong staticJoints(NPhong::None, 0, 3, 2, 0);
    GL::Texture2D texture;
    const struct
    {
        // A regular expression searched for in what the child writes to stderr, which is why the
        // parentheses are escaped.
        const char* message;
        // Wrapped in a function so that building the table triggers nothing; the call happens in
        // the child process.
        std::function<void()> misuse;
    } cases[] = {
        {"Shaders::NPhong::setTextureMatrix\\(\\): the shader was not created with texture transformation enabled",
         [&] { plain.setTextureMatrix(glm::mat3(1.0f)); }},
        {"Shaders::NPhong::setAlphaMask\\(\\): the shader was not created with alpha mask enabled",
         [&] { plain.setAlphaMask(0.5f); }},
        {"Shaders::NPhong::setObjectId\\(\\): the shader was not created with object ID enabled",
         [&] { plain.setObjectId(3); }},
        {"Shaders::NPhong::setLightPositions\\(\\): expected 2 items but got 1",
         [&] { plain.setLightPositions({glm::vec4(0)}); }},
        {"Shaders::NPhong::setLightColors\\(\\): expected 0 items but got 1",
         [&] { flat.setLightColors({glm::vec4(0)}); }},
        {"Shaders::NPhong::setLightPosition\\(\\): light ID 2 is out of bounds for 2 lights",
         [&] { plain.setLightPosition(2, glm::vec4(0)); }},
        {"Shaders::NPhong::setLightColor\\(\\): light ID 0 is out of bounds for 0 lights",
         [&] { flat.setLightColor(0, glm::vec4(0)); }},
        {"Shaders::PhongGL::setJointMatrices\\(\\): expected at most 3 items but got 4",
         [&] { skinned.setJointMatrices({glm::mat4(1), glm::mat4(1), glm::mat4(1), glm::mat4(1)}); }},
        {"Shaders::PhongGL::setJointMatrix\\(\\): joint ID 3 is out of bounds for 3 joints",
         [&] { skinned.setJointMatrix(3, glm::mat4(1)); }},
        {"Shaders::PhongGL::setPerVertexJointCount\\(\\): the shader was not created with dynamic per-vertex joint "
         "count enabled",
         [&] { staticJoints.setPerVertexJointCount(1, 0); }},
        {"Shaders::PhongGL::setPerVertexJointCount\\(\\): expected at most 2 per-vertex joints, got 3",
         [&] { skinned.setPerVertexJointCount(3, 0); }},
        {"Shaders::PhongGL::setPerVertexJointCount\\(\\): expected at most 1 secondary per-vertex joints, got 2",
         [&] { skinned.setPerVertexJointCount(1, 2); }},
        {"Shaders::NPhong::bindAmbientTexture\\(\\): the shader was not created with ambient texture enabled",
         [&] { plain.bindAmbientTexture(texture); }},
        {"Shaders::NPhong::bindDiffuseTexture\\(\\): the shader was not created with diffuse texture enabled",
         [&] { plain.bindDiffuseTexture(texture); }},
        {"Shaders::NPhong::bindSpecularTexture\\(\\): the shader was not created with specular texture enabled",
         [&] { plain.bindSpecularTexture(texture); }},
        {"Shaders::NPhong::bindNormalTexture\\(\\): the shader was not created with normal texture enabled",
         [&] { plain.bindNormalTexture(texture); }},
        {"Shaders::NPhong::bindTextures\\(\\): the shader was not created with any textures enabled",
         [&] { plain.bindTextures(&texture, nullptr, nullptr, nullptr); }},
        {"Shaders::NPhong: texture transformation enabled but the shader is not textured",
         [] { NPhong(uint32_t(Flag::TextureTransformation), 0); }},
        {"Shaders::PhongGL::Configuration::setJointCount\\(\\): expected at most 4 per-vertex joints, got 5",
         [] { NPhong(NPhong::None, 0, 2, 5, 0); }},
        {"Shaders::PhongGL::Configuration::setJointCount\\(\\): expected at most 4 secondary per-vertex joints, got 6",
         [] { NPhong(NPhong::None, 0, 2, 1, 6); }},
        {"Shaders::PhongGL::Configuration::setJointCount\\(\\): count has to be zero if per-vertex joint count is "
         "zero",
         [] { NPhong(NPhong::None, 0, 2, 0, 0); }},
    };
    // Each misuse has its own child, so the test carries on after every exit. A call that returns,
    // exits with a code other than 1 or prints a different message fails its row.
    for (const auto& c : cases)
        EXPECT_EXIT(c.misuse(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

// Names are looked up without building a program, so the test needs no fixture.
TEST(PhongFlagNames, NameEachFlagAndJoinSets)
{
    EXPECT_EQ(NPhong::FlagName(Flag::DiffuseTexture), "Shaders::NPhong::Flag::DiffuseTexture");
    EXPECT_EQ(NPhong::FlagsName(NPhong::None), "Shaders::NPhong::Flags{}");
    // The flags come out in FlagsName's own order, not in the order they were joined:
    // AmbientTexture is given first here but printed last.
    EXPECT_EQ(NPhong::FlagsName(Flag::AmbientTexture | Flag::InstancedObjectId),
              "Shaders::NPhong::Flag::InstancedObjectId|Shaders::NPhong::Flag::AmbientTexture");
}

} // namespace
