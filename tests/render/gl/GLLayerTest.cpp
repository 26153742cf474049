/*
 * Exercises the thin layer over OpenGL ES: images and their row layout, textures, framebuffers,
 * buffers, meshes, shaders and programs. Most tests follow one path, where pixels or vertices are
 * put into GL objects, a framebuffer is attached, and its contents are read back and compared.
 * Others check ownership: a GL name belongs to one object, moves with it, and is deleted with its
 * last owner. Deletion also depends on the thread and the context, so names released on another
 * thread wait in a queue that the owning thread empties.
 */
#include "foundation/LibraryOutput.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Context.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "render/gl/Mesh.h"
#include "render/gl/Renderbuffer.h"
#include "render/gl/Shader.h"
#include "render/gl/Texture2D.h"
#include "support/OffscreenGL.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <thread>

using namespace krw;

namespace {

// Gives each test a current context of its own and stops the test if there is none. Tests that
// need no context, or that control its lifetime themselves, use plain TEST instead.
class GLLayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_gl.Ready()) << _gl.Error(); }

    // A member, so the context is there before the test body runs and outlives the GL objects the
    // body holds as locals.
    krwtest::OffscreenGL _gl;
};

TEST(ImageTest, RowsStartAtMultiplesOfTheAlignment)
{
    // The stride is the row's bytes rounded up to the alignment: three RGB pixels are 9 bytes,
    // which become 12 at alignment 4. The tight alignment ignores the given one and is the largest
    // of 1, 2, 4 and 8 that divides the unpadded row: 9 gives 1, 6 gives 2, 12 gives 4, 8 gives 8.
    // An empty row is divisible by each of them and gives 8.
    const struct
    {
        GL::PixelFormat format;
        int width;
        int32_t alignment;
        size_t stride;
        int32_t tight;
    } cases[] = {
        {GL::PixelFormat::RGB8Unorm, 3, 4, 12, 1},  {GL::PixelFormat::RGB8Unorm, 5, 1, 15, 1},
        {GL::PixelFormat::R8Unorm, 5, 4, 8, 1},     {GL::PixelFormat::RG8Unorm, 3, 2, 6, 2},
        {GL::PixelFormat::RGBA8Unorm, 3, 8, 16, 4}, {GL::PixelFormat::RGBA8Unorm, 2, 4, 8, 8},
        {GL::PixelFormat::R8Unorm, 0, 4, 0, 8},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GL::Image2D::RowStride(c.format, c.width, c.alignment), c.stride) << int(c.format) << " " << c.width;
        EXPECT_EQ(GL::Image2D::TightAlignment(c.format, c.width), c.tight) << int(c.format) << " " << c.width;
    }
    // The bytes always cover stride x height, whatever was handed in.
    GL::Image2D image(GL::PixelFormat::RGB8Unorm, {3, 2}, std::vector<uint8_t>(5, 7), 4);
    // Five bytes were handed in, but two rows with a stride of 12 need 24. Without filling up, an
    // upload would read past the end.
    EXPECT_EQ(image.data().size(), 24u);
    EXPECT_EQ(GL::PixelSize(GL::PixelFormat::RG8Unorm), 2);
}

TEST(ContextTest, WithoutAContextNothingIsMade)
{
    EXPECT_FALSE(GL::HasCurrentContext());
    EXPECT_EQ(GL::CurrentVersion(), std::nullopt);
    // Constructing an object without a context is allowed: it gets the name 0, and the calls on it
    // have to do nothing instead of reaching GL.
    GL::Texture2D texture;
    EXPECT_EQ(texture.id(), 0u);
    texture.setStorage(GL::TextureFormat::RGBA8, {4, 4});
    GL::Framebuffer framebuffer({0, 0, 4, 4});
    EXPECT_EQ(framebuffer.checkStatus(GL::FramebufferTarget::Draw), GL::FramebufferStatus::NoContext);
    EXPECT_TRUE(framebuffer.read({0, 0, 4, 4}).empty());
}

TEST_F(GLLayerTest, TheContextIsOpenGLES3AndEachNewOneCounts)
{
    const std::optional<GL::Version> version = GL::CurrentVersion();
    ASSERT_TRUE(version);
    EXPECT_GE(version->AsNumber(), 300);
    const uint64_t before = GL::ContextGeneration();
    {
        // Made while the fixture's context is still alive; the counter moves on by one for the new
        // context and does not depend on the old one being gone.
        krwtest::OffscreenGL second;
        EXPECT_EQ(GL::ContextGeneration(), before + 1);
    }
}

