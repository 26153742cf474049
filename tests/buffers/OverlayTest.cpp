// Pictures composed of images: the token groups of the overlay form, the canvas and its
// clipping, blending over the first image, missing images, and the state the composition
// leaves behind (default quality, the scene target bound).

#include "TextureCreateFixture.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/RenderMgr.h"
#include "render/gl/Framebuffer.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

using krw::ImageQuality;
using krw::NFilepath;
using krw::OverlayImage;
using krw::Texture;
using texcreatetest::Picture;
using texcreatetest::Rgba;

namespace {

constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

// A 4 x 4 picture with a different colour in every pixel, transparent in its top-right
// corner and half transparent in its bottom-left one.
Picture Pattern()
{
    // Red encodes the column and green the row, so a shifted, flipped or smoothed copy shows up.
    // Pixel (1, 2), for example, is 60, 120, 150 and opaque.
    return Picture::Generated(4, 4, [](int x, int y) {
        if (x == 3 && y == 0)
            return kClear;
        return Rgba{x * 60, y * 60, 200 - x * 10 - y * 20, (x == 0 && y == 3) ? 128 : 255};
    });
}

// Holds the source images and composes them through the texture manager. Compose uses one fixed
// pool path, so a test that composes repeatedly has to drop its texture and release the pool
// between rounds.
class OverlayTest : public texcreatetest::TextureCreateFixture
{
protected:
    void SetUp() override
    {
        TextureCreateFixture::SetUp();
        AddImage("pattern.png", Pattern());
        AddImage("blue.png", Picture::Filled(4, 4, kBlue));
        AddImage("red3.png", Picture::Filled(3, 3, kRed));
        // Yellow with zero alpha: drawing that ignored alpha would leave visible yellow behind.
        AddImage("invisible.png", Picture::Filled(4, 4, {255, 255, 0, 0}));
        AddImage("half.png", Picture::Filled(2, 2, {255, 255, 255, 128}));
        // Written below the write directory instead of with the other images, for the test that
        // reads a picture from there.
        _engine.Game().Temp().WriteFile("write/SaveData/thumb.png", texcreatetest::EncodePng(Pattern()));
    }

