// What a movie object draws, read back from the scene: the colour conversion, the chroma
// key with its debug view and hard edges, the object's colour, its shader effects and what
// an ended movie shows. Three pictures of the bars are kept as PNG files for a person to
// look at.

#include "audio/MovieScene.h"
#include "buffers/SpriteBufferImpl.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "render/BlendMode.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_UserCustom.h"
#include "render/gl/AbstractShaderProgram.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

using namespace krw;
using namespace movietest;
using spritetest::Rgba;

namespace {

// Opaque black, as the cleared scene reads back. It is compared exactly, so even a faint trace of
// a movie counts as drawn.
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

// A movie picture drawn the straightforward way, as a reference: each plane in its own R8
// texture, sampled once each, the colour passed on from the vertices.
class ThreePlaneProgram : public GL::AbstractShaderProgram
{
public:
    // If the program doesn't link, the constructor returns early and both locations stay at -1;
    // the test asserts IsLinked() before it uses them.
    ThreePlaneProgram()
    {
        // The fragment stage turns Y, Cb and Cr into RGB. With y at 0.9216 and cb and cr at 0.5,
        // red is 1.073 + 0.798 - 0.871 = 1.0, and green and blue come to 1.0 as well, which is
        // white.
        BuildFromSources(R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 textureCoordinates;
uniform mat4 transformationProjectionMatrix;
uniform vec4 colour;
out vec4 v_texCoords;
out vec4 v_colour;
void main()
{
    gl_Position = transformationProjectionMatrix * vec4(position.x, position.y, position.z, 1.0);
    v_texCoords = vec4(textureCoordinates.x, textureCoordinates.y, 0.0, 1.0);
    v_colour = colour;
}
)",
                         R"(precision mediump float;
in vec4 v_texCoords;
in vec4 v_colour;
out vec4 FragColor;
uniform sampler2D y_tex;
uniform sampler2D cb_tex;
uniform sampler2D cr_tex;
void main()
{
    vec2 uv = v_texCoords.xy;
    float y = texture(y_tex, uv).r;
    float cb = texture(cb_tex, uv).r;
    float cr = texture(cr_tex, uv).r;
    FragColor = vec4(1.16438 * y + 1.59603 * cr - 0.87079,
                     1.16438 * y - 0.39176 * cb - 0.81297 * cr + 0.52959,
                     1.16438 * y + 2.01723 * cb - 1.08139,
                     1.0) * v_colour;
}
)");
        if (!IsLinked())
            return;
        // The samplers read texture units 0, 1 and 2, and the test has to bind the Y, Cb and Cr
        // planes in that order.
        setUniform(uniformLocation("y_tex"), int32_t(0));
        setUniform(uniformLocation("cb_tex"), int32_t(1));
        setUniform(uniformLocation("cr_tex"), int32_t(2));
        colourUniform = uniformLocation("colour");
        matrixUniform = uniformLocation("transformationProjectionMatrix");
    }
    int32_t colourUniform = -1;
    int32_t matrixUniform = -1;
};

// One plane in an R8 texture filtered as the movie's textures are.
std::unique_ptr<GL::Texture2D> PlaneTexture(const MpegDecoder::Plane& plane, CoreMath::Vector2<int> size)
{
    // The storage is set before the rows are copied into it. The stride goes along because a row
    // of the plane may be longer in memory than the picture is wide.
    auto texture = std::make_unique<GL::Texture2D>();
    texture->setWrapping(GL::SamplerWrapping::ClampToEdge)
        .setStorage(GL::TextureFormat::R8, size)
        .setSubImageRows({0, 0}, size, GL::PixelFormat::R8Unorm, plane.bytes, plane.stride);
    // The pictures are compared byte for byte, so another filter here would show up as differing
    // pixels although the movie is drawn correctly.
    texture->setMagnificationFilter(GL::SamplerFilter::Linear)
        .setMinificationFilter(GL::SamplerFilter::Linear, GL::SamplerMipmap::Linear);
    return texture;
}

