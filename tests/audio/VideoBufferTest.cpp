// The video buffer: what it opens, how it streams the sound (preload, eight rotating
// buffers, a source that ran dry), its play states and the clock (pause, stop, the end, a
// long frame), and the slow-decoding check.

#include "audio/MovieScene.h"
#include "buffers/Texture.h"
#include "components/Playable.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "resources/NStream.h"

#include <gtest/gtest.h>

#include <functional>


using namespace krw;
using namespace movietest;

namespace {

class VideoBufferTest : public MovieScene
{
protected:
    // The record of a movie object outside the tree: what the buffer reads to draw.
    std::shared_ptr<NMovie> holder = NMovie::Create(L"holder");
    sMovie& state = holder->GetState();
};

struct VideoOpenCase
{
    const char* file;
    bool opens;
    bool video;
    bool audio;
};

TEST_F(VideoBufferTest, OpensMoviesWithAPicture)
{
    const VideoOpenCase cases[] = {
        {"bars.mpg", true, true, true},
        {"video_only.mpg", true, true, false},
        {"audio_only.mpg", false, false, false},
        {"still.mpg", true, true, true},
        {"still_late.mpg", true, true, true},
        {"still_silent.mpg", true, true, false},
        {"still_first.mpg", true, true, true},
    };
    for (const VideoOpenCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        _log.Clear();
        VideoBuffer buffer;
        ASSERT_EQ(buffer.openFromStream(StreamOf(c.file), false), c.opens);
        EXPECT_EQ(buffer.IsOpen(), c.opens);
        if (!c.opens)
            continue;
        EXPECT_TRUE(_log.Contains(L"opening new video. fps: 25"));
        EXPECT_EQ(buffer.HasVideo(), c.video);
        EXPECT_EQ(buffer.HasAudio(), c.audio);
        EXPECT_EQ(buffer.GetSize(), (CoreMath::Vector2<uint32_t>{160, 120}));
        EXPECT_EQ(buffer.GetTextureY()->GetSize(), (CoreMath::Vector2<int>{160, 120}));
        EXPECT_EQ(buffer.GetTextureCb()->GetSize(), (CoreMath::Vector2<int>{80, 60}));
        EXPECT_EQ(buffer.GetTextureCr()->GetSize(), (CoreMath::Vector2<int>{80, 60}));
        EXPECT_FALSE(buffer.GetTextureY()->GetCountMemory()) << "the planes stay out of the texture memory";
        EXPECT_EQ(buffer.GetBufferIds().size(), VideoBuffer::kBufferCount);
        EXPECT_EQ(buffer.getFilepath().filepath_from_krw_top(), L"/movies/" + NHelper::fromUtf8(c.file));
    }
    VideoBuffer wav;
    EXPECT_FALSE(wav.openFromStream(NStream::Create(NFilepath(L"/movies/x.wav"), "RIFF....WAVEfmt ", L""), false));
}

TEST_F(VideoBufferTest, NothingIsQueuedBeforeThePreloadThenTheSourceStartsWithThePendingLead)
{
    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    EXPECT_FALSE(buffer.UpdateAudio());
    MpegDecoder& decoder = *buffer.GetDecoder();

    // 0.1 s of sound is less than the preload of 0.2 s.
    decoder.SetAudioLeadTime(0.1);
    decoder.Decode(0.0);
    ASSERT_GT(buffer.GetPendingSampleCount(), 0u);
    EXPECT_FALSE(buffer.UpdateAudio());
    EXPECT_EQ(QueuedBuffers(buffer), 0);
    EXPECT_FALSE(buffer.IsAudioStarted());

    decoder.SetAudioLeadTime(0.3);
    decoder.Decode(0.0);
    const size_t pending = buffer.GetPendingSampleCount();
    ASSERT_GE(pending, 17639u);
    EXPECT_TRUE(buffer.UpdateAudio());
    EXPECT_EQ(QueuedBuffers(buffer), 1);
    EXPECT_TRUE(buffer.IsAudioStarted());
    EXPECT_EQ(SourceState(buffer), AL_PLAYING);
    EXPECT_DOUBLE_EQ(buffer.GetAudioLeadTime(), double(pending) / (2.0 * 44100.0));
    EXPECT_DOUBLE_EQ(decoder.GetAudioLeadTime(), buffer.GetAudioLeadTime());
    EXPECT_EQ(buffer.GetPendingSampleCount(), pending - buffer.SingleBufferFloats());
}

TEST_F(VideoBufferTest, BuffersRotateThroughTheEightIdsAndADrySourceStartsAgain)
{
    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    ALint most = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        Step(buffer, state, 100);
        most = std::max(most, QueuedBuffers(buffer));
    }
    EXPECT_EQ(most, 8) << "one buffer a frame, never more than the eight";

    // The source runs dry: every queued buffer is processed, and the next frame takes
    // them back, refills one of the same ids and starts the source again.
    alSourceStop(buffer.GetSource());
    ASSERT_NE(SourceState(buffer), AL_PLAYING);
    Step(buffer, state, 40);
    EXPECT_EQ(SourceState(buffer), AL_PLAYING);
    EXPECT_EQ(QueuedBuffers(buffer), 1) << "all eight were taken back and one refilled";
}

