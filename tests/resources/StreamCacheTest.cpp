// The stream cache, streams and the loaded-data counter.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "resources/NStream.h"
#include "resources/StreamMemory.h"
#include "support/FailedCheckRecorder.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using krw::CStreamLoadMgr;
using krw::NFilepath;
using krw::NStream;
using krw::StreamLifetime;

namespace {

// Gives each test a game folder with known files and a loader session on it. The session is
// optional so that it can be opened after the files are written, and it is declared after the
// folder so that it closes before the folder goes away.
class StreamCache : public ::testing::Test
{
protected:
    StreamCache()
    {
        _game.Settings();
        _game.Data("Images/a.png", "image a").Data("Images/b.png", "image b");
        _game.Data("Scripts/start.txt", "line");
        _session.emplace(_game);
        // Start-up read the settings through the cache.
        Loader().ReleaseUnusedStreams(true);
    }

    CStreamLoadMgr& Loader() { return _session->Loader(); }
    // Changes a file behind the loader's back. The path starts at the read directory, so a
    // resource needs "Data/" in front. The temporary stream closes at the end of the statement,
    // and the new bytes are on disk before the next read.
    void Rewrite(const std::string& relative, const std::string& bytes)
    {
        std::ofstream(_game.ReadPath() / relative, std::ios::trunc) << bytes;
    }

