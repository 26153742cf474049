// The user shader effect: a game's fragment file under Shaders/ compiled as written, the
// time and texture uniforms it may declare, its numeric and image variables, the script
// wait, and the program shared per file.

#include "buffers/TextureMgr.h"
#include "core/CoreMgr.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "render/EffectScene.h"
#include "render/ShaderMgr.h"
#include "render/effects/NShader_UserCustom.h"
#include "render/effects/NShader_UserCustomImpl.h"
#include "script/Parser.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace krw;
using namespace effecttest;

namespace {

// Every uniform the engine fills, the first three variables as floats.
const char* const kAllUniforms = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float time_passed_ms;
uniform float time_passed_delta_ms;
uniform float var0;
uniform float var1;
uniform float var2;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy) * v_colour;
    FragColor = vec4(c.rgb, c.a * min(1.0, time_passed_fraction + time_passed_ms + time_passed_delta_ms + var0 + var1 + var2 + 1.0));
}
)";

// Declares nothing the engine fills.
const char* const kNoUniforms = R"(#version 300 es
precision mediump float;
out vec4 FragColor;
void main()
{
    FragColor = vec4(0.0, 0.0, 1.0, 1.0);
}
)";

// Shows the image of variable 1 where the object is.
const char* const kSampleVar1 = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform sampler2D var1;
uniform float var0;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    FragColor = texture(var1, v_texCoords.xy) * var0 + texture(texture_original, v_texCoords.xy) * (1.0 - var0);
}
)";

// Scene with one opaque red 4 x 4 object at (10, 10), so pixel (11, 11) lies inside it and the
// drawing tests probe there. The tests make effects from the fragment files that SetUp() puts
// under Shaders/. Since effects of one file share a program, a uniform value left by one effect is
// still there for the next, and tests that read uniforms write a marker value first where that
// matters.
class UserShaderEffectTest : public EffectScene
{
protected:
    // The base scene comes first: the files and the object below are handed to the engine it sets
    // up.
    void SetUp() override
    {
        EffectScene::SetUp();
        _engine.Game().Data("Shaders/all.glsl", kAllUniforms);
        _engine.Game().Data("Shaders/none.glsl", kNoUniforms);
        _engine.Game().Data("Shaders/var1.glsl", kSampleVar1);
        // The first 16 characters are "#version 300 es" and its line break, so this file starts at
        // the precision line. Without a version line GLSL ES falls back to version 1.00, which has
        // no fragment output declared with out.
        _engine.Game().Data("Shaders/noversion.glsl", std::string(kNoUniforms).substr(16));
        _obj = AddWithShaders(L"hero", Solid(L"red.png", 4, 4, {255, 0, 0, 255}), 10, 10);
    }

    // The current value of a float uniform of the effect's program.
    static float Uniform(NShader_UserCustom& effect, const char* name)
    {
        // Reads the value stored in the program object, so the program need not be the one in use.
        // A name the program lacks has location -1; glGetUniformfv then writes nothing and the
        // result stays -1.
        NShader_UserCustomImpl* program = effect.GetUserImpl();
        float value = -1.f;
        glGetUniformfv(program->id(), program->uniformLocation(name), &value);
        return value;
    }

    // Effects are made from the raw pointer, so the fixture's reference keeps the object alive
    // while a test uses them.
    std::shared_ptr<NPictureObj> _obj;
};

TEST_F(UserShaderEffectTest, AFileWithoutVersionLineIsNoEffectAndTheScriptDoesNotWait)
{
    // Declared before the redirect, so the stream outlives the redirect that writes to it.
    std::ostringstream errors;
    LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Error, &errors);
    std::shared_ptr<Parser> main = ParserAboutToWait();
    ASSERT_TRUE(main);
    // The last argument asks the script to wait. A failed build has to give no effect before the
    // parser is moved on to WAIT_CMDFIN, as otherwise the script would wait for an effect that
    // does not exist.
    EXPECT_FALSE(NShader_UserCustom::Create(_obj.get(), L"noversion.glsl", {}, 100, true));
    EXPECT_EQ(main->getParserState(), ParserState::TRY_WAIT_CMDFIN) << "left for the line handler to clear";
    EXPECT_NE(errors.str().find("GL::Shader::compile"), std::string::npos) << errors.str();
    EXPECT_FALSE(NShader_UserCustom::Create(_obj.get(), L"missing.glsl", {}, 100, false));
}

TEST_F(UserShaderEffectTest, AFileThatDeclaresNothingDrawsWhatItComputes)
{
    _log.Clear();
    // The file declares neither var0 nor var1, yet x.png is still looked up: the variables are
    // worked through by their text, not by what the program declares.
    auto effect = NShader_UserCustom::Create(_obj.get(), L"none.glsl", {L"1", L"x.png"}, 100, false);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(Shaders(*_obj).SetShader(effect, {}));
    effect->Update(16);
    Frame();
    // Blue where the red object stands: the file's output is drawn as computed, without the
    // picture's colour mixed in.
    EXPECT_EQ(At(11, 11), Rgba(0, 0, 255, 255));
    EXPECT_EQ(_log.Count(L"texture does not exist:x.png"), 1u) << "looked for at every update, said once";
}

