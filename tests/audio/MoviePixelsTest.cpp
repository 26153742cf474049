// What a movie object draws, read back from the scene: the colour conversion, the chroma
// key with its debug view and hard edges, the object's colour, its shader effects and what
// an ended movie shows. Three pictures of the bars are kept as PNG files for a person to
// look at.

#include "audio/MovieScene.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/ShaderCtrl.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_UserCustom.h"
#include "render/gl/Framebuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace krw;
using namespace movietest;
using spritetest::Rgba;

namespace {

const Rgba kBackground{0, 0, 0, 255};

// Inverts the colour of what it draws.
const char* const kInvert = R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
void main()
{
    vec4 c = texture(texture_original, v_texCoords.xy);
    FragColor = vec4(vec3(1.0) - c.rgb, c.a) * v_colour;
}
)";

class MoviePixelsTest : public MovieScene
{
protected:
    Rgba Picture(int x, int y) { return At(kLeft + x, kTop + y); }

    // The picture's area of the scene as a PNG file under <build>/test-output/.
    std::filesystem::path Keep(const std::string& name)
    {
        const GL::Image2D image = Render().GetFrameBuffer()->read({kLeft, kHeight - kTop - 120, 160, 120});
        std::vector<uint8_t> rows;
        for (int y = 119; y >= 0; --y)
            rows.insert(rows.end(), image.PixelAt(0, y), image.PixelAt(0, y) + 160 * 4);
        const std::filesystem::path folder = spritetest::BuildFolder() / "test-output";
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << spritetest::EncodePng(160, 120, 4, rows.data());
        return path;
    }

    static sMovie& StateOf(NMovie& movie) { return movie.GetState(NStateGetMethod::PUSH); }

    static void Key(NMovie& movie, float similarity, float smoothness, float spill, bool debug)
    {
        sMovie& state = StateOf(movie);
        state.chromakey_use = true;
        state.chromakey = CoreMath::Colour(0.f, 255.f, 0.f, 255.f);
        state.similarity = similarity;
        state.smoothness = smoothness;
        state.spill = spill;
        state.chromakey_debug = debug;
    }
};

TEST_F(MoviePixelsTest, BarsShowTheirColoursOneToOne)
{
    auto movie = AddMovie(L"bars", "bars.mpg");
    ASSERT_TRUE(movie->GetMovie() && movie->GetMovie()->IsOpen());
    Draw(0);
    std::cout << "movie frame: " << Keep("movie_frame_00.png").string() << "\n";
    // The seven bars of the upper part at 75 %, sampled at their centres.
    const struct
    {
        int x;
        Rgba colour;
    } bars[] = {
        {11, {191, 191, 191, 255}}, {34, {191, 191, 0, 255}}, {57, {0, 191, 191, 255}}, {80, {0, 191, 0, 255}},
        {102, {191, 0, 191, 255}},  {125, {191, 0, 0, 255}},  {148, {0, 0, 191, 255}},
    };
    for (const auto& bar : bars)
        EXPECT_TRUE(spritetest::Near(Picture(bar.x, 40), bar.colour, 12))
            << "bar at " << bar.x << ": " << Picture(bar.x, 40) << " for " << bar.colour;
    EXPECT_EQ(At(kLeft - 2, kTop + 40), kBackground);
    EXPECT_EQ(At(kLeft + 40, kTop - 2), kBackground);

    // Pictures follow each other 40 ms apart from the first one's time.
    const double first = movie->GetMovie()->GetCurrentFrame()->time;
    const auto index = [&] { return std::lround((movie->GetMovie()->GetCurrentFrame()->time - first) / 0.04); };
    for (int draws = 0; draws < 60 && index() < 49; ++draws)
    {
        Draw(40);
        if (index() == 25 || index() == 49)
            std::cout << "movie frame: " << Keep(index() == 25 ? "movie_frame_25.png" : "movie_frame_49.png").string()
                      << "\n";
    }
    EXPECT_EQ(index(), 49);
    EXPECT_TRUE(spritetest::Near(Picture(148, 40), {0, 0, 191, 255}, 12)) << "the last picture";
}

