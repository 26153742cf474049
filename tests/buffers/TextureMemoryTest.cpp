// A texture's footprint reaches the loaded-memory counter only as deferred core events: a
// removal of what it added before, then an addition of what it holds now, named after its
// file, each carrying its own amount, run at the end of the tick.

#include "core/CoreMgr.h"
#include "buffers/Texture.h"
#include "buffers/TextureImages.h"
#include "foundation/Helper.h"
#include "resources/StreamMemory.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using krw::Texture;
using namespace texturetest;

namespace {

struct Event
{
    std::wstring name;
    int64_t amount; // added (positive) or removed (negative)
    friend bool operator==(const Event&, const Event&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Event& e)
    {
        return out << NHelper::toUtf8(e.name) << " " << e.amount;
    }
};

class TextureMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ASSERT_TRUE(_gl.Ready()) << _gl.Error();
        krw::SetStreamMemoryBound(0);
        Tick();
    }

    // Runs the core's queues, returning the texture events they held in order with the
    // change each made to the counter. Every event is measured on its own, on a copy run
    // over a large base so that no removal meets the counter's floor; the queues' real run
    // must then move the counter by their sum.
    std::vector<Event> Tick()
    {
        std::vector<Event> events;
        int64_t sum = 0;
        for (const krw::EventFunction& record :
             krw::CoreMgr::GetInstance().GetEventFunctionQueues().CopyQueue(krw::EventQueueId::Lazy))
        {
            if (!record.name.starts_with(L"Texture::"))
                continue;
            EXPECT_EQ(record.type, krw::EventFunctionType::Generic);
            EXPECT_EQ(record.pushMode, krw::EventPushMode::AppendUnclearable);
            constexpr uint64_t kBase = 1'000'000'000'000;
            krw::releaseUnusedMemoryAutoBound(kBase);
            const auto before = int64_t(krw::GetStreamMemoryBytes());
            record.callback();
            const int64_t change = int64_t(krw::GetStreamMemoryBytes()) - before;
            krw::SubtractStreamMemory(kBase);
            events.push_back({record.name, change});
            sum += change;
        }
        // Far above every removal, so the floor at 0 plays no part in the real run either.
        krw::releaseUnusedMemoryAutoBound(kFloorGuard);
        const auto before = int64_t(krw::GetStreamMemoryBytes());
        krw::CoreMgr::GetInstance().ProcessEventFunctionQueues();
        EXPECT_EQ(int64_t(krw::GetStreamMemoryBytes()) - before, sum);
        krw::SubtractStreamMemory(kFloorGuard);
        return events;
    }

    static std::shared_ptr<krw::NStream> Hundred(std::wstring_view path)
    {
        Bytes pixels(100 * 100 * 4, 77);
        return Stream(path, EncodePng(PngType::Rgba, 8, 100, 100, pixels));
    }

    static Event Add(std::wstring_view file, int64_t amount)
    {
        return {L"Texture::AddMemoryCount. filename" + std::wstring(file), amount};
    }
    static Event Remove(std::wstring_view file, int64_t amount)
    {
        return {L"Texture::RemoveMemoryCount. filename" + std::wstring(file), -amount};
    }

    static constexpr uint64_t kFloorGuard = 1'000'000'000;
    krwtest::OffscreenGL _gl;
    krwtest::ResourceEngine _engine;
};

TEST_F(TextureMemoryTest, ALoadedPictureIsCountedTwiceUntilItsUploadAndAgainForPixelReads)
{
    const std::wstring file = L"/images/hundred.png";
    auto texture = std::make_shared<Texture>();
    const struct
    {
        const char* step;
        std::function<void()> act;
        std::vector<Event> events;
        uint64_t footprint;
    } steps[] = {
        {"decode: CPU copy and GPU part", [&] { ASSERT_TRUE(texture->loadFromStream(Hundred(file))); },
         {Add(file, 80000)}, 80000},
        {"upload drops the copy", [&] { ASSERT_NE(texture->GetGLTexture(), nullptr); },
         {Remove(file, 80000), Add(file, 40000)}, 40000},
        {"a pixel read decodes again and keeps a pixel copy", [&] { ASSERT_TRUE(texture->GetPixel({0, 0})); },
         {Remove(file, 40000), Add(file, 80000), Remove(file, 80000), Add(file, 80000)}, 80000},
        {"destruction", [&] { texture.reset(); }, {Remove(file, 80000)}, 0},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        s.act();
        if (texture)
        {
            EXPECT_EQ(texture->GetFootprint(), s.footprint);
        }
        EXPECT_EQ(Tick(), s.events);
    }
}

TEST_F(TextureMemoryTest, AResizedPictureCountsItsNewSize)
{
    const std::wstring file = L"/images/hundred.png";
    const std::wstring none = krw::NFilepath().filepath_from_krw_top();
    auto texture = std::make_shared<Texture>();
    ASSERT_TRUE(texture->loadFromStream(Hundred(file)));
    EXPECT_EQ(Tick(), (std::vector<Event>{Add(file, 80000)}));

    ASSERT_TRUE(texture->ResizeTo({50, 50}));
    // The resized picture has no file behind it any more.
    EXPECT_EQ(Tick(), (std::vector<Event>{Remove(none, 80000), Add(none, 20000)}));
    ASSERT_NE(texture->GetGLTexture(), nullptr);
    EXPECT_EQ(Tick(), (std::vector<Event>{Remove(none, 20000), Add(none, 10000)}));
    EXPECT_EQ(texture->GetFootprint(), 10000u);
}

TEST_F(TextureMemoryTest, ATextureMadeAndDroppedInOneTickLeavesTheCounterAsItWas)
{
    const std::shared_ptr<krw::NStream> stream = Hundred(L"/images/brief.png");
    const uint64_t before = krw::GetStreamMemoryBytes();
    {
        Texture texture;
        ASSERT_TRUE(texture.loadFromStream(stream));
        ASSERT_NE(texture.GetGLTexture(), nullptr);
    }
    {
        Texture never;
    }
    krw::CoreMgr::GetInstance().ProcessEventFunctionQueues();
    EXPECT_EQ(krw::GetStreamMemoryBytes(), before);
}

TEST_F(TextureMemoryTest, EventsFromTheWorkerReachTheCounterOnTheCoreThread)
{
    const std::wstring file = L"/images/worker.png";
    std::shared_ptr<Texture> texture;
    std::thread([&] {
        texture = std::make_shared<Texture>();
        EXPECT_TRUE(texture->loadFromStream(Hundred(file)));
    }).join();
    EXPECT_EQ(Tick(), (std::vector<Event>{Add(file, 80000)}));
    std::thread([held = std::move(texture)]() mutable { held.reset(); }).join();
    EXPECT_EQ(Tick(), (std::vector<Event>{Remove(file, 80000)}));
}

} // namespace
