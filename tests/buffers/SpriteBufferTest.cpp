// The sprite buffer: what an object's picture looks like in the scene through the built-in
// program, one program or a chain, and what the draw leaves behind (blend mode, depth
// test, render calls, the debug outline, effect timing).

#include "buffers/BufferMgr.h"
#include "buffers/RenderResource.h"
#include "buffers/SpriteBufferImpl.h"
#include "buffers/SpriteScene.h"

#include "foundation/DataCheck.h"
#include "buffers/Texture.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "components/ShaderCtrl.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/NShader.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Texture2D.h"

#include <GLES3/gl3.h>

#include <optional>
#include <string>
#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

// A program that writes one function of its input texture's colour.
class ColourProgram : public NShader_SpriteImpl
{
public:
    // The expression is pasted into the shader source as the output value, so it must be a GLSL
    // vec4; it can use t, the sampled colour. A mistake in it shows up as a program that does not
    // link.
    explicit ColourProgram(const std::string& expression)
    {
        const std::string fragment = R"(precision mediump float;
uniform sampler2D tex;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 t = texture(tex, v_texCoords.xy);
    FragColor = )" + expression + R"(;
}
)";
        // The uniform is set only on a linked program. Unit 0 here has to match the unit that
        // bindTexture binds to, or the shader would sample another texture.
        if (BuildSpriteProgram(SharedVertexSource(), fragment) == GL::ProgramBuild::Linked)
            setUniform(uniformLocation("tex"), int32_t(0));
    }
    NShader_SpriteImpl& bindTexture(GL::Texture2D& texture) override
    {
        texture.bind(0);
        return *this;
    }
};

// An effect that only counts the time it was advanced by; with a program or without.
class CountingEffect : public NShader
{
public:
    // The program may be null: that is how the tests make an effect that has nothing to draw with.
    CountingEffect(const std::wstring& name, std::shared_ptr<NShader_SpriteImpl> program) : NShader(name)
    {
        _impl = std::move(program);
    }
    // Adds up each step it is given, so a test can compare the total with the engine's update
    // delta. The sum is a double, which keeps rounding small next to the tolerance of 1e-3.
    bool Update(float dt) override
    {
        advancedMs += dt;
        return false;
    }
    double advancedMs = 0;
};

const Rgba kSpriteBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kGreen{0, 255, 0, 255};

std::shared_ptr<Texture> Plain(int w, int h, Rgba colour)
{
    return MakeTexture(w, h, [colour](int, int) { return colour; });
}

class SpriteBufferTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        // The base scene is set up first. An assertion that fails in SetUp keeps the test body
        // from running, so no test draws with a program that did not link.
        SpriteScene::SetUp();
        ASSERT_TRUE(_invertRed->IsLinked());
        ASSERT_TRUE(_rotate->IsLinked());
        ASSERT_TRUE(_halve->IsLinked());
    }

    // The GL blend state: enabled, equations and factors.
    static std::vector<GLint> BlendState()
    {
        // Seven values in a fixed order, the enable flag and then the six queries of the loop, so
        // two states can be compared as whole vectors.
        std::vector<GLint> state{glIsEnabled(GL_BLEND)};
        for (GLenum name : {GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB,
                            GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA})
        {
            GLint value = 0;
            glGetIntegerv(name, &value);
            state.push_back(value);
        }
        return state;
    }

    // Fatal boxes so far that show the text.
    size_t FatalBoxesWith(const std::string& text)
    {
        // Counts over the whole list of boxes, including those from earlier draws; a test takes
        // the number before and after and looks at the difference.
        size_t n = 0;
        for (const std::string& box : _engine.Harness().app.FatalBoxes())
            n += box.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    // A 16 x 16 PNG file of one colour in the game folder.
    void PlainPngFile(const char* file, const Rgba& colour)
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16 * 16; ++i)
            pixels.insert(pixels.end(), {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), uint8_t(colour[3])});
        _engine.Game().Data(file, EncodePng(16, 16, 4, pixels.data()));
    }

    // Game ticks of that length, each updated and drawn as the engine runs them.
    void Ticks(int count, double ms)
    {
        for (int tick = 0; tick < count; ++tick)
        {
            // The clock moves before the update, so the update sees this tick's time, and the
            // frame then draws the state the update left. Ticks(12, 30) runs 360 ms of game time.
            _engine.Harness().clock.AdvanceMs(ms);
            _engine.Harness().Core().Update();
            Frame();
        }
    }

    // These are built while the fixture is constructed, ahead of SetUp, so a GL context has to be
    // current by then. Each one gives a different result from the others, which lets a test tell
    // from the final colour which programs ran and in what order.
    std::shared_ptr<ColourProgram> _invertRed = std::make_shared<ColourProgram>("vec4(1.0 - t.r, t.g, t.b, t.a)");
    std::shared_ptr<ColourProgram> _rotate = std::make_shared<ColourProgram>("vec4(t.g, t.b, t.r, t.a)");
    std::shared_ptr<ColourProgram> _halve = std::make_shared<ColourProgram>("vec4(t.rgb * 0.5, t.a)");
};