TEST_F(UserShaderEffectTest, NumbersAndImageNamesAmongTheVariables)
{
    // This picture exists, so of the texts that are not numbers it is the one that must leave no
    // "does not exist" line.
    Solid(L"img.png", 2, 2, {0, 255, 0, 255});
    struct Case
    {
        std::wstring text;
        bool number;
        float value;
    };
    // The table pins what counts as a number: a sign may lead and the point may come last, but a
    // digit must stand before the point, and eight digits pass where nine do not. Whatever fails
    // this is taken for an image name, so ".5" and "123456789" are looked up as textures.
    const Case cases[] = {
        {L"0.5", true, 0.5f},   {L"2", true, 2.f},      {L"-0.25", true, -0.25f}, {L"+3", true, 3.f},
        {L"5.", true, 5.f},     {L"12345678", true, 12345678.f}, {L".5", false, 0.f},
        {L"123456789", false, 0.f}, {L"img.png", false, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.text));
        _log.Clear();
        auto effect = NShader_UserCustom::Create(_obj.get(), L"all.glsl", {c.text}, 100, false);
        ASSERT_TRUE(effect);
        // The program is shared: start from a known value.
        effect->GetUserImpl()->setUniform(effect->GetUserImpl()->uniformLocation("var0"), -7.f);
        effect->Update(16);
        // For a text that is no number the marker -7 must survive, which shows that no float was
        // written at all, not even 0.
        EXPECT_FLOAT_EQ(Uniform(*effect, "var0"), c.number ? c.value : -7.f);
        const bool lookedUp = _log.Count(L"texture does not exist:" + c.text) == 1;
        EXPECT_EQ(lookedUp, !c.number && c.text != L"img.png");
    }
}

TEST_F(UserShaderEffectTest, AnImageAmongTheVariablesTakesNoFloatAndAMissingOneStopsTheRest)
{
    Solid(L"img.png", 2, 2, {0, 255, 0, 255});
    // A variable's position gives its uniform's number, whatever its kind: the image takes slot 1,
    // so "2" still goes to var2 and does not move up to var1.
    auto effect = NShader_UserCustom::Create(_obj.get(), L"all.glsl", {L"0.5", L"img.png", L"2"}, 100, false);
    ASSERT_TRUE(effect);
    NShader_UserCustomImpl& program = *effect->GetUserImpl();
    for (const char* name : {"var0", "var1", "var2"})
        program.setUniform(program.uniformLocation(name), -7.f);
    effect->Update(16);
    EXPECT_FLOAT_EQ(Uniform(*effect, "var0"), 0.5f);
    // all.glsl declares var1 as a float, not a sampler, and an image variable must not write into
    // it.
    EXPECT_FLOAT_EQ(Uniform(*effect, "var1"), -7.f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "var2"), 2.f);

    _log.Clear();
    // Same file, so the same program: var0 still holds 0.5 from the first effect, and reading 0.25
    // below proves that this effect wrote its own value before it reached the missing image.
    auto missing = NShader_UserCustom::Create(_obj.get(), L"all.glsl", {L"0.25", L"gone.png", L"3"}, 100, false);
    ASSERT_TRUE(missing);
    // The first effect left 2 in var2. The marker makes a skipped write visible.
    program.setUniform(program.uniformLocation("var2"), -7.f);
    // Updated twice, so that the count of log lines below can tell once per effect from once per
    // update.
    missing->Update(16);
    missing->Update(16);
    EXPECT_FLOAT_EQ(Uniform(*missing, "var0"), 0.25f);
    EXPECT_FLOAT_EQ(Uniform(*missing, "var2"), -7.f) << "the variables after a missing image wait";
    EXPECT_EQ(_log.Count(L"ERROR. (ApplyShaderVars) texture does not exist:gone.png"), 1u) << "once per effect";
}

TEST_F(UserShaderEffectTest, MoreImagesThanTextureUnitsAreLoadedWithoutALine)
{
    // The limit depends on the driver, so the number of images is derived from it.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    ASSERT_GT(units, 1);
    std::vector<std::wstring> vars;
    // The bound is inclusive and gives one image more than there are units: with 16 units the
    // names run from img0.png to img16.png, 17 in all.
    for (GLint i = 0; i <= units; ++i)
    {
        vars.push_back(L"img" + std::to_wstring(i) + L".png");
        Solid(vars.back(), 2, 2, {0, 255, 0, 255});
    }
    // Cleared after the pictures are made, so that the lines checked below come from the effect
    // and its drawing.
    _log.Clear();
    auto effect = NShader_UserCustom::Create(_obj.get(), L"none.glsl", vars, 100, false);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(Shaders(*_obj).SetShader(effect, {}));
    effect->Update(16);
    Frame();
    EXPECT_EQ(At(11, 11), Rgba(0, 0, 255, 255));
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);
}