    krwtest::GameFolder _game;
    std::optional<krwtest::LoaderSession> _session;
};

TEST_F(StreamCache, ReleaseKeepsWhatIsHeldElsewhereAndPersistentStreamsUntilAFullRelease)
{
    struct Case
    {
        StreamLifetime lifetime;
        bool held;
        bool fullRelease;
        bool survives;
    };
    // A stream survives if it is held elsewhere, or if it is persistent and the release is not a
    // full one. Once it is in the cache, a LIFETIME_NO_CACHE entry behaves like a default one in
    // the rows tried here.
    const Case cases[] = {
        {krw::LIFETIME_DEFAULT, false, false, false},    {krw::LIFETIME_DEFAULT, true, false, true},
        {krw::LIFETIME_DEFAULT, false, true, false},     {krw::LIFETIME_DEFAULT, true, true, true},
        {krw::LIFETIME_PERSISTENT, false, false, true},  {krw::LIFETIME_PERSISTENT, true, false, true},
        {krw::LIFETIME_PERSISTENT, false, true, false},  {krw::LIFETIME_PERSISTENT, true, true, true},
        {krw::LIFETIME_NO_CACHE, false, false, false},   {krw::LIFETIME_NO_CACHE, true, true, true},
    };
    const NFilepath path(L"/images/a.png");
    for (const Case& c : cases)
    {
        // The overwriting getter caches whatever the lifetime, LIFETIME_NO_CACHE too.
        std::shared_ptr<NStream> stream =
            Loader().get_stream_overwriteIfExists(path, c.lifetime, CStreamLoadMgr::PATH_DATA_DIR, false);
        ASSERT_NE(stream, nullptr);
        // Shows that the cache holds this very stream; otherwise a missing entry after the release
        // would say nothing about the release.
        ASSERT_EQ(Loader().get_cached_stream(path), stream);
        if (!c.held)
            stream.reset();
        Loader().ReleaseUnusedStreams(c.fullRelease);
        EXPECT_EQ(Loader().get_cached_stream(path) != nullptr, c.survives)
            << "lifetime " << c.lifetime << " held " << c.held << " full " << c.fullRelease;
        // With the last outside reference gone a full release has to empty the entry, so no case
        // inherits the stream of the one before.
        stream.reset();
        Loader().ReleaseUnusedStreams(true);
        EXPECT_EQ(Loader().get_cached_stream(path), nullptr);
    }
}

TEST_F(StreamCache, GetStreamCachesByLifetimeAndServesTheCachedStream)
{
    const NFilepath a(L"/Images/A.png");
    // With nothing cached yet, LIFETIME_NO_CACHE reads the file and leaves no entry and no cached
    // bytes behind.
    auto uncached = Loader().get_stream(a, krw::LIFETIME_NO_CACHE, CStreamLoadMgr::PATH_DATA_DIR);
    ASSERT_NE(uncached, nullptr);
    EXPECT_EQ(uncached->data(), "image a");
    EXPECT_EQ(Loader().get_cached_stream(a), nullptr);
    EXPECT_EQ(Loader().GetCachedStreamBytes(), 0u);

    auto cached = Loader().get_stream(a, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    ASSERT_NE(cached, nullptr);
    // The uncached stream is still held, so a different pointer proves that the file was read a
    // second time.
    EXPECT_NE(cached, uncached);
    // The cache is keyed by the normalised path: "/Images/A.png" and "images/a.png" reach the same
    // entry.
    EXPECT_EQ(Loader().get_cached_stream(NFilepath(L"images/a.png")), cached);

    // Served from the cache: a change on disk is not seen, whatever the lifetime asked.
    Rewrite("Data/Images/a.png", "changed a");
    EXPECT_EQ(Loader().get_stream(a, krw::LIFETIME_NO_CACHE, CStreamLoadMgr::PATH_DATA_DIR), cached);
    EXPECT_EQ(Loader().get_stream(a, krw::LIFETIME_PERSISTENT, CStreamLoadMgr::PATH_DATA_DIR), cached);

    // The overwriting getter always reads again and replaces the entry.
    auto fresh = Loader().get_stream_overwriteIfExists(a, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->data(), "changed a");
    EXPECT_EQ(Loader().get_cached_stream(a), fresh);
    // Replacing an entry also replaces its size: the total is the 9 bytes of "changed a", not
    // those plus the 7 bytes of "image a".
    EXPECT_EQ(Loader().GetCachedStreamBytes(), std::string("changed a").size());

    auto b = Loader().get_stream(NFilepath(L"images/b.png"), krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    // A second entry adds to the total: 9 bytes and the 7 of "image b" make 16.
    EXPECT_EQ(Loader().GetCachedStreamBytes(), std::string("changed a").size() + std::string("image b").size());
}

TEST_F(StreamCache, PathsOutsideTheResourceFoldersAreReadAgainEveryTime)
{
    krwtest::GameFolder& game = _game;
    game.File("SaveData/slot.xml", "first");
    const NFilepath save(L"SaveData/slot.xml");
    auto first = Loader().get_stream(save, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_READ_DIR);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->data(), "first");
    // The stream does enter the cache even though the path lies outside the resource folders. What
    // differs is that the next get_stream does not take it from there.
    EXPECT_EQ(Loader().get_cached_stream(save), first);

    Rewrite("SaveData/slot.xml", "second");
    auto second = Loader().get_stream(save, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_READ_DIR);
    ASSERT_NE(second, nullptr);
    // The new content must be seen although the first stream is still held and cached under the
    // default lifetime. For an image path the same steps would return the old stream.
    EXPECT_EQ(second->data(), "second");
    EXPECT_EQ(Loader().get_cached_stream(save), second);
}

TEST_F(StreamCache, MissingFilesGiveNothingAndTheOverwritingGetterCanSaySo)
{
    krwtest::LogCapture log;
    const NFilepath missing(L"/images/missing.png");
    EXPECT_EQ(Loader().get_stream(missing, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR), nullptr);
    EXPECT_EQ(Loader().get_stream_overwriteIfExists(missing, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR,
                                                    false),
              nullptr);
    // Neither getter reports the missing file up to here; the last argument of the overwriting
    // getter is what turns the error line on.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(Loader().get_stream_overwriteIfExists(missing, krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR,
                                                    true),
              nullptr);
    // Fatal, because the next lines index the first entry.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].type, krw::LogType::Error);
    EXPECT_EQ(log.Lines()[0].text, L"[CStreamLoadMgr::get_stream_overwriteIfExists] FAILED. filepath:/images/missing.png");
    // A failed read must not leave a null entry behind under that path.
    EXPECT_EQ(Loader().get_cached_stream(missing), nullptr);
}

TEST_F(StreamCache, CacheStreamImmediateKeepsTheFirstEntryUnlessAskedToOverwrite)
{
    const NFilepath path(L"/images/a.png");
    auto first = NStream::Create(path, "one", L"");
    auto second = NStream::Create(path, "two", L"");
    // The return value is the stream that the cache holds after the call, which need not be the
    // one passed in. Callers have to go on with the returned one.
    EXPECT_EQ(Loader().cache_stream_immediate(krw::LIFETIME_PERSISTENT, first, path, false), first);
    // An entry exists and overwriting is off, so the first stream comes back, and both the second
    // stream and its LIFETIME_DEFAULT are ignored.
    EXPECT_EQ(Loader().cache_stream_immediate(krw::LIFETIME_DEFAULT, second, path, false), first);
    // The test gives up its references so that the cache alone decides whether the entry stays.
    first.reset();
    second.reset();
    // The entry kept its lifetime: a partial release leaves the persistent stream.
    Loader().ReleaseUnusedStreams(false);
    ASSERT_NE(Loader().get_cached_stream(path), nullptr);
    EXPECT_EQ(Loader().get_cached_stream(path)->data(), "one");

    auto third = NStream::Create(path, "three", L"");
    // Overwriting replaces the lifetime together with the stream: the entry was persistent and is
    // now a default one, so the partial release below removes it.
    EXPECT_EQ(Loader().cache_stream_immediate(krw::LIFETIME_DEFAULT, third, path, true), third);
    third.reset();
    Loader().ReleaseUnusedStreams(false);
    EXPECT_EQ(Loader().get_cached_stream(path), nullptr);
}