class MoviePixelsTest : public MovieScene
{
protected:
    // Takes coordinates from the movie's own top-left corner, for a movie that AddMovie placed and
    // nothing moved.
    Rgba Picture(int x, int y) { return At(kLeft + x, kTop + y); }

    // The picture's area of the scene as a PNG file under <build>/test-output/.
    std::filesystem::path Keep(const std::string& name)
    {
        // The framebuffer counts rows from the bottom. The picture's top lies at 300 of 720 and it
        // is 120 high, so its lowest row is 720 - 300 - 120 = 300.
        const GL::Image2D image = Render().GetFrameBuffer()->read({kLeft, kHeight - kTop - 120, 160, 120});
        std::vector<uint8_t> rows;
        // Row 0 of the image is the lowest one, while a PNG starts with the top row, so the rows
        // are appended from 119 down to 0.
        for (int y = 119; y >= 0; --y)
            rows.insert(rows.end(), image.PixelAt(0, y), image.PixelAt(0, y) + 160 * 4);
        const std::filesystem::path folder = spritetest::BuildFolder() / "test-output";
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when its path is returned. A file from an earlier run is overwritten.
        std::ofstream(path, std::ios::binary) << spritetest::EncodePng(160, 120, 4, rows.data());
        return path;
    }

    static sMovie& StateOf(NMovie& movie) { return movie.GetState(NStateGetMethod::PUSH); }

    // Sets every key field on each call, so that nothing from an earlier call in the same test
    // lingers. The key colour is pure green on the 0 to 255 scale.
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
        // Seven bars share 160 pixels, about 22.86 each, so the centres lie near 11.4, 34.3, 57.1
        // and so on. A full channel at 75 % is 0.75 * 255 = 191.
        int x;
        Rgba colour;
    } bars[] = {
        {11, {191, 191, 191, 255}}, {34, {191, 191, 0, 255}}, {57, {0, 191, 191, 255}}, {80, {0, 191, 0, 255}},
        {102, {191, 0, 191, 255}},  {125, {191, 0, 0, 255}},  {148, {0, 0, 191, 255}},
    };
    // The tolerance of 12 per channel leaves room for lossy compression and the rounding of the
    // colour conversion.
    for (const auto& bar : bars)
        EXPECT_TRUE(spritetest::Near(Picture(bar.x, 40), bar.colour, 12))
            << "bar at " << bar.x << ": " << Picture(bar.x, 40) << " for " << bar.colour;
    // Two pixels beyond the left and the top edge must be untouched, which catches a picture that
    // is shifted or drawn too large.
    EXPECT_EQ(At(kLeft - 2, kTop + 40), kBackground);
    EXPECT_EQ(At(kLeft + 40, kTop - 2), kBackground);

    // Pictures follow each other 40 ms apart from the first one's time.
    const double first = movie->GetMovie()->GetCurrentFrame()->time;
    // Rounds to the nearest picture, because the times are floating point: one second after the
    // first picture is 1.0 / 0.04 = 25.
    const auto index = [&] { return std::lround((movie->GetMovie()->GetCurrentFrame()->time - first) / 0.04); };
    // The movie has 50 pictures, so 49 is the last index. Leaving the loop there keeps a further
    // draw from reaching the end of the movie, and 60 draws bound it if the pictures get stuck.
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

