// The XML page pool: pages of pugixml documents come from its regions without overlapping,
// other blocks go to the heap, once the documents are gone it holds no more than its spare
// regions, and documents of a short-lived scope take spares without any being mapped again.

#include "gamestate/XmlPagePool.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace krw;

namespace {

// A pugixml page: its data and a header of a few words.
constexpr size_t kPoolTestPageBlock = (size_t{32} << 10) + 40;

size_t RegionsWithPages(const XmlPagePool::Usage& usage) { return usage.regions - usage.spare_regions; }

// A document of many elements and attributes, several megabytes of pages.
std::unique_ptr<pugi::xml_document> PoolTestDocument(int elements)
{
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node root = doc->append_child("Entities");
    for (int i = 0; i < elements; ++i)
    {
        pugi::xml_node obj = root.append_child("obj");
        obj.append_attribute("name").set_value(("sprite number " + std::to_string(i)).c_str());
        obj.append_attribute("x").set_value(i);
        obj.append_child("transform").append_attribute("scale").set_value(i * 0.5);
    }
    return doc;
}

std::string PoolTestText(const pugi::xml_document& doc)
{
    std::ostringstream text;
    doc.save(text);
    return text.str();
}

// The text of the same document built with every block from the heap.
std::string PoolTestHeapBuiltText(int elements)
{
    pugi::set_memory_management_functions([](size_t bytes) { return std::malloc(bytes); }, &XmlPagePool::Deallocate);
    const std::string text = PoolTestText(*PoolTestDocument(elements));
    pugi::set_memory_management_functions(&XmlPagePool::Allocate, &XmlPagePool::Deallocate);
    return text;
}

class XmlPagePoolTest : public ::testing::Test
{
protected:
    void SetUp() override { XmlPagePool::Install(); }
};

TEST_F(XmlPagePoolTest, DocumentsTakeTheirPagesFromThePoolAndGiveThemAllBack)
{
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    const std::string expected = PoolTestHeapBuiltText(20000);
    std::vector<std::unique_ptr<pugi::xml_document>> points;
    for (int i = 0; i < 3; ++i)
        points.push_back(PoolTestDocument(20000));
    const XmlPagePool::Usage alive = XmlPagePool::CurrentUsage();
    // Three documents of over a hundred pages each, 63 pages to a region, packed.
    EXPECT_GE(alive.pages - before.pages, 300u);
    EXPECT_GE(RegionsWithPages(alive) - RegionsWithPages(before), 300u / 63);
    EXPECT_LE(RegionsWithPages(alive) - RegionsWithPages(before), (alive.pages - before.pages) / 63 + 2);
    EXPECT_LE(alive.spare_regions, XmlPagePool::kSpareRegions);
    for (const auto& point : points)
        EXPECT_EQ(PoolTestText(*point), expected);

    points.clear();
    const XmlPagePool::Usage after = XmlPagePool::CurrentUsage();
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(RegionsWithPages(after), RegionsWithPages(before));
    EXPECT_LE(after.spare_regions, XmlPagePool::kSpareRegions);
}

TEST_F(XmlPagePoolTest, PagesDoNotOverlapAndFreedSlotsAreTakenAgain)
{
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    std::vector<unsigned char*> pages;
    for (int i = 0; i < 200; ++i)
    {
        auto* page = static_cast<unsigned char*>(XmlPagePool::Allocate(kPoolTestPageBlock));
        ASSERT_NE(page, nullptr);
        std::memset(page, i, kPoolTestPageBlock);
        pages.push_back(page);
    }
    EXPECT_EQ(XmlPagePool::CurrentUsage().pages, before.pages + 200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(std::count(pages[i], pages[i] + kPoolTestPageBlock, static_cast<unsigned char>(i)),
                  std::ptrdiff_t(kPoolTestPageBlock))
            << "page " << i;

    // Every other page freed: the next pages fill those slots before any other.
    std::vector<unsigned char*> freed;
    for (size_t i = 0; i < pages.size(); i += 2)
    {
        XmlPagePool::Deallocate(pages[i]);
        freed.push_back(pages[i]);
    }
    std::vector<unsigned char*> again;
    for (size_t i = 0; i < freed.size(); ++i)
        again.push_back(static_cast<unsigned char*>(XmlPagePool::Allocate(kPoolTestPageBlock)));
    std::sort(freed.begin(), freed.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, freed);

    for (size_t i = 0; i < pages.size(); ++i)
        XmlPagePool::Deallocate(i % 2 ? pages[i] : again[i / 2]);
    const XmlPagePool::Usage after = XmlPagePool::CurrentUsage();
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(RegionsWithPages(after), RegionsWithPages(before));
    EXPECT_LE(after.spare_regions, XmlPagePool::kSpareRegions);
}

// Until the pool's thread has mapped the spares a save took (it does nothing more until the
// next one is taken).
void AwaitPoolTestSpares()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (XmlPagePool::CurrentUsage().spare_regions < XmlPagePool::kSpareRegions &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(XmlPagePoolTest, SpareRegionsTakenAreMappedAgainInTheBackgroundAndReleasedOnRequest)
{
    std::vector<void*> pages;
    // More pages than the spare regions hold: some regions are mapped as they are needed.
    for (size_t i = 0; i < (XmlPagePool::kSpareRegions + 1) * 63; ++i)
        pages.push_back(XmlPagePool::Allocate(kPoolTestPageBlock));
    AwaitPoolTestSpares();
    EXPECT_EQ(XmlPagePool::CurrentUsage().spare_regions, XmlPagePool::kSpareRegions);
    for (void* page : pages)
        XmlPagePool::Deallocate(page);
    EXPECT_LE(XmlPagePool::CurrentUsage().spare_regions, XmlPagePool::kSpareRegions);

    // Released, the spares are gone and the pages alive stay where they are.
    auto* kept = static_cast<unsigned char*>(XmlPagePool::Allocate(kPoolTestPageBlock));
    std::memset(kept, 0x3c, kPoolTestPageBlock);
    AwaitPoolTestSpares();
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    XmlPagePool::ReleaseSpares();
    const XmlPagePool::Usage released = XmlPagePool::CurrentUsage();
    EXPECT_EQ(released.spare_regions, 0u);
    EXPECT_EQ(released.pages, before.pages);
    EXPECT_EQ(RegionsWithPages(released), RegionsWithPages(before));
    EXPECT_EQ(std::count(kept, kept + kPoolTestPageBlock, static_cast<unsigned char>(0x3c)),
              std::ptrdiff_t(kPoolTestPageBlock));
    XmlPagePool::Deallocate(kept);
}

// A document made and freed inside a short-lived scope (a load's file, a slot's save) gives
// back the spares it took, none mapped meanwhile; one still alive when the scope ends has
// them mapped again then.
TEST_F(XmlPagePoolTest, SparesTakenInAShortLivedScopeAreMappedAgainOnlyForPagesStillAlive)
{
    // The pool in a known state: the spares filled by the pool's thread, which is then idle.
    XmlPagePool::ReleaseSpares();
    void* anchor = XmlPagePool::Allocate(kPoolTestPageBlock);
    AwaitPoolTestSpares();
    ASSERT_EQ(XmlPagePool::CurrentUsage().spare_regions, XmlPagePool::kSpareRegions);

    // Enough pages to fill the partly used regions and take two spares.
    const auto takeTwoSpares = [] {
        std::vector<void*> pages;
        const XmlPagePool::Usage start = XmlPagePool::CurrentUsage();
        while (XmlPagePool::CurrentUsage().spare_regions + 2 > start.spare_regions)
            pages.push_back(XmlPagePool::Allocate(kPoolTestPageBlock));
        return pages;
    };
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    {
        const XmlPagePool::ShortLivedDocuments scope;
        std::vector<void*> pages = takeTwoSpares();
        // Time enough for the pool's thread to map what was taken, were it asked to.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(XmlPagePool::CurrentUsage().mapped, before.mapped);
        for (void* page : pages)
            XmlPagePool::Deallocate(page);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const XmlPagePool::Usage after = XmlPagePool::CurrentUsage();
    EXPECT_EQ(after.mapped, before.mapped);
    EXPECT_EQ(after.regions, before.regions);
    EXPECT_EQ(after.spare_regions, XmlPagePool::kSpareRegions);

    // Nested scopes, the pages kept past them: the two spares are mapped again after the
    // outer one.
    std::vector<void*> kept;
    {
        const XmlPagePool::ShortLivedDocuments outer;
        {
            const XmlPagePool::ShortLivedDocuments inner;
            kept = takeTwoSpares();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(XmlPagePool::CurrentUsage().mapped, before.mapped);
    }
    AwaitPoolTestSpares();
    EXPECT_EQ(XmlPagePool::CurrentUsage().spare_regions, XmlPagePool::kSpareRegions);
    EXPECT_EQ(XmlPagePool::CurrentUsage().mapped, before.mapped + 2);
    for (void* page : kept)
        XmlPagePool::Deallocate(page);
    XmlPagePool::Deallocate(anchor);
    EXPECT_LE(XmlPagePool::CurrentUsage().spare_regions, XmlPagePool::kSpareRegions);
}

TEST_F(XmlPagePoolTest, OtherSizesAndBlocksTakenBeforeComeFromAndGoBackToTheHeap)
{
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    struct Case
    {
        size_t bytes;
    };
    for (const Case& sizes : {Case{1}, Case{8 << 10}, Case{(32 << 10) - 1}, Case{(32 << 10) + 4096}, Case{4 << 20}})
    {
        void* block = XmlPagePool::Allocate(sizes.bytes);
        ASSERT_NE(block, nullptr) << sizes.bytes;
        std::memset(block, 0x5a, sizes.bytes);
        EXPECT_EQ(XmlPagePool::CurrentUsage().pages, before.pages) << sizes.bytes;
        XmlPagePool::Deallocate(block);
    }
    // A page-sized block that pugixml took from the heap before the pool was installed.
    void* early = std::malloc(kPoolTestPageBlock);
    ASSERT_NE(early, nullptr);
    XmlPagePool::Deallocate(early);
    XmlPagePool::Deallocate(nullptr);
    EXPECT_EQ(XmlPagePool::CurrentUsage().pages, before.pages);
}

TEST_F(XmlPagePoolTest, ThreadsBuildingDocumentsAtOnceGetPagesOfTheirOwn)
{
    const XmlPagePool::Usage before = XmlPagePool::CurrentUsage();
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t)
        threads.emplace_back([t, &texts] {
            for (int round = 0; round < 5; ++round)
            {
                texts[t] = PoolTestText(*PoolTestDocument(3000 + int(t)));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < texts.size(); ++t)
        EXPECT_EQ(texts[t], PoolTestHeapBuiltText(3000 + int(t))) << "thread " << t;
    EXPECT_EQ(XmlPagePool::CurrentUsage().pages, before.pages);
}

} // namespace
