/*
 * Checks the shader manager and the programs it hands out: reading the GLSL version, building the
 * built-in programs once, refusing a version that is too old and reporting unknown names. Init
 * builds the programs, and loadShader then returns the shared objects by name. The version tests
 * need no GL context, while the fixture's tests work on an offscreen one. The last part covers the
 * check that ends the process when a program did not compile or link, which takes death tests.
 */
#include "render/ShaderMgr.h"

#include "core/CoreHelper.h"
#include "foundation/LibraryOutput.h"
#include "render/FlatGL3D.h"
#include "render/RenderMgr.h"
#include "render/ShaderGlyphImpl.h"
#include "render/ShaderSpriteAnimationImpl.h"
#include "render/ShaderSpriteImpl.h"
#include "support/FailedCheckRecorder.h"
#include "support/OffscreenGL.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace krw;

namespace {

TEST(ShaderMgrVersionTest, TheGlslVersionIsReadFromTheVersionText)
{
    const struct
    {
        const char* text;
        // Major times 100 plus the minor, where a single minor digit counts as tens: 3.3 gives
        // 330. The first number in the text decides, so the 2.1 after ANGLE plays no part. Text
        // without a readable version gives an empty optional, not 0.
        std::optional<int> version;
    } cases[] = {
        {"OpenGL ES GLSL ES 3.00", 300},
        {"OpenGL ES GLSL ES 3.20 Mesa 22.3.6", 320},
        {"OpenGL ES GLSL ES 1.00 (ANGLE 2.1)", 100},
        {"4.60 NVIDIA", 460},
        {"3.3", 330},
        {"GLSL ES 10.0", std::nullopt}, // a two-digit major is no version this reads
        {"", std::nullopt},
        {"no version", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CShaderMgr::ParseGlslVersion(c.text), c.version) << c.text;
}

TEST(ShaderMgrVersionTest, WithoutAContextTheVersionDecidesAlone)
{
    CShaderMgr shaders;
    // Success here says only that the version is high enough: with no context there is nothing to
    // build with, and the program count stays 0.
    EXPECT_TRUE(shaders.Init(GL::Version{3, 0}));
    EXPECT_EQ(shaders.ProgramCount(), 0u);
    std::ostringstream errors;
    // The stream is declared before the redirect that gets its address, so it is destroyed after
    // it.
    LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
    EXPECT_FALSE(shaders.Init(GL::Version{2, 0}));
    EXPECT_EQ(errors.str(), "glsl required version 300 is not supported\n");
}

class ShaderMgrTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_gl.Ready()) << _gl.Error(); }

    // Declared before _shaders and therefore destroyed after it, so that the manager's programs go
    // while their context still exists.
    krwtest::OffscreenGL _gl;
    CShaderMgr _shaders;
};

TEST_F(ShaderMgrTest, InitBuildsTheFourProgramsOnceAndHandsOutTheSameObjects)
{
    ASSERT_TRUE(_shaders.Init());
    EXPECT_EQ(_shaders.ProgramCount(), 4u);
    const CShaderMgr::ProgramPtr first = _shaders.loadShader(L"vn_NShader_GlyphImpl");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsLinked());
    // Everyone who loads a name shares one program object, and with it the uniform values that
    // others have set on it.
    EXPECT_EQ(_shaders.loadShader(L"vn_NShader_GlyphImpl"), first);

    // The classes the names stand for.
    EXPECT_TRUE(std::dynamic_pointer_cast<NShader_GlyphImpl>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<NShader_SpriteAnimationImpl>(_shaders.loadShader(L"vn_NShader_SpriteAnimationImpl")));
    // Both flat names stand for the same class and differ in their flags: 0 for this one, the
    // Textured bit for the other.
    const auto flat = std::dynamic_pointer_cast<FlatGL3D>(_shaders.loadShader(L"vn_magnum_flat3d"));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->flags(), 0);
    const auto textured = std::dynamic_pointer_cast<FlatGL3D>(_shaders.loadShader(L"vn_magnum_FlatGL3D_tex"));
    ASSERT_TRUE(textured);
    EXPECT_TRUE(textured->flags() & FlatGL3D::Textured);

    // A second Init builds nothing new.
    ASSERT_TRUE(_shaders.Init());
    EXPECT_EQ(_shaders.ProgramCount(), 4u);
    EXPECT_EQ(_shaders.loadShader(L"vn_NShader_GlyphImpl"), first);
}

