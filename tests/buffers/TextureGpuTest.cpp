// Textures on the GPU: the upload, its filters following the game's default quality without
// a new upload, re-decodes that leave the GPU copy alone, pixel writes that become the
// content, grey pictures drawn grey, textures without a CPU copy, and the PNG save.

#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "core/CoreHelper.h"
#include "buffers/ImageDecoder.h"
#include "buffers/Texture.h"
#include "buffers/TextureImages.h"
#include "gamestate/SysVars.h"
#include "render/FlatGL3D.h"
#include "render/gl/Buffer.h"
#include "render/gl/Framebuffer.h"
#include "render/gl/Mesh.h"
#include "render/gl/Texture2D.h"
#include "resources/StreamLoadMgr.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <atomic>
#include <span>
#include <thread>

using CoreMath::Colour;
using krw::Texture;
using krw::GL::Image2D;
using krw::GL::PixelFormat;
using namespace texturetest;

namespace {


// The fixture of these tests: a GL context and a running engine, and this thread as the core
// thread. The tests make 4x2 pictures with FromPng, have them uploaded by GetGLTexture, then look
// at the result through Filters or through Draw, which reads pixels back.
class TextureGpuTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs GL calls without a
    // context.
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
        // The tests upload by calling GetGLTexture from this thread, which has to count as the
        // core thread for that.
        ASSERT_TRUE(krw::CoreHelper::IsCoreThread());
    }

    // Low stands for nearest filters and high for linear ones in the expectations below. Tests
    // that depend on the filters call this before they make their texture, because the value is
    // also read at creation.
    void SetQuality(krw::ImageQuality quality) { krw::CoreHelper::SysVars().imageDefaultQuality.setCurVal(quality); }

    // Each quadrant of the 4x2 picture is 2x1 pixels, so pixel (3, 1) has the colour of corner 3.
    // The channel count must be the one the PNG type has: EncodePng works out its row length from
    // the type and reads that many bytes from the rows.
    static std::shared_ptr<Texture> FromPng(PngType type, int channels, const Corners& corners = kColours,
                                            std::wstring_view path = L"/images/quadrants.png")
    {
        auto texture = std::make_shared<Texture>();
        // EXPECT and not ASSERT, since gtest's fatal checks work only in functions returning void.
        // After a failure the texture is returned all the same, and the caller's own checks meet
        // it.
        EXPECT_TRUE(texture->loadFromStream(
            Stream(path, EncodePng(type, 8, 4, 2, Quadrants(4, 2, channels, corners)))));
        return texture;
    }

    // {magnification, minification} filters of the GL texture.
    static std::pair<GLint, GLint> Filters(const krw::GL::Texture2D& texture)
    {
        GLint mag = 0;
        GLint min = 0;
        // The parameters are read from whatever is bound, so the texture is bound first. It stays
        // bound to the active unit afterwards.
        glBindTexture(GL_TEXTURE_2D, texture.id());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        return {mag, min};
    }

    // The texture drawn 1:1 over a target of its size through the textured flat program,
    // blending off; rows bottom-up like the texture's data.
    static Image2D Draw(krw::GL::Texture2D& texture)
    {
        // At 1:1 each fragment centre falls on a texel centre (for width 4 the first is at 0.5 / 4
        // = 0.125 in both), so nearest and linear filters give the same bytes and the expected
        // colours can be compared exactly.
        const CoreMath::Vector2<int> size = texture.size();
        krw::GL::Texture2D target;
        target.setStorage(krw::GL::TextureFormat::RGBA8, size);
        krw::GL::Framebuffer framebuffer{CoreMath::RectI{0, 0, size.x, size.y}};
        // Cleared to transparent black, so a pixel the strip did not cover would read as four
        // zeros. It is bound before the draw, which goes to the bound framebuffer.
        framebuffer.attachColorTexture(0, target).clearColor(0, {0.f, 0.f, 0.f, 0.f}).bind();
        // Four vertices of five floats: a position (x, y, z), then a texture coordinate. The
        // bottom-left corner (-1, -1) gets coordinate (0, 0), the first row of the texture's data,
        // so that row comes out at the bottom.
        const std::vector<float> strip{-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, -1, 1, 0, 0, 1, 1, 1, 0, 1, 1};
        krw::GL::Buffer vertices;
        vertices.setData(std::span<const float>(strip));
        krw::GL::Mesh quad{krw::GL::MeshPrimitive::TriangleStrip};
        // The stride is 20 bytes, five floats of 4. The position takes 3 floats from offset 0 and
        // the coordinate 2 floats from offset 12. These numbers must change together with the
        // layout of the strip.
        quad.addVertexBuffer(std::move(vertices), 20, {{0, 3, 0}, {1, 2, 12}}).setCount(4);
        // The source alpha must reach the target as it is. With blending on, a pixel of alpha 0
        // could be mixed with the cleared target and lose its colour.
        glDisable(GL_BLEND);
        krw::FlatGL3D program(krw::FlatGL3D::Textured);
        // The identity matrix leaves the strip's corners on the corners of clip space, so it fills
        // the target, and white leaves the colours of the texture as they are.
        program.setColor(glm::vec4(1.f)).setTransformationProjectionMatrix(glm::mat4(1.f)).bindTexture(texture);
        program.draw(quad);
        return framebuffer.read({0, 0, size.x, size.y});
    }

    krwtest::OffscreenGL _gl;
    krwtest::ResourceEngine _engine;
};

