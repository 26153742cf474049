// Textures and their manager: decoded wherever they load, uploaded on the core thread only,
// fetched in the background for commands, and handed to the core thread for deletion.

#include "buffers/TextureMgr.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "render/gl/Texture2D.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <stb/stb_image_write.h>

#include <atomic>
#include <thread>

using krw::CTextureMgr;
using krw::NFilepath;
using krw::Texture;

namespace {

// A valid RGBA file of the given size, written by stb. Its bytes climb by 7 and wrap at 256 (byte
// 37 is 259 - 256 = 3), so neighbouring pixels differ.
std::string Png(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    std::string file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
        },
        &file, width, height, 4, pixels.data(), width * 4);
    return file;
}

// The start of a PNG file whose header claims the size, and nothing after it.
std::string PngHeaderClaiming(uint32_t width, uint32_t height)
{
    // The explicit length takes exactly the eight signature bytes.
    std::string file("\x89PNG\r\n\x1A\n", 8);
    const auto bigEndian = [&file](uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(char((value >> shift) & 0xFF));
    };
    // The length of the header chunk's data: 4 bytes of width, 4 of height and the 5 bytes below.
    bigEndian(13);
    file += "IHDR";
    bigEndian(width);
    bigEndian(height);
    // The length is given because the literal contains zero bytes, at the first of which a plain C
    // string would end.
    file += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    bigEndian(0);                                   // a checksum, which the decoder does not check
    return file;
}

// A clock that stands still until it has been read a given number of times, then jumps a
// second ahead: a render frame falls due in the middle of an upload pass.
class JumpingClock : public krw::ISteadyClock
{
public:
    // Each call counts as one read, and the reads after number jumpAfter get the later time. With
    // jumpAfter = 3 the first three reads return kStart and the fourth is a second ahead.
    int64_t NowNs() const override
    {
        const int read = ++reads;
        return kStart + (jumpAfter >= 0 && read > jumpAfter ? 1'000'000'000 : 0);
    }
    static constexpr int64_t kStart = 5'000'000'000'000;
    // Mutable because NowNs is const, and atomic so that reads from several threads are counted
    // without a race.
    mutable std::atomic<int> reads{0};
    // Negative means that the clock never jumps.
    int jumpAfter = -1;
};

// The fixture of the manager's tests: a small game with a few images, an offscreen GL context and
// a log capture. Get loads and pools on the calling thread, Pooled only looks into the pool, and
// Trigger takes the path of a script command, with its background fetch.
class TextureTest : public ::testing::Test
{
protected:
    TextureTest()
    {
        // cut.png keeps 60 bytes: the signature and header take 33, so its size can be read but
        // its pixel data breaks off. notes.png has the name of an image and no image in it.
        _engine.Game()
            .Data("Images/bg.png", Png(8, 4))
            .Data("Images/cut.png", Png(16, 16).substr(0, 60))
            .Data("Images/notes.png", "plain text, not an image");
        for (int i = 0; i < 5; ++i)
            _engine.Game().Data(fmt::format("Images/frame{}.png", i), Png(4, 4));
        // Lies in the write directory and not among the game's data, for the tests with paths
        // outside the resource folders.
        _engine.Game().Temp().WriteFile("write/SaveData/shot.png", Png(2, 2));
    }
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
    }

    CTextureMgr& Mgr() { return CTextureMgr::GetInstance(); }
    std::shared_ptr<Texture> Get(std::wstring_view path, krw::StreamLifetime lifetime = krw::LIFETIME_DEFAULT)
    {
        return Mgr().GetResource(NFilepath(path), lifetime);
    }
    // Never loads, so a test can see what a fetch has left in the pool without decoding the image
    // itself.
    std::shared_ptr<Texture> Pooled(std::wstring_view path) { return Mgr().FindPooled(std::wstring(path)); }
    // An empty result means that the command can go on, CMD_WAIT_FETCH that it has to be run again
    // after the fetch, and CMD_ERROR that the name is unusable.
    std::optional<krw::CommandResult> Trigger(std::wstring_view name)
    {
        return Mgr().CommandTriggerCreateTexture_IfNeeded(std::wstring(name), krw::LIFETIME_DEFAULT, false);
    }
    // Replaces the time manager with one on the given clock (the harness's again with null).
    void UseClock(const krw::ISteadyClock* clock)
    {
        // The old instance has to go before the new one is made. The new one reads the given clock
        // itself, so that clock must live for as long as the manager uses it.
        krw::CTimeMgr::DestroyInstance();
        krw::CTimeMgr::CreateInstance(clock ? *clock : _engine.Harness().clock);
    }