TEST_F(StreamCache, DumpStreamContentNamesEveryEntry)
{
    krwtest::LogCapture log;
    Loader().DumpStreamContent();
    EXPECT_EQ(log.Texts(), std::vector<std::wstring>{L"[NStream::content] empty"});

    log.Clear();
    // Keeping the stream gives a fixed count of two, one reference in the cache and one here.
    auto held = Loader().get_stream(NFilepath(L"images/a.png"), krw::LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR);
    Loader().DumpStreamContent();
    EXPECT_EQ(log.Texts(), std::vector<std::wstring>{L"[NStream::content] name:'/images/a.png' use_count:2"});
}

TEST(StreamCacheBypass, OnlyResourceFolderPathsAreServedFromTheCache)
{
    struct Case
    {
        std::wstring path;
        int32_t runMode;
        bool bypass;
    };
    // The decision depends on the first folder after normalisation, so "\Images\a.png" is served
    // from the cache and "//images/a.png" is not. With runMode 3 a path containing test_data is
    // served as well, even below savedata, while with runMode 1 "/test_data/a.png" is bypassed.
    const Case cases[] = {
        {L"/images/a.png", 1, false},     {L"images/a.png", 1, false},   {L"\\Images\\a.png", 1, false},
        {L"/scripts/start.txt", 0, false}, {L"/savedata/slot1.mcdat", 1, true}, {L"/config/x.xml", 1, true},
        {L"/settings.xml", 1, true},      {L"//images/a.png", 1, true},  {L"/test_data/a.png", 1, true},
        {L"/test_data/a.png", 3, false},  {L"/savedata/test_data/x", 3, false},
    };
    krwtest::ScopedCoreVars vars;
    // A loader without a game folder is enough, as the question is answered from the path and the
    // core variables and no file is read.
    krw::CStreamLoadMgr loader;
    for (const Case& c : cases)
    {
        // The rule reads runMode from the core variables at the moment of the call, so it is set
        // before each question.
        vars->runMode = c.runMode;
        EXPECT_EQ(loader.ShouldBypassStreamCache(c.path), c.bypass) << NHelper::toUtf8(c.path) << " " << c.runMode;
    }
}

TEST(StreamCacheRootFolder, ResourceRootFolders)
{
    // The lookup takes raw text, so slashes and case need no preparation by the caller. A file
    // directly at the root, such as "bg.png", belongs to no folder.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Images/bg.png", L"images/"},   {L"/Images/bg.png", L"images/"}, {L"Images\\bg.png", L"images/"},
        {L"IMAGES/BG.PNG", L"images/"},   {L"Images", L"images/"},         {L"bg.png", L""},
        {L"SaveData/x.xml", L""},         {L"//Images/bg.png", L""},       {L"Plugins/p.lua", L"plugins/"},
        {L"SFX/a.ogg", L"sfx/"},          {L"Config/x.xml", L""},          {L"", L""},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(CStreamLoadMgr::GetResourceRootFolder(path), folder) << NHelper::toUtf8(path);
    // Converts backslashes and nothing more: unlike building an NFilepath, it puts no slash in
    // front.
    EXPECT_EQ(CStreamLoadMgr::NormalizeSlashes(L"a\\b\\c/d"), L"a/b/c/d");
}

