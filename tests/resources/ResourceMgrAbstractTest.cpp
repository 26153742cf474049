// The resource-manager template: pool rules, lifetimes, fetch triggers and extension sets,
// on a small text resource of the test's own and on the engine's managers.

#include "resources/ResourceMgrAbstract.h"

#include "audio/AudioMgr.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"
#include "text/FontMgr.h"
#include "tilemaps/TilemapBufferMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using krw::NFilepath;
using krw::StreamLifetime;

namespace {

// Atomic because decoding happens on the test's thread in a direct Get and on the worker's thread
// in a background fetch.
std::atomic<int> g_decodes{0};

// Decodes any file whose bytes do not start with "bad".
struct TextResource
{
    bool loadFromStream(const std::shared_ptr<krw::NStream>& stream)
    {
        // Counted before the content is looked at, so a failed decode counts too. Tests can
        // thereby tell "tried and failed" from "never tried".
        ++g_decodes;
        if (stream->data().starts_with("bad"))
            return false;
        text = stream->data();
        return true;
    }
    std::string text;
};

// The smallest manager the template accepts: it names itself and its resource type as template
// arguments and supplies the extensions and the size of one object. Pooling, lifetimes and
// fetching come from the base.
class TextMgr : public krw::CResourceMgrAbstract<TextMgr, TextResource>
{
public:
    const krw::ExtensionSet& GetSupportedExtensions() const override
    {
        // Static because the method returns a reference, which must stay valid after the call.
        static const krw::ExtensionSet extensions = krw::MakeExtensionSet({L"TXT"});
        return extensions;
    }

protected:
    uint64_t ResourceBytes(const TextResource& resource) const override { return resource.text.size(); }
};

class ResourcePoolTest : public ::testing::Test
{
protected:
    ResourcePoolTest()
    {
        _engine.Game().Data("Scripts/a.txt", "text a").Data("Scripts/bad.txt", "bad bytes");
        TextMgr::CreateInstance();
        g_decodes = 0;
    }
    // The worker is stopped before the manager is destroyed, so no fetch is still running while
    // the instance goes away. The engine is a member and outlives this body.
    ~ResourcePoolTest() override
    {
        krw::CStreamLoadMgr::GetInstance().StopFetchWorker();
        TextMgr::DestroyInstance();
    }
    // The check sits here and not in the constructor because a fatal gtest assertion returns from
    // its function, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(_engine.Started()); }

    TextMgr& Mgr() { return TextMgr::GetInstance(); }
    std::shared_ptr<TextResource> Get(std::wstring_view path, StreamLifetime lifetime = krw::LIFETIME_DEFAULT)
    {
        return Mgr().GetResource(NFilepath(path), lifetime);
    }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

TEST_F(ResourcePoolTest, AReleaseKeepsWhatIsHeldElsewhereAndPersistentEntriesUntilAFullRelease)
{
    struct Case
    {
        StreamLifetime lifetime;
        bool held;
        bool all;
        bool survives;
    };
    // The eight rows cover each combination of the three inputs and follow one rule: an entry
    // survives if it is held elsewhere, or if it is persistent and the release is not a full one.
    // Being held protects a default entry even from a full release.
    const Case cases[] = {
        {krw::LIFETIME_DEFAULT, false, false, false},   {krw::LIFETIME_DEFAULT, false, true, false},
        {krw::LIFETIME_DEFAULT, true, false, true},     {krw::LIFETIME_DEFAULT, true, true, true},
        {krw::LIFETIME_PERSISTENT, false, false, true}, {krw::LIFETIME_PERSISTENT, false, true, false},
        {krw::LIFETIME_PERSISTENT, true, false, true},  {krw::LIFETIME_PERSISTENT, true, true, true},
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<TextResource> held = Get(L"/scripts/a.txt", c.lifetime);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->text, "text a");
        // Dropping the test's reference leaves the pool as the sole owner, which is what makes the
        // entry unused.
        if (!c.held)
            held.reset();
        Mgr().ReleaseUnused(c.all);
        EXPECT_EQ(Mgr().IsPooled(L"/scripts/a.txt"), c.survives)
            << "lifetime " << c.lifetime << " held " << c.held << " all " << c.all;
        // With no holder left, a full release removes persistent entries as well. The next case
        // then starts from an empty pool and stores the entry with its own lifetime.
        held.reset();
        Mgr().ReleaseUnused(true);
        ASSERT_EQ(Mgr().PoolSize(), 0u);
    }
}

TEST_F(ResourcePoolTest, APooledPathIsDecodedOnceAndShared)
{
    std::shared_ptr<TextResource> first = Get(L"/scripts/a.txt");
    // The pool is searched before the lifetime matters, so asking for LIFETIME_NO_CACHE still
    // returns the pooled object.
    std::shared_ptr<TextResource> second = Get(L"/scripts/a.txt", krw::LIFETIME_NO_CACHE);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_decodes.load(), 1);
}

