/*
 * Turns atlas text into pages and regions and answers lookups by name and by point. Atlas::Read
 * lets a line-by-line Reader fill plain vectors and gives up at the first bad line. Only when the
 * whole text has parsed do the pages move into the atlas, get their textures and settle their
 * sizes; the regions' corners come last because they divide by those sizes. Regions point into the
 * page vector and the name map holds positions in the region vector, so neither may grow or be
 * reordered afterwards.
 */
#include "sprites/skeleton/Atlas.h"

#include "buffers/Texture.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace krw::skeleton {

namespace {

// The result is a view into the caller's text, so it lives only as long as that text. Dropping
// '\r' makes files with CRLF line ends read like the others.
std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// count comma-separated numbers, or none when the value holds another count or a word.
template <class T>
std::optional<std::vector<T>> Numbers(std::string_view value, size_t count)
{
    // Each part must be a number to its last character: "1.5" fails as a whole number because
    // parsing stops at the point, and "4," fails because the part after the comma is empty.
    std::vector<T> out;
    while (true)
    {
        const size_t comma = value.find(',');
        const std::string_view part = Trim(value.substr(0, comma));
        T number{};
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (ec != std::errc() || end != part.data() + part.size() || part.empty())
            return std::nullopt;
        // from_chars accepts "inf" and "nan" for floating types, so they are turned away here.
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(number))
                return std::nullopt;
        out.push_back(number);
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    if (out.size() != count)
        return std::nullopt;
    return out;
}

// A page name that would reach outside the atlas folder.
bool LeavesFolder(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return true;
    size_t start = 0;
    // Whole segments are compared, so "a/../b" is caught while "a..b" passes. The bound includes
    // name.size() so that an empty last segment still ends the loop normally.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// Line-by-line parser state. regions and originalGiven grow together, one element each per region
// name, so their last elements describe the same region. After a failed Parse only error is of
// use.
struct Reader
{
    std::vector<AtlasPage> pages;
    std::vector<AtlasRegion> regions;
    // Whether the region's "orig" was given; otherwise it is the packed size.
    std::vector<bool> originalGiven;
    std::string error;
    int32_t lineNumber = 0;

    // Returns false in every case, so a caller can record the reason and leave in one statement.
    bool Fail(std::string_view what, std::string_view line)
    {
        error = fmt::format("atlas line {}: {}: '{}'", lineNumber, what, line);
        return false;
    }

    bool PageProperty(AtlasPage& page, std::string_view key, std::string_view value, std::string_view line)
    {
        if (key == "size")
        {
            const auto size = Numbers<int32_t>(value, 2);
            if (!size || (*size)[0] < 0 || (*size)[1] < 0)
                return Fail("a page size is two whole numbers of 0 or more", line);
            page.width = (*size)[0];
            page.height = (*size)[1];
        }
        else if (key == "pma")
            page.pma = value == "true";
        // Unknown keys count as read; only a malformed value of a known key stops the parse.
        return true;
    }

    bool RegionProperty(AtlasRegion& region, std::string_view key, std::string_view value, std::string_view line)
    {
        const auto wholeNumbers = [&](size_t count) { return Numbers<int32_t>(value, count); };
        if (key == "bounds" || key == "xy" || key == "size")
        {
            const auto n = wholeNumbers(key == "bounds" ? 4 : 2);
            if (!n)
                return Fail("expected whole numbers", line);
            // Where the width sits among the numbers: "bounds: 2,4,30,40" has it at 2, "size:
            // 30,40" at 0. For "xy" the value goes unused.
            const size_t sizeAt = key == "bounds" ? 2 : key == "size" ? 0 : 2;
            if (key != "size")
            {
                region.x = (*n)[0];
                region.y = (*n)[1];
            }
            if (key != "xy")
            {
                if ((*n)[sizeAt] < 0 || (*n)[sizeAt + 1] < 0)
                    return Fail("a region size is not negative", line);
                region.width = (*n)[sizeAt];
                region.height = (*n)[sizeAt + 1];
            }
        }
        else if (key == "offsets" || key == "offset" || key == "orig")
        {
            const auto n = Numbers<float>(value, key == "offsets" ? 4 : 2);
            if (!n)
                return Fail("expected numbers", line);
            if (key != "orig")
            {
                region.offsetX = (*n)[0];
                region.offsetY = (*n)[1];
            }
            if (key != "offset")
            {
                const size_t at = key == "offsets" ? 2 : 0;
                region.originalWidth = (*n)[at];
                region.originalHeight = (*n)[at + 1];
                originalGiven.back() = true;
            }
        }
        else if (key == "rotate")
        {
            int32_t degrees = 0;
            if (value == "true")
                degrees = 90;
            else if (value != "false")
            {
                const auto n = wholeNumbers(1);
                if (!n || (*n)[0] % 90 != 0)
                    return Fail("rotate is true, false or a whole multiple of 90 degrees", line);
                // The remainder keeps the sign of the dividend, hence the added turn: -90 gives
                // -90 + 360 = 270, and 450 gives 90 + 360 = 450, then 90.
                degrees = ((*n)[0] % 360 + 360) % 360;
            }
            region.degrees = degrees;
            region.rotated = degrees == 90 || degrees == 270;
        }
        else if (key == "index")
        {
            const auto n = wholeNumbers(1);
            if (!n)
                return Fail("expected a whole number", line);
            region.index = (*n)[0];
        }
        return true;
    }

    bool Parse(std::string_view text)
    {
        // pageNext makes the next line without a colon a page name instead of a region name;
        // inRegion decides whether property lines go to the last region or the last page.
        bool pageNext = true;
        bool inRegion = false;
        while (!text.empty())
        {
            const size_t newline = text.find('\n');
            const std::string_view line = Trim(text.substr(0, newline));
            // A last line without a newline consumes all that is left, which ends the loop.
            text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
            ++lineNumber;
            if (line.empty())
            {
                pageNext = true;
                inRegion = false;
                continue;
            }
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos)
            {
                if (pageNext || pages.empty())
                {
                    if (pages.size() >= Atlas::kMaxRegions)
                        return Fail("more than 10000 pages", line);
                    pages.push_back(AtlasPage{std::string(line)});
                    pageNext = false;
                    inRegion = false;
                }
                else
                {
                    if (regions.size() >= Atlas::kMaxRegions)
                        return Fail("more than 10000 regions", line);
                    AtlasRegion region;
                    region.name = std::string(line);
                    // An index, not a pointer, since pages may still grow and move while parsing;
                    // Read sets the pointer later.
                    region.page = int32_t(pages.size() - 1);
                    regions.push_back(std::move(region));
                    originalGiven.push_back(false);
                    inRegion = true;
                }
                continue;
            }
            // Guards the back() calls below, which need at least one page.
            if (pages.empty())
                return Fail("a property before the first page", line);
            const std::string_view key = Trim(line.substr(0, colon));
            const std::string_view value = Trim(line.substr(colon + 1));
            const bool read = inRegion ? RegionProperty(regions.back(), key, value, line)
                                       : PageProperty(pages.back(), key, value, line);
            if (!read)
                return false;
        }
        // Waits for the end of the text because a region's size may follow its other properties in
        // any order.
        for (size_t i = 0; i < regions.size(); ++i)
            if (!originalGiven[i])
            {
                regions[i].originalWidth = float(regions[i].width);
                regions[i].originalHeight = float(regions[i].height);
            }
        return true;
    }
};

} // namespace