TEST(StreamCounter, StreamsCountTheirBytesAndTextUntilTheyGo)
{
    // The counter is shared by the whole process and may not be zero here, so the checks are made
    // relative to this value.
    const uint64_t start = krw::GetStreamMemoryBytes();
    auto stream = NStream::Create(NFilepath(L"/a.txt"), std::string("h\xC3\xA9llo\xE2\x82\xAC!"), L"");
    // The two accented or special characters take 2 and 3 bytes and the other five take 1 each,
    // which gives 10.
    EXPECT_EQ(stream->data().size(), 10u);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), start + 10);

    // The text is decoded on the first request, not when the stream is created, and is counted in
    // addition to the bytes.
    const std::wstring& text = stream->GetText();
    EXPECT_EQ(text, L"h\u00E9llo\u20AC!");
    EXPECT_EQ(krw::GetStreamMemoryBytes(), start + 10 + 7);  // code points, not bytes
    // The same address shows that the decoded text is kept, so a reference from an earlier call
    // stays usable and the counter does not grow again.
    EXPECT_EQ(&stream->GetText(), &text);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), start + 17);

    stream.reset();
    // The stream has to give back both shares, 10 for the bytes and 7 for the text, or the counter
    // would drift upwards with each stream.
    EXPECT_EQ(krw::GetStreamMemoryBytes(), start);
}

TEST(StreamCounter, NeverDropsBelowZeroAndReportsWholeMegabytes)
{
    const uint64_t start = krw::GetStreamMemoryBytes();
    // Takes away more than was counted. An unsigned counter without a floor would wrap round to a
    // huge number here.
    krw::SubtractStreamMemory(start + 12345);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), 0u);
    // In this test the call raises the counter by its argument. A megabyte is 1,000,000 bytes and
    // fractions are cut off: 1,999,999 reports 1, and one byte more reports 2.
    krw::releaseUnusedMemoryAutoBound(1'999'999);
    EXPECT_EQ(krw::GetStreamMemoryMB(), 1u);
    krw::releaseUnusedMemoryAutoBound(1);
    EXPECT_EQ(krw::GetStreamMemoryMB(), 2u);
    krw::SubtractStreamMemory(2'000'000);
    // What was counted before goes back, so later subtractions of live streams still add up.
    krw::releaseUnusedMemoryAutoBound(start);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), start);
}

// Bytes that are not valid UTF-8 give the text "invalid_string", with "failed to convert: "
// and the bytes on the library's error stream, and no log line.
TEST(StreamText, InvalidUtf8AndPrefixes)
{
    // One bad sequence replaces the whole text, including the readable part: "ok" is lost as well.
    // In the second row 0xC3 opens a two-byte character but 0x28 cannot continue one. In the
    // third, three bytes spell a character that fits into one, which UTF-8 forbids.
    const struct
    {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"\xEF\xBB\xBFline", L"\uFEFFline"},  // a byte-order mark is kept
        {"bad \xC3\x28 bytes", L"invalid_string"},
        {"ok\n\xE0\x80\xAF", L"invalid_string"},  // overlong
        {"", L""},
    };
    for (const auto& c : cases)
    {
        auto stream = NStream::Create(NFilepath(L"/a.txt"), c.bytes, L"Patch/");
        std::ostringstream libraryErrors;
        // Declared after the stream it writes to, so the redirection ends before that stream is
        // destroyed.
        krw::LibraryOutput::ScopedRedirect redirect(krw::LibraryOutput::Stream::Error, &libraryErrors);
        krwtest::LogCapture log;
        EXPECT_EQ(stream->GetText(), c.text);
        // Decoded once: asking again neither decodes nor reports again.
        EXPECT_EQ(stream->GetText(), c.text);
        EXPECT_EQ(stream->GetSourcePrefix(), L"Patch/");
        EXPECT_TRUE(log.Lines().empty());
        // The error text must appear exactly once after two calls to GetText. For valid input, the
        // empty text included, the library must stay silent.
        EXPECT_EQ(libraryErrors.str(), c.text == L"invalid_string" ? "failed to convert: " + c.bytes + "\n" : "");
    }
}

