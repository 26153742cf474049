// Movies, on the 1280 x 720, 25 fps test movie big.mpg the build makes with ffmpeg:
//   - decoding: one Decode of 40 ms of clock (one picture and its sound) on one core; the
//     items per second are pictures per second;
//   - one VideoBuffer::Render in a 1280 x 720 offscreen window (SDL's offscreen driver,
//     Mesa's software rasteriser): decode, three plane uploads, the draw, then glFinish;
//   - opening the movie: the decoder, the three textures and the program.
// No audio device is opened: the movie plays without sound, as the engine does without one.

#include "BenchSupport.h"
#include "audio/video/MpegDecoder.h"
#include "audio/video/NMovie.h"
#include "audio/video/VideoBuffer.h"
#include "components/Transform.h"
#include "core/TimeMgr.h"
#include "resources/NStream.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace krw;

std::string BigMovie()
{
    std::ifstream file(std::filesystem::path(KIRROW_MOVIE_FIXTURE_DIR) / "big.mpg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A clock the benchmark moves by whole frames, so each render decodes one picture.
class FrameClock : public ISteadyClock
{
public:
    int64_t NowNs() const override { return now; }
    int64_t now = 1'000'000'000;
};

void BM_DecodeBigMovie(benchmark::State& state)
{
    const std::string bytes = BigMovie();
    std::unique_ptr<MpegDecoder> decoder =
        MpegDecoder::CreateWithMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!decoder)
    {
        state.SkipWithError("big.mpg did not open");
        return;
    }
    int64_t pictures = 0;
    const auto prepare = [&pictures](MpegDecoder& opened) {
        opened.SetVideoDecodeCallback(
            [](MpegDecoder*, const MpegDecoder::Frame*, void* user) { ++*static_cast<int64_t*>(user); }, &pictures);
        opened.SetAudioLeadTime(0.2);
    };
    prepare(*decoder);
    for (auto _ : state)
    {
        decoder->Decode(0.04);
        // An ended decoder stays ended: the next round plays a new one from the start.
        if (decoder->HasEnded())
        {
            state.PauseTiming();
            decoder = MpegDecoder::CreateWithMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            prepare(*decoder);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(pictures);
}
BENCHMARK(BM_DecodeBigMovie)->Unit(benchmark::kMillisecond);

// The GL scene with a time manager on the frame clock and a movie object holding the record
// the buffer draws with.
class MovieScene : public krwbench::GLScene
{
public:
    MovieScene()
    {
        if (!Ready())
            return;
        CTimeMgr::CreateInstance(clock);
        holder = NMovie::Create(L"big");
        holder->GetState().GetComponent<CTransform>()->SetPositionXY(0.f, 0.f);
        stream = NStream::Create(NFilepath(L"/movies/big.mpg"), BigMovie(), L"");
    }
    ~MovieScene()
    {
        holder.reset();
        if (CTimeMgr::Exists())
            CTimeMgr::DestroyInstance();
    }

    FrameClock clock;
    std::shared_ptr<NMovie> holder;
    std::shared_ptr<NStream> stream;
};

void BM_RenderBigMovie(benchmark::State& state)
{
    MovieScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    VideoBuffer buffer;
    if (!buffer.openFromStream(scene.stream, true))
    {
        state.SkipWithError("big.mpg did not open");
        return;
    }
    buffer.play();
    sMovie& record = scene.holder->GetState();
    for (auto _ : state)
    {
        scene.clock.now += 40'000'000;
        CTimeMgr::GetInstance().AddRenderFrame();
        buffer.Render(record);
        glFinish();
    }
}
BENCHMARK(BM_RenderBigMovie)->Unit(benchmark::kMillisecond);

void BM_OpenBigMovie(benchmark::State& state)
{
    MovieScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no OpenGL ES 3.0 context");
        return;
    }
    for (auto _ : state)
    {
        VideoBuffer buffer;
        if (!buffer.openFromStream(scene.stream, false))
        {
            state.SkipWithError("big.mpg did not open");
            return;
        }
        glFinish();
    }
}
BENCHMARK(BM_OpenBigMovie)->Unit(benchmark::kMillisecond);

} // namespace