TEST_F(ShaderMgrTest, ANameThatIsNotBuiltInIsReportedEveryTime)
{
    krwtest::FailedCheckRecorder checks;
    // The name differs from the built-in vn_NShader_GlyphImpl in letter case alone, so names have
    // to match exactly. The second call must report again, as a failed lookup is not remembered.
    for (int call = 0; call < 2; ++call)
        EXPECT_FALSE(_shaders.loadShader(L"vn_nshader_glyphimpl")) << call;
    ASSERT_EQ(checks.Texts().size(), 2u);
    for (const std::wstring& text : checks.Texts())
    {
        EXPECT_NE(text.find(L"FAILED CHECK: resource"), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"FUNCTION:loadShader"), std::wstring::npos) << text;
    }
    // A failed lookup adds no empty entry either.
    EXPECT_EQ(_shaders.ProgramCount(), 0u);
}

TEST_F(ShaderMgrTest, AContextBelowES3IsRefusedWithoutBuildingAnything)
{
    std::ostringstream errors;
    LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
    // A context is there this time, so the refusal comes from the version passed in alone.
    EXPECT_FALSE(_shaders.Init(GL::Version{2, 0}));
    EXPECT_NE(errors.str().find("glsl required version 300 is not supported"), std::string::npos);
    EXPECT_EQ(_shaders.ProgramCount(), 0u);
}

TEST_F(ShaderMgrTest, TheProgramsKnowTheirUniformsAndUnits)
{
    // Made directly, without the manager: the constructor alone has to compile, link, look up the
    // locations and set the initial values.
    NShader_SpriteAnimationImpl sprite;
    ASSERT_TRUE(sprite.IsLinked());
    // GL answers -1 for a uniform the linked program does not have, including one removed because
    // the shader never uses it. A misspelt name or a dropped use in the shader source therefore
    // fails here.
    for (int32_t location : {sprite._colourUniform, sprite._transformationProjectionMatrixUniform, sprite.texture_first,
                             sprite.texture_next, sprite.texture_alpha_transition, sprite.texture_use_alpha_transition,
                             sprite.time_passed_fraction, sprite.textureMatrix_texture_first,
                             sprite.textureMatrix_texture_next, sprite.texture_use_alpha_mask, sprite.mask_size,
                             sprite.mask_alpha, sprite.target_size, sprite.target_wvp_matrix,
                             sprite.inverse_mask_wvp_matrix, sprite.texture_alpha_mask})
        EXPECT_GE(location, 0);
    NShader_GlyphImpl glyph;
    ASSERT_TRUE(glyph.IsLinked());
    EXPECT_EQ(glyph._name, L"NShader_GlyphImpl");
    for (int32_t location : {glyph._colourUniform, glyph._transformationProjectionMatrixUniform, glyph.font_tex,
                             glyph.colour0_stop, glyph.colour1, glyph.texture_use_alpha_mask, glyph.mask_size,
                             glyph.mask_alpha, glyph.target_size, glyph.target_wvp_matrix,
                             glyph.inverse_mask_wvp_matrix, glyph.texture_alpha_mask})
        EXPECT_GE(location, 0);

    // Samplers on their fixed units, and the initial values.
    const auto intUniform = [](const GL::AbstractShaderProgram& program, int32_t location) {
        // -1 is not a texture unit, so a query that writes nothing is not mistaken for unit 0.
        GLint value = -1;
        glGetUniformiv(program.id(), location, &value);
        return value;
    };
    // Each sampler has a unit of its own, since two on one unit would read the same texture. The
    // alpha mask is on unit 3 for sprites but on unit 1 for glyphs, so code that binds it has to
    // know which program is in use.
    EXPECT_EQ(intUniform(sprite, sprite.texture_first), 0);
    EXPECT_EQ(intUniform(sprite, sprite.texture_next), 1);
    EXPECT_EQ(intUniform(sprite, sprite.texture_alpha_transition), 2);
    EXPECT_EQ(intUniform(sprite, sprite.texture_alpha_mask), 3);
    EXPECT_EQ(intUniform(sprite, sprite.texture_use_alpha_mask), 0);
    EXPECT_EQ(intUniform(sprite, sprite.texture_use_alpha_transition), 0);
    EXPECT_EQ(intUniform(glyph, glyph.font_tex), 0);
    EXPECT_EQ(intUniform(glyph, glyph.texture_alpha_mask), 1);
    GLfloat stop = 0;
    glGetUniformfv(glyph.id(), glyph.colour0_stop, &stop);
    EXPECT_EQ(stop, 1.0f);
}

