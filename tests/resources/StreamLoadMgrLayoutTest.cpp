// Where load_stream finds a resource: the ciphered layout's path map, the patch overlay
// and the folders, with the failures of broken maps.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "resources/Cipher.h"
#include "resources/NStream.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>

#include <functional>

using krw::CStreamLoadMgr;
using krw::NFilepath;

namespace {

// The alphabet over and over: byte 26 is "a" again, and the last one, at index 149, is "t" because
// 149 % 26 is 19.
std::string Bytes150()
{
    std::string bytes;
    for (int i = 0; i < 150; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

// One row of the table: a way to fill the game folder, a request, and what must come back. The
// defaults describe the common row, a data request in the ciphered layout with no error lines and
// the overlay on, so a row spells out fields only as far as the last one that differs.
struct LayoutCase
{
    const char* name;
    // Called after the settings file is written and before the loader starts. The rows use lambdas
    // with an auto parameter, which this type fixes to GameFolder.
    std::function<void(krwtest::GameFolder&)> build;
    std::wstring path;
    CStreamLoadMgr::GetPath location = CStreamLoadMgr::PATH_DATA_DIR;
    // No value and an empty text differ: the first means load_stream must return null. A row that
    // leaves this out therefore expects no stream.
    std::optional<std::string> expected = {}; // the stream's bytes; none for no stream
    std::wstring prefix = {};                 // its source prefix
    CStreamLoadMgr::DataLayout layout = CStreamLoadMgr::DATA_LAYOUT_CIPHERED;
    // Each entry is the beginning of a line. The resource is loaded twice, so a fault that is
    // reported on every load stands here twice, and one reported once stands here once.
    std::vector<std::wstring> lines = {}; // error lines of each load, in order
    bool patchOverlay = true;
};

// GoogleTest finds this function through the namespace of LayoutCase, so it has to stay beside the
// type. It prints the row's name where the library would otherwise print the raw bytes of the
// object.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// The rows are numbered by position and the test names use that number, so a row inserted in the
// middle renames the tests after it. A row without error lines also asserts silence: an unexpected
// error fails it.
const LayoutCase kCases[] = {
    {"the marker beats _/ and the map is never read",
     [](auto& g) {
         // The map text is not JSON, so reading it would log a parse error. The row lists no
         // lines, which is how it shows that the map stays untouched.
         g.Marker().CipheredMapText("not json").Data("Images/bg.png", "plain");
     },
     L"images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_MARKER},
    {"the marker and the data folder are found in any case",
     [](auto& g) {
         // The marker, the folder and the image are all spelled in another case than the request
         // or the usual names, and the file under _/ would be a broken map if it were opened.
         g.File("data/DATA001.VNDAT", "").File("data/_/0.mcdat", "never read").File("data/IMAGES/Bg.PNG", "plain");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_MARKER},
    {"neither marker nor _/ is the plain layout",
     [](auto& g) { g.Data("Images/BG.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_PLAIN},
    {"a mapped file of 150 bytes deciphers although its ranges overlap",
     [](auto& g) {
         // The map key is in lower case without a leading slash, while the request is
         // "/Images/BG.png". The match shows that the request is brought into the key's form
         // before the look-up.
         g.CipheredMap({{"images/bg.png", "Data/_/0001.bin"}}).StoredFile("Data/_/0001.bin", Bytes150());
     },
     L"/Images/BG.png", CStreamLoadMgr::PATH_DATA_DIR, Bytes150()},
    {"a mapped file wins over the overlay; its prefix stays empty",
     [](auto& g) {
         // Two sources hold the image with different bytes, so the result tells which one was
         // taken. The prefix marks loose patch files only, hence it is empty for a mapped one.
         g.CipheredMap({{"images/bg.png", "Data/_/a.bin"}}).StoredFile("Data/_/a.bin", "mapped");
         g.Data("Patch/Images/bg.png", "loose patch");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "mapped"},
    {"the patch map overrides the main map",
     [](auto& g) {
         // Both maps have the key images/bg.png and both stored files exist, so "patched" can only
         // come from the patch map's entry replacing the main one.
         g.CipheredMap({{"images/bg.png", "Data/_/a.bin"}, {"images/other.png", "Data/_/o.bin"}})
             .StoredFile("Data/_/a.bin", "main")
             .PatchMap({{"images/bg.png", "Patch/b.bin"}})
             .StoredFile("Patch/b.bin", "patched");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "patched"},
    {"map values are paths: backslashes and case are normalised",
     [](auto& g) {
         // After C++ escaping the value reads DATA\_\A.bin. It must reach Data/_/a.bin, which
         // takes both the change of separators and a search that ignores case.
         g.CipheredMap({{"images/bg.png", "DATA\\_\\A.bin"}}).StoredFile("Data/_/a.bin", "mapped");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "mapped"},
    {"a map value with a leading backslash starts at the read directory",
     [](auto& g) {
         g.CipheredMap({{"images/bg.png", "\\DATA\\_\\A.bin"}}).StoredFile("Data/_/a.bin", "mapped");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "mapped"},
    {"a map value with a leading slash starts at the read directory",
     [](auto& g) { g.CipheredMap({{"images/bg.png", "/Data/_/a.bin"}}).StoredFile("Data/_/a.bin", "mapped"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "mapped"},
    {"a map value written as a host path names a file below the read directory",
     [](auto& g) {
         // The value is an absolute path. With its first slash removed it becomes a path below the
         // read directory, and that is where the stored file goes. The test also writes "escaped"
         // at the real absolute path, so "inside" shows which of the two was opened.
         const std::string host = (g.Temp().Path() / "outside.bin").string();
         g.CipheredMap({{"images/bg.png", host}}).StoredFile(host.substr(1), "inside");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "inside"},
    {"a map value written as a host path never reads the host's file",
     [](auto& g) { g.CipheredMap({{"images/bg.png", (g.Temp().Path() / "outside.bin").string()}}); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, std::nullopt},
    {"a key whose stored file is missing falls back to the overlay",
     [](auto& g) {
         // Adding a loose patch file also creates Patch/, which then has no map in it. That
         // explains the error line, though the overlay file itself is still served.
         g.CipheredMap({{"images/bg.png", "Data/_/gone.bin"}}).Patch("Images/bg.png", "patch");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "patch", L"Patch/", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     // Patch/ without its map: reported by the first load; the main map then stays.
     {L"file: 'Patch/0.mcdat' does not exist"}},
    {"a key whose stored file is missing falls back to the data folder",
     [](auto& g) {
         // Unlike the row before, there is no Patch/ folder, so nothing is missing from it and no
         // error is expected.
         g.CipheredMap({{"images/bg.png", "Data/_/gone.bin"}}).Data("Images/bg.png", "plain");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain"},
    {"a loose file in the read directory's Patch/ carries the prefix",
     [](auto& g) { g.Patch("Images/bg.png", "patch").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "patch", L"Patch/", CStreamLoadMgr::DATA_LAYOUT_PLAIN},
    {"a loose file in the data directory's Patch/ carries the prefix",
     [](auto& g) { g.Data("patch/images/bg.png", "data patch").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "data patch", L"Patch/", CStreamLoadMgr::DATA_LAYOUT_PLAIN},
    {"a file of 0 bytes counts as missing",
     [](auto& g) { g.Patch("Images/bg.png", "").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_PLAIN},
    {"with the patch flag clear the patch map is still merged",
     [](auto& g) {
         // The flag governs loose overlay files, not the patch map: the stored file from the patch
         // map is found although the flag is off.
         g.CipheredMap({{"images/a.png", "Data/_/a.bin"}})
             .PatchMap({{"images/bg.png", "Patch/b.bin"}})
             .StoredFile("Patch/b.bin", "patched");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "patched", L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED, {},
     false},
    {"with the patch flag clear loose overlay files are ignored",
     [](auto& g) { g.Patch("Images/bg.png", "patch").Data("Patch/Images/bg.png", "patch").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_PLAIN, {}, false},
    {"a missing main map is reported on every data lookup",
     [](auto& g) {
         // The text file is there only to create Data/_/, which is enough to select the ciphered
         // layout. Its map is missing, and since no map is ever loaded, both loads try again and
         // report it.
         g.File("Data/_/readme.txt", "no map here").Data("Images/bg.png", "plain");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     {L"file: 'Data/_/0.mcdat' does not exist", L"file: 'Data/_/0.mcdat' does not exist"}},
    {"a main map that is not JSON is reported and the plain sources serve",
     [](auto& g) { g.CipheredMapText("{\"images/bg.png\": ").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     {L"data parse failed. file: 'Data/_/0.mcdat'. error: '", L"data parse failed. file: 'Data/_/0.mcdat'. error: '"}},
    {"read-directory requests ignore the map",
     [](auto& g) {
         // The name exists both as a map key and as a file in the read directory; only the
         // location of the request decides that the file is used.
         g.CipheredMap({{"notes.txt", "Data/_/n.bin"}}).StoredFile("Data/_/n.bin", "mapped");
         g.File("notes.txt", "plain");
     },
     L"/notes.txt", CStreamLoadMgr::PATH_READ_DIR, "plain"},
    {"write-directory requests ignore map and overlay",
     [](auto& g) { g.CipheredMap({{"notes.txt", "Data/_/n.bin"}}).Patch("notes.txt", "patch"); },
     // (the start-up's settings read already detected the layout)
     L"/notes.txt", CStreamLoadMgr::PATH_WRITE_DIR, std::nullopt, L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED},
    {"a map key that is not lower case is never found",
     [](auto& g) { g.CipheredMap({{"Images/BG.png", "Data/_/a.bin"}}).StoredFile("Data/_/a.bin", "mapped"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, std::nullopt},
    {"a map value that is not a name is an absent entry, silently",
     [](auto& g) {
         // The map itself is valid and its other entry is usable, so the number 7 affects just its
         // own key, and the search goes on to the data folder.
         g.CipheredMapText(R"({"images/a.png": "Data/_/a.bin", "images/bg.png": 7})").Data("Images/bg.png", "plain");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain"},
    {"a map that is a list finds nothing, silently",
     [](auto& g) { g.CipheredMapText(R"(["images/bg.png", "Data/_/a.bin"])").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain"},
    {"a map that is a text finds nothing, silently",
     [](auto& g) { g.CipheredMapText(R"("Data/_/a.bin")").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain"},
    {"a map nested a hundred thousand lists deep is refused",
     [](auto& g) {
         // The brackets balance, so the text is valid JSON and only its depth, far beyond the
         // limit of 256 levels, can cause the refusal. The error must come back as a line instead
         // of exhausting the stack.
         g.CipheredMapText(std::string(100000, '[') + std::string(100000, ']')).Data("Images/bg.png", "plain");
     },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     {L"path map 'Data/_/0.mcdat' nests arrays and objects deeper than 256 levels (line 1)",
      L"path map 'Data/_/0.mcdat' nests arrays and objects deeper than 256 levels (line 1)"}},
    {"an empty main map is reported as one that does not exist",
     [](auto& g) { g.CipheredMapText("").Data("Images/bg.png", "plain"); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, "plain", L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     {L"file: 'Data/_/0.mcdat' does not exist", L"file: 'Data/_/0.mcdat' does not exist"}},
    {"a map value leaving the game folder is refused",
     [](auto& g) { g.CipheredMap({{"images/bg.png", "../outside.bin"}}); },
     L"/images/bg.png", CStreamLoadMgr::PATH_DATA_DIR, std::nullopt, L"", CStreamLoadMgr::DATA_LAYOUT_CIPHERED,
     {L"refused path outside its folder: '../outside.bin'", L"refused path outside its folder: '../outside.bin'"}},
};

class StreamLoadMgrLayout : public ::testing::TestWithParam<LayoutCase>
{
protected:
    // GoogleTest builds a new fixture object for each row, so every row has its own guard, through
    // which the test body sets the patch flag.
    krwtest::ScopedCoreVars coreVars;
};

TEST_P(StreamLoadMgrLayout, FindsTheResourceWhereTheLayoutPutsIt)
{
    const LayoutCase& c = GetParam();
    krwtest::GameFolder game;
    game.Settings();
    // Comes after the settings file and before the session, since the start already looks at the
    // folder to read the settings.
    c.build(game);
    // A file the refused map value would otherwise reach.
    game.Temp().WriteFile("outside.bin", game.Ciphered("escaped", 100));
    // Set in every row, also when it is true, so a row never depends on the flag's earlier value.
    coreVars->patchOverlay = c.patchOverlay;

    krwtest::LoaderSession session(game);
    ASSERT_TRUE(session.Started());
    // The capture begins after the start, so messages from start-up do not count among the row's
    // expected errors.
    krwtest::LogCapture log;
    // Loaded twice: detection and the map load happen once, failures are reported each time.
    for (int round = 0; round < 2; ++round)
    {
        std::shared_ptr<krw::NStream> stream = session.Loader().load_stream(NFilepath(c.path), c.location);
        // Compares presence, not content, and ends the test on a mismatch. After it, a non-null
        // stream means that c.expected has a value, so both can be dereferenced below.
        ASSERT_EQ(stream != nullptr, c.expected.has_value()) << c.name;
        if (!stream)
            continue;
        EXPECT_EQ(stream->data(), *c.expected) << c.name;
        EXPECT_EQ(stream->GetSourcePrefix(), c.prefix) << c.name;
        // The stream keeps the path that was asked for, even when the bytes came from a stored
        // file with another name.
        EXPECT_EQ(stream->filepath(), NFilepath(c.path)) << c.name;
    }
    EXPECT_EQ(session.Loader().GetDataLayout(), c.layout) << c.name;

    std::vector<std::wstring> errors;
    for (const auto& line : log.Lines())
        if (line.type == krw::LogType::Error)
            errors.push_back(line.text);
    // Has to be an assertion that ends the test: the loop below indexes c.lines with the positions
    // of errors, which is in range only when both have the same size.
    ASSERT_EQ(errors.size(), c.lines.size()) << c.name;
    for (size_t i = 0; i < errors.size(); ++i)
    {
        // Rows give only the start of a line because the rest varies: a parser's message may
        // follow, and a source position always does.
        EXPECT_TRUE(errors[i].starts_with(c.lines[i])) << c.name << ": " << NHelper::toUtf8(errors[i]);
        EXPECT_NE(errors[i].find(L"\n(Kirrow/src/resources/"), std::wstring::npos) << c.name;
    }
    for (const std::wstring& error : errors)
    {
        // Lines that name a map file must report load_encrypted_paths as their function. The
        // refusal of '../outside.bin' names no map, so it is left out of this check.
        if (error.find(L"0.mcdat") != std::wstring::npos)
        {
            EXPECT_NE(error.find(L":load_encrypted_paths)"), std::wstring::npos) << c.name;
        }
    }
}

// Test names may hold only letters, digits and underscores, while the rows' names are sentences,
// so the index is used: the first row becomes "case0".
INSTANTIATE_TEST_SUITE_P(Cases, StreamLoadMgrLayout, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Calls the map loader directly and looks only at its answer, without loading any resource.
TEST(StreamLoadMgrLayoutMap, LoadEncryptedPathsAnswersWhetherAMapLoaded)
{
    struct Case
    {
        const char* name;
        std::function<void(krwtest::GameFolder&)> build;
        bool loaded;
    };
    // Values such as "a" name no stored file, which does not matter here because only the maps are
    // read. A patch map alone is enough for true. The last row has a good main map and still
    // answers false, because a Patch/ folder that exists without its map counts as a failure.
    const Case cases[] = {
        {"neither _/ nor Patch/", [](auto&) {}, false},
        {"only the patch map", [](auto& g) { g.PatchMap({{"images/a.png", "Patch/a.bin"}}); }, true},
        {"main map and patch map",
         [](auto& g) { g.CipheredMap({{"images/a.png", "a"}}).PatchMap({{"images/b.png", "b"}}); }, true},
        {"main map without its file", [](auto& g) { g.File("Data/_/x", "x"); }, false},
        {"Patch/ without its map", [](auto& g) { g.CipheredMap({{"images/a.png", "a"}}).Patch("x", "x"); }, false},
    };
    for (const Case& c : cases)
    {
        krwtest::GameFolder game;
        game.Settings();
        c.build(game);
        krwtest::LoaderSession session(game);
        EXPECT_EQ(session.Loader().load_encrypted_paths(), c.loaded) << c.name;
    }
}

// A patch map that is missing or not JSON is reported once, that lookup falls back and the
// main map serves the next; one that is JSON of another kind adds nothing, silently.
TEST(StreamLoadMgrLayoutMap, ABrokenPatchMapIsReportedOnceAndTheMainMapThenServes)
{
    // Each row gives the patch map's text and the bytes of two loads in a row, since a broken
    // patch map affects the first load and not the second.
    const struct
    {
        const char* patchMap;
        const wchar_t* line; // start of the one error line; null for none
        const char* first;   // what the two loads find
        const char* second;
    } cases[] = {
        {"[1,", L"data parse failed. file: 'Patch/0.mcdat'. error: '[json.exception.", "plain", "main"},
        {"", L"file: 'Patch/0.mcdat' does not exist", "plain", "main"},
        {R"(["images/bg.png"])", nullptr, "main", "main"},
        // The entry is replaced by one that is no name: absent, so the folder's file.
        {R"({"images/bg.png": {"name": "Patch/b.bin"}})", nullptr, "plain", "plain"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.patchMap);
        krwtest::GameFolder game;
        game.Settings();
        // The same image exists three times with different bytes: "main" through the main map,
        // "plain" in the data folder and "patched" behind the patch map. The text that comes back
        // therefore names the source.
        game.CipheredMap({{"images/bg.png", "Data/_/a.bin"}}).StoredFile("Data/_/a.bin", "main");
        game.Data("Images/bg.png", "plain").PatchMapText(c.patchMap).StoredFile("Patch/b.bin", "patched");
        krwtest::LoaderSession session(game);
        krwtest::LogCapture log;
        const NFilepath path(L"/images/bg.png");

        // With a broken patch map this load fails to get a usable map at all, although the main
        // map was good, and falls back to "plain".
        auto first = session.Loader().load_stream(path, CStreamLoadMgr::PATH_DATA_DIR);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->data(), c.first);
        // The main map read during the first load is still held and answers now. For the text
        // "[1," the pair is thus "plain", then "main".
        auto second = session.Loader().load_stream(path, CStreamLoadMgr::PATH_DATA_DIR);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->data(), c.second);

        // Checks that there are no lines of any type, not just no errors: a map of another JSON
        // kind must pass without a word.
        if (!c.line)
        {
            EXPECT_TRUE(log.Lines().empty());
            continue;
        }
        // Exactly one line after two loads shows that the second load did not report the broken
        // map again.
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_TRUE(log.Lines()[0].text.starts_with(c.line)) << NHelper::toUtf8(log.Lines()[0].text);
    }
}

TEST(StreamLoadMgrLayoutMap, MapsAreReadWithTheSettingsKey)
{
    const std::string key = "Zz9Yy8Xx7Ww6Vv5Uu4Tt3Ss2R";
    krwtest::GameFolder game;
    // The game folder gets the key from the settings before the map and the stored file are made,
    // so that they are ciphered with the same key the loader will use.
    game.Settings("fileCipherKey=\"" + key + "\"").CipherKey(key);
    game.CipheredMap({{"images/bg.png", "Data/_/a.bin"}}).StoredFile("Data/_/a.bin", Bytes150());
    // The start takes the key from the settings, so the session must exist before the load; the
    // map and then the stored file have to decipher for the bytes to match.
    krwtest::LoaderSession session(game);
    std::shared_ptr<krw::NStream> stream =
        session.Loader().load_stream(NFilepath(L"images/bg.png"), CStreamLoadMgr::PATH_DATA_DIR);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->data(), Bytes150());
    // The start changed the key for the whole process, so the default is put back for the tests
    // that follow.
    krw::SetCipherKey(krw::kDefaultCipherKey);
}

} // namespace

