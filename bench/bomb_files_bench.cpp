// Memory taken by small hostile files: the peak resident memory of each case, not its time.
// The files are made at run time in a throw-away game folder:
//   - bomb PNG: an 8192 x 8192 RGBA picture of one colour, about 260 KB of PNG (deflate at
//     its densest), which decodes to 256 MB;
//   - BM_BombPicture/1: one bomb PNG decoded (ImageDecoder::DecodeImage), the pixels
//     dropped after;
//   - BM_BombPicture/4: four bomb PNGs decoded at once on four threads, as the loader's
//     worker, the core thread and model loads may;
//   - BM_BombTextures: four bomb PNGs loaded through the texture cache on the core thread
//     (a script showing four pictures) and uploaded by the next tick, in the GL scene;
//   - BM_BombTilemap/0: a 50 MB tile map whose one layer lists 25 million cells for its 2 x 2
//     cells; /1: a 50 MB map whose cells fit but which holds 25 million other values.
// Each case starts from the peak reset to the resident memory of the moment (Linux's
// /proc/self/clear_refs), then reads the peak (VmHWM) when it is done: peak_MiB is that
// peak, base_MiB the resident memory at the start, growth_MiB their difference.

#include "BenchSupport.h"
#include "buffers/ImageDecoder.h"
#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "tilemaps/TilemapBuffer.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBombSide = 8192;

// The CRC of a PNG chunk covers its type and data.
void AppendChunk(std::string& png, const char* type, const std::string& data)
{
    const auto be32 = [&png](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(char((v >> shift) & 0xFF));
    };
    be32(uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// side x side RGBA pixels of one colour: every row filtered "Up" (all zeros after the
// first), deflated at level 9 row by row, so the 256 MB are never held.
std::string BombPng(int side)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (const uint32_t v : {uint32_t(side), uint32_t(side)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(char((v >> shift) & 0xFF));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, deflate, no interlace
    AppendChunk(png, "IHDR", header);

    z_stream z{};
    deflateInit(&z, 9);
    std::string packed;
    std::vector<unsigned char> row(size_t(side) * 4 + 1, 0);
    std::array<unsigned char, 1 << 16> out{};
    for (int y = 0; y < side; ++y)
    {
        if (y == 0)
            for (size_t x = 0; x < size_t(side); ++x)
            {
                row[1 + x * 4] = 200;
                row[2 + x * 4] = 80;
                row[3 + x * 4] = 40;
                row[4 + x * 4] = 255;
            }
        else
        {
            std::fill(row.begin(), row.end(), 0);
            row[0] = 2; // Up: the row above, unchanged
        }
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do
        {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", "");
    return png;
}

// A map of 2 x 2 cells with no tileset: /0 with 25 million cells in its one layer, /1 with
// its four cells and 25 million other values; about 50 MB either way.
std::string BombMap(bool otherValues)
{
    std::string many(size_t(50) << 20, ',');
    for (size_t i = 0; i < many.size(); i += 2)
        many[i] = '1';
    many.pop_back();
    std::string map = R"({"infinite":false,"orientation":"orthogonal","width":2,"height":2,"tilewidth":8,)"
                      R"("tileheight":8,"tilesets":[],)";
    if (otherValues)
        map += R"("properties":[)" + many + "],";
    map += R"("layers":[{"name":"ground","type":"tilelayer","visible":true,"data":[)";
    map += otherValues ? std::string("1,1,1,1") : many;
    return map + "]}]}";
}

std::optional<double> StatusMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    return std::nullopt;
}

// The peak of resident memory over what the measured work does.
class PeakMemory
{
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        _base = StatusMiB("VmRSS").value_or(0.0);
    }
    void Report(benchmark::State& state) const
    {
        const double peak = StatusMiB("VmHWM").value_or(0.0);
        state.counters["peak_MiB"] = peak;
        state.counters["base_MiB"] = _base;
        state.counters["growth_MiB"] = peak - _base;
    }

private:
    double _base = 0.0;
};

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BM_BombPicture(benchmark::State& state)
{
    const int count = int(state.range(0));
    krwbench::BenchGame game("bomb-picture");
    for (int i = 0; i < count; ++i)
        krwbench::WriteFile(game.GameDir() / ("bomb" + std::to_string(i) + ".png"), BombPng(kBombSide));
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.push_back(ReadWhole(game.GameDir() / ("bomb" + std::to_string(i) + ".png")));
    int decoded = 0;
    for (auto _ : state)
    {
        PeakMemory peak;
        std::vector<int> results(size_t(count), 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                std::string reason;
                results[size_t(i)] = krw::ImageDecoder::DecodeImage(std::string_view(files[size_t(i)]), &reason) ? 1 : 0;
            });
        for (std::thread& thread : threads)
            thread.join();
        peak.Report(state);
        decoded = 0;
        for (const int result : results)
            decoded += result;
    }
    state.counters["file_kB"] = double(files[0].size()) / 1000.0;
    state.counters["decoded"] = decoded;
}

void BM_BombTextures(benchmark::State& state)
{
    krwbench::CommandScene scene({.name = "bomb-textures"});
    if (!scene.Usable())
    {
        state.SkipWithError("no GL ES 3.0 context");
        return;
    }
    const std::string bomb = BombPng(kBombSide);
    for (int i = 0; i < 4; ++i)
        krwbench::WriteFile(scene.GameDir() / "Data/Images" / ("bomb" + std::to_string(i) + ".png"), bomb);
    int loaded = 0;
    for (auto _ : state)
    {
        PeakMemory peak;
        std::vector<std::shared_ptr<krw::Texture>> textures;
        for (int i = 0; i < 4; ++i)
            textures.push_back(krw::CTextureMgr::GetInstance().GetResource(
                krw::NFilepath(L"Images/bomb" + std::to_wstring(i) + L".png"), krw::LIFETIME_DEFAULT));
        krw::CTextureMgr::GetInstance().Update();
        peak.Report(state);
        loaded = 0;
        for (const std::shared_ptr<krw::Texture>& texture : textures)
            loaded += texture ? 1 : 0;
        textures.clear();
        krw::CTextureMgr::GetInstance().ReleaseUnused(false);
    }
    state.counters["loaded"] = loaded;
}

void BM_BombTilemap(benchmark::State& state)
{
    krwbench::BenchGame game("bomb-map");
    krwbench::WriteFile(game.GameDir() / "Data/Maps/bomb.json", BombMap(state.range(0) != 0));
    const std::string bytes = ReadWhole(game.GameDir() / "Data/Maps/bomb.json");
    bool loaded = false;
    for (auto _ : state)
    {
        std::shared_ptr<krw::NStream> stream = krw::NStream::Create(krw::NFilepath(L"/maps/bomb.json"), bytes, L"");
        PeakMemory peak;
        krw::CTilemapBuffer map;
        loaded = map.loadFromStream(stream);
        peak.Report(state);
    }
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
    state.counters["loaded"] = loaded ? 1 : 0;
}

BENCHMARK(BM_BombPicture)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BombTextures)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BombTilemap)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