// A texture let go of on another thread is deleted later on the owning thread, and only in
// the context that made it: a later context may have handed the same name to a live texture.
TEST(TextureReleaseTest, ANameLetGoOfElsewhereDiesOnlyInItsOwnContext)
{
    // An optional, so that the texture's destructor can be run at a chosen moment and on a chosen
    // thread through reset().
    std::optional<GL::Texture2D> old;
    {
        krwtest::OffscreenGL first;
        ASSERT_TRUE(first.Ready()) << first.Error();
        old.emplace();
        old->setStorage(GL::TextureFormat::RGBA8, {4, 4});
        ASSERT_NE(old->id(), 0u);
        // Another thread has no current context: the name waits for the owning thread.
        std::thread([&] { old.reset(); }).join();
        EXPECT_EQ(GL::Texture2D::PendingDeletionCount(), 1u);
        // Called here on the thread that owns the context, where the waiting name can be deleted
        // and leaves the queue.
        GL::Texture2D::DeletePending();
        EXPECT_EQ(GL::Texture2D::PendingDeletionCount(), 0u);

        // This one stays alive when the block ends, so it outlasts the context that made it.
        old.emplace();
        old->setStorage(GL::TextureFormat::RGBA8, {4, 4});
        ASSERT_NE(old->id(), 0u);
    }
    // The first context is gone; names count again from the start in the next one, so these
    // take the old texture's number.
    krwtest::OffscreenGL second;
    ASSERT_TRUE(second.Ready()) << second.Error();
    std::array<GL::Texture2D, 4> live;
    for (GL::Texture2D& texture : live)
    {
        texture.setStorage(GL::TextureFormat::RGBA8, {4, 4});
        ASSERT_NE(texture.id(), 0u);
    }
    std::thread([&] { old.reset(); }).join();
    // The queue must end up empty without the old name being deleted in GL. glDeleteTextures would
    // take whichever live texture now bears that number, and the glIsTexture checks below would
    // fail.
    GL::Texture2D::DeletePending();
    EXPECT_EQ(GL::Texture2D::PendingDeletionCount(), 0u);
    for (const GL::Texture2D& texture : live)
        EXPECT_TRUE(glIsTexture(texture.id())) << texture.id();
}

