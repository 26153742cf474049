// Glyphs: rasterising characters not yet cached at 32 pixels (FreeType load, hinting and
// rendering, the bordered R8 buffer and its texture object), with and without the upload to
// the GPU; a cached lookup; and the glyph side of laying out a 200-character line (the
// glyph objects, cache hits, kerning, advances and placement).
//
// A font caches every glyph for its whole life, so the uncached runs open a fresh font
// (untimed) whenever their character list is used up.

#include "BenchSupport.h"
#include "buffers/Texture.h"
#include "components/Transform.h"
#include "core/CoreMgr.h"
#include "render/gl/Texture2D.h"
#include "resources/NStream.h"
#include "text/Font.h"
#include "text/Glyph.h"
#include "text/GlyphPlacement.h"
#include "text/NFace.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNotoSansCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr uint32_t kSize = 32;

// Reads a font file once per path and keeps its stream until the program ends, so opening a fresh
// font later costs no disk access.
const std::shared_ptr<krw::NStream>& FontStream(const char* path)
{
    static std::map<std::string, std::shared_ptr<krw::NStream>> s_streams;
    std::shared_ptr<krw::NStream>& stream = s_streams[path];
    if (!stream)
    {
        std::ifstream file(path, std::ios::binary);
        // The extra parentheses around the first iterator matter: without them the line would
        // declare a function instead of a string.
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        stream = krw::NStream::Create(krw::NFilepath(L"/fonts/bench"), std::move(bytes), L"");
    }
    return stream;
}

// Each call gives a new font with no glyphs cached yet, or null when the stream does not load as a
// font.
std::unique_ptr<krw::Font> OpenFont(const char* path)
{
    auto font = std::make_unique<krw::Font>();
    if (!font->loadFromStream(FontStream(path)))
        return nullptr;
    return font;
}

// The printable Latin characters DejaVu Sans has: Basic Latin to Latin Extended-B.
std::vector<char32_t> LatinCharacters()
{
    std::vector<char32_t> chars;
    // Leaves out 0x7F to 0xA0: delete, the C1 control characters and the no-break space. That
    // gives 94 + 431 = 525 characters.
    for (char32_t c = 0x21; c <= 0x24F; ++c)
        if (c < 0x7F || c > 0xA0)
            chars.push_back(c);
    return chars;
}

// The first 4000 unified ideographs.
std::vector<char32_t> KanjiCharacters()
{
    std::vector<char32_t> chars;
    for (char32_t c = 0x4E00; c < 0x4E00 + 4000; ++c)
        chars.push_back(c);
    return chars;
}