    // The first token is the base image; after it come groups of three: an image, its x offset and
    // its y offset.
    std::shared_ptr<Texture> Compose(const std::vector<std::wstring>& tokens)
    {
        return Mgr().CreateKrwCustomTexture(NFilepath(L"Images/composed"), tokens, krw::LIFETIME_DEFAULT);
    }
    ImageQuality Quality() { return krw::CoreHelper::SysVars().imageDefaultQuality.getCurVal(); }
    GLint DrawFramebuffer()
    {
        GLint bound = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        return bound;
    }
};

// The reported indices count tokens from zero and name the two offset places of the faulty group.
// In the last case the second image is token 4, so its offsets belong at 5 and 6, although 5 is
// present. An offset that is not a number is reported as a pair in the same way as a missing one.
TEST_F(OverlayTest, ImagesWithoutTheirTwoOffsetsAreRefusedWithTheirIndices)
{
    struct Case
    {
        std::vector<std::wstring> tokens;
        std::wstring_view indices;
    };
    const Case cases[] = {
        {{L"blue.png", L"red3.png", L"1"}, L"2 3"},
        {{L"blue.png", L"red3.png"}, L"2 3"},
        {{L"blue.png", L"red3.png", L"x", L"1"}, L"2 3"},
        {{L"blue.png", L"red3.png", L"1", L"1", L"pattern.png", L"2"}, L"5 6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.indices));
        // Cleared for each case, since several cases expect the same message and the count below
        // must be exactly one.
        _log.Clear();
        EXPECT_EQ(Compose(c.tokens), nullptr);
        const std::wstring line = fmt::format(L"[CreateKrwCustomTexture] no valid offset for indices: {}", c.indices);
        ASSERT_EQ(_log.Count(line), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(line, L"CreateKrwCustomTexture_overlay"));
        // A refused composition must not leave an entry in the pool under its path.
        EXPECT_FALSE(Mgr().IsPooled(L"/images/composed"));
        EXPECT_TRUE(NoFailedCheck());
    }
}

TEST_F(OverlayTest, ComposedPicturesKeepTheBaseSizeClipAndBlendOverTheBase)
{
    const Picture pattern = Pattern();
    // Builds an expected picture from the pattern: where the callback returns no colour, the
    // pattern's own pixel stands.
    const auto patternWith = [&](std::function<std::optional<Rgba>(int, int)> over) {
        return Picture::Generated(4, 4, [&](int x, int y) { return over(x, y).value_or(pattern.At(x, y)); });
    };
    struct Case
    {
        const char* name;
        std::vector<std::wstring> tokens;
        Picture expected;
        int tolerance;
    };
    // Offsets place an image's top-left corner, and y runs downwards. The 3 x 3 red image at -2,
    // -1 spans columns -2 to 0 and rows -1 to 1, so red remains in column 0 of rows 0 and 1.
    const Case cases[] = {
        {"the base alone is copied pixel for pixel", {L"pattern.png"}, pattern, 0},
        {"a quoted base", {L"\"pattern.png\""}, pattern, 0},
        {"a second image partly outside the canvas is clipped",
         {L"blue.png", L"red3.png", L"2", L"2"},
         Picture::Generated(4, 4, [](int x, int y) { return x >= 2 && y >= 2 ? kRed : kBlue; }),
         0},
        {"clipped at the top-left as well",
         {L"blue.png", L"red3.png", L"-2", L"-1"},
         Picture::Generated(4, 4, [](int x, int y) { return x < 1 && y < 2 ? kRed : kBlue; }),
         0},
        {"an image wholly outside draws nothing", {L"pattern.png", L"red3.png", L"4", L"0"}, pattern, 0},
        {"an all-transparent image changes nothing", {L"pattern.png", L"invisible.png", L"0", L"0"}, pattern, 0},
        {"an opaque image shows where the base is transparent",
         {L"pattern.png", L"red3.png", L"3", L"0"},
         patternWith([](int x, int y) -> std::optional<Rgba> {
             if (x == 3 && y < 3)
                 return kRed;
             return std::nullopt;
         }),
         0},
        {"half alpha blends over an opaque base",
         {L"blue.png", L"half.png", L"1", L"1"},
         Picture::Generated(4, 4,
                            [](int x, int y) {
                                // The 2 x 2 white image at 1, 1 covers columns and rows 1 to 2. At
                                // alpha 128, red and green become 255 * 128 / 255 = 128 while blue
                                // stays 255; the tolerance of 1 allows for rounding in the blend.
                                const bool covered = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                                return covered ? Rgba{128, 128, 255, 255} : kBlue;
                            }),
         1},
        {"later images go over earlier ones",
         {L"blue.png", L"red3.png", L"0", L"0", L"pattern.png", L"2", L"2"},
         Picture::Generated(4, 4,
                            [&](int x, int y) {
                                // Just the pattern's top-left 2 x 2 pixels fit on the canvas here,
                                // and all four are opaque. They also hide the red at (2, 2), which
                                // proves the drawing order.
                                if (x >= 2 && y >= 2)
                                    return pattern.At(x - 2, y - 2);
                                return x < 3 && y < 3 ? kRed : kBlue;
                            }),
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        _log.Clear();
        std::shared_ptr<Texture> texture = Compose(c.tokens);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Mgr().FindPooled(L"/images/composed"), texture);
        EXPECT_TRUE(texture->IsLoaded()) << "uploaded at once";
        EXPECT_EQ(texture->GetFilepath(), NFilepath()) << "no file behind it";
        // A fatal check, because the loops below index the picture that was read back by the
        // expected size.
        ASSERT_EQ(texture->GetSize(), (CoreMath::Vector2<int>{c.expected.width, c.expected.height}));
        std::optional<Picture> picture = ReadBack(*texture);
        ASSERT_TRUE(picture.has_value());
        for (int y = 0; y < c.expected.height; ++y)
            for (int x = 0; x < c.expected.width; ++x)
                EXPECT_TRUE(texcreatetest::Near(picture->At(x, y), c.expected.At(x, y), c.tolerance))
                    << "at " << x << ", " << y << ": " << picture->At(x, y) << " expected " << c.expected.At(x, y);
        EXPECT_TRUE(NoFailedCheck());
        // The local reference goes first, so that the pool can let the texture go before the next
        // case composes under the same path.
        texture.reset();
        Mgr().ReleaseUnused(true);
    }
}

// A failed overlay must be all or nothing: the first two images exist, yet neither may show in the
// target once the third cannot be fetched. Both quality values are tried, so a default quality
// left changed by the early exit is noticed.
TEST_F(OverlayTest, AMissingImageLeavesTheTextureAndTheQualityAsTheyWere)
{
    struct Case
    {
        const char* name;
        ImageQuality quality;
        std::vector<OverlayImage> images;
        std::wstring_view missing;
    };
    const Case cases[] = {
        {"missing third image, linear quality",
         ImageQuality::high,
         {{L"blue.png", {0, 0}}, {L"red3.png", {1, 1}}, {L"missing.png", {0, 0}}},
         L"/images/missing.png"},
        {"missing third image, nearest quality",
         ImageQuality::low,
         {{L"blue.png", {0, 0}}, {L"red3.png", {1, 1}}, {L"missing.png", {0, 0}}},
         L"/images/missing.png"},
        {"missing first image", ImageQuality::high, {{L"gone.png", {0, 0}}}, L"/images/gone.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krw::CoreHelper::SysVars().imageDefaultQuality.pushCurVal() = c.quality;
        // A texture with content of its own: a blank one takes the first image's size.
        std::shared_ptr<Texture> texture =
            Mgr().CreateKrwCustomTexture_rect({L"textureCreateRect", L"own", L"4", L"4", L"#00FF00"});
        ASSERT_NE(texture, nullptr);
        // The case is picked out by its name, so renaming it in the table also means changing this
        // string. It runs on a default-constructed texture; the others run on the green 4 x 4 one.
        const bool blank = std::string_view(c.name) == "missing first image";
        Texture fresh;
        Texture& target = blank ? fresh : *texture;
        _log.Clear();

        EXPECT_FALSE(target.overlayTexture(c.images));
        EXPECT_EQ(_log.Count(fmt::format(L"[overlayTexture] could not fetch: {}", c.missing)), 1u);
        // Counting the bare prefix as well shows that no other image was reported missing.
        EXPECT_EQ(_log.Count(L"[overlayTexture] could not fetch"), 1u);
        for (const auto& entry : _log.Lines())
            if (entry.text.find(L"[overlayTexture] could not fetch") != std::wstring::npos)
            {
                EXPECT_EQ(entry.type, krw::LogType::Error);
                EXPECT_NE(entry.text.find(L":overlayTexture)"), std::wstring::npos);
            }
        EXPECT_EQ(Quality(), c.quality);
        EXPECT_TRUE(NoFailedCheck());
        if (blank)
        {
            // The blank texture must not have taken on a size, and with no content there are no
            // pixels to read back.
            EXPECT_EQ(fresh.GetSize(), (CoreMath::Vector2<int>{0, 0}));
            continue;
        }
        EXPECT_EQ(texture->GetSize(), (CoreMath::Vector2<int>{4, 4}));
        std::optional<Picture> picture = ReadBack(*texture);
        ASSERT_TRUE(picture.has_value());
        // Any blue or red here would come from the images that were found before the missing one.
        for (const Rgba& pixel : picture->pixels)
            ASSERT_EQ(pixel, (Rgba{0, 255, 0, 255}));
    }
}

TEST_F(OverlayTest, ACompositionLeavesTheQualityAndTheSceneTargetAsItFoundThem)
{
    for (ImageQuality quality : {ImageQuality::high, ImageQuality::low})
    {
        SCOPED_TRACE(int(quality));
        krw::CoreHelper::SysVars().imageDefaultQuality.pushCurVal() = quality;
        // Starts from framebuffer 0, so the check below shows that composing itself binds the
        // scene target rather than putting back the binding it began with.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Images that follow the default quality are drawn 1:1 under either value.
        std::shared_ptr<Texture> texture = Compose({L"pattern.png", L"pattern.png", L"0", L"0"});
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(Quality(), quality);
        EXPECT_EQ(DrawFramebuffer(), GLint(krw::CRenderMgr::GetInstance().GetFrameBuffer()->id()));
        std::optional<Picture> picture = ReadBack(*texture);
        ASSERT_TRUE(picture.has_value());
        // This pixel is opaque, so drawing the pattern over itself leaves it unchanged. Its direct
        // neighbours differ by 60 in red or green, so a shifted or smoothed draw would be noticed.
        EXPECT_EQ(picture->At(1, 2), Pattern().At(1, 2));
        texture.reset();
        Mgr().ReleaseUnused(true);
    }
}

// Inside its own making a record's path is the picture file of that name: a record that
// leads back to itself made itself again until the stack ran out.
TEST_F(OverlayTest, RecordsThatLeadBackToThemselvesReadTheFileOfTheirPath)
{
    struct Case
    {
        const char* name;
        krw::SysVars::CustomTextures records;
        std::wstring_view requested;
    };
    // In the last case, making a asks for b, whose second image is a again. As a is already being
    // made, its picture file is read instead; there is none, so b fails and then a.
    const Case cases[] = {
        {"its own base", {{L"/images/loop", {L"loop"}}}, L"/images/loop"},
        {"its own later image", {{L"/images/loop", {L"blue.png", L"loop", L"0", L"0"}}}, L"/images/loop"},
        {"two records through each other",
         {{L"/images/a", {L"b"}}, {L"/images/b", {L"blue.png", L"a", L"1", L"1"}}},
         L"/images/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krw::CoreHelper::SysVars().customTextures.getCurVal() = c.records;
        // Empties the pool of unused textures, so the request below has to go through the records.
        Mgr().ReleaseUnused(true);
        _log.Clear();
        EXPECT_EQ(Mgr().GetResource(NFilepath(c.requested), krw::LIFETIME_DEFAULT), nullptr);
        // No such file: the fetch's own error, nothing of the texture manager's own.
        EXPECT_TRUE(_log.Contains(L"loadFromStream FAILED"));
        EXPECT_EQ(Quality(), ImageQuality::high);
        EXPECT_TRUE(NoFailedCheck());
    }

    // A picture composed over the file of its own name, made again from its record.
    krw::CoreHelper::SysVars().customTextures.getCurVal() = {
        {L"/images/blue.png", {L"blue.png", L"red3.png", L"1", L"1"}}};
    Mgr().ReleaseUnused(true);
    std::shared_ptr<Texture> composed = Mgr().GetResource(NFilepath(L"/images/blue.png"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(composed, nullptr);
    std::optional<Picture> picture = ReadBack(*composed);
    ASSERT_TRUE(picture.has_value());
    // The base is the blue file itself, not the record again. The 3 x 3 red image at 1, 1 fills
    // columns and rows 1 to 3, leaving the top row and left column blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture->At(x, y), x >= 1 && y >= 1 ? kRed : kBlue) << x << ", " << y;
    // The pool holds the composed picture under the path it shares with the file.
    EXPECT_EQ(Mgr().FindPooled(L"/images/blue.png"), composed);
}

TEST_F(OverlayTest, AComposedImageMadeAgainWhileComposingDrawsIntoItsOwnPicture)
{
    // "inner" is not pooled: composing "outer" makes it again from its record first.
    krw::CoreHelper::SysVars().customTextures.getCurVal() = {
        {L"/images/inner", {L"red3.png"}},
        {L"/images/outer", {L"blue.png", L"inner", L"1", L"1"}},
    };
    // One request runs two compositions, the inner one nested in the outer. Were the render target
    // not set back to the outer picture afterwards, the blue and red pixels checked below would
    // not come out.
    std::shared_ptr<Texture> outer = Mgr().GetResource(NFilepath(L"/images/outer"), krw::LIFETIME_DEFAULT);
    ASSERT_NE(outer, nullptr);
    // The nested picture becomes a pooled texture of its own, separate from the one it is drawn
    // into.
    EXPECT_TRUE(Mgr().IsPooled(L"/images/inner"));
    std::optional<Picture> picture = ReadBack(*outer);
    ASSERT_TRUE(picture.has_value());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture->At(x, y), x >= 1 && y >= 1 ? kRed : kBlue) << x << ", " << y;
    EXPECT_TRUE(NoFailedCheck());
}

TEST_F(OverlayTest, AnImageOutsideTheResourceFoldersIsReadFromTheWriteDirectory)
{
    // Plain names resolve under the images folder, whereas this rooted path leads to the file
    // SetUp wrote below the write directory. Placed at 3, 3, the red image changes a single corner
    // pixel, so the rest still shows the thumbnail, including its transparent and half transparent
    // pixels.
    std::shared_ptr<Texture> texture = Compose({L"/SaveData/thumb.png", L"red3.png", L"3", L"3"});
    ASSERT_NE(texture, nullptr);
    std::optional<Picture> picture = ReadBack(*texture);
    ASSERT_TRUE(picture.has_value());
    const Picture pattern = Pattern();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(picture->At(x, y), x == 3 && y == 3 ? kRed : pattern.At(x, y)) << x << ", " << y;
    EXPECT_TRUE(NoFailedCheck());
}

} // namespace