TEST(StreamLoadMgrFiles, FileOperationsRelativeToTheirLocation)
{
    krwtest::GameFolder game;
    game.Settings();
    krwtest::LoaderSession session(game);
    CStreamLoadMgr& loader = session.Loader();

    EXPECT_EQ(loader.get_filepath_prefix(CStreamLoadMgr::PATH_READ_DIR), game.ReadDirectory());
    // The data directory is the read directory with "Data/" added. This is why the same resource
    // can be reached from either location with a different path.
    EXPECT_EQ(loader.get_filepath_prefix(CStreamLoadMgr::PATH_DATA_DIR), game.ReadDirectory() + L"Data/");
    EXPECT_EQ(loader.get_filepath_prefix(CStreamLoadMgr::PATH_WRITE_DIR), game.WriteDirectory());

    const NFilepath path(L"Screenshots/Shot.png");
    // The length is given because the data begins with a zero byte: built from the literal alone,
    // the string would be empty. The bytes 0x00 and 0xFF also show that files are written and read
    // without text conversion.
    const std::string bytes("\x00\x01png\xFF", 6);
    ASSERT_TRUE(loader.write_file(path, CStreamLoadMgr::PATH_WRITE_DIR, bytes));
    EXPECT_EQ(loader.read_file(path, CStreamLoadMgr::PATH_WRITE_DIR), bytes);
    EXPECT_EQ(game.ReadWritten("Screenshots/shot.png"), bytes);
    EXPECT_TRUE(loader.path_exists(NFilepath(L"screenshots"), CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_TRUE(loader.folder_exists(NFilepath(L"screenshots"), CStreamLoadMgr::PATH_WRITE_DIR));
    // A file that exists is still not a folder, so the two questions must be kept apart.
    EXPECT_FALSE(loader.folder_exists(path, CStreamLoadMgr::PATH_WRITE_DIR));

    // "UNDEFINED", "/" and the default path are empty: nothing is touched.
    std::ofstream(game.WritePath() / "undefined") << "keep";
    // The file "undefined" created above is what a removal would hit if the marker of an empty
    // path were taken for a file name.
    EXPECT_FALSE(loader.remove_file(NFilepath(L"UNDEFINED"), CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_FALSE(loader.remove_file(NFilepath(L"/"), CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_FALSE(loader.remove_file(NFilepath(), CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_TRUE(game.WrittenExists("undefined"));
    EXPECT_FALSE(loader.remove_file(NFilepath(L"no/such.file"), CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_TRUE(loader.remove_file(path, CStreamLoadMgr::PATH_WRITE_DIR));
    EXPECT_FALSE(game.WrittenExists("Screenshots/shot.png"));
    // A file that cannot be read gives an empty string, so this result alone does not tell a
    // missing file from an empty one.
    EXPECT_EQ(loader.read_file(path, CStreamLoadMgr::PATH_WRITE_DIR), "");
}

TEST(StreamLoadMgrFiles, AnUnknownLocationIsAFailedCheckAndReadsNothing)
{
    krwtest::GameFolder game;
    game.Settings();
    krwtest::LoaderSession session(game);
    krwtest::FailedCheckRecorder checks;
    krwtest::LogCapture log;
    // A value cast into the enum that the prefix lookup does not know, which leads it into its
    // failed check.
    const auto unknown = static_cast<CStreamLoadMgr::GetPath>(7);

    // The lookup still returns after the failed check, with an empty prefix. The file operations
    // must stop at that, since joining it with a relative path would point into the working
    // directory.
    EXPECT_EQ(session.Loader().get_filepath_prefix(unknown), L"");
    EXPECT_EQ(session.Loader().read_file(NFilepath(L"CMakeCache.txt"), unknown), "");
    EXPECT_FALSE(session.Loader().write_file(NFilepath(L"stray.txt"), unknown, "x"));
    EXPECT_EQ(session.Loader().load_stream(NFilepath(L"CMakeCache.txt"), unknown), nullptr);
    // Looks in the working directory, where the file would have ended up if the empty prefix had
    // been used.
    EXPECT_FALSE(std::filesystem::exists("stray.txt"));

    // One failed check for each of the four calls above, as each file operation looks up the
    // prefix once.
    ASSERT_EQ(checks.Texts().size(), 4u);
    for (const std::wstring& text : checks.Texts())
    {
        // The comparison stops after the file name, so the line number that follows does not
        // matter.
        EXPECT_TRUE(text.starts_with(L"FAILED CHECK: false \n\nFILE: Kirrow/src/resources/StreamLoadMgr_io.cpp"));
        EXPECT_NE(text.find(L"\nFUNCTION:get_filepath_prefix"), std::wstring::npos);
    }
    // Reading and loading each refuse the path once. The name appears in lower case because
    // NFilepath has normalised it. Asking for the prefix alone refuses nothing, so there are three
    // refusals beside four failed checks.
    EXPECT_EQ(log.Count(L"refused path outside its folder: 'cmakecache.txt'"), 2u);
    EXPECT_EQ(log.Count(L"refused path outside its folder: 'stray.txt'"), 1u);
}

} // namespace
