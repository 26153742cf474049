// The first picture: the sample game's background drawn 1:1 by a sprite into the
// 1280 x 720 scene, read back, written as PNG and decoded again, pixel for pixel; the same
// for a JPEG, a WebP and a PNG with alpha of it; and a save thumbnail's round trip.
//
// Each picture is also copied to <build folder>/test-output/ for a person to open.

#include "buffers/SpriteScene.h"
#include "foundation/Helper.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "support/SourceTree.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace krw;
using namespace spritetest;

namespace {

// Relative to the source tree. The picture must have exactly the scene's size, which SetUp
// asserts, or drawing it 1:1 could not be compared pixel by pixel.
constexpr const char* kBackground = "games/demo/Data/Images/bg_evening.png";

// A decoded picture, RGBA, top row first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    Rgba At(int x, int y) const
    {
        // Four bytes per pixel, rows from the top: in a picture 1280 wide, x = 3, y = 2 starts at
        // byte (2 * 1280 + 3) * 4 = 10252. There is no range check.
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Drops every fourth byte, because the JPEG and WebP encoders below are given three channels.
    std::vector<uint8_t> Rgb() const
    {
        std::vector<uint8_t> rgb;
        rgb.reserve(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return rgb;
    }
};

std::optional<Picture> DecodeWithStb(const std::string& bytes)
{
    // Top row first, whatever an earlier decode on this thread asked for.
    stbi_set_flip_vertically_on_load_thread(0);
    Picture picture;
    int channels = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds; channels only receives the
    // file's own count and is not used.
    uint8_t* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                            &picture.width, &picture.height, &channels, 4);
    if (!pixels)
        return std::nullopt;
    // The pixels are copied first because stb's buffer has to go back through stbi_image_free.
    picture.rgba.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height) * 4);
    stbi_image_free(pixels);
    return picture;
}

std::optional<Picture> DecodeWebp(const std::string& bytes)
{
    Picture picture;
    // The buffer belongs to libwebp and is released with WebPFree once it has been copied.
    uint8_t* pixels = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &picture.width,
                                     &picture.height);
    if (!pixels)
        return std::nullopt;
    picture.rgba.assign(pixels, pixels + size_t(picture.width) * size_t(picture.height) * 4);
    WebPFree(pixels);
    return picture;
}

std::string EncodeJpeg(const Picture& picture)
{
    const std::vector<uint8_t> rgb = picture.Rgb();
    std::string file;
    // stb hands over the file in several pieces, so the callback appends each one to the string
    // passed as context. The 3 is the channel count and 90 the quality.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, picture.width, picture.height, 3, rgb.data(), 90);
    return file;
}

