// Pictures of every effect at fixed moments, written as PNG files under
// <build>/test-output/effects/ for a person to open: the fade at 0, 50 and 100 %, the alpha
// mask, the image transition half-way, a user shader with a wave variable and the layer
// shader. Each picture must show something, and the moments of one effect must differ.

#include "gamestate/SysVars.h"
#include "render/EffectScene.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_AlphaMask.h"
#include "render/effects/NShader_FadeAlphaTex.h"
#include "render/effects/NShader_ImageTransition.h"
#include "render/effects/NShader_UserCustom.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace krw;
using namespace effecttest;

namespace {

// Shifts each row sideways along a sine wave; var0 is the wave's height in texture units.
const char* const kWave = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float var0;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec2 uv = v_texCoords.xy;
    uv.x += var0 * sin(uv.y * 18.0);
    FragColor = v_colour * texture(texture_original, fract(uv));
}
)";

// Turns the colour into a weighted grey and tints it. The weights add up to 1, so white gives g =
// 1 and the colour 1.2, 1, 0.7, where a normalised target cuts red to 1. Alpha is passed on, and
// the vertex colour is not used.
const char* const kSepia = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in vec4 v_texCoords;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy);
    float g = dot(c.rgb, vec3(0.3, 0.59, 0.11));
    FragColor = vec4(g * 1.2, g, g * 0.7, c.a);
}
)";

// Edge length of the subject pictures, and of the rule image laid over them.
constexpr int kSide = 64;
// Edge length of the floor and of the part of the screen that is saved.
constexpr int kArea = 160;

// Prepares shaders and pictures, then lets a test draw moments one after another. Each Shot
// returns the bytes it wrote to disk, so that pictures can also be compared with each other.
class EffectPicturesTest : public EffectScene
{
protected:
    void SetUp() override
    {
        EffectScene::SetUp();
        _engine.Game().Data("Shaders/wave.glsl", kWave).Data("Shaders/sepia.glsl", kSepia);
        // A checked floor under everything, so transparency shows.
        Picture(L"floor.png", kArea, kArea, [](int x, int y) {
            // Tiles of 16 pixels: pixel (20, 5) is in tile (1, 0), whose sum is odd, so it is
            // light.
            const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
            return dark ? Rgba(60, 60, 70, 255) : Rgba(110, 110, 120, 255);
        });
        Add(L"floor", Named(L"floor.png"), 0, 0);
        // A ring of colours.
        Picture(L"disc.png", kSide, kSide, [](int x, int y) {
            // The half pixel measures from pixel centres, so columns 31 and 32 lie at -0.5 and 0.5
            // and the shape is symmetric.
            const float dx = x - kSide / 2.f + 0.5f;
            const float dy = y - kSide / 2.f + 0.5f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Outside a radius of 32 the picture is transparent. The corner pixel is about 44.5
            // away, so the floor shows there.
            if (d > kSide / 2.f)
                return Rgba(0, 0, 0, 0);
            return Rgba(int(255 * x / kSide), int(255 * y / kSide), 200, 255);
        });
        Picture(L"stripes.png", kSide, kSide, [](int x, int) {
            return (x / 8) % 2 ? Rgba(250, 220, 40, 255) : Rgba(40, 160, 250, 255);
        });
        Picture(L"rule.png", kSide, kSide, [](int x, int y) {
            // Grey grows by 2 per step along the diagonal, up to (63 + 63) * 2 = 252. A fade-in
            // through it uncovers the top left corner first.
            const int g = std::min(255, (x + y) * 2);
            return Rgba(g, g, g, 255);
        });
        Picture(L"star.png", 32, 32, [](int x, int y) {
            // A diamond around (16, 16): on the middle row, columns 3 to 29 are white and the rest
            // is transparent.
            return std::abs(x - 16) + std::abs(y - 16) < 14 ? Rgba(255, 255, 255, 255) : Rgba(0, 0, 0, 0);
        });
        // The pictures go to the build folder and not to the temporary game folder, so they are
        // still there after the run.
        _folder = spritetest::BuildFolder() / "test-output" / "effects";
        std::filesystem::create_directories(_folder);
    }

    // Places a 64-pixel picture in the middle of the 160-pixel area, as (160 - 64) / 2 = 48. The
    // object carries the shader control that SetShader is called on.
    std::shared_ptr<NPictureObj> Subject(const std::wstring& image)
    {
        auto obj = AddWithShaders(L"subject", Named(image), 48, 48);
        obj->Transform().SetPositionXYR(48, 48, 1);
        return obj;
    }