TEST_F(VideoBufferTest, PauseHoldsTheClockAndThePictureWhileTheQueuedSoundPlaysOut)
{
    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    Step(buffer, state, 40);
    Step(buffer, state, 40);
    const double clock = buffer.GetDecoder()->GetTime();
    const double picture = buffer.GetCurrentFrame()->time;
    buffer.pause();
    Step(buffer, state, 200);
    EXPECT_EQ(buffer.GetDecoder()->GetTime(), clock);
    EXPECT_EQ(buffer.GetCurrentFrame()->time, picture);
    EXPECT_EQ(SourceState(buffer), AL_PLAYING) << "the source is left alone";
    buffer.play();
    Step(buffer, state, 40);
    EXPECT_NEAR(buffer.GetDecoder()->GetTime(), clock + 0.04, 1e-9);
}

// Stop then play starts a movie again from its beginning until it has ended; an ended
// movie stays ended, on its last picture, whatever it is told.
TEST_F(VideoBufferTest, StopThenPlayRestartsOnlyBeforeTheEnd)
{
    struct Case
    {
        const char* when;
        int steps; // of 100 ms before the stop, at most
        PlayState afterPlay;
    };
    for (const Case& c : {Case{"before the end", 10, PlayState::playing}, Case{"after the end", 30, PlayState::ended}})
    {
        SCOPED_TRACE(c.when);
        VideoBuffer buffer;
        ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
        buffer.play();
        for (int i = 0; i < c.steps && buffer.GetPlayState() != PlayState::ended; ++i)
            Step(buffer, state, 100);
        ASSERT_EQ(buffer.GetPlayState() == PlayState::ended, c.afterPlay == PlayState::ended);
        const double shown = buffer.GetCurrentFrame()->time;

        buffer.play();
        Step(buffer, state, 40);
        EXPECT_EQ(buffer.GetPlayState(), c.afterPlay) << "play alone does not rewind";

        buffer.stop();
        Step(buffer, state, 40);
        EXPECT_EQ(buffer.GetPlayState(), PlayState::stopped) << "a stopped buffer does nothing";
        buffer.play();
        Step(buffer, state, 40);
        EXPECT_EQ(buffer.GetPlayState(), c.afterPlay);
        if (c.afterPlay == PlayState::playing)
        {
            EXPECT_NEAR(buffer.GetDecoder()->GetTime(), 0.04, 1e-9);
            EXPECT_NEAR(buffer.GetCurrentFrame()->time, 0.0, 0.03);
        }
        else
        {
            EXPECT_EQ(buffer.GetCurrentFrame()->time, shown) << "the last picture stays";
        }
    }
}

TEST_F(VideoBufferTest, ALongFrameDecodesUpToTheNewClockInOneCall)
{
    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    Step(buffer, state, 40);
    Step(buffer, state, 500);
    EXPECT_NEAR(buffer.GetDecoder()->GetTime(), 0.54, 1e-9);
    // Only the last picture below the clock stays current.
    EXPECT_LT(buffer.GetCurrentFrame()->time, 0.54);
    EXPECT_GE(buffer.GetCurrentFrame()->time, 0.50);
}

// The engine's clock, read through a time manager that takes its place for one test: each
// reading moves it on by `step`, so a measured stretch takes as long as the test likes.
class SteppingClock : public ISteadyClock
{
public:
    explicit SteppingClock(const ISteadyClock& base) : _base(base) {}
    int64_t NowNs() const override { return _base.NowNs() + (_moved += step); }
    int64_t step = 0;

private:
    const ISteadyClock& _base;
    mutable int64_t _moved = 0;
};

TEST_F(VideoBufferTest, ASlowDecodeTurnsVideoOffOnceAndKeepsSoundAndTheEnd)
{
    SteppingClock clock(Clock());
    CTimeMgr::DestroyInstance();
    CTimeMgr::CreateInstance(clock);
    CTimeMgr::GetInstance().AddRenderFrame();

    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    // Each reading of the clock moves it 30 ms during a slow frame: the decode took 30 ms
    // of a 10 ms frame.
    const auto frame = [&](bool slow, double ms) {
        Clock().AdvanceMs(ms);
        CTimeMgr::GetInstance().AddRenderFrame();
        clock.step = slow ? 30'000'000 : 0;
        buffer.Render(state);
        clock.step = 0;
    };
    // The warm-up: the check does not apply yet, however slow the decode.
    for (uint32_t i = 1; i <= VideoBuffer::kWarmupFrames; ++i)
        frame(i == VideoBuffer::kWarmupFrames, 10);
    EXPECT_TRUE(buffer.GetDecoder()->GetVideoEnabled());
    EXPECT_FALSE(_log.Contains(L"video decoding too slow"));
    // A slow frame lengthens the next render delta; one ordinary frame in between.
    frame(false, 10);
    EXPECT_TRUE(buffer.GetDecoder()->GetVideoEnabled());
    frame(true, 10);
    EXPECT_FALSE(buffer.GetDecoder()->GetVideoEnabled());
    EXPECT_TRUE(_log.Contains(L"video decoding too slow (30ms). device cpu old or video quality too high. turning off video"));

    const double frozen = buffer.GetCurrentFrame()->time;
    for (int i = 0; i < 40 && buffer.GetPlayState() != PlayState::ended; ++i)
        frame(true, 100);
    EXPECT_EQ(buffer.GetPlayState(), PlayState::ended) << "the end is still found";
    EXPECT_EQ(buffer.GetCurrentFrame()->time, frozen) << "the picture froze";
    EXPECT_NEAR(buffer.GetDecoder()->GetTime(), 2.0, 0.2) << "the clock ran to the end of the sound";
    EXPECT_GT(QueuedBuffers(buffer), 0) << "the sound went on";
    EXPECT_EQ(_log.Count(L"video decoding too slow"), 1u);

    CTimeMgr::DestroyInstance();
    CTimeMgr::CreateInstance(Clock());
}

} // namespace