TEST_F(SpriteBufferTest, AnObjectIsDrawnAtItsPlaceInItsFrameSizeFromThatFrameOnly)
{
    // A 256 x 32 sheet of four 64 x 32 frames, each of its own colour.
    const Rgba bands[] = {{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}, {200, 200, 0, 255}};
    // The column picks the band: x 0 to 63 gives bands[0], and x 192 to 255 gives bands[3].
    std::shared_ptr<Texture> sheet = MakeTexture(256, 32, [&](int x, int) { return bands[x / 64]; });
    for (int frame = 0; frame < 4; ++frame)
    {
        // The rectangle is in fractions of the sheet: frame 2 starts at 0.5, texel column 128, and
        // is a quarter wide, 64 texels. Those 64 x 32 texels are also the size drawn on the
        // screen.
        auto obj = Add(L"sheet", sheet, 200.f, 300.f, {0.25f * float(frame), 0.f, 0.25f, 1.f});
        Frame();
        EXPECT_EQ(CountOtherThan({200, 300, 64, 32}, bands[frame]), 0) << "frame " << frame << ": " << At(230, 310) ;
        // One point just outside each side. The drawn area covers x 200 to 263 and y 300 to 331,
        // so 264 and 332 are already outside.
        for (const auto& [x, y] : {std::pair{199, 310}, {264, 310}, {230, 299}, {230, 332}})
            EXPECT_EQ(At(x, y), kSpriteBlack) << "frame " << frame << " outside at " << x << ", " << y;
        EXPECT_EQ(Render().GetRenderCallCount(), 1);
        // Destroyed before the next round, so that each frame draws a single sprite and the render
        // call count stays at one.
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, ThePictureIsUprightAndUnmirrored)
{
    // Top-left quarter red, the rest blue: only the top-left of the drawn rectangle is red.
    Add(L"corner", MakeTexture(8, 8, [](int x, int y) { return x < 4 && y < 4 ? kRed : kBlue; }), 40.f, 20.f);
    Frame();
    // The samples are the texels (1, 1), (6, 1), (1, 6) and (6, 6) of the picture, one per
    // quarter. A flip or a mirroring would move the red to another of them.
    EXPECT_EQ(At(41, 21), kRed);
    EXPECT_EQ(At(46, 21), kBlue);
    EXPECT_EQ(At(41, 26), kBlue);
    EXPECT_EQ(At(46, 26), kBlue);
}

TEST_F(SpriteBufferTest, TheBuiltInProgramBlendsIntoTheNextFrameAndAppliesTheMask)
{
    const struct
    {
        const char* what;
        float passedMs;
        bool masked;
        Rgba left;
        Rgba right;
    } cases[] = {
        {"start of the frame", 0.f, false, kRed, kRed},
        {"half way: two thirds of the next over a third of the shown", 50.f, false, {85, 0, 170, 255}, {85, 0, 170, 255}},
        {"end of the frame", 100.f, false, kBlue, kBlue},
        {"half way under a multiply mask over the left half", 50.f, true, {85, 0, 170, 255}, kSpriteBlack},
        {"end of the frame under the mask", 100.f, true, kBlue, kSpriteBlack},
    };
    for (const auto& c : cases)
    {
        auto obj = Add(L"fading", nullptr, 0.f, 0.f);
        CSpriteAnimationCtrl::Data& data = obj->Animation()._data;
        // The frames get their textures directly, without files. Red is the shown frame and blue
        // the next; the duration is text and gives the 100 ms that passedMs is measured against.
        for (const Rgba& colour : {kRed, kBlue})
        {
            AnimFrame frame;
            frame.texture_cached = Plain(16, 16, colour);
            frame.duration = L"100";
            data.anim_vec.push_back(frame);
        }
        data.anim_type = AnimLoopType::REPEAT;
        data.transition_type = 1;
        ASSERT_TRUE(obj->Animation().UpdateAnimationToIdx(0));
        // Set after the frame has been chosen, so the draw sees exactly this time. At 50 ms red
        // keeps a third, 255 / 3 = 85, and blue gets two thirds, 170.
        data.frame_passed_ms = c.passedMs;
        std::shared_ptr<NPictureObj> mask;
        if (c.masked)
        {
            // The mask is 8 pixels wide over a sprite of 16, so the sample at x 3 lies under it
            // and the one at x 12 beside it, where the sprite must vanish.
            mask = Add(L"mask", Plain(8, 16, {255, 255, 255, 255}), 0.f, 0.f, {0.f, 0.f, 1.f, 1.f}, NType::mask,
                       kOmitBuffer);
            ASSERT_TRUE(obj->Mask().SetMask(mask, CMask::kApplyNormal));
        }
        Frame();
        EXPECT_TRUE(Near(At(3, 8), c.left, 2)) << c.what << ": " << At(3, 8);
        EXPECT_TRUE(Near(At(12, 8), c.right, 2)) << c.what << ": " << At(12, 8);
        obj->Destroy();
        if (mask)
            mask->Destroy();
    }
}

TEST_F(SpriteBufferTest, ProgramsApplyLastFirstThroughTheTwoTargetsOfTheTexturesSize)
{
    // The sprite (200, 100, 50); A inverts red, B rotates the channels, C halves them.
    const struct
    {
        const char* what;
        std::vector<ColourProgram*> programs;
        Rgba scene;
        std::optional<Rgba> target0;
        std::optional<Rgba> target1;
    } cases[] = {
        {"A alone draws the sprite", {_invertRed.get()}, {55, 100, 50, 255}, {}, {}},
        {"A, B: B writes target 1, A draws it", {_invertRed.get(), _rotate.get()}, {155, 50, 200, 255}, {},
         Rgba{100, 50, 200, 255}},
        {"A, B, C: C writes 0, B writes 1, A draws",
         {_invertRed.get(), _rotate.get(), _halve.get()},
         {205, 25, 100, 255},
         Rgba{100, 50, 25, 255},
         Rgba{50, 25, 100, 255}},
    };
    // The three-program case, step by step: C halves (200, 100, 50) to (100, 50, 25) in target 0,
    // B rotates that to (50, 25, 100) in target 1, and A inverts red, 255 - 50 = 205, giving (205,
    // 25, 100) in the scene.
    std::shared_ptr<Texture> sprite = Plain(256, 32, {200, 100, 50, 255});
    for (const auto& c : cases)
    {
        auto obj = Add(L"chained", sprite, 10.f, 10.f);
        Frame();
        // The frame has already drawn the sprite with the built-in program; clearing removes that
        // picture, so what is read back comes from the chain alone.
        Render().ClearRender();
        // A vector of ColourProgram pointers does not convert to one of base class pointers, so a
        // new vector is built from the range.
        obj->Buffer().RenderWithTextures(*obj, std::vector<NShader_SpriteImpl*>(c.programs.begin(), c.programs.end()));
        EXPECT_EQ(CountOtherThan({10, 10, 256, 32}, c.scene), 0) << c.what << ": " << At(100, 20);
        EXPECT_EQ(At(9, 20), kSpriteBlack) << c.what;
        // The targets are looked up by size, so the texture's 256 x 32 has to be given here to
        // reach the pair that the chain wrote to.
        const std::shared_ptr<CBufferMgr::RenderResource> targets = CBufferMgr::GetInstance().GetRenderResource(256, 32);
        for (size_t k = 0; k < 2; ++k)
        {
            const std::optional<Rgba>& expected = k == 0 ? c.target0 : c.target1;
            // An empty expectation means that the case makes no claim about this target. The
            // targets are fetched from the manager by size, so a later case may find a picture
            // that an earlier one left there.
            if (!expected)
                continue;
            ASSERT_EQ(targets->textures[k]->size(), (CoreMath::Vector2<int>{256, 32}));
            const GL::Image2D image = targets->framebuffers[k]->read({0, 0, 256, 32});
            // Two opposite corners and the middle: a pass that filled only part of the target
            // would miss at least one corner.
            for (const auto& [x, y] : {std::pair{0, 0}, {255, 31}, {128, 16}})
            {
                const uint8_t* p = image.PixelAt(x, y);
                EXPECT_TRUE(Near({p[0], p[1], p[2], p[3]}, *expected, 1))
                    << c.what << ": target " << k << " at " << x << ", " << y;
            }
        }
        obj->Destroy();
    }
}

// The colour depends on the order: rotating first gives (100, 50, 200) and inverting red then
// (155, 50, 200), as expected here. The other way round it would be (100, 50, 55). The effect
// added last is thus applied first, as in the chain above.
TEST_F(SpriteBufferTest, TheObjectsEffectsDrawItThroughTheirPrograms)
{
    auto obj = Add(L"effects", Plain(16, 16, {200, 100, 50, 255}), 0.f, 0.f);
    auto* shaders = obj->GetState().EmplaceComponent(std::make_unique<CShaderCtrl>());
    shaders->AddShader(std::make_shared<CountingEffect>(L"first", _invertRed));
    shaders->AddShader(std::make_shared<CountingEffect>(L"second", _rotate));
    Frame();
    EXPECT_TRUE(Near(At(8, 8), {155, 50, 200, 255}, 1)) << At(8, 8);
}

TEST_F(SpriteBufferTest, AnEffectWithoutAProgramIsOneErrorLineAndTheObjectIsNotDrawn)
{
    const struct
    {
        std::vector<std::wstring> withoutProgram;
        bool withAProgramToo;
    } cases[] = {
        {{L"broken"}, false},
        {{L"first_broken", L"second_broken"}, false},
        {{L"broken_beside_a_good_one"}, true},
    };
    for (const auto& c : cases)
    {
        auto obj = Add(L"effects", Plain(16, 16, kRed), 0.f, 0.f);
        auto* shaders = obj->GetState().EmplaceComponent(std::make_unique<CShaderCtrl>());
        // The good effect is added ahead of the broken one, yet the object must still stay
        // undrawn: one missing program stops the whole draw, not just its own step.
        if (c.withAProgramToo)
            shaders->AddShader(std::make_shared<CountingEffect>(L"good", _invertRed));
        for (const std::wstring& name : c.withoutProgram)
            shaders->AddShader(std::make_shared<CountingEffect>(name, nullptr));
        // A data check that has been reported stays silent afterwards, so without this the second
        // and third cases would find no line to count.
        ForgetReportedDataChecks();
        _log.Clear();
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        // The check "shader_impl" of the draw, at error level, once however many effects
        // lack a program and however many frames meet them.
        EXPECT_EQ(_log.Count(L"FAILED CHECK: shader_impl \n"), 1u);
        EXPECT_EQ(_log.Count(L"FUNCTION:Render\n"), 1u);
        EXPECT_EQ(At(8, 8), kSpriteBlack);
        EXPECT_EQ(Render().GetRenderCallCount(), 0);
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, AnEffectAdvancesByOneUpdateDeltaPerTickHoweverOftenItIsDrawn)
{
    for (int draws : {1, 4})
    {
        auto obj = Add(L"timed", Plain(16, 16, kRed), 0.f, 0.f);
        auto effect = std::make_shared<CountingEffect>(L"timed_effect", _invertRed);
        obj->GetState().EmplaceComponent(std::make_unique<CShaderCtrl>())->AddShader(effect);
        // Only the difference from here on is compared, so any time the effect took on while being
        // added does not matter.
        const double before = effect->advancedMs;
        _engine.Harness().clock.AdvanceMs(16);
        _engine.Harness().Core().Update();
        const double delta = CTimeMgr::GetInstance().GetDeltaUpdateMs();
        // With a delta of zero the comparison below would hold even for an effect that is never
        // advanced.
        ASSERT_GT(delta, 0.0);
        // All these draws follow a single update. Whether the effect moves in the update or at a
        // draw, four draws must add no more than one.
        for (int i = 0; i < draws; ++i)
            Frame();
        EXPECT_NEAR(effect->advancedMs - before, delta, 1e-3) << draws << " draws";
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, AnObjectWithoutAnImageDrawsNothingAndSaysNothingMore)
{
    // Just the eight signature bytes of a PNG file, with no picture data after them: the file
    // opens and looks like a PNG but cannot be decoded.
    _engine.Game().Data("Images/cut.png", std::string("\x89PNG\r\n\x1a\n", 8));
    const struct
    {
        const char* what;
        std::wstring image;
    } cases[] = {
        {"no image loaded", L""},
        {"a missing file", L"nowhere.png"},
        {"a file that does not decode", L"cut.png"},
    };
    for (const auto& c : cases)
    {
        auto obj = Add(L"empty", nullptr, 0.f, 0.f);
        if (!c.image.empty())
        {
            EXPECT_FALSE(obj->Animation().loadTextureFromFile(c.image)) << c.what;
        }
        // Counted after the load, whose own complaints are allowed; from here on the three draws
        // must not add a line.
        const size_t lines = _log.Lines().size();
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        EXPECT_EQ(_log.Lines().size(), lines) << c.what;
        EXPECT_EQ(Render().GetRenderCallCount(), 0) << c.what;
        EXPECT_EQ(CountOtherThan({0, 0, 32, 32}, kSpriteBlack), 0) << c.what;
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, APlayModeOutsideTheTableStaysOnItsLastFrameWithOneLinePerCauseAndNoBox)
{
    // Two 16 x 16 frames of 50 ms, red then blue, in play mode 3: after the last frame the
    // stepping names frame 2 at every update, and every draw asks for it as the next frame.
    PlainPngFile("Images/red.png", kRed);
    PlainPngFile("Images/blue.png", kBlue);
    SysVars::AnimRes odd;
    // The first token is the play mode, followed by pairs of an image file and its duration in
    // milliseconds.
    odd.tokens = {L"3", L"red.png", L"50", L"blue.png", L"50"};
    Vars().animations.pushCurVal()[L"odd"] = odd;

    ForgetReportedDataChecks();
    auto obj = Add(L"odd", nullptr, 0.f, 0.f);
    ASSERT_TRUE(obj->Animation().loadTextureFromFile(L"odd"));
    // Cleared after the load, so the counts below cover only the twelve ticks.
    _log.Clear();
    const size_t boxes = _engine.Harness().app.FatalBoxes().size();
    Ticks(12, 30);
    // With two frames the last index is 1. The steps and draws that ask for index 2 fail, and the
    // animation keeps the frame it has.
    EXPECT_EQ(obj->Animation()._data.frame_idx, 1);
    EXPECT_EQ(CountOtherThan({0, 0, 16, 16}, kBlue), 0) << At(8, 8);
    EXPECT_EQ(_engine.Harness().app.FatalBoxes().size(), boxes) << "no box at a draw";
    // There are two causes and each leaves its own line: the range check, failed by asking for a
    // texture at index 2 of 2 frames, and the refused step to that index. Twelve ticks repeat
    // both, but each is logged once.
    EXPECT_EQ(_log.Count(L"FAILED CHECK: ((frame_index >= 0) && (frame_index < data.anim_vec.size())) \n"), 1u);
    EXPECT_EQ(_log.Count(L"FUNCTION:getTextureForFrameIdx\nINFO: odd\n"), 1u);
    EXPECT_EQ(_log.Count(L"cannot update animation to idx: 2"), 1u);
    obj->Destroy();
}

TEST_F(SpriteBufferTest, AFrameImageMissingWhenItIsShownOrDrawnIsOneLineAndThePictureStays)
{
    // Frames that keep no texture are fetched when the stepping shows them and when the
    // draw blends towards them; the second one's file is not there.
    PlainPngFile("Images/red.png", kRed);
    SysVars::AnimRes uncached;
    uncached.tokens = {L"1", L"red.png", L"50", L"gone.png", L"50"};
    // With this setting the frames hold no texture of their own, so gone.png is looked for again
    // while the animation runs and not just at the load, which therefore succeeds.
    uncached.cache_type = 1;
    Vars().animations.pushCurVal()[L"uncached"] = uncached;

    auto obj = Add(L"uncached", nullptr, 0.f, 0.f);
    ASSERT_TRUE(obj->Animation().loadTextureFromFile(L"uncached"));
    _log.Clear();
    const size_t boxes = _engine.Harness().app.FatalBoxes().size();
    Ticks(12, 30);
    // Red is the first frame. The second one cannot be fetched, so neither the step to it nor the
    // blend towards it may change the picture.
    EXPECT_EQ(CountOtherThan({0, 0, 16, 16}, kRed), 0) << At(8, 8);
    EXPECT_EQ(_engine.Harness().app.FatalBoxes().size(), boxes);
    EXPECT_TRUE(_log.ErrorsLoggedIn(L"animation texture does not exist: /images/gone.png", L"getTextureForFrameIdx"));
    EXPECT_EQ(_log.Count(L"animation texture does not exist: /images/gone.png"), 1u);
    EXPECT_EQ(_log.Count(L"loadFromStream FAILED. filepath:/images/gone.png"), 1u);

    // Asked for by a call, it is logged at every call.
    _log.Clear();
    std::shared_ptr<Texture> slot;
    // Index 1 is the frame of gone.png. The once-only rule of the ticks does not apply to direct
    // calls: two calls give two lines.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(obj->Animation().getTextureForFrameIdx(1, slot));
    EXPECT_EQ(_log.Count(L"animation texture does not exist: /images/gone.png"), 2u);
    obj->Destroy();
}

TEST_F(SpriteBufferTest, TheFirstDrawTakesTheSharedUnitQuadAndACloneSharesIt)
{
    auto first = Add(L"first", Plain(16, 16, kRed), 0.f, 0.f);
    auto second = Add(L"second", Plain(32, 8, kBlue), 40.f, 0.f);
    // The buffer has no quad until it is first drawn, so code that asks for it earlier has to
    // expect null.
    EXPECT_EQ(first->Buffer().GetImpl(), nullptr);
    Frame();
    const std::shared_ptr<CSpriteBufferImpl> quad = first->Buffer().GetImpl();
    ASSERT_NE(quad, nullptr);
    // The sprites are 16 x 16 and 32 x 8 and still share one 1 x 1 quad: the size comes from the
    // draw and not from the vertices, so changing this quad for one sprite would change it for
    // both.
    EXPECT_EQ(second->Buffer().GetImpl(), quad);
    EXPECT_EQ(quad, CBufferMgr::GetInstance().GetSpriteBufferImpl(1, 1));
    std::unique_ptr<CComponent> clone = first->Buffer().Clone();
    // Checks the type before the static_cast below, which would be undefined on a component of
    // another class.
    ASSERT_NE(dynamic_cast<CSpriteBuffer*>(clone.get()), nullptr);
    EXPECT_EQ(static_cast<CSpriteBuffer&>(*clone).GetImpl(), quad);
}

TEST_F(SpriteBufferTest, AnObjectMissingAPartOfItsPictureIsAFailedCheck)
{
    const struct
    {
        unsigned omit;
        const char* check;
    } cases[] = {
        {kOmitTransform, "FAILED CHECK: state.HasComponent<CTransform>() \n"},
        {kOmitAnimation, "FAILED CHECK: state.HasComponent<CSpriteAnimationCtrl>() \n"},
        {kOmitMask, "FAILED CHECK: state.HasComponent<CSpriteAnimationCtrl>() && state.HasComponent<CMask>() \n"},
    };
    for (const auto& c : cases)
    {
        auto obj = Add(L"partial", Plain(16, 16, kRed), 0.f, 0.f, {0.f, 0.f, 1.f, 1.f}, NType::cg, c.omit);
        // One frame must add exactly one box. The count is taken after the object is added, so
        // only the draw can raise it.
        const size_t before = FatalBoxesWith(c.check);
        Frame();
        EXPECT_EQ(FatalBoxesWith(c.check), before + 1) << c.check;
        EXPECT_EQ(At(8, 8), kSpriteBlack);
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, AlphaZeroDrawsNothingButStillHandsOnTheOutline)
{
    // Both settings are needed by this test: they are what makes the outline appear around the
    // sprite.
    CoreHelper::CoreVars().runMode = 3;
    CoreHelper::CoreVars().debugDrawOutlines = true;
    for (float alpha : {0.f, 255.f})
    {
        auto obj = Add(L"outlined", Plain(16, 16, kRed), 100.f, 100.f);
        obj->Colour().SetColour(CoreMath::Colour(255.f, 255.f, 255.f, alpha));
        Frame();
        EXPECT_EQ(At(108, 108), alpha > 0 ? kRed : kSpriteBlack) << alpha;
        // The outline is not part of the render call count: at alpha zero the count is 0 although
        // the outline is on the screen.
        EXPECT_EQ(Render().GetRenderCallCount(), alpha > 0 ? 1 : 0) << alpha;
        EXPECT_GT(CountOtherThan({98, 98, 20, 20}, kGreen), 0);
        // The area reaches two pixels past the 16 x 16 sprite on each side, 400 pixels in all.
        // Fewer than 400 that are not green means some green was drawn; more than none means that
        // green does not fill the area.
        EXPECT_LT(CountOtherThan({98, 98, 20, 20}, kGreen), 20 * 20) << alpha << ": the outline";
        obj->Destroy();
    }
}

TEST_F(SpriteBufferTest, AnOnCameraObjectDrawsWithoutDepthTestAndLeavesItAsTheSettingSays)
{
    const struct
    {
        const char* what;
        int32_t relationship;
        bool useDepthTest;
        bool farOneShows;
        bool depthTestAfter;
    } cases[] = {
        {"on_camera, depth test in use", 1, true, true, true},
        {"on_camera, depth test not in use", 1, false, true, false},
        {"scene object, depth test in use", 0, true, false, true},
    };
    for (const auto& c : cases)
    {
        Vars().use_depth_test.setCurVal(c.useDepthTest);
        auto nearObj = Add(L"near", Plain(16, 16, kRed), 0.f, 0.f);
        // A layer of 10 puts the red sprite in front of the blue one. It is also drawn first, so
        // blue can show only if its draw skips the depth test.
        nearObj->Transform().SetPositionXYR(0.f, 0.f, 10.f);
        auto farObj = Add(L"far", Plain(16, 16, kBlue), 0.f, 0.f);
        farObj->Renderable()._camera_relationship = c.relationship;
        Render().ClearRender();
        // Turned on whatever the setting says, so in the second case the draw itself has to leave
        // it off afterwards for the check to hold.
        Render().SetDepthTest(true);
        nearObj->Buffer().Render(*nearObj);
        farObj->Buffer().Render(*farObj);
        EXPECT_EQ(At(8, 8), c.farOneShows ? kBlue : kRed) << c.what;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTestAfter) << c.what;
        nearObj->Destroy();
        farObj->Destroy();
    }
}

TEST_F(SpriteBufferTest, TheDefaultBlendModeIsInForceAfterTheDraw)
{
    // The cache is dropped so that applying the default mode really reaches GL; the state read
    // next is the reference for each mode below.
    CRenderMgr::ResetBlendModeCache();
    CRenderMgr::ApplyBlendMode(Render().GetDefaultBlendMode());
    const std::vector<GLint> defaultState = BlendState();
    for (const BlendMode& mode : {BlendModes::BlendAdd, BlendModes::BlendMultiply, BlendModes::BlendNone})
    {
        auto obj = Add(L"blended", Plain(16, 16, {100, 0, 0, 255}), 0.f, 0.f);
        obj->Renderable().blendMode = mode;
        Render().ClearRender();
        obj->Buffer().Render(*obj);
        // Compares the real GL state and not the cache, so a mode left behind by the draw is seen
        // even if the cache says otherwise.
        EXPECT_EQ(BlendState(), defaultState);
        obj->Destroy();
    }
    // The object's own mode was the one drawn with: added onto grey.
    Vars().clear.setCurVal(CoreMath::Colour(50.f, 50.f, 50.f, 255.f));
    auto obj = Add(L"added", Plain(16, 16, {100, 0, 0, 255}), 0.f, 0.f);
    // Added onto the grey of 50, the sprite's red of 100 gives (150, 50, 50). An ordinary opaque
    // draw would replace the grey and leave (100, 0, 0).
    obj->Renderable().blendMode = BlendModes::BlendAdd;
    Frame();
    EXPECT_TRUE(Near(At(8, 8), {150, 50, 50, 255}, 1)) << At(8, 8);
}

} // namespace