    // Declared ahead of the engine, so the context is made before it and destroyed after it, and
    // the engine's teardown still has a GL context.
    krwtest::OffscreenGL _gl;
    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

TEST_F(TextureTest, ACommandFetchesItsImageInTheBackgroundAndGoesOnWhenItIsPooled)
{
    // Holds the worker back, so that the fetch is certain to be unfinished when the second trigger
    // comes.
    std::function<void()> release = _engine.BlockWorker();
    EXPECT_EQ(Trigger(L"bg.png"), krw::CMD_WAIT_FETCH);
    EXPECT_FALSE(_engine.Loader().IsFetchIdle());
    EXPECT_EQ(Trigger(L"bg.png"), krw::CMD_WAIT_FETCH) << "still in flight";
    release();
    // Waits until the worker has finished, so the checks below do not depend on timing.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(_engine.Loader().IsFetchIdle());

    EXPECT_EQ(Trigger(L"bg.png"), std::nullopt);
    // Quotes around the name are dropped, so this finds the same pooled image.
    EXPECT_EQ(Trigger(L"\"bg.png\""), std::nullopt);
    EXPECT_TRUE(_log.Contains(L"[TriggerFetchResource_IfNeeded] success. filepath: '/images/bg.png'"));
    // The time of a load is logged once for each decode. Four triggers for the same picture must
    // leave a single such line.
    size_t timed = 0;
    for (const std::wstring& text : _log.Texts())
        if (text.starts_with(L"LogClockPassed: ") && text.find(L"ms ([GetResource] /images/bg.png, thread: ") !=
                                                          std::wstring::npos)
            ++timed;
    EXPECT_EQ(timed, 1u);
}

TEST_F(TextureTest, AWorkerDecodesAndOnlyTheCoreThreadUploads)
{
    ASSERT_EQ(Trigger(L"bg.png"), krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    // Looked up and not requested, so that the texture seen here is surely the one the worker
    // made.
    std::shared_ptr<Texture> texture = Pooled(L"/images/bg.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->IsLoaded());
    EXPECT_TRUE(texture->NeedsUpload());
    EXPECT_TRUE(Mgr().IsUploadPending());
    // The size is known from the decode, before there is any GL texture.
    EXPECT_EQ(texture->GetSize(), (CoreMath::Vector2<int>{8, 4}));
    // The CPU copy and the GPU part it will become.
    EXPECT_EQ(texture->GetFootprint(), 2u * 8 * 4 * 4);
    // The picture is the only one in the pool, so the manager's total is the texture's own 2 x 128
    // = 256 bytes. After the upload the CPU copy is gone and 128 remain.
    EXPECT_EQ(Mgr().GetMemoryUsage(), 2u * 8 * 4 * 4);

    // Off the core thread nothing is made.
    std::thread([&] { EXPECT_EQ(texture->GetGLTexture(), nullptr); }).join();
    // The refused call on the other thread must not have changed the texture's state.
    EXPECT_FALSE(texture->IsLoaded());

    // The upload pass runs inside Update. Until then the texture waits, and IsUploadPending says
    // so.
    Mgr().Update();
    EXPECT_TRUE(texture->IsLoaded());
    EXPECT_FALSE(Mgr().IsUploadPending());
    EXPECT_EQ(texture->GetFootprint(), 8u * 4 * 4);
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    EXPECT_TRUE(glIsTexture(gl->id()));
    EXPECT_EQ(texture->GetGLTexture(), gl) << "uploaded once";

    // A draw uploads a texture the pass has not reached yet.
    std::shared_ptr<Texture> frame = Get(L"/images/frame0.png");
    // Loading on the core thread decodes but does not upload either; the GetGLTexture below does
    // that without waiting for Update.
    ASSERT_FALSE(frame->IsLoaded());
    ASSERT_NE(frame->GetGLTexture(), nullptr);
    EXPECT_TRUE(frame->IsLoaded());
}

// The pass looks at the clock as it goes and stops when a frame is due. The textures it did not
// reach stay pending for a later Update.
TEST_F(TextureTest, TheUploadPassGivesWayToADueFrameAndStartsOverNextTick)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(Get(fmt::format(L"/images/frame{}.png", i)), nullptr);
    // Counts through the pool lookup, which uploads nothing and so does not disturb the result.
    const auto uploaded = [this] {
        int count = 0;
        for (int i = 0; i < 5; ++i)
            count += Pooled(fmt::format(L"/images/frame{}.png", i))->IsLoaded() ? 1 : 0;
        return count;
    };

    JumpingClock clock;
    UseClock(&clock);
    // Set after the time manager is made, since making it may already read the clock. The next
    // read is the first one after the jump, so the frame is due before any upload.
    clock.jumpAfter = clock.reads;
    Mgr().Update();
    EXPECT_EQ(uploaded(), 0) << "a frame was due before the first texture";
    EXPECT_TRUE(Mgr().IsUploadPending());

    JumpingClock midway;
    UseClock(&midway);
    // Three more reads stand still, then the frame is due. How many textures that lets through
    // depends on how often the pass reads the clock, so the checks below only ask for more than 0
    // and fewer than 5.
    midway.jumpAfter = midway.reads + 3;
    Mgr().Update();
    EXPECT_GT(uploaded(), 0);
    EXPECT_LT(uploaded(), 5);
    EXPECT_TRUE(Mgr().IsUploadPending());

    // A new clock that never jumps, so the pass runs to its end and uploads the textures left over
    // by the one before.
    JumpingClock still;
    UseClock(&still);
    Mgr().Update();
    EXPECT_EQ(uploaded(), 5);
    EXPECT_FALSE(Mgr().IsUploadPending());
    // The clocks are locals of this test, so the harness's clock is put back before they are gone.
    UseClock(nullptr);
}

// Covers which texture wins when a load meets a pooled one of the same path. Only a worker meeting
// a texture that is already on the GPU gives way; in the other two cases the new texture takes its
// place in the pool.
TEST_F(TextureTest, AWorkerNeverReplacesAPooledTextureThatIsOnTheGpu)
{
    // Paths outside the resource folders skip the pool lookup, so every load decodes and
    // meets the pooled entry.
    struct Case
    {
        const char* name;
        bool pooledUploaded;
        bool onWorker;
        bool keepsPooled;
    };
    const Case cases[] = {
        {"worker, pooled on the GPU", true, true, true},
        {"worker, pooled not uploaded", false, true, false},
        {"core thread, pooled on the GPU", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Texture> pooled = Get(L"/savedata/shot.png");
        ASSERT_NE(pooled, nullptr);
        if (c.pooledUploaded)
        {
            // Uploaded by asking for it, which sets up the case where the pooled texture is on the
            // GPU.
            ASSERT_NE(pooled->GetGLTexture(), nullptr);
        }
        std::shared_ptr<Texture> loaded;
        if (c.onWorker)
            std::thread([&] { loaded = Get(L"/savedata/shot.png"); }).join();
        else
            loaded = Get(L"/savedata/shot.png");
        ASSERT_NE(loaded, nullptr);
        // When the pooled texture is kept, the loader gets that one back and not its own decode,
        // so both sides share one object.
        EXPECT_EQ(loaded == pooled, c.keepsPooled);
        EXPECT_EQ(Pooled(L"/savedata/shot.png") == pooled, c.keepsPooled);
        // Both pointers are dropped before the release, so that no holder is left here and the
        // next case starts with a fresh load.
        loaded.reset();
        pooled.reset();
        Mgr().ReleaseUnused(true);
    }
}

TEST_F(TextureTest, AnAnimationFetchesOneFrameEachRunAndGoesOnOnceAllArePooled)
{
    krw::SysVars::AnimRes walk;
    // Three spellings of a frame: a bare name, a quoted one and one with its folder. They must all
    // end up as /images/frameN.png.
    walk.texture_filepaths = {L"frame0.png", L"\"frame1.png\"", L"Images/frame2.png"};
    walk.cache_type = krw::LIFETIME_DEFAULT;
    krw::CoreHelper::SysVars().animations.pushCurVal()[L"walk"] = walk;
    const auto fetched = [this](int frame) {
        return _log.Count(
            fmt::format(L"[TriggerFetchResource_IfNeeded] success. filepath: '/images/frame{}.png'", frame));
    };

    // After run 0 only frame 0 is pooled, after run 1 frames 0 and 1, after run 2 all three. A
    // frame's success line stays at one, so no frame is fetched twice.
    for (int run = 0; run < 3; ++run)
    {
        SCOPED_TRACE(run);
        EXPECT_EQ(Trigger(L"walk"), krw::CMD_WAIT_FETCH);
        // The fetched frame has to be pooled before the next run, which would otherwise find it
        // still in flight.
        ASSERT_TRUE(_engine.DrainWorker());
        for (int frame = 0; frame < 3; ++frame)
        {
            EXPECT_EQ(fetched(frame), frame <= run ? 1u : 0u) << "frame " << frame;
            EXPECT_EQ(Mgr().IsPooled(fmt::format(L"/images/frame{}.png", frame)), frame <= run) << "frame " << frame;
        }
    }
    EXPECT_EQ(Trigger(L"walk"), std::nullopt);
    ASSERT_TRUE(_engine.DrainWorker());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(fetched(frame), 1u) << "frame " << frame;
    EXPECT_FALSE(Mgr().IsPooled(L"/images/walk")) << "the name itself is no image";
}

// These names are settled by the system variables before any file is looked for. Neither a fetch
// nor a pool entry may come of them.
TEST_F(TextureTest, NamesThatNeedNoImageFileFetchNothing)
{
    struct Case
    {
        const char* name;
        std::wstring script;
        std::optional<krw::SysVars::AnimRes> animation;
        bool customTexture;
    };
    krw::SysVars::AnimRes uncached;
    uncached.texture_filepaths = {L"frame3.png", L"frame4.png"};
    uncached.cache_type = krw::LIFETIME_NO_CACHE;
    // Its cache type is left at the default: here the empty list of frames is what is tested.
    krw::SysVars::AnimRes noFrames;
    const Case cases[] = {
        {"animation that is not cached", L"blink", uncached, false},
        {"animation without frames", L"still", noFrames, false},
        {"custom texture", L"glow", std::nullopt, true},
        {"quoted custom texture", L"\"glow\"", std::nullopt, true},
    };
    krw::SysVars& vars = krw::CoreHelper::SysVars();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring unquoted = NHelper::unquoteString(c.script);
        // Custom textures are keyed by the full path and animations by the bare name, so both
        // forms are made from the unquoted script text.
        const std::wstring pathText = NFilepath::EvalKrwPath(L"Images/", unquoted).filepath_from_krw_top();
        // Removes the entries of the case before, so that each case is decided by its own table
        // alone.
        vars.animations.pushCurVal().clear();
        vars.customTextures.pushCurVal().clear();
        if (c.animation)
            vars.animations.pushCurVal()[unquoted] = *c.animation;
        if (c.customTexture)
            vars.customTextures.pushCurVal()[pathText] = {L"textureCreateRect", pathText, L"4", L"4"};
        _log.Clear();

        EXPECT_EQ(Trigger(c.script), std::nullopt);
        EXPECT_TRUE(_engine.Loader().IsFetchIdle());
        ASSERT_TRUE(_engine.DrainWorker());
        EXPECT_FALSE(_log.Contains(L"[TriggerFetchResource_IfNeeded]"));
        EXPECT_FALSE(Mgr().IsPooled(pathText));
        EXPECT_FALSE(Mgr().IsPooled(L"/images/frame3.png"));
    }
    // Without the tables the same name is an image file like any other.
    vars.customTextures.pushCurVal().clear();
    // Shows that the table made the difference: with it emptied, the same name starts a fetch.
    EXPECT_EQ(Trigger(L"glow"), krw::CMD_WAIT_FETCH);
}

TEST_F(TextureTest, AnImageOutsideTheResourceFoldersIsReadFromTheWriteDirectoryWithoutAFetch)
{
    // Outside the resource folders the command goes on at once, and the image is left to the load
    // that asks for it.
    EXPECT_EQ(Trigger(L"/SaveData/shot.png"), std::nullopt);
    EXPECT_TRUE(_engine.Loader().IsFetchIdle());
    std::shared_ptr<Texture> texture = Get(L"/savedata/shot.png");
    ASSERT_NE(texture, nullptr);
    // The size of 2x2 is that of the file written to the write directory by the fixture.
    EXPECT_EQ(texture->GetSize(), (CoreMath::Vector2<int>{2, 2}));
    EXPECT_EQ(texture->GetFilepath(), NFilepath(L"/savedata/shot.png"));
}

TEST_F(TextureTest, AnEmptyNameIsAnError)
{
    // A pair of quotes with nothing between them is as empty as no name at all.
    for (std::wstring_view name : {L"\"\"", L""})
        EXPECT_EQ(Trigger(name), krw::CMD_ERROR) << NHelper::toUtf8(name);
    EXPECT_TRUE(_engine.Loader().IsFetchIdle());
}

TEST_F(TextureTest, BadImagesAreLoggedWithTheirPathAndPoolNothing)
{
    // A good image is pooled first, to show at the end that the failures around it did not remove
    // it.
    ASSERT_NE(Get(L"/images/bg.png"), nullptr);
    for (std::wstring_view path : {L"/images/cut.png", L"/images/notes.png", L"/images/missing.png"})
    {
        SCOPED_TRACE(NHelper::toUtf8(path));
        const std::wstring line = fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}", path);
        _log.Clear();
        EXPECT_EQ(Get(path), nullptr);
        // The line must appear exactly once for each failed request; the check after it ties the
        // logged error to the creation of the texture.
        ASSERT_EQ(_log.Count(line), 1u);
        EXPECT_TRUE(_log.ErrorsLoggedIn(line, L"CreateKrwTexture"));
        EXPECT_FALSE(Mgr().IsPooled(std::wstring(path)));
    }
    // The same through a command's fetch, decoded on the worker.
    _engine.Loader().ReleaseUnusedStreams(false);
    // The requests above left cut.png's stream cached and marked as undecodable. It has just been
    // released, so the fetch below reads the file again and the worker decodes it.
    _log.Clear();
    EXPECT_EQ(Trigger(L"cut.png"), krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_EQ(_log.Count(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/cut.png"), 1u);
    EXPECT_FALSE(Mgr().IsPooled(L"/images/cut.png"));
    EXPECT_TRUE(Mgr().IsPooled(L"/images/bg.png"));
    EXPECT_FALSE(krw::CanLoadTextureFromFile(NFilepath(L"/images/cut.png")));
    EXPECT_TRUE(krw::CanLoadTextureFromFile(NFilepath(L"/images/frame1.png")));
    // The question whether a file can be loaded is answered by loading it, which is why frame1.png
    // is in the pool now.
    EXPECT_TRUE(Mgr().IsPooled(L"/images/frame1.png"));
}

// A file that does not decode is decoded once while its stream stays cached: the stream
// keeps the mark, and every later creation fails at once. Each failed creation is logged:
// through a command's fetch (on the worker), then by each request of the core thread.
TEST_F(TextureTest, AnImageThatDoesNotDecodeIsDecodedOnceAndLoggedAtEveryCreation)
{
    // 16384 is still within the bound, so claim.png passes the size check and fails for its
    // missing data. The other two are one pixel over, one in width and one in height.
    _engine.Game()
        .Data("Images/claim.png", PngHeaderClaiming(16384, 16384))
        .Data("Images/wide.png", PngHeaderClaiming(16385, 16))
        .Data("Images/tall.png", PngHeaderClaiming(4, 16385));
    // Cut off; a header claiming more data than the file holds; wider, taller than the bound.
    struct Case
    {
        std::wstring_view name;
        std::wstring_view path;
    };
    const Case cases[] = {
        {L"cut.png", L"/images/cut.png"},
        {L"claim.png", L"/images/claim.png"},
        {L"wide.png", L"/images/wide.png"},
        {L"tall.png", L"/images/tall.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        const std::wstring line = fmt::format(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:{}", c.path);
        _log.Clear();
        EXPECT_EQ(Trigger(c.name), krw::CMD_WAIT_FETCH);
        ASSERT_TRUE(_engine.DrainWorker());
        ASSERT_EQ(_log.Count(line), 1u);
        // Held only inside the loop body, so by the time of the release after the loop the test no
        // longer keeps the stream alive.
        const std::shared_ptr<krw::NStream> stream = _engine.Loader().get_cached_stream(NFilepath(c.path));
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(stream->UndecodableReason().has_value());

        EXPECT_EQ(Get(c.path), nullptr);
        // The count goes up with each failed creation: 1 from the worker's fetch, 2 and 3 from the
        // two requests, 4 from CanLoadTextureFromFile.
        EXPECT_EQ(_log.Count(line), 2u);
        EXPECT_EQ(Get(c.path), nullptr);
        EXPECT_EQ(_log.Count(line), 3u);
        EXPECT_FALSE(krw::CanLoadTextureFromFile(NFilepath(c.path)));
        EXPECT_EQ(_log.Count(line), 4u);
        // The cached stream is the one read by the fetch: nothing was read again.
        EXPECT_EQ(_engine.Loader().get_cached_stream(NFilepath(c.path)), stream);
        EXPECT_FALSE(Mgr().IsPooled(std::wstring(c.path)));
        // Both counts being equal shows that no failure of another file or in another wording was
        // logged.
        EXPECT_EQ(_log.Count(L"loadFromStream FAILED"), _log.Count(line));
        for (const auto& entry : _log.Lines())
            if (entry.text.find(line) != std::wstring::npos)
            {
                EXPECT_EQ(entry.type, krw::LogType::Error);
                // The line is followed by a reason in brackets on the next line, also for the
                // later failures that did not decode again.
                EXPECT_TRUE(entry.text.starts_with(line + L"\n(")) << NHelper::toUtf8(entry.text);
            }
    }
    // Once the loader lets the stream go, the file is read and tried again (it may have
    // been replaced).
    _engine.Loader().ReleaseUnusedStreams(false);
    _log.Clear();
    EXPECT_EQ(Get(L"/images/cut.png"), nullptr);
    EXPECT_EQ(_log.Count(L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/cut.png\n("), 1u);
}

// A draw asks for its pictures every frame: under a frame request, a file already known not
// to decode, or already logged missing, fails without a line; its first failure, and every
// request outside, are logged.
TEST_F(TextureTest, AFrameRequestLogsAnUndecodableOrMissingImageOnlyAtItsFirstFailure)
{
    const std::wstring line = L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/cut.png";
    {
        // The object marks the requests made during its lifetime as those of a frame. The end of
        // the block ends that state, so the next Get counts as an ordinary request.
        const CTextureMgr::FrameRequest everyFrame;
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(Get(L"/images/cut.png"), nullptr);
    }
    EXPECT_EQ(_log.Count(line), 1u);
    EXPECT_EQ(Get(L"/images/cut.png"), nullptr);
    // One line from the three frame requests together, and a second from the request outside.
    EXPECT_EQ(_log.Count(line), 2u);
    {
        const CTextureMgr::FrameRequest everyFrame;
        EXPECT_EQ(Get(L"/images/cut.png"), nullptr);
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(Get(L"/images/missing.png"), nullptr);
    }
    // Still 2: the file is already known not to decode, so the frame request failed silently. The
    // missing file is new at that point and gets its single line.
    EXPECT_EQ(_log.Count(line), 2u);
    const std::wstring missing = L"[CTextureMgr::getNewResource] loadFromStream FAILED. filepath:/images/missing.png";
    EXPECT_EQ(_log.Count(missing), 1u);
    EXPECT_EQ(Get(L"/images/missing.png"), nullptr);
    EXPECT_EQ(_log.Count(missing), 2u) << "outside a frame request it is logged at every request";
}

TEST_F(TextureTest, TheLastHolderOnAnotherThreadLeavesTheGlTextureToTheCoreThread)
{
    // Loaded without caching, so that the pool does not keep it and the pointer here is the last
    // one.
    std::shared_ptr<Texture> texture = Get(L"/images/bg.png", krw::LIFETIME_NO_CACHE);
    krw::GL::Texture2D* gl = texture->GetGLTexture();
    ASSERT_NE(gl, nullptr);
    // The name is copied because the GL object behind the pointer goes with the texture, while the
    // checks below still need the name.
    const GLuint name = gl->id();
    ASSERT_TRUE(glIsTexture(name));

    // The pointer is moved into the thread, so the texture is destroyed there and not here. The
    // lambda is mutable so that it may reset what it captured.
    std::thread([held = std::move(texture)]() mutable { held.reset(); }).join();
    // The name waits in a queue instead of being deleted on a thread without a context. The next
    // Update on the core thread empties the queue.
    EXPECT_EQ(krw::GL::Texture2D::PendingDeletionCount(), 1u);
    EXPECT_TRUE(glIsTexture(name));
    Mgr().Update();
    EXPECT_EQ(krw::GL::Texture2D::PendingDeletionCount(), 0u);
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, ATextureCanBeMadeAndDecodedWithoutAGlContext)
{
    // The stream is read on this thread, so that the other one does nothing but make, decode and
    // destroy the texture.
    std::shared_ptr<krw::NStream> stream =
        _engine.Loader().get_stream(NFilepath(L"/images/bg.png"), krw::LIFETIME_DEFAULT,
                                    krw::CStreamLoadMgr::PATH_DATA_DIR);
    std::thread([&] {
        Texture texture;
        EXPECT_TRUE(texture.loadFromStream(stream));
        // Without a context the call returns null and the decoded texture stays unloaded; it must
        // not try to upload.
        EXPECT_EQ(texture.GetGLTexture(), nullptr);
        EXPECT_FALSE(texture.IsLoaded());
    }).join();
}

TEST_F(TextureTest, TheManagerPrintsItsPoolWhenItGoes)
{
    // Held on purpose: together with the pool's own pointer this gives the use count of 2 in the
    // expected line.
    std::shared_ptr<Texture> held = Get(L"/images/bg.png");
    // Stopped first, so that the worker neither uses the manager while it is destroyed nor adds
    // lines to the log.
    _engine.Loader().StopFetchWorker();
    _log.Clear();
    CTextureMgr::DestroyInstance();
    // The whole log is compared, so the order counts too: the pool is printed while it still has
    // its contents, and the completion line comes last.
    EXPECT_EQ(_log.Texts(), (std::vector<std::wstring>{
                                L"[ResourcePool::printPool] pool contents. name:'/images/bg.png' use_count:2",
                                L"[~CTextureMgr] DESTRUCTION COMPLETE"}));
}

} // namespace
