/*
 * Checks that a stored program binary is an optional shortcut: whatever the cache holds, programs
 * must link, draw the right colour and leave a usable cache behind. The first test runs whole
 * shader manager starts on a cache file in a temporary folder; the second plants bad binaries in a
 * cache object and builds one small program against it. Both are skipped when the driver has no
 * binary format. The active cache is shared state, so the second test sets it just around its
 * builds, and TearDown clears it.
 */
#include "render/gl/ProgramBinaryCache.h"

#include "render/FlatGL3D.h"
#include "render/RenderFixture.h"
#include "render/ShaderMgr.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Buffer.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"
#include "support/OffscreenGL.h"
#include "support/TempDir.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace {


// A program of known sources, drawing one colour, so a test can plant a binary under its key.
constexpr const char* kCacheProbeVertex = "layout(location = 0) in vec3 position;\n"
                                          "void main() { gl_Position = vec4(position, 1.0); }\n";
constexpr const char* kCacheProbeFragment = "precision mediump float;\n"
                                            "uniform vec4 probe_colour;\n"
                                            "out vec4 fragment;\n"
                                            "void main() { fragment = probe_colour; }\n";

class CacheProbeProgram : public krw::GL::AbstractShaderProgram
{
public:
    // The build happens in the constructor, so a cache has to be active before the object is
    // created to take part in it.
    CacheProbeProgram()
    {
        BuildFromSources(kCacheProbeVertex, kCacheProbeFragment);
        colour = uniformLocation("probe_colour");
    }
    int32_t colour = -1;
};

// A 4 x 4 target with a quad over all of it; draws read back its middle pixel.
class ProgramBinaryCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
        _target.setStorage(krw::GL::TextureFormat::RGBA8, {4, 4});
        _framebuffer.attachColorTexture(0, _target);
        const std::vector<float> strip{-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
        krw::GL::Buffer vertices;
        vertices.setData(std::span<const float>(strip));
        // Five floats a vertex make the stride of 20 bytes: three for the position at offset 0,
        // then two for the texture coordinates at offset 12.
        _quad.addVertexBuffer(std::move(vertices), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(4);
    }
    void TearDown() override { krw::GL::ProgramBinaryCache::SetActive(nullptr); }

    rendertest::Rgba DrawFlat(krw::FlatGL3D& program, const glm::vec4& colour)
    {
        // Clearing to transparent black makes a draw that did nothing read back as four zeros.
        // Blending and the depth test are turned off so that the pixel is the program's own
        // output.
        _framebuffer.clearColor(0, {0.f, 0.f, 0.f, 0.f}).bind();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        program.setColor(colour).setTransformationProjectionMatrix(glm::mat4(1.f));
        program.draw(_quad);
        return rendertest::PixelFromTop(_framebuffer.read({0, 0, 4, 4}), 2, 2);
    }
    rendertest::Rgba DrawProbe(CacheProbeProgram& program, const glm::vec4& colour)
    {
        _framebuffer.clearColor(0, {0.f, 0.f, 0.f, 0.f}).bind();
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        program.setUniform(program.colour, colour);
        program.draw(_quad);
        return rendertest::PixelFromTop(_framebuffer.read({0, 0, 4, 4}), 2, 2);
    }

    // Starts a shader manager on the folder's cache, checks its programs draw, and ends it
    // (which writes the cache when it changed).
    void StartAndEnd(const krwtest::TempDir& folder, const std::string& what)
    {
        // The manager is a local, so its destructor runs before the function returns and the
        // caller can look at the file right after. A failed ASSERT leaves this helper alone; the
        // calling test goes on.
        krw::CShaderMgr shaders;
        shaders.SetBinaryCacheFolder(folder.Path().string());
        ASSERT_TRUE(shaders.Init()) << what;
        EXPECT_EQ(shaders.ProgramCount(), 4u) << what;
        for (std::wstring_view name : krw::CShaderMgr::BuiltinShaderNames())
        {
            const krw::CShaderMgr::ProgramPtr& program = shaders.loadShader(std::wstring(name));
            ASSERT_TRUE(program && program->IsLinked()) << what;
        }
        auto* flat = dynamic_cast<krw::FlatGL3D*>(shaders.loadShader(L"vn_magnum_flat3d").get());
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(DrawFlat(*flat, {1.f, 0.f, 1.f, 1.f}), rendertest::Rgba(255, 0, 255, 255)) << what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
    }

    // The inode tells a replaced file from an untouched one even when the bytes are equal. A write
    // in place would keep the number, so the check counts on the cache being saved as a new file.
    // A missing file gives nullopt, which differs from any inode.
    static std::optional<ino_t> FileIdentity(const krwtest::TempDir& folder)
    {
        struct stat info{};
        if (::stat((folder.Path() / std::string(krw::CShaderMgr::kBinaryCacheFile)).c_str(), &info) != 0)
            return std::nullopt;
        return info.st_ino;
    }

    // Declared first so that the context exists before the texture, framebuffer and mesh are made,
    // and outlives them when the members are destroyed in reverse order.
    krwtest::OffscreenGL _gl;
    krw::GL::Texture2D _target;
    krw::GL::Framebuffer _framebuffer{CoreMath::RectI{0, 0, 4, 4}};
    krw::GL::Mesh _quad{krw::GL::MeshPrimitive::TriangleStrip};
};