std::unique_ptr<Atlas> Atlas::Read(const char* text, int32_t length, const std::string& folder, TextureLoader* loader,
                                   std::string& error)
{
    // A negative length would turn into a huge size_t below. A length of 0 is accepted and gives
    // an atlas without pages.
    if (text == nullptr || length < 0)
    {
        error = "no atlas text";
        return nullptr;
    }
    Reader reader;
    if (!reader.Parse(std::string_view(text, size_t(length))))
    {
        error = std::move(reader.error);
        return nullptr;
    }

    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<Atlas> atlas(new Atlas());
    atlas->_loader = loader;
    atlas->_pages = std::move(reader.pages);
    for (AtlasPage& page : atlas->_pages)
    {
        if (LeavesFolder(page.name))
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"atlas page refused, its name leaves the atlas folder: {}",
                                                              NHelper::fromUtf8(page.name))));
            // The page stays in the list, so the page indices held by regions remain right.
            continue;
        }
        if (loader)
            loader->Load(page, folder.empty() ? page.name : folder + "/" + page.name);
        // A size in the text wins; if either side is missing or 0, both are taken from the
        // texture.
        if (page.texture && (page.width <= 0 || page.height <= 0))
        {
            const CoreMath::Vector2<int> size = page.texture->GetSize();
            page.width = size.x;
            page.height = size.y;
        }
    }

    atlas->_regions.reserve(reader.regions.size());
    for (AtlasRegion& region : reader.regions)
    {
        const AtlasPage& page = atlas->_pages[size_t(region.page)];
        region.atlasPage = &page;
        // A rotated region covers height by width pixels of its page.
        const int32_t spanX = region.rotated ? region.height : region.width;
        const int32_t spanY = region.rotated ? region.width : region.height;
        // With an unknown page size the corners stay 0 instead of dividing by zero.
        if (page.width > 0 && page.height > 0)
        {
            // Example: a 30 by 40 region at 10,20 turned by 90 on a 100 by 200 page spans 40 by
            // 30, giving u 0.1, v 0.1, u2 0.5 and v2 0.25.
            region.u = float(region.x) / float(page.width);
            region.v = float(region.y) / float(page.height);
            // In 64 bits: a region written near the largest int overflowed the sum.
            region.u2 = float(int64_t{region.x} + spanX) / float(page.width);
            region.v2 = float(int64_t{region.y} + spanY) / float(page.height);
        }
        // Must precede the move, which empties the name; the current size is the position the
        // region is about to take. emplace leaves an existing name untouched.
        atlas->_regionByName.emplace(region.name, atlas->_regions.size());
        atlas->_regions.push_back(std::move(region));
    }
    return atlas;
}