std::string EncodeWebp(const Picture& picture)
{
    const std::vector<uint8_t> rgb = picture.Rgb();
    uint8_t* out = nullptr;
    // The stride is in bytes, width * 3, as the rows have no padding. Quality 85 is lossy, so the
    // result cannot be compared with the source picture.
    const size_t size = WebPEncodeRGB(rgb.data(), picture.width, picture.height, picture.width * 3, 85.f, &out);
    std::string file(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return file;
}

// The picture with an alpha that sweeps from 0 to 255 along every diagonal band.
Picture WithAlpha(const Picture& picture)
{
    Picture out = picture;
    // Alpha is (x + y) % 256: pixel 200, 100 gets 300 % 256 = 44. The other channels are not
    // multiplied by it.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + 3] = uint8_t((x + y) % 256);
    return out;
}

// The picture drawn with alpha blending over an opaque colour. The sprite program leaves
// out fragments of alpha 0.01 or less, where the background stays as it is.
Picture Over(const Picture& picture, const Rgba& background)
{
    Picture out = picture;
    for (size_t i = 0; i < out.rgba.size(); i += 4)
    {
        // Alpha bytes up to 2 count as nothing, since 2 / 255 is about 0.008 and under the
        // program's limit, while 3 / 255 is about 0.012 and is drawn.
        const float a = picture.rgba[i + 3] <= 2 ? 0.f : picture.rgba[i + 3] / 255.f;
        // A channel of 200 at alpha 51 over a background of 40 gives 200 * 0.2 + 40 * 0.8 = 72.
        for (size_t ch = 0; ch < 3; ++ch)
            out.rgba[i + ch] = uint8_t(std::lround(picture.rgba[i + ch] * a + background[ch] * (1.f - a)));
        out.rgba[i + 3] = 255;
    }
    return out;
}

// Pixels that differ by more than the tolerance in some channel, and the first of them.
struct Difference
{
    size_t count = 0;
    std::string first;
};

// Walks the expected picture's area, so the actual one must be at least as large; the test asserts
// its size beforehand.
Difference Compare(const Picture& actual, const Picture& expected, int tolerance)
{
    Difference difference;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (!Near(actual.At(x, y), expected.At(x, y), tolerance))
            {
                // The postfix increment makes this true once, so the text describes the first
                // differing pixel from the top left and is not built again for the others.
                if (difference.count++ == 0)
                {
                    std::ostringstream text;
                    text << "at " << x << ", " << y << ": " << actual.At(x, y) << " instead of " << expected.At(x, y);
                    difference.first = text.str();
                }
            }
    return difference;
}

class FirstPictureTest : public SpriteScene
{
protected:
    void SetUp() override
    {
        SpriteScene::SetUp();
        std::optional<std::string> bytes = krwtest::ReadSourceFile(kBackground);
        ASSERT_TRUE(bytes) << kBackground;
        _backgroundFile = std::move(*bytes);
        std::optional<Picture> decoded = DecodeWithStb(_backgroundFile);
        ASSERT_TRUE(decoded);
        _background = std::move(*decoded);
        ASSERT_EQ(_background.width, kWidth);
        ASSERT_EQ(_background.height, kHeight);
    }

    // Copies a file of the write folder to the build folder's test-output/ and names it.
    void Publish(const std::string& written, const std::string& name)
    {
        // A failed ASSERT in this helper returns from the helper only; the calling test is marked
        // as failed but goes on.
        const std::filesystem::path build = BuildFolder();
        ASSERT_FALSE(build.empty());
        std::filesystem::create_directories(build / "test-output");
        const std::filesystem::path target = build / "test-output" / name;
        // The stream is a temporary, so the copy is flushed and closed at the end of this
        // statement, before its path is printed.
        std::ofstream(target, std::ios::binary) << _engine.Game().ReadWritten(written);
        std::cout << "picture written: " << target.string() << std::endl;
    }

    std::string _backgroundFile;
    Picture _background;
};

TEST_F(FirstPictureTest, TheBackgroundDrawnOneToOneComesBackPixelForPixel)
{
    const Rgba clear{40, 80, 120, 255};
    // The opaque pictures hide this colour completely. It matters for the PNG with alpha, whose
    // expected picture is blended over the same values.
    Vars().clear.setCurVal(CoreMath::Colour(float(clear[0]), float(clear[1]), float(clear[2]), 255.f));
    const Picture alpha = WithAlpha(_background);
    const std::string jpeg = EncodeJpeg(_background);
    const std::string webp = EncodeWebp(_background);
    const std::string alphaPng = EncodePng(alpha.width, alpha.height, 4, alpha.rgba.data());
    // JPEG and WebP lose detail, so their expected pictures are decoded from the very bytes the
    // engine gets, and the match can be exact. The alpha case allows a difference of 1 because the
    // blend is rounded on the GPU and again in Over.
    const struct
    {
        const char* what;
        std::string image;
        std::string file;
        std::optional<Picture> expected;
        int tolerance;
        std::string output;
    } cases[] = {
        {"PNG", "bg_evening.png", _backgroundFile, _background, 0, "first_picture.png"},
        {"JPEG", "bg_evening.jpg", jpeg, DecodeWithStb(jpeg), 0, "first_picture_jpeg.png"},
        {"WebP", "bg_evening.webp", webp, DecodeWebp(webp), 0, "first_picture_webp.png"},
        {"PNG with alpha", "bg_evening_alpha.png", alphaPng, Over(alpha, clear), 1, "first_picture_alpha.png"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.expected) << c.what;
        _engine.Game().Data("Images/" + c.image, c.file);
        auto sprite = Add(L"background", nullptr);
        // The loader gets the bare file name although the file was stored under Images/.
        ASSERT_TRUE(sprite->Animation().loadTextureFromFile(NHelper::fromUtf8(c.image))) << c.what;
        Frame();
        // One call means that only this sprite was drawn and none is left from the previous case.
        EXPECT_EQ(Render().GetRenderCallCount(), 1) << c.what;

        std::shared_ptr<Texture> shot = Render().GetScreenshot();
        ASSERT_EQ(shot->GetSize(), (CoreMath::Vector2<int>{kWidth, kHeight})) << c.what;
        ASSERT_TRUE(shot->saveAsPng(NHelper::fromUtf8(c.output))) << c.what;
        Publish(c.output, c.output);

        // Decoding the written file, and not the texture in memory, brings the PNG writer and its
        // row order into the comparison.
        std::optional<Picture> saved = DecodeWithStb(_engine.Game().ReadWritten(c.output));
        ASSERT_TRUE(saved) << c.what;
        ASSERT_EQ(saved->width, kWidth);
        ASSERT_EQ(saved->height, kHeight);
        const Difference difference = Compare(*saved, *c.expected, c.tolerance);
        EXPECT_EQ(difference.count, 0u) << c.what << ", first " << difference.first;
        // Without this the next picture would share the scene with this one, and the alpha case
        // would blend over a background picture instead of the clear colour.
        sprite->Destroy();
    }
}

TEST_F(FirstPictureTest, ASaveThumbnailReadsBackWithTheSamePixels)
{
    _engine.Game().Data("Images/bg_evening.png", _backgroundFile);
    auto sprite = Add(L"background", nullptr);
    ASSERT_TRUE(sprite->Animation().loadTextureFromFile(L"bg_evening.png"));
    Frame();

    std::shared_ptr<Texture> thumbnail = Render().GetScreenshot();
    // 1280 x 720 becomes 320 x 180, a whole factor of 4 in both directions.
    ASSERT_TRUE(thumbnail->ResizeTo({kWidth / 4, kHeight / 4}));
    ASSERT_EQ(thumbnail->GetSize(), (CoreMath::Vector2<int>{kWidth / 4, kHeight / 4}));
    ASSERT_TRUE(thumbnail->saveAsPng(L"SaveData/thumbnail.png"));

    // Asks for an uncached texture, so the pixels compared below come from the saved file.
    std::shared_ptr<Texture> loaded =
        CTextureMgr::GetInstance().CreateKrwTexture(NFilepath(L"SaveData/thumbnail.png"), LIFETIME_NO_CACHE);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetSize(), thumbnail->GetSize());
    for (int y = 0; y < kHeight / 4; ++y)
        for (int x = 0; x < kWidth / 4; ++x)
        {
            const std::optional<CoreMath::Colour> expected = thumbnail->GetPixel({x, y});
            const std::optional<CoreMath::Colour> actual = loaded->GetPixel({x, y});
            ASSERT_TRUE(expected && actual) << x << ", " << y;
            ASSERT_EQ(Rgba(int(actual->r), int(actual->g), int(actual->b), int(actual->a)),
                      Rgba(int(expected->r), int(expected->g), int(expected->b), int(expected->a)))
                << x << ", " << y;
            // The resize picks every fourth pixel, counting rows from the bottom as the
            // texture stores them: row y from the top shows scene row 4 y + 3.
            const int bottomUp = kHeight / 4 - 1 - y;
            // The cast truncates. For y = 89, bottomUp is 90, and 90 / 180 * 720 = 360, so the
            // scene row is 719 - 360 = 359, which is 4 * 89 + 3.
            const int sceneRow = kHeight - 1 - int(float(bottomUp) / float(kHeight / 4) * float(kHeight));
            const int sceneColumn = int(float(x) / float(kWidth / 4) * float(kWidth));
            // Exact equality holds only because the resize copies single pixels; any averaging of
            // neighbours would break it.
            ASSERT_EQ(Rgba(int(actual->r), int(actual->g), int(actual->b), int(actual->a)),
                      _background.At(sceneColumn, sceneRow))
                << x << ", " << y;
        }
}

} // namespace