// Cb and Cr share one texture and the colour is the fragment stage's own: the picture,
// stretched, turned and tinted so that every pixel filters between texels, is the very one
// the planes in three textures with the colour from the vertices give.
TEST_F(MoviePixelsTest, ThePlanesInTwoTexturesDrawWhatThreePlaneTexturesDraw)
{
    auto movie = AddMovie(L"bars", "bars.mpg");
    sMovie& state = StateOf(*movie);
    CTransform& transform = *state.GetComponent<CTransform>();
    transform.SetPositionXY(float(kLeft) + 0.37f, float(kTop) + 0.81f);
    transform.SetScalePercent({173.f, 141.f, 100.f});
    transform.SetRotation({0.f, 0.f, 11.f});
    state.GetComponent<CColour>()->SetColour(CoreMath::Colour(250.f, 200.f, 240.f, 255.f));
    for (int i = 0; i < 13; ++i)
        Draw(40);
    // Given from the bottom, as read() wants it: rows 120 to 480 of 720, or 240 to 600 from the
    // top. The picture is stretched to about 277 x 169, so the area holds it with a margin even
    // when it is turned.
    const CoreMath::RectI area{kLeft - 60, kHeight - kTop - 300, 420, 360};
    const GL::Image2D drawn = Render().GetFrameBuffer()->read(area);
    // Two empty images would be equal too. Of the 38400 pixels looked at here, more than half must
    // be the movie's before the comparison means anything.
    ASSERT_GT(CountOtherThan({kLeft, kTop, 240, 160}, kBackground), 20000);

    // No engine frame is drawn from here on, so the buffer's current frame is still the one that
    // was read back into drawn.
    const MpegDecoder::Frame* frame = movie->GetMovie()->GetCurrentFrame();
    ASSERT_TRUE(frame);
    ThreePlaneProgram program;
    ASSERT_TRUE(program.IsLinked());
    const CoreMath::Vector2<int> luma{int(frame->width), int(frame->height)};
    // Cb and Cr have half the size of the luma plane in both directions: 80 x 60 for 160 x 120.
    const CoreMath::Vector2<int> chroma{luma.x / 2, luma.y / 2};
    std::unique_ptr<GL::Texture2D> y = PlaneTexture(frame->y, luma);
    std::unique_ptr<GL::Texture2D> cb = PlaneTexture(frame->cb, chroma);
    std::unique_ptr<GL::Texture2D> cr = PlaneTexture(frame->cr, chroma);
    const std::shared_ptr<GL::Mesh> quad = CSpriteBufferImpl::MakeQuadMesh(
        CSpriteBufferImpl::Vertices(float(luma.x), float(luma.y), false, true));
    const int32_t relationship = state.GetComponent<CRenderable>()->_camera_relationship;
    // The movie's pixels have already been read into drawn, so the same framebuffer can be cleared
    // and used for the reference.
    Render().ClearRender();
    // Depth test and blending are set by hand because this draw goes past the render manager's
    // usual path for objects.
    Render().SetDepthTest(true);
    CRenderMgr::ApplyBlendMode(BlendModes::BlendAlpha);
    y->bind(0);
    cb->bind(1);
    cr->bind(2);
    // The same tint as the object's, brought from the 0 to 255 scale to the 0 to 1 scale of the
    // shader.
    program.setUniform(program.colourUniform, glm::vec4(250.f / 255.f, 200.f / 255.f, 240.f / 255.f, 1.f));
    program.setUniform(program.matrixUniform,
                       CCameraMgr::GetInstance().GetTransformationProjectionMatrix(transform, relationship));
    program.draw(*quad);
    const GL::Image2D reference = Render().GetFrameBuffer()->read(area);

    // Counts pixels of which any of the four channels differs. No tolerance is given: a single
    // step in one channel is a failure.
    int differing = 0;
    for (int row = 0; row < area.h; ++row)
        for (int x = 0; x < area.w; ++x)
            if (!std::equal(drawn.PixelAt(x, row), drawn.PixelAt(x, row) + 4, reference.PixelAt(x, row)))
                ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(MoviePixelsTest, TheGreenKeyDiscardsTheGreenHalfAndKeepsTheRed)
{
    auto movie = AddMovie(L"key", "key.mpg");
    Draw(0);
    // Both colours are read before the key is on. They are checked loosely against pure green and
    // red, but the reads themselves serve as exact references below.
    const Rgba green = Picture(20, 60);
    const Rgba red = Picture(140, 60);
    EXPECT_TRUE(spritetest::Near(green, {0, 255, 0, 255}, 12)) << green;
    EXPECT_TRUE(spritetest::Near(red, {255, 0, 0, 255}, 12)) << red;

    Key(*movie, 0.1f, 0.f, 0.f, false);
    Draw(0);
    // The halves meet at column 80. The samples stop at 74 and start again at 84, because
    // compression and filtering mix the two colours near the edge.
    for (int x : {4, 20, 60, 74})
        EXPECT_EQ(Picture(x, 60), kBackground) << "x " << x;
    // Zero ramps: a hard edge, every kept pixel exactly as without the key (no NaN).
    for (int x = 84; x < 160; x += 4)
        EXPECT_EQ(Picture(x, 60), red) << "x " << x;
    // Negative ramps clamp to 0: no alpha (the scene shows through), no colour (a grey).
    Key(*movie, 0.1f, -1.f, 0.f, false);
    Draw(0);
    EXPECT_EQ(Picture(140, 60), kBackground) << "a negative smoothness";
    Key(*movie, 0.1f, 0.f, -1.f, false);
    Draw(0);
    const Rgba greyed = Picture(140, 60);
    EXPECT_TRUE(greyed[0] == greyed[1] && greyed[1] == greyed[2] && greyed[3] == 255) << "a negative spill: " << greyed;

    // The debug view shows a grey in place of the picture, and in the green half too, which the
    // key would otherwise discard.
    Key(*movie, 0.1f, 0.f, 0.f, true);
    Draw(0);
    for (int x : {20, 140})
    {
        const Rgba grey = Picture(x, 60);
        EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2] && grey[3] == 255) << grey;
    }
    EXPECT_LT(Picture(20, 60)[0], Picture(140, 60)[0]) << "green lies nearer the green key than red";

    // chromakey_debug is still true from the last Key call, so only the key itself is switched off
    // here.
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
    // The first bar is a light grey of 191 in each channel. Times 255, 0 and 255 over 255 it
    // becomes 191, 0, 191.
    EXPECT_TRUE(spritetest::Near(Picture(11, 40), {191, 0, 191, 255}, 12)) << Picture(11, 40);
    colour.SetColour(CoreMath::Colour(255.f, 255.f, 255.f, 0.f));
    Draw(0);
    EXPECT_EQ(CountOtherThan({kLeft, kTop, 160, 120}, kBackground), 0);
}