// The steps work on one texture and build on each other, so their order matters: the last one
// shows that the choice fixed by the step before it outlasts another change of the quality.
TEST_F(TextureGpuTest, FiltersFollowTheDefaultQualityWithoutAnUploadUntilFixed)
{
    SetQuality(krw::ImageQuality::low);
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    const GLuint name = gl->id();
    // Taken after the upload, when the CPU copy is gone. A step that decoded the picture again
    // would raise it.
    const uint64_t footprint = texture->GetFootprint();

    const struct
    {
        const char* step;
        std::function<void()> act;
        std::pair<GLint, GLint> filters;
    } steps[] = {
        {"uploaded at quality 0", [] {}, {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST}},
        {"quality 1 switches to linear", [&] { SetQuality(krw::ImageQuality::high); },
         {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}},
        {"back to quality 0", [&] { SetQuality(krw::ImageQuality::low); }, {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST}},
        {"a fixed choice applies at once", [&] { texture->setSmooth(true); }, {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}},
        {"and no longer follows", [&] { SetQuality(krw::ImageQuality::low); }, {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        s.act();
        // The texture is asked for before its filters are read, as a draw would do it; by the end
        // of this call a changed quality must have reached the GL texture.
        krw::GL::Texture2D* now = texture->GetGLTexture();
        // Fatal, because the checks below read through this pointer.
        ASSERT_EQ(now, gl);
        EXPECT_EQ(now->id(), name) << "no new upload";
        EXPECT_EQ(Filters(*now), s.filters);
        EXPECT_FALSE(texture->NeedsUpload());
        EXPECT_EQ(texture->GetFootprint(), footprint) << "no CPU copy came back";
    }
}

// Covers the sampling a texture starts with: from the quality when it is made on the core thread,
// and nearest when it is made on another thread, until its upload.
TEST_F(TextureGpuTest, TexturesMadeAtQualityOneStartSmooth)
{
    const struct
    {
        krw::ImageQuality quality;
        std::pair<GLint, GLint> filters;
    } cases[] = {{krw::ImageQuality::high, {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}},
                 {krw::ImageQuality::low, {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST}}};
    for (const auto& c : cases)
    {
        // Set before the texture is made, so that IsSmooth already shows it ahead of the upload.
        SetQuality(c.quality);
        std::shared_ptr<Texture> texture = FromPng(PngType::Rgb, 3);
        EXPECT_EQ(texture->IsSmooth(), c.quality == krw::ImageQuality::high);
        ASSERT_NE(texture->GetGLTexture(), nullptr);
        EXPECT_EQ(Filters(*texture->GetGLTexture()), c.filters);
    }
    // Away from the core thread the system variables are not read: nearest until the first
    // upload sets the filters.
    SetQuality(krw::ImageQuality::high);
    std::shared_ptr<Texture> made;
    // Joined at once, so the pointer written by the thread can be read here without a lock.
    std::thread([&] { made = FromPng(PngType::Rgb, 3); }).join();
    EXPECT_FALSE(made->IsSmooth());
    ASSERT_NE(made->GetGLTexture(), nullptr);
    EXPECT_EQ(Filters(*made->GetGLTexture()), (std::pair<GLint, GLint>{GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}));
}

// setSmooth may be called where no GL context is current. The choice is kept with the texture, and
// the next GetGLTexture on the core thread puts it on the GL texture.
TEST_F(TextureGpuTest, ASamplingChosenAwayFromTheCoreThreadIsSetWithoutAnUpload)
{
    SetQuality(krw::ImageQuality::low);
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    const GLuint name = gl->id();
    std::thread([&] { texture->setSmooth(true); }).join();
    // Changed filters are no changed content, so no upload may be asked for.
    EXPECT_FALSE(texture->NeedsUpload());
    // This call applies the waiting filters, so it has to come before Filters reads them. The same
    // pointer and the same GL name show that the texture was not made anew.
    ASSERT_EQ(texture->GetGLTexture(), gl);
    EXPECT_EQ(gl->id(), name);
    EXPECT_EQ(Filters(*gl), (std::pair<GLint, GLint>{GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}));
}

TEST_F(TextureGpuTest, ReadingPixelsAgainLeavesTheGpuCopyAlone)
{
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    const GLuint name = gl->id();
    // Coordinates run top-down here: x = 3 is in the right half and y = 1 in the bottom half,
    // which is corner 3. Its alpha is 0 and its colour still comes back unchanged.
    EXPECT_EQ(texture->GetPixel({3, 1}), (Colour{240, 250, 245, 0})) << "decoded again from the file";
    EXPECT_FALSE(texture->NeedsUpload());
    EXPECT_EQ(texture->GetGLTexture(), gl);
    EXPECT_EQ(gl->id(), name);
    // A read changes nothing, so the texture keeps its path, unlike after the pixel write in the
    // next test.
    EXPECT_EQ(texture->GetFilepath().filepath_from_krw_top(), L"/images/quadrants.png");
}

// The write comes after the first upload, so the pixels have to be brought back to the CPU,
// changed and uploaded a second time.
TEST_F(TextureGpuTest, APixelWriteIsUploadedAndBecomesTheContent)
{
    SetQuality(krw::ImageQuality::low);
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgb, 3);
    ASSERT_NE(texture->GetGLTexture(), nullptr);
    ASSERT_TRUE(texture->SetPixel({0, 0}, Colour{1, 2, 3, 4}));
    // Asked for again after the write: this call does the new upload, and the pointer from before
    // is not relied on.
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    EXPECT_FALSE(texture->NeedsUpload());
    // The content no longer matches the file, so the path is now that of an empty NFilepath.
    // Decoding the file again would lose the write.
    EXPECT_EQ(texture->GetFilepath().filepath_from_krw_top(), krw::NFilepath().filepath_from_krw_top());

    const Image2D drawn = Draw(*gl);
    const struct
    {
        int x;
        int row; // from the bottom
        // Row 1 from the bottom is the picture's top row. The written pixel keeps its alpha of 4
        // although the file had no alpha channel, and its neighbour (1, 1) still has corner 0 with
        // alpha 255.
        std::array<int, 4> rgba;
    } cases[] = {{0, 1, {1, 2, 3, 4}}, {1, 1, {200, 10, 20, 255}}, {3, 0, {240, 250, 245, 255}}};
    for (const auto& c : cases)
    {
        const uint8_t* pixel = drawn.PixelAt(c.x, c.row);
        EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), c.rgba) << c.x << "," << c.row;
    }
}

