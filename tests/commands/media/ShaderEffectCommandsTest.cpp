// The shader-effect commands run as lines of the main script in the sprite scene: which
// objects get which effect with which duration and variables, the script wait, files that
// do not build or do not exist, and the layer shader with its refusals.

#include "commands/media/MediaCommandsFixture.h"

#include "components/ShaderCtrl.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "render/effects/NShader_UserCustom.h"
#include "script/Parser.h"

#include <sstream>

using namespace krw;
using namespace mediatest;

namespace {

// The object's picture with variable 0 as a tint, and the image of variable 1.
const char* const kWave = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform sampler2D var1;
uniform float var0;
uniform float time_passed_fraction;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy) * v_colour;
    FragColor = mix(c, texture(var1, v_texCoords.xy), var0 * time_passed_fraction);
}
)";

const char* const kPlain = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = texture(texture_original, v_texCoords.xy) * v_colour;
}
)";

class ShaderEffectCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        Image("room.png", 8, 8, {200, 100, 50, 255});
        Image("noise.png", 8, 8, {0, 0, 255, 255});
        Data("Shaders/wave.glsl", kWave);
        Data("Shaders/fx.glsl", kPlain);
        Data("Shaders/blur.glsl", kPlain);
        Data("Shaders/broken.glsl", "#version 300 es\nthis is not a shader\n");
        _bg = Background(L"bg", "room.png");
        ASSERT_TRUE(_bg);
        // The files at hand, so a waiting line runs once, as it does after its fetch.
        for (const wchar_t* file : {L"wave.glsl", L"fx.glsl", L"blur.glsl", L"broken.glsl"})
            ASSERT_EQ(RunFetched(std::wstring(L"shaderEffect nobody ") + file), CMD_OK);
    }

    static const CShaderCtrl::Shaders& Shaders(NObj& obj)
    {
        return obj.GetAbstractState().FindComponent<CShaderCtrl>()->GetShaders();
    }
    static NShader_UserCustom* Effect(NObj& obj, size_t index = 0)
    {
        const CShaderCtrl::Shaders& shaders = Shaders(obj);
        return index < shaders.size() ? dynamic_cast<NShader_UserCustom*>(shaders[index].get()) : nullptr;
    }
    // A script line that the fetch of its shader file makes run again, as the parser does.
    CommandResult Script(const std::wstring& line)
    {
        CommandResult result = RunScriptLine(line);
        for (int run = 0; run < 4 && result == CMD_WAIT_FETCH; ++run)
        {
            if (!_engine.DrainWorker())
                break;
            result = RunScriptLine(line);
        }
        return result;
    }

    std::shared_ptr<NObj> _bg;
    std::ostringstream _compilerErrors;
    LibraryOutput::ScopedRedirect _redirect{LibraryOutput::Stream::Error, &_compilerErrors};
};

TEST_F(ShaderEffectCommandsTest, AWaitingEffectHoldsTheScriptForItsDurationAndThenStays)
{
    EXPECT_EQ(Script(L".shaderEffect bg wave.glsl 2000 0.5 noise.png"), CMD_OK);
    NShader_UserCustom* effect = Effect(*_bg);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->shader_filename_in_shaders, L"wave.glsl");
    EXPECT_EQ(effect->duration_ms, 2000);
    EXPECT_EQ(effect->shader_vars, (std::vector<std::wstring>{L"0.5", L"noise.png"}));
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN);

    for (int i = 0; i < 19; ++i)
        Advance(100);
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN) << "1.9 seconds in";
    Advance(100);
    Advance(100);
    EXPECT_NE(Main().getParserState(), ParserState::WAIT_CMDFIN);
    EXPECT_EQ(Effect(*_bg), effect) << "the effect stays after its duration";
    Frame();
}

TEST_F(ShaderEffectCommandsTest, TheWordsAfterTheObjects)
{
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        size_t effects;
        int32_t duration;
        std::vector<std::wstring> variables;
    } cases[] = {
        {L"shaderEffect bg fx.glsl", CMD_OK, 1, 0, {}},
        {L"shaderEffect bg fx.glsl 500", CMD_OK, 1, 500, {}},
        {L"shaderEffect bg fx.glsl 1500.7 1 2", CMD_OK, 1, 1500, {L"1", L"2"}},
        // The duration's place holds a word: duration 0, and the word is no variable.
        {L"shaderEffect bg fx.glsl abc 1", CMD_OK, 1, 0, {L"1"}},
        {L"shaderEffect bg none", CMD_OK, 0, 0, {}},
        {L"shaderEffect bg nosuch.glsl", CMD_ERROR, 1, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Script(L"shaderEffect bg blur.glsl 7"), CMD_OK);
        EXPECT_EQ(Script(c.line), c.result);
        ASSERT_EQ(Shaders(*_bg).size(), c.effects);
        if (c.effects == 0 || c.result != CMD_OK)
            continue;
        NShader_UserCustom* effect = Effect(*_bg);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->duration_ms, c.duration);
        EXPECT_EQ(effect->shader_vars, c.variables);
    }
    // Removing from an object without effects.
    ASSERT_EQ(Script(L"shaderEffect bg none"), CMD_OK);
    EXPECT_EQ(Script(L"shaderEffect bg none"), CMD_OK);
    EXPECT_TRUE(Shaders(*_bg).empty());
}