TEST_F(MoviePixelsTest, AShaderEffectDrawsTheMovieThroughIt)
{
    // The shader file must be in the game folder before the effect is created from its name.
    _engine.Game().Data("Shaders/invert.glsl", kInvert);
    auto movie = AddMovie(L"bars", "bars.mpg");
    Draw(0);
    // Taken before the effect is attached, as the reference for the inversion. The bar here is
    // yellow, so about 191, 191, 0 should turn into 64, 64, 255.
    const Rgba plain = Picture(34, 40);
    sMovie& state = StateOf(*movie);
    // The state is given its shader control first, as SetShader is called on that component.
    state.EmplaceComponent(std::make_unique<CShaderCtrl>());
    auto effect = NShader_UserCustom::Create(movie.get(), L"invert.glsl", {}, 100000, false);
    ASSERT_TRUE(effect);
    ASSERT_TRUE(state.GetComponent<CShaderCtrl>()->SetShader(effect, {}));
    Draw(0);
    const Rgba inverted = Picture(34, 40);
    EXPECT_TRUE(spritetest::Near(inverted, {255 - plain[0], 255 - plain[1], 255 - plain[2], 255}, 2))
        << inverted << " from " << plain;
    // Inverted background would be white, so a black pixel beside the picture shows that the
    // effect covers the movie alone.
    EXPECT_EQ(At(kLeft - 2, kTop + 40), kBackground);
}

TEST_F(MoviePixelsTest, AnEndedMovieHidesUnlessItsFinishTypeKeepsTheLastPicture)
{
    for (int32_t type : {0, 1})
    {
        SCOPED_TRACE(type);
        // The type becomes part of the name, so the two rounds don't use the same object name.
        auto movie = AddMovie(L"bars" + std::to_wstring(type), "bars.mpg");
        StateOf(*movie).on_finish_display_type = type;
        // Six draws of 500 ms allow 3 s for a movie of two, and the assertion below catches a
        // movie that still hasn't ended.
        for (int i = 0; i < 6 && movie->GetMovie()->GetPlayState() != PlayState::ended; ++i)
            Draw(500);
        ASSERT_EQ(movie->GetMovie()->GetPlayState(), PlayState::ended);
        // The end is found during a draw, so the pixels are checked only after one more frame.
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