// One grey value must appear in red, green and blue alike. Without an alpha channel the alpha
// reads 255; with one it is the second value of the corner, 0 at the bottom right.
TEST_F(TextureGpuTest, GreyPicturesDrawGrey)
{
    SetQuality(krw::ImageQuality::low);
    const struct
    {
        const char* name;
        PngType type;
        int channels;
        std::array<int, 4> topLeft;
        std::array<int, 4> bottomRight;
    } cases[] = {
        {"grey", PngType::Grey, 1, {30, 30, 30, 255}, {220, 220, 220, 255}},
        {"grey with alpha", PngType::GreyAlpha, 2, {30, 30, 30, 255}, {220, 220, 220, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Texture> texture = FromPng(c.type, c.channels, kGreys);
        krw::GL::Texture2D* gl = texture->GetGLTexture();
        ASSERT_NE(gl, nullptr);
        const Image2D drawn = Draw(*gl);
        // Drawn rows run bottom-up, so the picture's top-left pixel is in row 1 and its
        // bottom-right one in row 0.
        const uint8_t* topLeft = drawn.PixelAt(0, 1);
        const uint8_t* bottomRight = drawn.PixelAt(3, 0);
        EXPECT_EQ((std::array<int, 4>{topLeft[0], topLeft[1], topLeft[2], topLeft[3]}), c.topLeft);
        EXPECT_EQ((std::array<int, 4>{bottomRight[0], bottomRight[1], bottomRight[2], bottomRight[3]}),
                  c.bottomRight);
    }
}

// The pixels come from memory and not from a file, so once the upload drops the CPU copy there is
// nothing left to read them from.
TEST_F(TextureGpuTest, ATextureWithOnlyItsGpuCopyRefusesPixelWorkAndKeepsDrawing)
{
    Texture texture;
    ASSERT_TRUE(texture.loadFromData(Image2D(PixelFormat::RGBA8Unorm, {2, 2}, std::vector<uint8_t>(16, 90), 4)));
    krw::GL::Texture2D* gl = texture.GetGLTexture();
    ASSERT_NE(gl, nullptr);

    krw::ForgetReportedDataChecks();
    // Started after the load and the upload, because the lines below are counted exactly.
    krwtest::LogCapture log;
    EXPECT_FALSE(texture.GetImageData().has_value());
    // No file to decode again, so no decode and no image: the three checks, at error level.
    const std::vector<std::wstring> checks = {L"FAILED CHECK: _stream ", L"FAILED CHECK: loadFromStream(_stream) ",
                                              L"FAILED CHECK: _data "};
    // Fatal, because the loop below indexes the lines by the number of expected checks.
    ASSERT_EQ(log.Lines().size(), checks.size());
    for (size_t i = 0; i < checks.size(); ++i)
    {
        EXPECT_EQ(log.Lines()[i].type, krw::LogType::Error);
        // rfind with position 0 can match only at the start, so 0 means that the line begins with
        // this check.
        EXPECT_EQ(log.Lines()[i].text.rfind(checks[i], 0), 0u) << NHelper::toUtf8(log.Lines()[i].text);
        EXPECT_NE(log.Lines()[i].text.find(L"FUNCTION:GetImageData"), std::wstring::npos);
    }

    EXPECT_EQ(texture.GetPixel({0, 0}), std::nullopt);
    EXPECT_FALSE(texture.SetPixel({0, 0}, Colour{}));
    EXPECT_FALSE(texture.ResizeTo({1, 1}));
    EXPECT_FALSE(texture.saveAsPng(L"Screenshots/none.png"));
    EXPECT_TRUE(log.Contains(L"Texture::saveAsPng failed. filepath: 'Screenshots/none.png'"));
    // The refused calls must leave the texture as it was: the same GL object, the same size and
    // still loaded.
    EXPECT_EQ(texture.GetGLTexture(), gl);
    EXPECT_EQ(texture.GetSize(), (CoreMath::Vector2<int>{2, 2}));
    EXPECT_TRUE(texture.IsLoaded());
}

// Here the read comes before the upload. With no file to decode again, a read that gave the pixels
// away would leave nothing to upload.
TEST_F(TextureGpuTest, APictureGivenInMemoryCanBeReadBeforeItsUpload)
{
    SetQuality(krw::ImageQuality::low);
    Texture texture;
    ASSERT_TRUE(texture.loadFromData(Image2D(PixelFormat::RGBA8Unorm, {2, 1}, {10, 20, 30, 255, 40, 50, 60, 255}, 4)));
    EXPECT_EQ(texture.GetPixel({1, 0}), (Colour{40, 50, 60, 255}));
    krw::GL::Texture2D* gl = texture.GetGLTexture();
    ASSERT_NE(gl, nullptr) << "the read kept the only copy for the upload";
    const Image2D drawn = Draw(*gl);
    // One row of two RGBA pixels is 8 bytes, and with a single row it makes no difference whether
    // rows run top-down or bottom-up.
    EXPECT_EQ(std::vector<uint8_t>(drawn.data().begin(), drawn.data().begin() + 8),
              (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

// Each PNG type goes through upload, save and a second load, and must come back in the same
// format, not widened to RGBA.
TEST_F(TextureGpuTest, APngSaveReadsBackWithTheSamePixels)
{
    const struct
    {
        const char* name;
        PngType type;
        int channels;
    } cases[] = {{"grey", PngType::Grey, 1}, {"grey with alpha", PngType::GreyAlpha, 2},
                 {"rgb", PngType::Rgb, 3}, {"rgba", PngType::Rgba, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The grey corners hold their alpha as the second value, as pictures of two channels need
        // it; the colour corners have it fourth.
        std::shared_ptr<Texture> texture = FromPng(c.type, c.channels, c.channels <= 2 ? kGreys : kColours);
        ASSERT_NE(texture->GetGLTexture(), nullptr) << "saved after its upload, from the file again";
        const std::wstring path = L"SaveData/thumb.png";
        ASSERT_TRUE(texture->saveAsPng(path));

        // The cases all write to the same path, so the stream is asked for without caching: a
        // cached one could hand back the picture of the case before.
        std::shared_ptr<krw::NStream> saved = _engine.Loader().get_stream(
            krw::NFilepath(path), krw::LIFETIME_NO_CACHE, krw::CStreamLoadMgr::PATH_WRITE_DIR);
        ASSERT_NE(saved, nullptr);
        Texture reread;
        ASSERT_TRUE(reread.loadFromStream(saved));
        std::optional<Image2D> original = texture->GetImageData();
        std::optional<Image2D> back = reread.GetImageData();
        // Fatal, because both are dereferenced next.
        ASSERT_TRUE(original && back);
        EXPECT_EQ(back->format(), original->format());
        EXPECT_EQ(back->size(), original->size());
        EXPECT_EQ(back->data(), original->data());
    }

    krwtest::LogCapture log;
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgb, 3);
    // A path that climbs out of the directory must be refused, and the log line names it as it was
    // given.
    EXPECT_FALSE(texture->saveAsPng(L"../outside.png"));
    EXPECT_TRUE(log.Contains(L"Texture::saveAsPng failed. filepath: '../outside.png'"));
}

// A load on another thread leaves the GL texture in place, so the core thread has something to
// draw until it uploads the new pixels itself.
TEST_F(TextureGpuTest, AWorkerDecodesANewPictureIntoATextureTheCoreThreadDraws)
{
    SetQuality(krw::ImageQuality::low);
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    krw::GL::Texture2D* old = texture->GetGLTexture();
    ASSERT_NE(old, nullptr);
    // The corners in reverse order: the new top-left is corner 3, {240, 250, 245}, where the old
    // one was {200, 10, 20}, so the two pictures cannot be confused.
    const Corners swapped{{kColours[3], kColours[2], kColours[1], kColours[0]}};
    std::thread([&] {
        EXPECT_TRUE(texture->loadFromStream(
            Stream(L"/images/other.png", EncodePng(PngType::Rgba, 8, 4, 2, Quadrants(4, 2, 4, swapped)))));
    }).join();
    EXPECT_TRUE(texture->IsLoaded()) << "the worker leaves the GPU copy to the core thread";
    EXPECT_TRUE(texture->NeedsUpload());

    // The quality changed meanwhile: the next draw gets the old picture with new filters,
    // the one after it the new picture.
    SetQuality(krw::ImageQuality::high);
    EXPECT_EQ(texture->GetGLTexture(), old);
    // Read before the next GetGLTexture, which brings the new picture; the old pointer is not used
    // after that.
    EXPECT_EQ(Filters(*old).first, GL_LINEAR);
    krw::GL::Texture2D* fresh = texture->GetGLTexture();
    ASSERT_NE(fresh, nullptr);
    texture->setSmooth(false);
    const Image2D drawn = Draw(*fresh);
    const uint8_t* topLeft = drawn.PixelAt(0, 1);
    EXPECT_EQ((std::array<int, 3>{topLeft[0], topLeft[1], topLeft[2]}), (std::array<int, 3>{240, 250, 245}));
}

// Loads and draws overlap here on purpose, with pictures that differ in size and channel count, so
// that a mixture of the two would show.
TEST_F(TextureGpuTest, TheCoreThreadDrawsWhileTheWorkerKeepsDecoding)
{
    SetQuality(krw::ImageQuality::low);
    std::shared_ptr<Texture> texture = FromPng(PngType::Rgba, 4);
    const std::string pictures[2] = {EncodePng(PngType::Rgb, 8, 4, 2, Quadrants(4, 2, 3, kColours)),
                                     EncodePng(PngType::Grey, 8, 6, 3, Quadrants(6, 3, 1, kGreys))};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Even rounds load the 4x2 colour picture and odd ones the 6x3 grey one. The last round is
        // 39, so the texture must end up grey and 6x3.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(texture->loadFromStream(Stream(i % 2 ? L"/images/b.png" : L"/images/a.png", pictures[i % 2])));
        // Reached even if a load fails, since EXPECT does not leave the loop. Without it the
        // drawing loop would never end.
        done = true;
    });
    // Every draw gets a texture whose size is one of the pictures'.
    while (!done)
    {
        krw::GL::Texture2D* gl = texture->GetGLTexture();
        // Leaves the loop and not the test: an ASSERT would return while the worker is still
        // joinable, and destroying such a thread ends the whole program.
        if (gl == nullptr)
        {
            ADD_FAILURE() << "no texture to draw";
            break;
        }
        const CoreMath::Vector2<int> size = gl->size();
        EXPECT_TRUE(size == (CoreMath::Vector2<int>{4, 2}) || size == (CoreMath::Vector2<int>{6, 3}));
        (void)texture->GetPixel({0, 0});
    }
    // The final checks need the last load to be finished. Leaving the loop early after a failure
    // also ends up here.
    worker.join();
    krw::GL::Texture2D* last = texture->GetGLTexture();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->size(), (CoreMath::Vector2<int>{6, 3}));
    EXPECT_EQ(texture->GetPixel({0, 0}), (Colour{30, 30, 30, 255}));
}

} // namespace
