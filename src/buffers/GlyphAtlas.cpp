#include "buffers/GlyphAtlas.h"

#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"
#include "render/gl/Context.h"
#include "render/gl/Texture2D.h"

#include <algorithm>
#include <cstring>

namespace krw {

namespace {

// The empty texels kept right of and below each bitmap.
constexpr int kGlyphAtlasGap = 1;

// The sampling every picture takes on the core thread: linear at high image quality.
bool GlyphAtlasSamplesSmooth()
{
    if (!CoreHelper::IsCoreThread() || !CoreHelper::SysVars_Exists())
        return false;
    return CoreHelper::SysVars().imageDefaultQuality.getCurVal() == ImageQuality::high;
}

} // namespace

GlyphAtlasPage::GlyphAtlasPage() : _pixels(size_t(kSide) * size_t(kSide), 0) {}

GlyphAtlasPage::~GlyphAtlasPage() = default;

std::optional<CoreMath::Vector2<int>> GlyphAtlasPage::Place(const uint8_t* pixels, CoreMath::Vector2<int> size)
{
    const int w = size.x + kGlyphAtlasGap;
    const int h = size.y + kGlyphAtlasGap;
    if (!pixels || size.x <= 0 || size.y <= 0 || w > kSide || h > kSide)
        return std::nullopt;
    // A shelf of about the bitmap's height with room left, else a new shelf below the others.
    Shelf* shelf = nullptr;
    for (Shelf& candidate : _shelves)
        if (candidate.height >= h && candidate.height <= h + h / 4 + 1 && candidate.nextX + w <= kSide)
        {
            shelf = &candidate;
            break;
        }
    if (!shelf)
    {
        if (_nextShelfY + h > kSide)
            return std::nullopt;
        _shelves.push_back({_nextShelfY, h, 0});
        _nextShelfY += h;
        shelf = &_shelves.back();
    }
    const CoreMath::Vector2<int> at{shelf->nextX, shelf->y};
    shelf->nextX += w;
    for (int row = 0; row < size.y; ++row)
        std::memcpy(&_pixels[size_t(at.y + row) * kSide + size_t(at.x)], pixels + size_t(row) * size_t(size.x),
                    size_t(size.x));
    if (_dirtyFrom == _dirtyTo)
    {
        _dirtyFrom = at.y;
        _dirtyTo = at.y + size.y;
    }
    else
    {
        _dirtyFrom = std::min(_dirtyFrom, at.y);
        _dirtyTo = std::max(_dirtyTo, at.y + size.y);
    }
    return at;
}

GL::Texture2D* GlyphAtlasPage::GetGLTexture()
{
    if (!CoreHelper::IsCoreThread() || !GL::HasCurrentContext())
        return nullptr;
    const uint64_t generation = GL::ContextGeneration();
    if (!_texture || _contextGeneration != generation)
    {
        // A texture of a context that is gone is dropped without a GL call; the new one gets
        // the whole page.
        auto texture = std::make_unique<GL::Texture2D>();
        if (texture->id() == 0)
            return nullptr;
        texture->setWrapping(GL::SamplerWrapping::ClampToEdge)
            .setStorage(GL::TextureFormat::R8, {kSide, kSide})
            .setSubImageRows({0, 0}, {kSide, kSide}, GL::PixelFormat::R8Unorm, _pixels.data(), size_t(kSide));
        _texture = std::move(texture);
        _contextGeneration = generation;
        _dirtyFrom = _dirtyTo = 0;
        _filtersSet = false;
    }
    else if (_dirtyFrom != _dirtyTo)
    {
        _texture->setSubImageRows({0, _dirtyFrom}, {kSide, _dirtyTo - _dirtyFrom}, GL::PixelFormat::R8Unorm,
                                  &_pixels[size_t(_dirtyFrom) * kSide], size_t(kSide));
        _dirtyFrom = _dirtyTo = 0;
    }
    const bool smooth = GlyphAtlasSamplesSmooth();
    if (!_filtersSet || smooth != _smooth)
    {
        const GL::SamplerFilter filter = smooth ? GL::SamplerFilter::Linear : GL::SamplerFilter::Nearest;
        _texture->setMagnificationFilter(filter);
        _texture->setMinificationFilter(filter, smooth ? GL::SamplerMipmap::Linear : GL::SamplerMipmap::Nearest);
        _filtersSet = true;
        _smooth = smooth;
    }
    return _texture.get();
}

GlyphAtlas::GlyphAtlas() = default;

GlyphAtlas::~GlyphAtlas() = default;

std::optional<GlyphAtlas::Placement> GlyphAtlas::Place(const uint8_t* pixels, CoreMath::Vector2<int> size)
{
    if (!pixels || size.x <= 0 || size.y <= 0 || size.x > kLargestSide || size.y > kLargestSide)
        return std::nullopt;
    std::optional<CoreMath::Vector2<int>> at;
    if (!_pages.empty())
        at = _pages.back()->Place(pixels, size);
    if (!at)
    {
        _pages.push_back(std::make_unique<GlyphAtlasPage>());
        at = _pages.back()->Place(pixels, size);
        if (!at)
            return std::nullopt;
    }
    Placement placement;
    placement.page = _pages.back().get();
    // The unit quad's corners as the glyph's own quad has them, v growing with y, with the
    // bitmap's corners on the page (a division by the power-of-two side is exact).
    const float side = float(GlyphAtlasPage::kSide);
    const float u0 = float(at->x) / side;
    const float u1 = float(at->x + size.x) / side;
    const float v0 = float(at->y) / side;
    const float v1 = float(at->y + size.y) / side;
    placement.vertices = {
        0, 0, 0, u0, v0, //
        0, 1, 0, u0, v1, //
        1, 0, 0, u1, v0, //
        1, 1, 0, u1, v1, //
    };
    return placement;
}

} // namespace krw