    // The scene's top-left area, top row first, as RGBA bytes; also written as a PNG.
    std::vector<uint8_t> Shot(const std::string& name)
    {
        Frame();
        // The framebuffer counts rows from the bottom, so the top 160 of 720 rows start at 560.
        const GL::Image2D image = Render().GetFrameBuffer()->read({0, kHeight - kArea, kArea, kArea});
        std::vector<uint8_t> pixels;
        // Going from the last row to the first turns the bottom-up image into the top-first order
        // that the PNG needs.
        for (int y = kArea - 1; y >= 0; --y)
            for (int x = 0; x < kArea; ++x)
            {
                const uint8_t* p = image.PixelAt(x, y);
                pixels.insert(pixels.end(), p, p + 4);
            }
        const std::string png = spritetest::EncodePng(kArea, kArea, 4, pixels.data());
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its size is read. Binary mode keeps the bytes from being changed as text.
        std::ofstream(_folder / (name + ".png"), std::ios::binary).write(png.data(), std::streamsize(png.size()));
        EXPECT_TRUE(std::filesystem::file_size(_folder / (name + ".png")) > 0) << name;
        return pixels;
    }

    std::filesystem::path _folder;
};

TEST_F(EffectPicturesTest, OnePicturePerEffect)
{
    ASSERT_FALSE(_folder.empty());
    // The reference picture: floor and disc without an effect. The subject is destroyed after the
    // shot, so that the next block starts with the floor alone.
    const std::vector<uint8_t> plain = [&] {
        auto subject = Subject(L"disc.png");
        auto shot = Shot("plain");
        subject->Destroy();
        return shot;
    }();

    {
        auto subject = Subject(L"disc.png");
        auto fade = NShader_FadeAlphaTex::CreateFadein(subject.get(), L"rule.png", 0.2f, 1000, false);
        ASSERT_TRUE(fade && Shaders(*subject).SetShader(fade, {}));
        std::vector<std::vector<uint8_t>> moments;
        for (const auto& [percent, passed] : {std::pair{"000", 0.f}, std::pair{"050", 500.f}, std::pair{"100", 1000.f}})
        {
            // The time is set by hand, which makes the moment independent of frame times. With a
            // softness of 0.2, 500 of 1000 ms gives a band from 0.4 to 0.6.
            fade->passed_ms = passed;
            moments.push_back(Shot(std::string("fade_in_") + percent));
        }
        EXPECT_NE(moments[0], moments[1]);
        EXPECT_NE(moments[1], moments[2]);
        EXPECT_EQ(moments[2], plain) << "a finished fade-in is the picture";
        subject->Destroy();
    }
    {
        auto subject = Subject(L"stripes.png");
        // The 32-pixel mask at 64 has its centre at 80, the same as the 64-pixel subject at 48.
        auto mask = Add(L"star", Named(L"star.png"), 64, 64, {0.f, 0.f, 1.f, 1.f}, NType::mask,
                        spritetest::kOmitBuffer);
        auto effect = NShader_AlphaMask::Create(subject.get(), mask, 0);
        ASSERT_TRUE(effect && Shaders(*subject).SetShader(effect, {}));
        EXPECT_NE(Shot("alpha_mask"), plain);
        subject->Destroy();
        // The mask is an object of its own and does not go away with the subject, so it is removed
        // as well.
        mask->Destroy();
    }
    {
        auto subject = Subject(L"disc.png");
        auto transition = NShader_ImageTransition::Create(subject.get(), L"stripes.png", L"rule.png", 1000, false);
        ASSERT_TRUE(transition && Shaders(*subject).SetShader(transition, {}));
        // Half of the duration, when the rule image shows part of the disc and part of the
        // stripes.
        transition->passed_ms = 500;
        EXPECT_NE(Shot("image_transition_050"), plain);
        subject->Destroy();
    }
    {
        auto subject = Subject(L"stripes.png");
        // The text becomes var0: 0.08 of a 64-pixel texture moves rows by up to about 5 pixels
        // either way.
        auto wave = NShader_UserCustom::Create(subject.get(), L"wave.glsl", {L"0.08"}, 0, false);
        ASSERT_TRUE(wave && Shaders(*subject).SetShader(wave, {}));
        EXPECT_NE(Shot("user_shader_wave"), plain);
        subject->Destroy();
    }
    {
        auto subject = Subject(L"disc.png");
        // Created without a target, because the layer range below decides what it is applied to.
        auto sepia = NShader_UserCustom::Create(nullptr, L"sepia.glsl", {}, 0, false);
        ASSERT_TRUE(sepia);
        SysVars::AutoShader autoShader;
        // The same number at both ends picks a single layer, so both ends belong to the range.
        autoShader.layer_min = 1;
        autoShader.layer_max = 1;
        autoShader.shader = sepia;
        Vars().shader_auto_applied.setCurVal(autoShader);
        EXPECT_NE(Shot("layer_shader"), plain);
        subject->Destroy();
    }
}

} // namespace