TEST_F(ShaderEffectCommandsTest, AddingKeepsTheEffectsBefore)
{
    ASSERT_EQ(Script(L"shaderEffect bg blur.glsl"), CMD_OK);
    ASSERT_EQ(Script(L"shaderEffectAdd bg fx.glsl 100 3"), CMD_OK);
    ASSERT_EQ(Shaders(*_bg).size(), 2u);
    EXPECT_EQ(Effect(*_bg, 0)->shader_filename_in_shaders, L"blur.glsl");
    EXPECT_EQ(Effect(*_bg, 1)->shader_filename_in_shaders, L"fx.glsl");
    EXPECT_EQ(Effect(*_bg, 1)->shader_vars, (std::vector<std::wstring>{L"3"}));
    // "none" is the name of a file for the adding form.
    EXPECT_EQ(Script(L"shaderEffectAdd bg none"), CMD_ERROR);
    EXPECT_EQ(Shaders(*_bg).size(), 2u);
}

TEST_F(ShaderEffectCommandsTest, OnlyTheFirstObjectsEffectHoldsAWaitingScript)
{
    const std::shared_ptr<NObj> b = Background(L"b", "room.png");
    EXPECT_EQ(Script(L".shaderEffect bg, b fx.glsl 500"), CMD_OK);
    ASSERT_TRUE(Effect(*_bg));
    ASSERT_TRUE(Effect(*b));
    EXPECT_TRUE(Effect(*_bg)->sync_cmd);
    EXPECT_FALSE(Effect(*b)->sync_cmd);
    EXPECT_EQ(Main().getParserState(), ParserState::WAIT_CMDFIN);
}

// The controller logs the program that does not build; the line succeeds and the script
// reads on. The adding form keeps the effects the object has; the replacing form replaces
// them all the same.
TEST_F(ShaderEffectCommandsTest, AFileThatDoesNotBuildIsLoggedAndTheScriptGoesOn)
{
    ASSERT_EQ(Script(L"shaderEffect bg blur.glsl"), CMD_OK);
    const struct
    {
        const wchar_t* line;
        size_t effectsLeft;
    } cases[] = {
        {L"shaderEffectAdd bg broken.glsl", 1u},
        {L".shaderEffect bg broken.glsl 500", 0u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        _log.Clear();
        EXPECT_EQ(Script(c.line), CMD_OK);
        EXPECT_EQ(_log.Count(L"[SetShader] shader is null! shader likely has invalid syntax"), 1u);
        EXPECT_NE(Main().getParserState(), ParserState::WAIT_CMDFIN) << "no effect holds the script";
        EXPECT_EQ(Shaders(*_bg).size(), c.effectsLeft);
    }
    // A line whose objects have no effect control does not try to build anything.
    EXPECT_EQ(Script(L"shaderEffect nobody broken.glsl"), CMD_OK);
}

TEST_F(ShaderEffectCommandsTest, TheLayerShader)
{
    const auto layerShader = [this]() { return Vars().shader_auto_applied.getCurVal(); };
    ASSERT_EQ(Script(L"shaderEffectAuto 10 20 blur.glsl 300 0.5"), CMD_OK);
    ASSERT_TRUE(layerShader().shader);
    EXPECT_EQ(layerShader().layer_min, 10);
    EXPECT_EQ(layerShader().layer_max, 20);
    const std::shared_ptr<NShader> blur = layerShader().shader;
    auto* effect = dynamic_cast<NShader_UserCustom*>(blur.get());
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->duration_ms, 300);
    EXPECT_EQ(effect->shader_vars, (std::vector<std::wstring>{L"0.5"}));
    EXPECT_FALSE(effect->sync_cmd);

    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* errorLine;
        bool kept;
    } cases[] = {
        {L"shaderEffectAuto 1 2 broken.glsl", CMD_ERROR, L"Execute_shaderEffectAuto failed", true},
        {L"shaderEffectAuto a 2 fx.glsl", CMD_INVALID_TOKENS, nullptr, true},
        {L"shaderEffectAuto 1 2", CMD_INVALID_TOKENS, nullptr, true},
        {L"shaderEffectAuto 1 2 nosuch.glsl", CMD_ERROR, nullptr, true},
        {L"shaderEffectAuto 10 20 \"\"", CMD_INVALID_TOKENS, nullptr, false},
        {L"shaderEffectAuto none", CMD_OK, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Vars().shader_auto_applied.setCurVal(SysVars::AutoShader{10, 20, blur});
        _log.Clear();
        EXPECT_EQ(Script(c.line), c.result);
        if (c.errorLine)
        {
            EXPECT_EQ(_log.Count(c.errorLine), 1u);
        }
        EXPECT_EQ(layerShader().shader, c.kept ? blur : nullptr);
        EXPECT_EQ(layerShader().layer_min, c.kept ? 10 : -1);
    }

    // Objects sorted by their distance to the camera have no layers to pick.
    Vars().object_sort_by_camera_z.setCurVal(true);
    Vars().shader_auto_applied.setCurVal(SysVars::AutoShader{10, 20, blur});
    _log.Clear();
    EXPECT_EQ(Script(L"shaderEffectAuto 10 20 fx.glsl"), CMD_ERROR);
    EXPECT_EQ(_log.Count(L"cannot use shaderEffectAuto when object_sort_by_camera_z true"), 1u);
    EXPECT_EQ(layerShader().shader, blur);
    EXPECT_EQ(Script(L"shaderEffectAuto none"), CMD_OK);
    EXPECT_EQ(layerShader().shader, nullptr);
}

} // namespace