Atlas::~Atlas()
{
    // Without a loader, Read loaded nothing, so there is nothing to give back.
    if (!_loader)
        return;
    for (AtlasPage& page : _pages)
        if (page.texture)
        {
            _loader->Unload(page.texture);
            page.texture = nullptr;
        }
}

void AtlasRegion::PageUv(float fx, float fy, float& outU, float& outV) const
{
    // Where the point lies in the region's area of the page, as fractions of that area.
    float px = fx, py = fy;
    // The cases read fx and fy, not px and py, as px is already overwritten when py is set.
    switch (degrees)
    {
    // Turned counter-clockwise: the top edge runs up the left side.
    case 90: px = fy, py = 1.f - fx; break;
    case 180: px = 1.f - fx, py = 1.f - fy; break;
    // Turned clockwise: the top edge runs down the right side.
    case 270: px = 1.f - fy, py = fx; break;
    default: break;
    }
    // With corners 0.1, 0.1 to 0.5, 0.25 and 90 degrees, the point 0.25, 0.5 becomes px 0.5, py
    // 0.75 and lands at 0.3, 0.2125.
    outU = u + px * (u2 - u);
    outV = v + py * (v2 - v);
}

const AtlasRegion* Atlas::FindRegion(const std::string& name) const
{
    const auto found = _regionByName.find(name);
    // The pointer refers into the atlas's own vector and is valid only while the atlas lives.
    return found == _regionByName.end() ? nullptr : &_regions[found->second];
}

} // namespace krw::skeleton