// Each pixel format goes up with its own row alignment and comes back, bottom row first,
// through a framebuffer read; the unused channels read as 0 and alpha as 1.
TEST_F(GLLayerTest, ImagesUploadInEveryFormatWithTheirRowAlignment)
{
    const struct
    {
        GL::PixelFormat format;
        // For a channel the format has, the number is an offset added to 10 x the texel's index;
        // for one it lacks, it is the value read back as it stands.
        std::array<uint8_t, 4> expected; // per texel, the channels that exist
    } cases[] = {
        {GL::PixelFormat::R8Unorm, {1, 0, 0, 255}},
        {GL::PixelFormat::RG8Unorm, {1, 2, 0, 255}},
        {GL::PixelFormat::RGB8Unorm, {1, 2, 3, 255}},
        {GL::PixelFormat::RGBA8Unorm, {1, 2, 3, 4}},
    };
    constexpr int kWidth = 3;
    constexpr int kHeight = 2;
    for (const auto& c : cases)
    {
        const int channels = GL::PixelSize(c.format);
        // Differs with the format: rows of 3, 6, 9 and 12 bytes give alignments 1, 2, 1 and 4. An
        // upload that kept GL's default of 4 would misread the first three.
        const int32_t alignment = GL::Image2D::TightAlignment(c.format, kWidth);
        GL::Image2D image(c.format, {kWidth, kHeight}, alignment);
        // Texel (x, y) holds 10 x (y * width + x) + channel + 1.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int ch = 0; ch < channels; ++ch)
                    image.data()[size_t(y) * image.RowStride() + size_t(x * channels + ch)] =
                        uint8_t(10 * (y * kWidth + x) + ch + 1);

        GL::Texture2D texture;
        // Storage first, since a sub-image can only fill a texture that already has its size and
        // format.
        texture.setStorage(GL::TextureFormatFor(c.format), {kWidth, kHeight}).setSubImage({0, 0}, image);
        GL::Framebuffer framebuffer({0, 0, kWidth, kHeight});
        framebuffer.attachColorTexture(0, texture);
        ASSERT_EQ(framebuffer.checkStatus(GL::FramebufferTarget::Read), GL::FramebufferStatus::Complete);
        const GL::Image2D read = framebuffer.read({0, 0, kWidth, kHeight});
        ASSERT_EQ(read.size(), (CoreMath::Vector2<int>{kWidth, kHeight}));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int ch = 0; ch < 4; ++ch)
                {
                    // Texel (2, 1) has index 1 x 3 + 2 = 5, so its green channel in the RGB case
                    // is 50 + 2 = 52, while its alpha, which RGB lacks, stays 255.
                    const uint8_t base = c.expected[size_t(ch)];
                    const uint8_t expected = ch < channels ? uint8_t(10 * (y * kWidth + x) + base) : base;
                    EXPECT_EQ(read.PixelAt(x, y)[ch], expected)
                        << "format " << int(c.format) << " texel " << x << "," << y << " channel " << ch;
                }
    }
    // GL keeps an error until it is asked for, so one check at the end covers the uploads and
    // reads of the whole table.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLLayerTest, FramebufferCompletenessAndClears)
{
    GL::Texture2D colour;
    colour.setStorage(GL::TextureFormat::RGBA8, {8, 4});
    GL::Renderbuffer depth;
    depth.setStorage(GL::RenderbufferFormat::DepthComponent32F, {8, 4});
    GL::Framebuffer complete({0, 0, 8, 4});
    complete.attachColorTexture(0, colour).attachDepthRenderbuffer(depth);
    EXPECT_EQ(complete.checkStatus(GL::FramebufferTarget::Read), GL::FramebufferStatus::Complete);
    EXPECT_EQ(complete.checkStatus(GL::FramebufferTarget::Draw), GL::FramebufferStatus::Complete);

    // A green of 0.5 falls between 127 and 128 in eight bits, so the check below allows a
    // difference of one.
    complete.clearColor(0, {1.0f, 0.5f, 0.0f, 1.0f}).clearDepth(1.0f);
    const GL::Image2D read = complete.read({0, 0, 8, 4});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* p = read.PixelAt(x, y);
            EXPECT_EQ(p[0], 255);
            EXPECT_NEAR(p[1], 128, 1);
            EXPECT_EQ(p[2], 0);
            EXPECT_EQ(p[3], 255);
        }

    // Has a viewport but nothing attached, which GL reports as a missing attachment.
    GL::Framebuffer empty({0, 0, 8, 4});
    const GL::FramebufferStatus status = empty.checkStatus(GL::FramebufferTarget::Draw);
    EXPECT_EQ(status, GL::FramebufferStatus::IncompleteMissingAttachment);
    EXPECT_EQ(GL::FramebufferStatusName(status), "GL::Framebuffer::Status::IncompleteMissingAttachment");

}

TEST_F(GLLayerTest, ObjectsAreMoveOnlyAndGoWithTheirLastOwner)
{
    GL::Texture2D first;
    first.setStorage(GL::TextureFormat::RGBA8, {2, 2});
    // The bare number is kept because the objects give it up: a moved-from texture answers 0, and
    // the last owner is gone before the final check.
    const uint32_t name = first.id();
    ASSERT_NE(name, 0u);
    GL::Texture2D second(std::move(first));
    EXPECT_EQ(first.id(), 0u);
    EXPECT_EQ(second.id(), name);
    {
        GL::Texture2D third;
        // Move assignment hands the name on to the object in the inner block, so the end of that
        // block deletes it although second lives on.
        third = std::move(second);
        EXPECT_TRUE(glIsTexture(name));
    }
    EXPECT_FALSE(glIsTexture(name));

    GLuint bufferName = 0;
    {
        GL::Buffer buffer;
        bufferName = buffer.id();
        const std::array<float, 3> data{1, 2, 3};
        buffer.setData(std::span<const float>(data));
        EXPECT_EQ(buffer.size(), 12u);
        GL::Mesh mesh;
        // The mesh takes the buffer over and must keep it alive. The stride of 12 bytes is one
        // vertex of three floats.
        mesh.addVertexBuffer(std::move(buffer), 12, {{0, 3, 0}});
        EXPECT_TRUE(glIsBuffer(bufferName)) << "the mesh holds its buffer";
    }
    EXPECT_FALSE(glIsBuffer(bufferName));
}