TEST_F(ResourcePoolTest, NoCacheDecodesOnEveryCallAndStoresNothing)
{
    std::shared_ptr<TextResource> first = Get(L"/scripts/a.txt", krw::LIFETIME_NO_CACHE);
    std::shared_ptr<TextResource> second = Get(L"/scripts/a.txt", krw::LIFETIME_NO_CACHE);
    ASSERT_NE(first, nullptr);
    // The first object is still held, so the second cannot have been given its address; different
    // pointers really mean two objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(g_decodes.load(), 2);
    EXPECT_EQ(Mgr().PoolSize(), 0u);
}

TEST_F(ResourcePoolTest, EmptyPathsGiveNothingAndLogNothing)
{
    // After normalisation these four spellings are "/" or "/undefined", the two empty forms. The
    // fetch trigger answers CMD_ERROR at once, since waiting for a file that has no name would
    // lead nowhere.
    for (std::wstring_view path : {L"", L"/", L"/undefined", L"UNDEFINED"})
    {
        EXPECT_EQ(Get(path), nullptr) << NHelper::toUtf8(path);
        EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(NFilepath(path), krw::LIFETIME_DEFAULT), krw::CMD_ERROR);
    }
    EXPECT_EQ(Get(L"/undefined"), nullptr);
    EXPECT_EQ(Mgr().GetResource(NFilepath(), krw::LIFETIME_DEFAULT), nullptr);
    EXPECT_TRUE(_log.Texts().empty());
    EXPECT_EQ(g_decodes.load(), 0);
}

TEST_F(ResourcePoolTest, EveryLoadThatPassesTheEmptyCheckIsTimed)
{
    Get(L"/scripts/a.txt");
    Get(L"/scripts/a.txt");
    // The second call is served from the pool and yet writes a timing line, so the count is two
    // although the file is decoded once.
    EXPECT_EQ(_log.Count(L"ms ([GetResource] /scripts/a.txt, thread: "), 2u);
}

TEST_F(ResourcePoolTest, AFileThatIsMissingOrDoesNotDecodeIsLoggedEveryTimeAndNotStored)
{
    for (std::wstring_view path : {L"/scripts/bad.txt", L"/scripts/missing.txt"})
    {
        // The whole message is compared, with its line breaks and trailing spaces. A file that
        // does not decode and one that is missing give the same text.
        const std::wstring line =
            fmt::format(L"\n[GetResource] loadFromStream FAILED. filepath: '{}' \n\n", path);
        EXPECT_EQ(Get(path), nullptr);
        // The repeat shows that a direct Get does not remember a failure: it tries again and logs
        // again.
        EXPECT_EQ(Get(path), nullptr);
        EXPECT_EQ(_log.Count(line), 2u) << NHelper::toUtf8(path);
        EXPECT_FALSE(Mgr().IsPooled(std::wstring(path)));
    }
    for (const auto& line : _log.Lines())
        if (line.text.find(L"loadFromStream FAILED") != std::wstring::npos)
        {
            EXPECT_EQ(line.type, krw::LogType::Error);
            EXPECT_NE(line.text.find(L":GetResource)"), std::wstring::npos);
        }
    // Nothing already pooled is lost.
    ASSERT_NE(Get(L"/scripts/a.txt"), nullptr);
    EXPECT_EQ(Get(L"/scripts/bad.txt"), nullptr);
    EXPECT_TRUE(Mgr().IsPooled(L"/scripts/a.txt"));
}

TEST_F(ResourcePoolTest, ACommandTriggerFetchesInTheBackgroundAndTheRerunFindsThePooledResource)
{
    const NFilepath path(L"/scripts/a.txt");
    // An empty optional means the command may go on, CMD_WAIT_FETCH that it must be run again
    // later, and CMD_ERROR that it has failed. The first call queues the fetch and the rerun finds
    // the pooled object.
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), krw::CMD_WAIT_FETCH);
    // Waiting for the worker here makes the test independent of timing: the pool is looked at only
    // once the queued fetch is through.
    ASSERT_TRUE(_engine.DrainWorker());
    EXPECT_TRUE(_engine.Loader().IsFetchIdle());
    EXPECT_TRUE(Mgr().IsPooled(L"/scripts/a.txt"));
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), std::nullopt);
    EXPECT_EQ(g_decodes.load(), 1);

    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(NFilepath(L"/scripts/missing.txt"), krw::LIFETIME_DEFAULT),
              krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    // The rerun must not start another fetch, or a command for a missing file would wait forever.
    // The failed background fetch is therefore known to this call, which ends with CMD_ERROR.
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(NFilepath(L"/scripts/missing.txt"), krw::LIFETIME_DEFAULT),
              krw::CMD_ERROR);
}