namespace {

// Every plane upload checks the plane against its texture and that the upload took place;
// each failure is reported once, in the plane upload's name, and a good upload reports
// nothing.
TEST_F(VideoBufferTest, APlaneUploadThatCannotHappenIsTheUploadsFailedCheck)
{
    VideoBuffer buffer;
    ASSERT_TRUE(buffer.openFromStream(StreamOf("bars.mpg"), false));
    buffer.play();
    Step(buffer, state, 40);
    const MpegDecoder::Frame* frame = buffer.GetCurrentFrame();
    ASSERT_NE(frame, nullptr);
    MpegDecoder::Plane narrow = frame->y;
    narrow.width = 10;
    MpegDecoder::Plane low = frame->cr;
    low.height = 10;
    MpegDecoder::Plane noBytes = frame->y;
    noBytes.bytes = nullptr;
    Texture& y = *buffer.GetTextureY();
    Texture& chroma = *buffer.GetTextureCb();
    // A texture without an image has nothing on the GPU to write into.
    Texture empty;
    const wchar_t* upload = L"texture.loadFromData(Magnum::Image2D(pixel_storage, pixel_format, texture_dimensions, "
                            L"std::move(_pixelBuffer)))";
    const struct
    {
        const char* name;
        std::function<void()> call;
        const wchar_t* check;
    } cases[] = {
        {"Luma", [&] { buffer.update_byte_texture(y, frame->y); }, nullptr},
        {"Chroma", [&] { buffer.update_chroma_texture(chroma, frame->cb, frame->cr); }, nullptr},
        {"NarrowPlane", [&] { buffer.update_byte_texture(y, narrow); }, L"texture_dimensions.x() <= plane.width"},
        {"LowPlane", [&] { buffer.update_chroma_texture(chroma, frame->cb, low); },
         L"texture_dimensions.y() <= plane.height"},
        {"NoLumaTexture", [&] { buffer.update_byte_texture(empty, frame->y); }, upload},
        {"NoChromaTexture", [&] { buffer.update_chroma_texture(empty, frame->cb, frame->cr); }, upload},
        {"NoPlaneBytes", [&] { buffer.update_byte_texture(y, noBytes); }, upload},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForgetReportedDataChecks();
        _log.Clear();
        c.call();
        c.call();
        std::vector<std::wstring> checks;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.text.find(L"FAILED CHECK: ") != std::wstring::npos)
                checks.push_back(line.text);
        if (c.check == nullptr)
        {
            EXPECT_TRUE(checks.empty());
            continue;
        }
        ASSERT_EQ(checks.size(), 1u) << "once per cause";
        EXPECT_NE(checks[0].find(std::wstring(L"FAILED CHECK: ") + c.check + L" \n"), std::wstring::npos)
            << NHelper::toUtf8(checks[0]);
        EXPECT_NE(checks[0].find(L"\nFUNCTION:update_byte_texture\n"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
        EXPECT_EQ(checks[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
    }
}


// A frame of more samples than its array holds would be read past the array's end: it is
// reported and left out, and a full frame is taken whole.
TEST_F(VideoBufferTest, AnAudioFrameLargerThanItsArrayIsLeftOut)
{
    VideoBuffer buffer;
    MpegDecoder::Samples samples;
    samples.count = MpegDecoder::kSamplesPerFrame + 1;
    _log.Clear();
    ForgetReportedDataChecks();
    VideoBuffer::on_audio(nullptr, &samples, &buffer);
    EXPECT_EQ(buffer.GetPendingSampleCount(), 0u);
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: feed_samples <= sizeof(samples->interleaved)"));
    samples.count = MpegDecoder::kSamplesPerFrame;
    VideoBuffer::on_audio(nullptr, &samples, &buffer);
    EXPECT_EQ(buffer.GetPendingSampleCount(), size_t(2 * MpegDecoder::kSamplesPerFrame));
}

} // namespace
