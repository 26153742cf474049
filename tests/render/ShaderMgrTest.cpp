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
    EXPECT_TRUE(shaders.Init(GL::Version{3, 0}));
    EXPECT_EQ(shaders.ProgramCount(), 0u);
    std::ostringstream errors;
    LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
    EXPECT_FALSE(shaders.Init(GL::Version{2, 0}));
    EXPECT_EQ(errors.str(), "glsl required version 300 is not supported\n");
}

class ShaderMgrTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_gl.Ready()) << _gl.Error(); }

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
    EXPECT_EQ(_shaders.loadShader(L"vn_NShader_GlyphImpl"), first);

    // The classes the names stand for.
    EXPECT_TRUE(std::dynamic_pointer_cast<NShader_GlyphImpl>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<NShader_SpriteAnimationImpl>(_shaders.loadShader(L"vn_NShader_SpriteAnimationImpl")));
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
    for (int call = 0; call < 2; ++call)
        EXPECT_FALSE(_shaders.loadShader(L"vn_nshader_glyphimpl")) << call;
    ASSERT_EQ(checks.Texts().size(), 2u);
    for (const std::wstring& text : checks.Texts())
    {
        EXPECT_NE(text.find(L"FAILED CHECK: resource"), std::wstring::npos) << text;
        EXPECT_NE(text.find(L"FUNCTION:loadShader"), std::wstring::npos) << text;
    }
    EXPECT_EQ(_shaders.ProgramCount(), 0u);
}

TEST_F(ShaderMgrTest, AContextBelowES3IsRefusedWithoutBuildingAnything)
{
    std::ostringstream errors;
    LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
    EXPECT_FALSE(_shaders.Init(GL::Version{2, 0}));
    EXPECT_NE(errors.str().find("glsl required version 300 is not supported"), std::string::npos);
    EXPECT_EQ(_shaders.ProgramCount(), 0u);
}

TEST_F(ShaderMgrTest, TheProgramsKnowTheirUniformsAndUnits)
{
    NShader_SpriteAnimationImpl sprite;
    ASSERT_TRUE(sprite.IsLinked());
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
        GLint value = -1;
        glGetUniformiv(program.id(), location, &value);
        return value;
    };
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

// The fixed programs' failure paths: at start-up a report and false; later the end of the
// process with exit code 1.
TEST(ProgramFailureTest, AProgramThatDidNotBuildIsReportedOrEndsTheProcess)
{
    GL::AbstractShaderProgram unbuilt; // no context: never built
    {
        krwtest::FailedCheckRecorder checks;
        EXPECT_FALSE(CheckProgramBuilt(unbuilt, ProgramFailurePolicy::Report, "test"));
        ASSERT_EQ(checks.Texts().size(), 1u);
        EXPECT_NE(checks.Texts()[0].find(L"INFO: program: test"), std::wstring::npos);
    }
    EXPECT_EXIT(CheckProgramBuilt(unbuilt, ProgramFailurePolicy::EndProcess, "LineProgram"),
                ::testing::ExitedWithCode(1), "exiting application");
}

} // namespace
