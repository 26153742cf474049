// Texture load: decode plus upload (Texture::loadFromStream, Texture::GetGLTexture and
// glFinish) of a 1920 x 1080 picture drawn at start (gradients, discs and bars) and encoded
// in memory as PNG, JPEG and WebP. Throughput is counted in decoded pixel bytes per second
// of wall time (the GL driver uploads on threads of its own).

#include "BenchSupport.h"
#include "core/CoreMgr.h"
#include "buffers/Texture.h"
#include "render/gl/Texture2D.h"
#include "resources/NStream.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Top-down pixels of the channel count: a diagonal colour gradient under a few discs and
// stripes, with an alpha ramp in the fourth channel.
std::vector<uint8_t> Picture(int channels)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * size_t(channels));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            int rgb[3] = {x * 255 / kWidth, y * 255 / kHeight, (x + y) * 255 / (kWidth + kHeight)};
            for (int disc = 0; disc < 6; ++disc)
            {
                const int cx = 200 + disc * 300;
                const int cy = 300 + (disc % 2) * 400;
                const int dx = x - cx;
                const int dy = y - cy;
                if (dx * dx + dy * dy < 140 * 140)
                {
                    rgb[0] = 40 * disc;
                    rgb[1] = 250 - 30 * disc;
                    rgb[2] = 120;
                }
            }
            if ((y / 40) % 7 == 0 && x > kWidth / 3)
                rgb[0] = rgb[1] = rgb[2] = 235;
            uint8_t* out = pixels.data() + (size_t(y) * kWidth + size_t(x)) * size_t(channels);
            for (int c = 0; c < std::min(channels, 3); ++c)
                out[c] = uint8_t(rgb[c]);
            if (channels == 4)
                out[3] = uint8_t(128 + 127 * x / kWidth);
        }
    return pixels;
}

void Append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

std::string Png(int channels)
{
    std::string file;
    const std::vector<uint8_t> pixels = Picture(channels);
    stbi_write_png_to_func(&Append, &file, kWidth, kHeight, channels, pixels.data(), kWidth * channels);
    return file;
}

std::string Jpeg()
{
    std::string file;
    const std::vector<uint8_t> pixels = Picture(3);
    stbi_write_jpg_to_func(&Append, &file, kWidth, kHeight, 3, pixels.data(), 90);
    return file;
}

std::string Webp(bool lossless)
{
    const std::vector<uint8_t> pixels = Picture(3);
    uint8_t* output = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGB(pixels.data(), kWidth, kHeight, kWidth * 3, &output)
                                 : WebPEncodeRGB(pixels.data(), kWidth, kHeight, kWidth * 3, 85.f, &output);
    std::string file(reinterpret_cast<const char*>(output), size);
    WebPFree(output);
    return file;
}

void LoadAndUpload(benchmark::State& state, const std::string& file, int channels)
{
    krwbench::GLScene scene;
    if (!scene.Ready())
    {
        state.SkipWithError("no GL ES 3.0 context");
        return;
    }
    const std::shared_ptr<krw::NStream> stream =
        krw::NStream::Create(krw::NFilepath(L"/images/bench_picture"), file, L"");
    for (auto _ : state)
    {
        krw::Texture texture;
        if (!texture.loadFromStream(stream) || texture.GetGLTexture() == nullptr)
        {
            state.SkipWithError("the picture did not load");
            return;
        }
        glFinish();
        state.PauseTiming();
        // The footprint events of the texture, as the core's end of tick runs them.
        krw::CoreMgr::GetInstance().ProcessEventFunctionQueues();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * channels);
    state.counters["file_kB"] = double(file.size()) / 1000.0;
}

void BM_LoadPngRgb(benchmark::State& state) { LoadAndUpload(state, Png(3), 3); }
void BM_LoadPngRgba(benchmark::State& state) { LoadAndUpload(state, Png(4), 4); }
void BM_LoadJpeg(benchmark::State& state) { LoadAndUpload(state, Jpeg(), 3); }
void BM_LoadWebpLossy(benchmark::State& state) { LoadAndUpload(state, Webp(false), 3); }
void BM_LoadWebpLossless(benchmark::State& state) { LoadAndUpload(state, Webp(true), 3); }

BENCHMARK(BM_LoadPngRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPngRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWebpLossy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWebpLossless)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