TEST_F(UserShaderEffectTest, AMissingOrBrokenImageIsLoggedOnceThoughAskedForAtEveryUpdate)
{
    // The file can be opened but not decoded. It has to end in the same single failure line as a
    // file that is absent.
    _engine.Game().Data("Images/notes.png", "a text file, not a picture");
    for (const std::wstring image : {L"notes.png", L"gone.png"})
    {
        SCOPED_TRACE(NHelper::toUtf8(image));
        _log.Clear();
        // The long duration keeps the effect within its time: five ticks of 16 ms pass only 80 of
        // the 10000 ms.
        auto effect = NShader_UserCustom::Create(_obj.get(), L"none.glsl", {image}, 10000, false);
        ASSERT_TRUE(effect);
        ASSERT_TRUE(Shaders(*_obj).SetShader(effect, {}));
        // Updated and drawn by the engine's own ticks, as in a game.
        for (int i = 0; i < 5; ++i)
        {
            // The clock moves before the update, so each tick sees 16 ms gone by.
            _engine.Harness().clock.AdvanceMs(16);
            _engine.Harness().Core().Update();
            Frame();
        }
        // Two lines are expected per image, one from the texture manager and one from the effect,
        // and each must appear once although five ticks asked.
        EXPECT_EQ(_log.Count(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/" + image), 1u);
        EXPECT_EQ(_log.Count(L"texture does not exist:" + image), 1u);
        // Takes this image's effect off the object before the next image gets its own.
        Shaders(*_obj).ClearShaders();
    }

    // Asked for by a call (not every frame), a missing file is logged at every call.
    _log.Clear();
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(CTextureMgr::GetInstance().GetResource(NFilepath::EvalKrwPath(L"Images/", L"gone.png"), LIFETIME_DEFAULT));
    EXPECT_EQ(_log.Count(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/gone.png"), 2u);
}

TEST_F(UserShaderEffectTest, AMissingImageAskedForAtEveryUpdateIsTimedEachTimeAndLoggedOnce)
{
    _log.Clear();
    // With var0 at 1 the shader shows only the image of var1, so the pixel turns green as soon as
    // late.png can be read.
    auto effect = NShader_UserCustom::Create(_obj.get(), L"var1.glsl", {L"1", L"late.png"}, 10000, false);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(Shaders(*_obj).SetShader(effect, {}));
    const auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            _engine.Harness().clock.AdvanceMs(16);
            _engine.Harness().Core().Update();
            Frame();
        }
    };
    // The timed loads of the file, and the timed reads of its stream.
    const auto timedLoads = [&] {
        return std::pair{_log.Count(L"[GetResource] /images/late.png, thread: "),
                         _log.Count(L"load_stream. filepath: /images/late.png, thread: ")};
    };
    const std::wstring failed = L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/late.png";
    const auto errorLines = [&] {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            count += line.type == LogType::Error ? 1 : 0;
        return count;
    };
    // Every tick asks for the picture: each request is a timed load that looks for the file
    // again, the missing file's too; its failure is logged once.
    ticks(10);
    const auto [asked, read] = timedLoads();
    EXPECT_GE(asked, 10u);
    EXPECT_EQ(read, asked);
    // Taken after the first ten ticks, when the failure has already been logged. Later ticks must
    // not raise it.
    const size_t errors = errorLines();
    ticks(1);
    // Measured, not assumed, because one tick may ask for the picture more than once. The counts
    // below are multiples of it: with 20 requests so far and 2 per tick, five more ticks must end
    // at 30.
    const size_t perTick = timedLoads().first - asked;
    EXPECT_GE(perTick, 1u);
    ticks(4);
    EXPECT_EQ(timedLoads(), std::pair(asked + 5 * perTick, read + 5 * perTick)) << "every request timed and read";
    EXPECT_EQ(_log.Count(failed), 1u);
    EXPECT_EQ(errorLines(), errors) << "no error line at the later ticks";

    // The file put in place while the effect runs is read at the next tick, once, and drawn;
    // from then on every request is timed and finds it in the pool.
    const std::vector<uint8_t> green{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    // Sixteen bytes, four opaque green RGBA texels, encoded as a 2 x 2 PNG.
    _engine.Game().Data("Images/late.png", spritetest::EncodePng(2, 2, 4, green.data()));
    ticks(1);
    // The sixth tick since the first count adds its usual requests but a single read: the first
    // request loads the file and further ones in that tick find it in the pool.
    EXPECT_EQ(timedLoads(), std::pair(asked + 6 * perTick, read + 5 * perTick + 1)) << "read once more";
    EXPECT_EQ(At(11, 11), Rgba(0, 255, 0, 255));
    ticks(3);
    // Three more ticks raise the requests to nine times perTick, while the reads stand still.
    EXPECT_EQ(timedLoads(), std::pair(asked + 9 * perTick, read + 5 * perTick + 1));
    EXPECT_EQ(_log.Count(failed), 1u);
}

TEST_F(UserShaderEffectTest, AZeroDurationWaitIsReleasedOnceAtTheFirstWholeMillisecond)
{
    std::shared_ptr<Parser> main = ParserAboutToWait();
    ASSERT_TRUE(main);
    // Duration 0 with the wait asked for. Create() itself moves the parser from trying to wait to
    // waiting, before any update.
    auto effect = NShader_UserCustom::Create(_obj.get(), L"all.glsl", {}, 0, true);
    ASSERT_TRUE(effect);
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
    // The effect keeps the id of the parser it holds up, by which the right script can be
    // released.
    EXPECT_EQ(effect->src_script_idx, main->unique_id);
    EXPECT_FALSE(effect->Update(0.5f));
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN) << "half a millisecond passes nothing";
    // The first counted step is cut from 16 to 1 ms. That already passes a duration of 0, so the
    // parser is let go on in this same call.
    EXPECT_FALSE(effect->Update(16.f));
    EXPECT_EQ(effect->passed_ms, 1) << "the first step is at most 1 ms";
    EXPECT_EQ(main->getParserState(), ParserState::PARSE_CONT);
    EXPECT_EQ(_log.Count(L"[CTweenCtrl::Release] releasing unfinished parser state sync"), 1u);

    // The parser waits for something else now: the effect leaves it alone.
    ASSERT_TRUE(main->setParserState(ParserState::TRY_WAIT_CMDFIN));
    // Puts the parser into the very state the effect released it from. The state alone cannot tell
    // whose wait it is, so the effect must remember that it has released its own.
    ASSERT_TRUE(main->setParserState(ParserState::WAIT_CMDFIN));
    EXPECT_FALSE(effect->Update(16.f));
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_CMDFIN);
}

TEST_F(UserShaderEffectTest, TimeUniformsKeepGrowingWhileTheFractionStaysOne)
{
    auto effect = NShader_UserCustom::Create(_obj.get(), L"all.glsl", {}, 100, false);
    ASSERT_TRUE(effect);
    // The first step counts as 1 ms however long the frame was, so the fraction is 1 / 100 = 0.01.
    effect->Update(16.f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_fraction"), 0.01f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_ms"), 1.f);
    // The uniforms carry whole milliseconds: 60.7 gives a delta of 60 and a total of 1 + 60 = 61.
    effect->Update(60.7f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_ms"), 61.f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_delta_ms"), 60.f);
    // Ten steps of 50 ms bring the total to 561, far beyond the duration of 100. The fraction
    // stops at 1 while the milliseconds go on.
    for (int i = 0; i < 10; ++i)
        effect->Update(50.f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_fraction"), 1.f);
    EXPECT_FLOAT_EQ(Uniform(*effect, "time_passed_ms"), 561.f);
}