TEST_F(ProgramBinaryCacheTest, ACacheFileOfAnyKindLeavesTheProgramsDrawingAndEndsAsThisDriversCache)
{
    const std::string driver = krw::GL::ProgramBinaryCache::CurrentDriverKey();
    if (driver.empty())
        GTEST_SKIP() << "the driver offers no program binary format";
    std::string earlier;
    {
        krwtest::TempDir first;
        StartAndEnd(first, "first start");
        earlier = first.ReadFile(krw::CShaderMgr::kBinaryCacheFile);
    }
    krw::GL::ProgramBinaryCache reread(driver);
    ASSERT_TRUE(reread.Read(earlier));
    EXPECT_GE(reread.Size(), 4u);

    std::string flipped = earlier;
    // XOR with a non-zero value is certain to change the byte, and the length stays the same, so
    // nothing but the content can give the damage away.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5a);
    krw::GL::ProgramBinaryCache foreign("another renderer\nanother version\n");
    foreign.Store(krw::GL::ProgramBinaryCache::SourceKey("a", "b", true), {1u, "not a program"});
    const struct
    {
        const char* what;
        std::optional<std::string> file;
        bool keptAsItWas;
    } cases[] = {
        {"no file", std::nullopt, false},
        {"an earlier start's cache", earlier, true},
        {"cut short", earlier.substr(0, earlier.size() / 2), false},
        {"a byte changed", flipped, false},
        {"another driver's cache", foreign.Write(), false},
        {"not a cache at all", std::string("programs"), false},
        {"empty", std::string(), false},
    };
    for (const auto& c : cases)
    {
        krwtest::TempDir folder;
        if (c.file)
            folder.WriteFile(krw::CShaderMgr::kBinaryCacheFile, *c.file);
        // Taken once the case's file is in place. For "no file" it is nullopt and the saved cache
        // has an inode, so the two differ; for the earlier start's cache both must be the same
        // inode.
        const std::optional<ino_t> before = FileIdentity(folder);
        StartAndEnd(folder, c.what);
        const std::string after = folder.ReadFile(krw::CShaderMgr::kBinaryCacheFile);
        krw::GL::ProgramBinaryCache check(driver);
        EXPECT_TRUE(check.Read(after)) << c.what;
        EXPECT_GE(check.Size(), 4u) << c.what;
        if (c.keptAsItWas)
            EXPECT_EQ(FileIdentity(folder), before) << c.what << ": the cache was written again";
        else
            EXPECT_NE(FileIdentity(folder), before) << c.what << ": the file was not replaced";
    }
}

TEST_F(ProgramBinaryCacheTest, ABinaryTheDriverRefusesIsReplacedByTheCompiledProgram)
{
    const std::string driver = krw::GL::ProgramBinaryCache::CurrentDriverKey();
    if (driver.empty())
        GTEST_SKIP() << "the driver offers no program binary format";
    GLint offered = 0;
    glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, &offered);
    // Made from the same two sources the probe program builds from, so that its build finds the
    // planted entry.
    const std::string key = krw::GL::ProgramBinaryCache::SourceKey(kCacheProbeVertex, kCacheProbeFragment, true);
    const struct
    {
        const char* what;
        uint32_t format;
    } cases[] = {
        {"the driver's format, damaged bytes", uint32_t(offered)},
        {"a format the driver does not offer", 0x7fff1234u},
    };
    for (const auto& c : cases)
    {
        krw::GL::ProgramBinaryCache cache(driver);
        cache.Store(key, {c.format, "not a program binary"});
        // Leaves the cache counting as unchanged, so that Changed() being true later can be put
        // down to the build replacing the binary.
        cache.MarkWritten();
        krw::GL::ProgramBinaryCache::SetActive(&cache);
        CacheProbeProgram program;
        krw::GL::ProgramBinaryCache::SetActive(nullptr);
        ASSERT_TRUE(program.IsLinked()) << c.what;
        // glProgramBinary raises GL_INVALID_ENUM for a format it does not know; an error like that
        // must not be left behind for the caller to find.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
        EXPECT_EQ(DrawProbe(program, {0.f, 1.f, 0.f, 1.f}), rendertest::Rgba(0, 255, 0, 255)) << c.what;
        EXPECT_TRUE(cache.Changed()) << c.what;
        const krw::GL::ProgramBinaryCache::Binary* stored = cache.Find(key);
        ASSERT_NE(stored, nullptr) << c.what;
        EXPECT_NE(stored->bytes, "not a program binary") << c.what;

        // The binary stored in its place builds the next program without compiling.
        krw::GL::ProgramBinaryCache::SetActive(&cache);
        // Marked as written again, so that a build which compiled and stored anew would show up as
        // a change in the check below.
        cache.MarkWritten();
        CacheProbeProgram again;
        krw::GL::ProgramBinaryCache::SetActive(nullptr);
        ASSERT_TRUE(again.IsLinked()) << c.what;
        EXPECT_FALSE(cache.Changed()) << c.what << ": the stored binary was not taken";
        EXPECT_EQ(DrawProbe(again, {0.f, 0.f, 1.f, 1.f}), rendertest::Rgba(0, 0, 255, 255)) << c.what;
    }
}

} // namespace