TEST_F(MoviePixelsTest, TheGreenKeyDiscardsTheGreenHalfAndKeepsTheRed)
{
    auto movie = AddMovie(L"key", "key.mpg");
    Draw(0);
    const Rgba green = Picture(20, 60);
    const Rgba red = Picture(140, 60);
    EXPECT_TRUE(spritetest::Near(green, {0, 255, 0, 255}, 12)) << green;
    EXPECT_TRUE(spritetest::Near(red, {255, 0, 0, 255}, 12)) << red;

    Key(*movie, 0.1f, 0.f, 0.f, false);
    Draw(0);
    for (int x : {4, 20, 60, 74})
        EXPECT_EQ(Picture(x, 60), kBackground) << "x " << x;
    // Zero ramps: a hard edge, every kept pixel exactly as without the key (no NaN).
    for (int x = 84; x < 160; x += 4)
        EXPECT_EQ(Picture(x, 60), red) << "x " << x;

    Key(*movie, 0.1f, 0.f, 0.f, true);
    Draw(0);
    for (int x : {20, 140})
    {
        const Rgba grey = Picture(x, 60);
        EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2] && grey[3] == 255) << grey;
    }
    EXPECT_LT(Picture(20, 60)[0], Picture(140, 60)[0]) << "green lies nearer the green key than red";

    StateOf(*movie).chromakey_use = false;
    Draw(0);
    EXPECT_EQ(Picture(20, 60), green) << "without the key the debug view has no effect";
}

TEST_F(MoviePixelsTest, TheObjectColourMultipliesAndAlphaZeroDrawsNothing)
{
    auto movie = AddMovie(L"bars", "bars.mpg");
    CColour& colour = *StateOf(*movie).GetComponent<CColour>();
    colour.SetColour(CoreMath::Colour(255.f, 0.f, 255.f, 255.f));
    Draw(0);
    EXPECT_TRUE(spritetest::Near(Picture(11, 40), {191, 0, 191, 255}, 12)) << Picture(11, 40);
    colour.SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 0.f));
    Draw(0);
    EXPECT_EQ(CountOtherThan({kLeft, kTop, 160, 120}, kBackground), 0);
}

TEST_F(MoviePixelsTest, AShaderEffectDrawsTheMovieThroughIt)
{
    _engine.Game().Data("Shaders/invert.glsl", kInvert);
    auto movie = AddMovie(L"bars", "bars.mpg");
    Draw(0);
    const Rgba plain = Picture(34, 40);
    sMovie& state = StateOf(*movie);
    state.EmplaceComponent(std::make_unique<CShaderCtrl>());
    auto effect = NShader_UserCustom::Create(movie.get(), L"invert.glsl", {}, 100000, false);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(state.GetComponent<CShaderCtrl>()->SetShader(effect, {}));
    Draw(0);
    const Rgba inverted = Picture(34, 40);
    EXPECT_TRUE(spritetest::Near(inverted, {255 - plain[0], 255 - plain[1], 255 - plain[2], 255}, 2))
        << inverted << " from " << plain;
    EXPECT_EQ(At(kLeft - 2, kTop + 40), kBackground);
}

TEST_F(MoviePixelsTest, AnEndedMovieHidesUnlessItsFinishTypeKeepsTheLastPicture)
{
    for (int32_t type : {0, 1})
    {
        SCOPED_TRACE(type);
        auto movie = AddMovie(L"bars" + std::to_wstring(type), "bars.mpg");
        StateOf(*movie).on_finish_display_type = type;
        for (int i = 0; i < 6 && movie->GetMovie()->GetPlayState() != PlayState::ended; ++i)
            Draw(500);
        ASSERT_EQ(movie->GetMovie()->GetPlayState(), PlayState::ended);
        Draw(40);
        if (type == 0)
            EXPECT_EQ(CountOtherThan({kLeft, kTop, 160, 120}, kBackground), 0);
        else
            EXPECT_TRUE(spritetest::Near(Picture(34, 40), {191, 191, 0, 255}, 12)) << Picture(34, 40);
        movie->Destroy();
        Draw(0);
    }
}

} // namespace