// A program built from two given sources. The constructor does not report failure, so a caller has
// to ask BuildResult() or IsLinked() before drawing.
class TwoColourProgram : public GL::AbstractShaderProgram
{
public:
    TwoColourProgram(const std::string& vert, const std::string& frag) { BuildFromSources(vert, frag); }
};

// No version line here: GL::Shader puts "#version 300 es" in front of the added sources, and a
// second one would not compile.
const char* const kVertex = R"(
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";
const char* const kFragment = R"(
precision mediump float;
uniform vec4 colour;
out vec4 FragColor;
void main() { FragColor = colour; }
)";

TEST_F(GLLayerTest, ProgramsBuildOrReportWhichStepFailed)
{
    const struct
    {
        const char* what;
        std::string vert;
        std::string frag;
        GL::ProgramBuild result;
        // Part of the expected error output. An empty text is found in any string, so the good
        // case does not check the output.
        const char* externText;
    } cases[] = {
        {"both stages good", kVertex, kFragment, GL::ProgramBuild::Linked, ""},
        {"a fragment stage that does not compile", kVertex, "precision mediump float; void main() { oops }",
         GL::ProgramBuild::CompileFailed, "compilation of fragment shader failed"},
        {"stages whose varyings do not match", "layout(location = 0) in vec3 position; out vec2 a;\n"
                                              "void main() { a = position.xy; gl_Position = vec4(position, 1.0); }",
         "precision mediump float; in vec3 a; out vec4 FragColor; void main() { FragColor = vec4(a, 1.0); }",
         GL::ProgramBuild::LinkFailed, "linking failed"},
    };
    for (const auto& c : cases)
    {
        std::ostringstream extern_;
        // In place before the program is built, because compiling and linking happen in its
        // constructor.
        LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &extern_);
        TwoColourProgram program(c.vert, c.frag);
        EXPECT_EQ(program.BuildResult(), c.result) << c.what;
        EXPECT_NE(extern_.str().find(c.externText), std::string::npos) << c.what << ": " << extern_.str();
    }
    EXPECT_STREQ(GL::ProgramBuildFailureText(GL::ProgramBuild::CompileFailed), "GL::Shader::compile({ vert, frag })");
    EXPECT_STREQ(GL::ProgramBuildFailureText(GL::ProgramBuild::LinkFailed), "link()");

    GL::Shader stage(GL::Shader::Type::Vertex);
    // Looks at the assembled text only; the stage is never compiled.
    stage.addSource("void main() {}\n");
    EXPECT_EQ(stage.FullSource(), "#version 300 es\nvoid main() {}\n");
}

// A full-viewport triangle strip, drawn with a uniform looked up by name, into a
// framebuffer of known size.
TEST_F(GLLayerTest, AMeshDrawsWithItsProgramIntoAFramebuffer)
{
    TwoColourProgram program(kVertex, kFragment);
    ASSERT_TRUE(program.IsLinked());
    const int32_t colour = program.uniformLocation("colour");
    ASSERT_GE(colour, 0);
    // GL answers -1 for a name the program does not use, and setting a uniform at -1 is ignored.
    EXPECT_EQ(program.uniformLocation("missing"), -1);

    // Four corners in the order bottom left, bottom right, top left, top right, which a strip
    // turns into two triangles over the whole viewport.
    const std::array<float, 12> strip{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    GL::Buffer vertices;
    vertices.setData(std::span<const float>(strip));
    GL::Mesh mesh(GL::MeshPrimitive::TriangleStrip);
    mesh.addVertexBuffer(std::move(vertices), 12, {{0, 3, 0}}).setCount(4);

    GL::Texture2D target;
    target.setStorage(GL::TextureFormat::RGBA8, {4, 4});
    GL::Framebuffer framebuffer({0, 0, 4, 4});
    // Cleared to zero first, so a green of 255 can only come from the draw.
    framebuffer.attachColorTexture(0, target).clearColor(0, {0, 0, 0, 0});
    // The draw goes to whichever framebuffer is bound, so this has to come before it.
    framebuffer.bind();
    program.setUniform(colour, glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
    program.draw(mesh);
    const GL::Image2D read = framebuffer.read({0, 0, 4, 4});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read.PixelAt(i % 4, i / 4)[1], 255) << i;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