// A program built from the sources it is given.
class SourceProgram : public GL::AbstractShaderProgram
{
public:
    // The outcome is not looked at here: a failed build leaves an object that is not linked, and
    // KRW_CHECK_PROGRAM_BUILT judges it afterwards.
    SourceProgram(const std::string& vertex, const std::string& fragment) { BuildFromSources(vertex, fragment); }
};

// Neither this source nor the fragment sources below have a #version line, so BuildFromSources has
// to supply it; in, out and layout need GLSL ES 3.00. The output along is there for the link case,
// which reads it with another type.
const char* const kVertex = R"(
layout(location = 0) in vec3 position;
out vec2 along;
void main()
{
    along = position.xy;
    gl_Position = vec4(position, 1.0);
}
)";

// One of the engine's own programs that did not build stops the process: below ES 3.0
// with exit code 1 after the version message, a failed compile or link with the assertion
// naming the step and the place of the check.
TEST(ProgramFailureDeathTest, AProgramThatDidNotBuildStopsTheProcess)
{
    // In this style the child process starts the test binary afresh and runs this test up to the
    // death statement, instead of going on from a forked copy of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SourceProgram unbuilt(kVertex, "out vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n");
            KRW_CHECK_PROGRAM_BUILT(unbuilt); // no context
        },
        ::testing::ExitedWithCode(1), "GL: required version 300 is not supported");

    const struct
    {
        const char* fragment;
        // A regular expression matched against the child's error output, hence the escaped
        // brackets. The line number is left open, so edits to the file do not break it.
        const char* message;
    } cases[] = {
        {"precision mediump float;\nout vec4 FragColor;\nvoid main() { FragColor = undeclared; }\n",
         "Assertion GL::Shader::compile\\(\\{ vert, frag \\}\\) failed at .*ShaderMgrTest.cpp:[0-9]+"},
        // Reads "along" as a vec4 where the vertex stage writes a vec2.
        {"precision mediump float;\nin vec4 along;\nout vec4 FragColor;\nvoid main() { FragColor = along; }\n",
         "Assertion link\\(\\) failed at .*ShaderMgrTest.cpp:[0-9]+"},
    };
    // The context is made inside the statement, so it belongs to the child and ends with it. The
    // first source fails on an undeclared name at compile time; in the second both stages compile
    // and only the link finds the mismatch.
    for (const auto& c : cases)
        EXPECT_DEATH(
            {
                krwtest::OffscreenGL gl;
                SourceProgram program(kVertex, c.fragment);
                KRW_CHECK_PROGRAM_BUILT(program);
            },
            c.message)
            << c.fragment;

    // A program that built goes on.
    krwtest::OffscreenGL gl;
    ASSERT_TRUE(gl.Ready()) << gl.Error();
    SourceProgram built(kVertex, "precision mediump float;\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n");
    // Has to return for a linked program; if it ended the process here, the whole test run would
    // stop with it.
    KRW_CHECK_PROGRAM_BUILT(built);
    EXPECT_TRUE(built.IsLinked());
}

} // namespace