TEST_F(UserShaderEffectTest, AnImageVariableIsSampledThroughItsSampler)
{
    Solid(L"green.png", 2, 2, {0, 255, 0, 255});
    // var0 is the weight of the image against the object's own picture: 1 shows only green.png, 0
    // only the picture.
    auto shows = NShader_UserCustom::Create(_obj.get(), L"var1.glsl", {L"1", L"green.png"}, 100, false);
    ASSERT_TRUE(shows);
    ASSERT_TRUE(Shaders(*_obj).SetShader(shows, {}));
    Frame();
    EXPECT_EQ(At(11, 11), Rgba(0, 255, 0, 255));

    // A second object of the same file with other values: each draws with its own.
    auto other = AddWithShaders(L"other", Solid(L"blue.png", 4, 4, {0, 0, 255, 255}), 30, 10);
    auto keeps = NShader_UserCustom::Create(other.get(), L"var1.glsl", {L"0", L"green.png"}, 100, false);
    ASSERT_TRUE(keeps);
    ASSERT_TRUE(Shaders(*other).SetShader(keeps, {}));
    // Because the program is shared, the variables have to be set again for each draw. If the
    // second effect's var0 of 0 stayed in force, the first object would turn red instead of green.
    EXPECT_EQ(keeps->GetUserImpl(), shows->GetUserImpl()) << "one program per file";
    Frame();
    EXPECT_EQ(At(11, 11), Rgba(0, 255, 0, 255));
    EXPECT_EQ(At(31, 11), Rgba(0, 0, 255, 255));
}

} // namespace
