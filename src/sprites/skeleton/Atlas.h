#pragma once
// A texture atlas read from its text: pages (one image each) holding packed regions.
//
// The text is a list of pages. A page starts at the first line or after a blank line with
// the page image's name, followed by its property lines ("size: w,h" and "pma: true" are
// read; "format", "filter", "repeat", "scale" and any other key are skipped). Each region
// then starts with its name line, followed by property lines, in the newer spelling or the
// older one:
//   bounds: x,y,w,h      or  xy: x,y  with  size: w,h      (pixels, y from the page's top)
//   offsets: x,y,ow,oh   or  offset: x,y  with  orig: ow,oh
//   rotate: true | false | 0 | 90 | 180 | 270 (any whole multiple of 90, negative too)
//   index: n
// Blanks after colons and around lines do not matter; unknown keys ("split", "pad", ...)
// are skipped.
//
// w,h is the packed part of the region as the attachment shows it. A region turned by an
// angle lies in the page turned that far counter-clockwise ("true" is 90): at 90 or 270 it
// covers h by w pixels there, its top edge along the left side of that area at 90. When
// the packer stripped transparent borders, offsets place the packed part inside the
// original ow by oh picture, x from its left and y from its bottom.
//
// A page marked "pma: true" holds colours already multiplied by their alpha.
//
// Page images are loaded through the texture loader while the atlas is read and unloaded
// through it when the atlas is destroyed; the loader must outlive the atlas.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace krw {
class Texture;
}

namespace krw::skeleton {

struct AtlasPage
{
    std::string name;
    // From "size", else from the loaded texture; 0 while unknown.
    int32_t width = 0;
    int32_t height = 0;
    bool pma = false;
    // Set by the texture loader; null when the image is missing (its regions are not drawn).
    Texture* texture = nullptr;
};

struct AtlasRegion
{
    std::string name;
    // Index of its page, and the page itself (the atlas keeps its pages in place).
    int32_t page = 0;
    const AtlasPage* atlasPage = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // How far the region is turned counter-clockwise in its page: 0, 90, 180 or 270;
    // rotated when that is a quarter or three (the region covers height by width pixels).
    int32_t degrees = 0;
    bool rotated = false;
    float offsetX = 0.f;
    float offsetY = 0.f;
    float originalWidth = 0.f;
    float originalHeight = 0.f;
    int32_t index = -1;
    // The region's corners in the page, 0 to 1, v from the top.
    float u = 0.f;
    float v = 0.f;
    float u2 = 0.f;
    float v2 = 0.f;

    // The page coordinates (0 to 1, v from the top) of the point at fx, fy of the packed
    // part as the attachment shows it (0 to 1 each, fy from its top).
    void PageUv(float fx, float fy, float& outU, float& outV) const;
};

class TextureLoader
{
public:
    virtual ~TextureLoader() = default;
    // Gives the page its texture (or leaves it without one); path is the page image's
    // path, the atlas folder and the page name joined by "/", as UTF-8.
    virtual void Load(AtlasPage& page, const std::string& path) = 0;
    // The texture a Load gave a page, no longer used.
    virtual void Unload(Texture* texture) = 0;
};

class Atlas
{
public:
    // At most this many regions; a longer atlas is refused.
    static constexpr size_t kMaxRegions = 10000;

    // Reads the text (length bytes, not NUL-terminated) and loads every page through the
    // loader; null on malformed text, with the reason in error. A page name that is absolute
    // or has a ".." segment is refused with an error line and left without texture. A region
    // is taken as written, also where it reaches past its page.
    static std::unique_ptr<Atlas> Read(const char* text, int32_t length, const std::string& folder,
                                       TextureLoader* loader, std::string& error);

    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Null when absent.
    const AtlasRegion* FindRegion(const std::string& name) const;

    const std::vector<AtlasPage>& GetPages() const { return _pages; }
    const std::vector<AtlasRegion>& GetRegions() const { return _regions; }

private:
    Atlas() = default;

    std::vector<AtlasPage> _pages;
    std::vector<AtlasRegion> _regions;
    // The first region of each name.
    std::unordered_map<std::string, size_t> _regionByName;
    TextureLoader* _loader = nullptr;
};

} // namespace krw::skeleton
