// The registry of resource caches: the release of unused resources visits every registered
// cache whose manager exists, in the registry's order, and the loaded-data counter totals
// them; the engine core registers its managers in the order releases have always run.

#include "resources/ResourceCache.h"

#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "buffers/TextureMgr.h"
#include "core/CoreHelper.h"
#include "resources/StreamMemory.h"
#include "support/ResourceEngine.h"
#include "text/FontMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using krw::IResourceCache;
using krw::ResourceCacheLookup;

namespace {

// One list shared by the recording caches, so that the order of calls across different caches can
// be compared, not just the calls to each.
std::vector<std::string> g_calls;

// Releases nothing: it notes its name and the kind of release, and reports a fixed size whatever
// was released before.
class RecordingCache : public IResourceCache
{
public:
    RecordingCache(std::string name, uint64_t bytes) : _name(std::move(name)), _bytes(bytes) {}
    void ReleaseUnused(bool all) override { g_calls.push_back(_name + (all ? " all" : " unused")); }
    uint64_t GetMemoryUsage() const override { return _bytes; }

private:
    std::string _name;
    uint64_t _bytes;
};

// The sizes fill different decimal digits, so a total shows which caches were counted: 543 is the
// three together and 503 lacks the sounds.
RecordingCache g_sprites("sprites", 3);
RecordingCache g_sounds("sounds", 40);
RecordingCache g_maps("maps", 500);
// Whether the sounds' manager exists.
bool g_soundsExist = true;

IResourceCache* Sprites() { return &g_sprites; }
// A null result stands for a manager that does not exist, and the registry's users must skip it.
// The flag is changed after the registry is set, so the lookup has to be asked anew at each visit.
IResourceCache* Sounds() { return g_soundsExist ? &g_sounds : nullptr; }
IResourceCache* Maps() { return &g_maps; }

class ResourceCacheRegistry : public ::testing::Test
{
protected:
    // Takes copies of the process-wide registry and core variables before a test changes them; the
    // destructor puts both back for the tests that follow.
    ResourceCacheRegistry() : _registry(krw::GetResourceCaches()), _coreVars(krw::CoreHelper::CoreVars()) {}
    void SetUp() override
    {
        krw::CoreVars& vars = krw::CoreHelper::CoreVars();
        // The release is called directly from the test, so the thread running the test is entered
        // as the core thread first.
        vars.core_thread_id = std::this_thread::get_id();
        vars.sysMemoryManagementType = 0;
    }
    ~ResourceCacheRegistry() override
    {
        krw::SetResourceCaches(_registry);
        krw::CoreHelper::CoreVars() = _coreVars;
        g_calls.clear();
        g_soundsExist = true;
    }

private:
    const std::vector<ResourceCacheLookup> _registry;
    const krw::CoreVars _coreVars;
};

TEST_F(ResourceCacheRegistry, ReleasesVisitTheExistingCachesInTheRegistrysOrderAndTheCounterTotalsThem)
{
    struct Case
    {
        const char* name;
        std::vector<ResourceCacheLookup> registry;
        bool soundsExist;
        bool all;
        std::vector<std::string> calls;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"in order", {&Sprites, &Sounds, &Maps}, true, false, {"sprites unused", "sounds unused", "maps unused"}, 543},
        {"another order", {&Maps, &Sprites, &Sounds}, true, false, {"maps unused", "sprites unused", "sounds unused"},
         543},
        {"a full release", {&Sprites, &Sounds, &Maps}, true, true, {"sprites all", "sounds all", "maps all"}, 543},
        {"a manager that does not exist", {&Sprites, &Sounds, &Maps}, false, false, {"sprites unused", "maps unused"},
         503},
        {"an empty registry", {}, true, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krw::SetResourceCaches(c.registry);
        g_soundsExist = c.soundsExist;
        g_calls.clear();

        // The counter is not prepared beforehand, so the total expected below must come from the
        // release itself.
        krw::Release_UnusedResources(c.all);
        EXPECT_EQ(g_calls, c.calls);
        // The release recounts.
        EXPECT_EQ(krw::GetStreamMemoryBytes(), c.bytes);

        // Subtraction stops at zero, so this empties the counter whatever it held. The total found
        // afterwards can then only come from the recount, not from a value left by the release.
        krw::SubtractStreamMemory(UINT64_MAX);
        krw::RecalculateStreamMemory();
        EXPECT_EQ(krw::GetStreamMemoryBytes(), c.bytes);
    }
}

TEST(ResourceCacheRegistryOfTheEngine, TheCoreRegistersItsCachesInTheOrderReleasesRun)
{
    krwtest::ResourceEngine engine;
    // Has to be fatal, since the lines below take the managers' instances and the started engine
    // provides them.
    ASSERT_TRUE(engine.Started());
    const std::vector<IResourceCache*> expected = {
        &krw::CBufferMgr::GetInstance(), &krw::CTextureMgr::GetInstance(), &krw::CFontMgr::GetInstance(),
        &krw::CAudioMgr::GetInstance(), &krw::CTilemapBufferMgr::GetInstance()};
    // Addresses are compared, so the test fails on a wrong order, a missing manager or an
    // additional one.
    std::vector<IResourceCache*> visited;
    krw::ForEachResourceCache([&visited](IResourceCache& cache) { visited.push_back(&cache); });
    EXPECT_EQ(visited, expected);
}

} // namespace
