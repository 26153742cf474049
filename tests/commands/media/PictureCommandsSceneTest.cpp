// A scene as a game would script it with the picture commands: a numbered walking
// animation, a badge composed onto a card, a tinting user shader with a variable on one
// sprite, a mask over another and an additive glow. Frames at fixed times are written to
// <build folder>/test-output/images/ for a person to open, and a few pixels of each are
// checked.

#include "commands/media/MediaCommandsFixture.h"

#include "components/SpriteAnimation.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Image2D.h"
#include "support/SceneShot.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace krw;
using namespace mediatest;
using spritetest::Rgba;

namespace {

// Mixes the picture towards yellow by variable 0 as the effect's time passes.
const char* const kTint = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float var0;
uniform float time_passed_fraction;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy) * v_colour;
    FragColor = vec4(mix(c.rgb, vec3(1.0, 1.0, 0.0), var0 * time_passed_fraction), c.a);
}
)";

class PictureCommandsSceneTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        Image("room.png", kWidth, kHeight, {40, 40, 80, 255});
        const Rgba walk[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        for (int i = 0; i < 4; ++i)
            Image("walk" + std::to_string(i + 1) + ".png", 96, 96, walk[i]);
        Image("card.png", 96, 96, {200, 200, 200, 255});
        Image("badge.png", 32, 32, {200, 0, 200, 255});
        Image("stripes.png", 96, 96, {0, 160, 250, 255});
        Image("glow.png", 96, 96, {60, 60, 0, 255});
        Data("Shaders/tint.glsl", kTint);
        _folder = spritetest::BuildFolder() / "test-output" / "images";
        std::filesystem::create_directories(_folder);
    }

    // The whole scene, written as a PNG.
    void Shot(const std::string& name)
    {
        Frame();
        EXPECT_TRUE(krwtest::WriteSceneShot(_folder / (name + ".png"), kWidth, kHeight)) << name;
    }

    std::filesystem::path _folder;
};

TEST_F(PictureCommandsSceneTest, AScriptedSceneAtFixedTimes)
{
    ASSERT_FALSE(_folder.empty());
    // The mask: a disc, kept as a mask object of the scene (not drawn itself), its top-left
    // corner placed so that it covers the masked picture.
    Add(L"spot",
        spritetest::MakeTexture(96, 96,
                                [](int x, int y) {
                                    const int dx = x - 48, dy = y - 48;
                                    return dx * dx + dy * dy < 40 * 40 ? Rgba(255, 255, 255, 255)
                                                                       : Rgba(0, 0, 0, 0);
                                }),
        952, 312, {0.f, 0.f, 1.f, 1.f}, NType::mask, spritetest::kOmitBuffer);

    const wchar_t* const lines[] = {
        L"bg room room.png",
        L"animationEx walk 1 walk{}.png 1 4 1 4 1 250",
        L"cg walker walk1.png 160 360 10",
        L"image walker walk",
        L"textureCreate badgecard card.png badge.png 32 32",
        L"cg card badgecard 400 360 10",
        L"cg tinted card.png 640 360 10",
        L"shaderEffect tinted tint.glsl 1000 0.8",
        L"cg glow glow.png 820 360 10",
        L"blendMode glow BlendAdd",
        L"cg masked stripes.png 1000 360 10",
        L"applyMask masked spot",
    };
    for (const wchar_t* line : lines)
        ASSERT_EQ(RunFetched(line), CMD_OK) << NHelper::toUtf8(line);

    Shot("scene_0000ms");
    EXPECT_EQ(At(160, 360), Rgba(255, 0, 0, 255)) << "the first frame of the walk";
    EXPECT_EQ(At(400, 360), Rgba(200, 0, 200, 255)) << "the badge in the card's middle";
    EXPECT_EQ(At(370, 330), Rgba(200, 200, 200, 255)) << "the card around the badge";
    EXPECT_TRUE(spritetest::Near(At(820, 360), Rgba(100, 100, 80, 255), 1)) << "glow added to the room";
    EXPECT_EQ(At(1000, 360), Rgba(0, 160, 250, 255)) << "inside the disc";
    EXPECT_EQ(At(1030, 360), Rgba(0, 160, 250, 255)) << "inside the disc";
    EXPECT_EQ(At(956, 316), Rgba(40, 40, 80, 255)) << "outside the disc, in the stripes' corner";

    Advance(250);
    Advance(250);
    Shot("scene_0500ms");
    EXPECT_EQ(At(160, 360), Rgba(0, 0, 255, 255)) << "the third frame";

    for (int i = 0; i < 4; ++i)
        Advance(250);
    Shot("scene_1500ms");
    EXPECT_EQ(At(160, 360), Rgba(0, 0, 255, 255)) << "the walk repeats";
    EXPECT_TRUE(spritetest::Near(At(640, 360), Rgba(244, 244, 40, 255), 2))
        << At(640, 360) << ": tinted 80 % towards yellow once the effect's time has passed";
}

} // namespace