TEST_F(ResourcePoolTest, AFetchThatEndsAfterTheManagerWentDoesNothing)
{
    // Holding the worker keeps the fetch in the queue while the manager is destroyed. Without it
    // the fetch could finish first and the test would prove nothing.
    std::function<void()> release = _engine.BlockWorker();
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(NFilepath(L"/scripts/a.txt"), krw::LIFETIME_DEFAULT),
              krw::CMD_WAIT_FETCH);
    TextMgr::DestroyInstance();
    release();
    ASSERT_TRUE(_engine.DrainWorker());
    // The queued fetch does run after the release, finds its manager gone and decodes nothing.
    EXPECT_EQ(g_decodes.load(), 0);
    // The fixture's destructor destroys an instance, so one is put back.
    TextMgr::CreateInstance();
}

TEST_F(ResourcePoolTest, TheMemoryUsageSumsTheBytesOfEveryPooledObject)
{
    const auto Made = [](std::string text) {
        auto resource = std::make_shared<TextResource>();
        resource->text = std::move(text);
        return resource;
    };
    EXPECT_EQ(Mgr().GetMemoryUsage(), 0u);
    std::shared_ptr<TextResource> held = Get(L"/scripts/a.txt");
    Mgr().AddPooled(L"/scripts/made.txt", Made("12345"), krw::LIFETIME_PERSISTENT);
    // An entry without an object counts nothing.
    Mgr().AddPooled(L"/scripts/empty.txt", nullptr);
    // "text a" has 6 bytes and "12345" has 5, which gives 11; the entry without an object must
    // neither add to the sum nor be dereferenced.
    EXPECT_EQ(Mgr().GetMemoryUsage(), std::string("text a").size() + 5);

    // Once nobody holds it, the default entry goes in the partial release and takes its 6 bytes
    // along. The persistent one keeps its 5 until the full release.
    held.reset();
    Mgr().ReleaseUnused(false);
    EXPECT_EQ(Mgr().GetMemoryUsage(), 5u);
    Mgr().ReleaseUnused(true);
    EXPECT_EQ(Mgr().GetMemoryUsage(), 0u);
}

TEST_F(ResourcePoolTest, PrintPoolListsEveryEntryWithItsUseCount)
{
    Mgr().printPool();
    EXPECT_EQ(_log.Texts(), std::vector<std::wstring>{L"[ResourcePool::printPool] pool empty"});
    _log.Clear();
    std::shared_ptr<TextResource> held = Get(L"/scripts/a.txt");
    // Get writes a timing line of its own, which would otherwise stand in front of the pool
    // listing.
    _log.Clear();
    Mgr().printPool();
    // The two uses are the pool's own reference and the one held by the test; printing must not
    // add a third.
    EXPECT_EQ(_log.Texts(),
              std::vector<std::wstring>{L"[ResourcePool::printPool] pool contents. name:'/scripts/a.txt' use_count:2"});
}

TEST_F(ResourcePoolTest, EraseLockedTakesOneEntryOut)
{
    std::shared_ptr<TextResource> held = Get(L"/scripts/a.txt");
    // Erasing a name that is not in the pool changes nothing.
    Mgr().EraseLocked(L"/scripts/other.txt");
    EXPECT_TRUE(Mgr().IsPooled(L"/scripts/a.txt"));
    Mgr().EraseLocked(L"/scripts/a.txt");
    EXPECT_FALSE(Mgr().IsPooled(L"/scripts/a.txt"));
    // Erasing gives up just the pool's reference, so a holder can go on using the object.
    EXPECT_EQ(held->text, "text a");
}

TEST_F(ResourcePoolTest, EachManagerAdvertisesExactlyItsExtensions)
{
    using Set = std::set<std::wstring>;
    // Copying into an ordered set makes the comparison independent of the order in which the
    // extensions are kept.
    const auto asSet = [](const krw::ExtensionSet& set) { return Set(set.begin(), set.end()); };
    EXPECT_EQ(asSet(krw::CTextureMgr::GetInstance().GetSupportedExtensions()), (Set{L"png", L"jpg", L"bmp", L"webp"}));
    EXPECT_EQ(asSet(krw::CFontMgr::GetInstance().GetSupportedExtensions()), (Set{L"ttf", L"otf"}));
    EXPECT_EQ(asSet(krw::CAudioMgr::GetInstance().GetSupportedExtensions()), (Set{L"ogg", L"wav", L"mp3", L"flac"}));
    EXPECT_EQ(asSet(krw::CTilemapBufferMgr::GetInstance().GetSupportedExtensions()), Set{});
    // Normalised like paths: lower case.
    EXPECT_EQ(asSet(Mgr().GetSupportedExtensions()), Set{L"txt"});
}

} // namespace