// Asks for each character once per font, so that no timed request is answered from the cache. When
// the list is used up, the timer pauses while a new font replaces the old one.
void Rasterise(benchmark::State& state, const char* path, const std::vector<char32_t>& chars, float thickness,
               bool upload)
{
    // Declared before the font and so destroyed after it: the GL context is still there when the
    // font's textures go.
    std::unique_ptr<krwbench::GLScene> scene;
    if (upload)
    {
        scene = std::make_unique<krwbench::GLScene>();
        if (!scene->Ready())
        {
            state.SkipWithError("no GL ES 3.0 context");
            return;
        }
    }
    std::unique_ptr<krw::Font> font = OpenFont(path);
    if (!font)
    {
        state.SkipWithError("the font did not open");
        return;
    }
    size_t next = 0;
    int64_t bitmaps = 0;
    for (auto _ : state)
    {
        if (next == chars.size())
        {
            state.PauseTiming();
            // Waits, untimed, for the GL work issued so far, so that it does not run on into the
            // next timed stretch.
            if (upload)
                glFinish();
            font = OpenFont(path);
            // Comes after the assignment that destroys the old font, so that anything queued by
            // then runs while the timer is paused.
            if (upload)
                krw::CoreMgr::GetInstance().ProcessEventFunctionQueues();
            next = 0;
            state.ResumeTiming();
        }
        const krw::Glyph& glyph = font->getGlyph(chars[next++], kSize, false, thickness);
        // A glyph may come without a texture when it has nothing to draw; it still counts as an
        // item but not as a bitmap.
        if (glyph.texture)
        {
            ++bitmaps;
            if (upload)
                benchmark::DoNotOptimize(glyph.texture->GetGLTexture());
        }
    }
    if (upload)
        glFinish();
    state.SetItemsProcessed(state.iterations());
    // The share of requests that gave a bitmap: 1,000 bitmaps in 1,050 iterations give about 0.95.
    // The lower bound of 1 avoids a division by zero.
    state.counters["with_bitmap"] = double(bitmaps) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_RasteriseLatin(benchmark::State& state) { Rasterise(state, kDejaVuSans, LatinCharacters(), 0.f, false); }
void BM_RasteriseKanji(benchmark::State& state) { Rasterise(state, kNotoSansCjk, KanjiCharacters(), 0.f, false); }
void BM_RasteriseLatinOutlined(benchmark::State& state)
{
    Rasterise(state, kDejaVuSans, LatinCharacters(), 2.f, false);
}
void BM_RasteriseLatinWithUpload(benchmark::State& state)
{
    Rasterise(state, kDejaVuSans, LatinCharacters(), 0.f, true);
}
void BM_RasteriseKanjiWithUpload(benchmark::State& state)
{
    Rasterise(state, kNotoSansCjk, KanjiCharacters(), 0.f, true);
}

// Every character is requested once before the timing, with the same size, flag and thickness as
// in the loop, so the timed calls find their glyphs in the cache.
void BM_CachedGetGlyph(benchmark::State& state)
{
    std::unique_ptr<krw::Font> font = OpenFont(kDejaVuSans);
    if (!font)
    {
        state.SkipWithError("the font did not open");
        return;
    }
    const std::vector<char32_t> chars = LatinCharacters();
    for (char32_t c : chars)
        font->getGlyph(c, kSize, false, 0.f);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&font->getGlyph(chars[next], kSize, false, 0.f));
        next = next + 1 == chars.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// 200 characters of mixed Latin and Japanese text, laid out as the text layout does.
void BM_LayOutLine(benchmark::State& state)
{
    std::shared_ptr<krw::Font> font(OpenFont(kNotoSansCjk).release());
    if (!font)
    {
        state.SkipWithError("the font did not open");
        return;
    }
    std::u32string line;
    const std::u32string words = U"The quick brown fox 日本語のテキスト、jumps over 縦書き。 ";
    while (line.size() < 200)
        line += words;
    // The phrase has 45 characters, so five copies make 225 and the surplus is cut off to leave
    // exactly 200.
    line.resize(200);
    // Rasterises the characters beforehand, so the loop measures layout and not FreeType's
    // rendering.
    for (char32_t c : line)
        font->getGlyph(c, kSize, false, 0.f);
    for (auto _ : state)
    {
        std::vector<std::shared_ptr<krw::NFace>> faces;
        faces.reserve(line.size());
        // The pen starts one character size down, at y = 32, and moves only along x.
        CoreMath::Vector2<float> pen{0.f, float(kSize)};
        char32_t previous = 0;
        for (char32_t c : line)
        {
            std::shared_ptr<krw::NFace> face = krw::NFace::Create();
            krw::CFaceBuffer& buffer = face->GetFaceBuffer();
            buffer.setFont(font);
            buffer.setCharacterSize(int32_t(kSize));
            buffer.setChar(c);
            // Kerning belongs to the pair and has to move the pen before the glyph is placed; the
            // first character is paired with 0. With advances of 20 and 18 and a kerning of -1 for
            // the second character, the first three stand at x = 0, 19 and 37, if the third has no
            // kerning.
            pen.x += font->getKerning(previous, c, kSize).x;
            // The glyph is asked for only after font, size and character are set, since these
            // decide which one it is.
            const krw::Glyph& glyph = *buffer.getGlyph();
            buffer.setBasePos(pen);
            krw::PlaceGlyph(face->GetTransform(), false, pen, c, glyph);
            pen.x += krw::GetGlyphAdvance(false, c, glyph);
            previous = c;
            // The faces live until the iteration ends, so releasing them is part of the measured
            // time.
            faces.push_back(std::move(face));
        }
        benchmark::DoNotOptimize(faces.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(line.size()));
}

// Wall time is used for the rasterising runs, so work done on threads other than the benchmark's
// own still shows in the result.
BENCHMARK(BM_RasteriseLatin)->UseRealTime();
BENCHMARK(BM_RasteriseKanji)->UseRealTime();
BENCHMARK(BM_RasteriseLatinOutlined)->UseRealTime();
BENCHMARK(BM_RasteriseLatinWithUpload)->UseRealTime();
BENCHMARK(BM_RasteriseKanjiWithUpload)->UseRealTime();
BENCHMARK(BM_CachedGetGlyph);
BENCHMARK(BM_LayOutLine)->Unit(benchmark::kMicrosecond);

} // namespace
