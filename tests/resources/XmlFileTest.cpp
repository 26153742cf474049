/*
 * Runs the XML layer against real files: a temporary game folder is filled, a loader session is
 * started on it, and documents are read and saved through NHelperXML. Results are checked in three
 * places: the returned document, the files on disk and the captured log. Settings are read from
 * the write directory's copy before the game folder's own file, and saves go to the write
 * directory. Paths under a SaveData folder are stored ciphered as .mcdat unless a settings_dev.xml
 * switches development mode on. A test puts its files in place first and then calls Start(), since
 * the loader needs the folder.
 */
#include "resources/XmlFile.h"

#include "foundation/Helper.h"
#include "foundation/StopRequest.h"
#include "resources/Cipher.h"
#include "resources/FileLayer.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"
#include "support/StderrPipe.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>

using namespace krw;

namespace {

// The title carries a character reference, so a round trip also covers text outside ASCII. Being a
// literal, the view ends in a null character, which load_string needs when it is handed data().
constexpr std::string_view kSlotDocument = R"(<Save><Info slot="1" title="caf&#xE9;" /><SysVars volume="80" /></Save>)";

// Starting is left to each test, because the settings and other files have to lie in the folder
// beforehand. Tests that loop over several cases build a folder per case and start a session on
// that one instead of `game`.
class HelperXMLTest : public ::testing::Test
{
protected:
    // Ends the loader while all the other members still exist. Left to the destructors, `capture`
    // would go first, being declared after `session`.
    void TearDown() override { session.reset(); }

    // Starts the loader on the fixture's game folder, or on another one.
    void Start() { Start(game); }
    void Start(const krwtest::GameFolder& folder)
    {
        // make_unique builds the new session before the assignment destroys the old one, so
        // without this two loaders would exist at the same time.
        session.reset();
        session = std::make_unique<krwtest::LoaderSession>(folder);
        // A failed assertion leaves this helper but not the test that called it, which then runs
        // on and fails further down.
        ASSERT_TRUE(session->Started());
    }

    // An empty node gives an empty attribute, and that gives "", so this can be called on settings
    // that were not found.
    static std::string SettingsTitle(const NHelperXML::ConfigNode& config)
    {
        return config.node.attribute("NovelTitle").value();
    }

    krwtest::ScopedCoreVars coreVars{krwtest::AsCoreThread{1}};
    krwtest::GameFolder game;
    std::unique_ptr<krwtest::LoaderSession> session;
    krwtest::LogCapture capture;
};

// ---- Settings files --------------------------------------------------------------------

TEST_F(HelperXMLTest, SettingsAreFoundInTheRootOrInConfig)
{
    struct Case
    {
        const char* relative;
        std::wstring resolved;
        const char* savedCopy;
    };
    const Case cases[] = {
        {"settings.xml", L"/settings.xml", "settings.xml"},
        {"Config/settings.xml", L"/config/settings.xml", "Config/settings.xml"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.relative);
        krwtest::GameFolder folder;
        folder.Settings(R"(NovelTitle="Found")", "", c.relative);
        Start(folder);

        EXPECT_TRUE(NHelperXML::ConfigFileExists());
        EXPECT_EQ(NHelperXML::getConfigFile_filepath().filepath_from_krw_top(), c.resolved);
        NHelperXML::ConfigNode config = NHelperXML::getConfigSettings();
        EXPECT_EQ(SettingsTitle(config), "Found");
        ASSERT_TRUE(NHelperXML::SaveConfigFile(config.doc));
        EXPECT_NE(folder.ReadWritten(c.savedCopy).find(R"(NovelTitle="Found")"), std::string::npos);
    }
}

// Once the program is asked to end, long reads give up between their pieces; the settings
// are still read whole wherever they lie (a whole file read as empty failed the start). Any
// other document of the same size still gives up.
TEST_F(HelperXMLTest, SettingsOfManyReadPiecesAreReadWholeOnceTheProgramIsEnding)
{
    // 3 << 20 is 3'145'728 characters in a single attribute, enough for the file to be read in
    // more than one piece.
    const std::string padding = R"(Notes=")" + std::string(size_t{3} << 20, 'x') + R"(")";
    for (const char* relative : {"settings.xml", "Config/settings.xml"})
    {
        SCOPED_TRACE(relative);
        krwtest::GameFolder folder;
        folder.Settings(R"(NovelTitle="Big" )" + padding, "", relative);
        folder.Data("big.xml", "<Big " + padding + " />");
        Start(folder);
        // Requested after the start, so that the loader comes up normally and the reads below are
        // the ones that meet the request.
        RequestStop();
        capture.Clear();
        EXPECT_TRUE(NHelperXML::CheckConfigFile());
        EXPECT_EQ(SettingsTitle(NHelperXML::getConfigSettings()), "Big");
        pugi::xml_document doc;
        EXPECT_TRUE(NHelperXML::LoadConfigFile(doc));
        EXPECT_FALSE(capture.Contains(L"is empty"));
        // The counterpart: a document of the same size that is not a settings file gives up. Once
        // the request is cleared the same file loads, so the request was the cause and not its
        // content.
        EXPECT_FALSE(NHelperXML::LoadFile(doc, NFilepath(L"Data/big.xml")));
        // The request outlives the session, so it is also taken back for the next round.
        ClearStopRequest();
        EXPECT_TRUE(NHelperXML::LoadFile(doc, NFilepath(L"Data/big.xml")));
        session.reset();
    }
}

// Missing settings do not stop the caller: it gets an empty node that reads as empty strings, and
// the failed checks go to stderr.
TEST_F(HelperXMLTest, MissingSettingsAreAFailedCheckAndEmptyNodes)
{
    Start();
    // Waiting here keeps earlier output out of the capture; the second wait lets the reports
    // arrive before the capture ends.
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NHelperXML::ConfigFileExists());
    NHelperXML::ConfigNode config = NHelperXML::getConfigSettings();
    krwtest::WaitForStderrCopy();
    const std::string reports = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(config.node.empty());
    EXPECT_EQ(SettingsTitle(config), "");
    EXPECT_NE(reports.find("FAILED CHECK: false \n"), std::string::npos);
    EXPECT_NE(reports.find("INFO: file: '/settings.xml' does not exist."), std::string::npos);
    EXPECT_NE(reports.find("FAILED CHECK: LoadConfigFile(config) \n"), std::string::npos);
    EXPECT_NE(reports.find("FUNCTION:getConfigSettings\n"), std::string::npos);
    // A file found nowhere is saved under the default path, as any other path.
    EXPECT_TRUE(NHelperXML::SaveConfigFile(config.doc));
    // The path of settings found nowhere is "undefined", so that is the name the save creates in
    // the write directory.
    EXPECT_TRUE(game.WrittenExists("undefined"));
}

// After the first save there are two copies. Normal reads take the one in the write directory, so
// a later edit in the game folder shows up just through the read-directory variant.
TEST_F(HelperXMLTest, WriteDirectoryCopyShadowsTheGameFolder)
{
    game.Settings(R"(NovelTitle="First")");
    Start();
    NHelperXML::ConfigNode config = NHelperXML::getConfigSettings();
    ASSERT_TRUE(NHelperXML::SaveConfigFile(config.doc));

    game.Settings(R"(NovelTitle="Edited")");
    EXPECT_EQ(SettingsTitle(NHelperXML::getConfigSettings()), "First");
    EXPECT_EQ(SettingsTitle(NHelperXML::getConfigSettings_FromReadDirectory()), "Edited");
    // ConfigFileExists looks at the game folder only.
    std::filesystem::remove(game.ReadPath() / "settings.xml");
    // The copy in the write directory is still there, and the answer is false all the same.
    EXPECT_FALSE(NHelperXML::ConfigFileExists());
}

// The note belongs to the loader, not to the program. In round 0 there is no copy yet, so the line
// comes from the first load after the save. In round 1 the copy is already there and the very
// first load logs it. The other loads add nothing, which makes one line per round.
TEST_F(HelperXMLTest, WriteDirectoryLineIsLoggedOncePerLoader)
{
    game.Settings();
    const std::wstring line = L"LoadConfigFile from write directory success. path: '";
    for (int loader = 0; loader < 2; ++loader)
    {
        SCOPED_TRACE(loader);
        // The old loader is ended before the log is cleared, so nothing it writes on its way out
        // is counted for the new one.
        session.reset();
        capture.Clear();
        Start();
        pugi::xml_document doc;
        ASSERT_TRUE(NHelperXML::LoadConfigFile(doc));
        ASSERT_TRUE(NHelperXML::SaveConfigFile(doc));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(NHelperXML::LoadConfigFile(doc));
        EXPECT_EQ(capture.Count(line), 1u);
        EXPECT_TRUE(capture.Contains(line + game.WriteDirectory() + L"settings.xml'"));
    }
}

// The first call adds the key with an empty value and saves; the second finds it and writes
// nothing. The new key lands in the write directory's copy, and the game's own settings.xml stays
// as it was.
TEST_F(HelperXMLTest, MissingKeyIsAddedEmptyAndWrittenOnce)
{
    game.Settings(R"(NovelTitle="Demo")");
    Start();
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NewKey"), L"");
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NewKey"), L"");
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NovelTitle"), L"Demo");

    // Counted before the Width lookup below, which adds a key of its own and so writes the file
    // again.
    EXPECT_EQ(capture.Count(L"xml: write_string. /settings.xml"), 1u);
    const std::string copy = game.ReadWritten("settings.xml");
    EXPECT_NE(copy.find(R"(<Settings NovelTitle="Demo" NewKey="" />)"), std::string::npos) << copy;
    EXPECT_EQ(game.Temp().ReadFile("game/settings.xml").find("NewKey"), std::string::npos);

    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigGameSetting(L"Width"), L"");
    EXPECT_NE(game.ReadWritten("settings.xml").find(R"(<GameSettings Width="" />)"), std::string::npos);
}

// A key that could not be saved is missing again at the next call, so both calls for NewKey try
// and warn. NovelTitle exists, needs no write and adds no third warning.
TEST_F(HelperXMLTest, FailedSettingsSaveWarnsEachTimeAndStillAnswers)
{
    game.Settings(R"(NovelTitle="Demo")");
    Start();
    // Writes fail for as long as this object lives, here until the end of the test.
    FileLayer::ScopedWriteFault fault(0);
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NewKey"), L"");
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NewKey"), L"");
    EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NovelTitle"), L"Demo");

    EXPECT_EQ(capture.Count(L"settings.xml update failed. potential write-failure to read-only directory"), 2u);
    EXPECT_EQ(capture.Count(L"xml file: /settings.xml could not be saved"), 2u);
    EXPECT_FALSE(game.WrittenExists("settings.xml"));
}

// The file has a Settings element but no GameSettings. The result is an empty node whose
// attributes read as "", so callers need no check before they look one up.
TEST_F(HelperXMLTest, MissingGameSettingsGiveEmptyValues)
{
    game.File("settings.xml", R"(<Wendmark><Settings NovelTitle="x" /></Wendmark>)");
    Start();
    NHelperXML::ConfigNode config = NHelperXML::getConfigGameSettings();
    EXPECT_TRUE(config.node.empty());
    EXPECT_STREQ(config.node.attribute("InitialScript").value(), "");
}

// settings_dev.xml is looked for in Config/ as well as in the root, as settings.xml is.
TEST_F(HelperXMLTest, DevelopmentEditorSettingsComeFromSettingsDev)
{
    game.Settings();
    game.File("Config/settings_dev.xml", R"(<Wendmark><EditorSettings grid="8" /></Wendmark>)");
    Start();
    EXPECT_EQ(NHelperXML::getConfigDevFile_filepath().filepath_from_krw_top(), L"/config/settings_dev.xml");
    EXPECT_STREQ(NHelperXML::getConfigDevEditorSettings().node.attribute("grid").value(), "8");
}

// ---- XML files and save paths ----------------------------------------------------------

TEST_F(HelperXMLTest, SavePathsAreCipheredMcdatOutsideDevelopmentMode)
{
    // `path` is what callers ask for, `stored` the name the file has on disk, in lower case.
    struct Case
    {
        std::wstring path;
        bool saveData;
        std::wstring stored;
    };
    // The folder name has to match as a whole, at any depth: Data/SaveData counts, SaveDataX does
    // not. An existing extension is replaced and a missing one added. The dot in the folder v1.2
    // is not taken for an extension, so slot there becomes slot.mcdat.
    const Case cases[] = {
        {L"SaveData/saveslot1.xml", true, L"/savedata/saveslot1.mcdat"},
        {L"Data/SaveData/x.xml", true, L"/data/savedata/x.mcdat"},
        {L"SaveDataX/x.xml", false, L"/savedatax/x.xml"},
        {L"x.xml", false, L"/x.xml"},
        {L"SaveData/slot", true, L"/savedata/slot.mcdat"},
        {L"SaveData/global0.xml", true, L"/savedata/global0.mcdat"},
        {L"SaveData/v1.2/slot", true, L"/savedata/v1.2/slot.mcdat"},
    };
    // No settings_dev.xml is written, and with one the stored names would stay .xml.
    game.Settings();
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        const NFilepath path(c.path);
        EXPECT_EQ(NHelperXML::IsSaveDataPath(path), c.saveData);
        EXPECT_EQ(NHelperXML::GetStoredFilepath(path).filepath_from_krw_top(), c.stored);
    }
}

// Callers use the .xml name, and GetStoredFilepath turns it into the ciphered one. The mode is
// that of the application currently set, so the answer changes from global0 to test_global0 once
// one with run mode 3 is in place.
TEST_F(HelperXMLTest, GlobalSavePathFollowsTheApplicationsRunMode)
{
    game.Settings();
    Start();
    EXPECT_EQ(NHelperXML::GetGlobalSaveFilepath().filepath_from_krw_top(), L"/savedata/global0.xml");
    EXPECT_EQ(NHelperXML::GetStoredFilepath(NHelperXML::GetGlobalSaveFilepath()).filepath_from_krw_top(),
              L"/savedata/global0.mcdat");
    krwtest::RecordingApp testApp(3);
    krwtest::ScopedCore core(testApp);
    EXPECT_EQ(NHelperXML::GetGlobalSaveFilepath().filepath_from_krw_top(), L"/savedata/test_global0.xml");
}

TEST_F(HelperXMLTest, SaveSlotRoundTripsCipheredInTheExistingSaveFolder)
{
    game.Settings();
    // Made beforehand with capitals, to show that the lower-case path /savedata finds this folder
    // instead of creating a second one beside it.
    std::filesystem::create_directories(game.WritePath() / "SaveData");
    Start();
    pugi::xml_document slot;
    ASSERT_TRUE(slot.load_string(kSlotDocument.data()));
    ASSERT_TRUE(NHelperXML::SaveFile(slot, NFilepath(L"SaveData/saveslot1.xml")));

    ASSERT_TRUE(std::filesystem::exists(game.WritePath() / "SaveData" / "saveslot1.mcdat"));
    EXPECT_FALSE(std::filesystem::exists(game.WritePath() / "savedata"));
    std::string stored = game.ReadWritten("SaveData/saveslot1.mcdat");
    EXPECT_EQ(stored.find("<Save>"), std::string::npos);
    // Deciphers the text in place, with the same -1 that the other tests pass to Ciphered().
    crypt_buffer(stored, -1);
    // rfind from position 0 can match at the very start and nowhere else, so this asks whether the
    // text begins with the declaration and the root element.
    EXPECT_EQ(stored.rfind("<?xml version=\"1.0\"?>\n<Save>\n", 0), 0u) << stored;

    pugi::xml_document loaded;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(loaded, NFilepath(L"SaveData/saveslot1.xml")));
    // Both documents are compared as printed text, which covers names, values and order together.
    EXPECT_EQ(krwtest::XmlFileText(loaded), krwtest::XmlFileText(slot));

    EXPECT_TRUE(capture.Contains(L"(xml: encrypt. /savedata/saveslot1.mcdat)"));
    EXPECT_TRUE(capture.Contains(L"(xml: encrypt-out. /savedata/saveslot1.mcdat)"));
    EXPECT_TRUE(capture.Contains(L"(xml: write_string. /savedata/saveslot1.mcdat)"));
}

// The bound is checked against the printed size before anything is written, so a refused save
// leaves the previous file whole. Settings have no bound and are tried with 5 MB.
TEST_F(HelperXMLTest, ASaveTooLargeToBeReadAgainIsNotWrittenASettingsFileOfAnySizeIs)
{
    struct Case
    {
        // `limit` is the greatest printed size, and 0 marks a document without a bound. `stored`
        // and `logged` differ from `path` where a save is ciphered.
        const char* name;
        bool development; // settings_dev.xml in the game folder: saves are plain XML
        std::wstring path;
        std::string stored;  // the file as the write directory keeps it
        std::wstring logged; // its name in the error line
        size_t limit;
    };
    const Case cases[] = {
        // The game's own documents have no bound (limit 0).
        {"settings", false, L"settings.xml", "settings.xml", L"/settings.xml", 0},
        {"a save", false, L"SaveData/saveslot1.xml", "SaveData/saveslot1.mcdat", L"/savedata/saveslot1.mcdat",
         NHelperXML::kMaxSaveXmlBytes},
        // A save in development mode is bound as a save, not as a settings file.
        {"a save in development mode", true, L"SaveData/saveslot1.xml", "SaveData/saveslot1.xml",
         L"/savedata/saveslot1.xml", NHelperXML::kMaxSaveXmlBytes},
        {"settings in development mode", true, L"settings.xml", "settings.xml", L"/settings.xml", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::GameFolder folder;
        folder.Settings();
        if (c.development)
            folder.File("settings_dev.xml", "<Wendmark><EditorSettings /></Wendmark>");
        // Saves go into this folder under the spelling it has here, which is how `stored` names
        // them.
        std::filesystem::create_directories(folder.WritePath() / "SaveData");
        Start(folder);
        ASSERT_EQ(NHelperXML::ConfigDevFileExists(), c.development);
        pugi::xml_document small;
        small.append_child("Save").append_attribute("note") = "kept";
        ASSERT_TRUE(NHelperXML::SaveFile(small, NFilepath(c.path)));
        // The content that has to be found unchanged after the refused save.
        const std::string before = folder.ReadWritten(c.stored);

        if (c.limit == 0)
        {
            // A document of 5 MB is written and read back like a small one.
            const size_t length = size_t{5} << 20;
            // 5 << 20 is 5'242'880 characters. Comparing the length after reading shows that
            // neither the save nor the load cut the value.
            pugi::xml_document large;
            large.append_child("Save").append_attribute("note") = std::string(length, 'x').c_str();
            EXPECT_TRUE(NHelperXML::SaveFile(large, NFilepath(c.path)));
            pugi::xml_document loaded;
            EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(loaded, NFilepath(c.path)));
            EXPECT_EQ(std::string(loaded.child("Save").attribute("note").value()).size(), length);
            session.reset();
            continue;
        }
        // Just under the bound it is written and read back.
        pugi::xml_document fits;
        // Declaration, tags and line breaks add 39 bytes to the value. With 64 taken off, the file
        // comes to 25 bytes below the bound.
        fits.append_child("Save").append_attribute("note") = std::string(c.limit - 64, 'x').c_str();
        capture.Clear();
        EXPECT_TRUE(NHelperXML::SaveFile(fits, NFilepath(c.path)));
        pugi::xml_document loaded;
        EXPECT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(loaded, NFilepath(c.path)));
        EXPECT_EQ(std::string(loaded.child("Save").attribute("note").value()).size(), c.limit - 64);
        // Puts the small document back, so that `before` describes the file again when the large
        // save is refused.
        ASSERT_TRUE(NHelperXML::SaveFile(small, NFilepath(c.path)));

        // One attribute fills the document: printed, it is just over the bound.
        pugi::xml_document large;
        // The value alone fills the bound, so the 39 bytes around it take the file over.
        large.append_child("Save").append_attribute("note") = std::string(c.limit, 'x').c_str();
        capture.Clear();
        EXPECT_FALSE(NHelperXML::SaveFile(large, NFilepath(c.path)));
        EXPECT_EQ(folder.ReadWritten(c.stored), before);
        // The refusal is reported once, under the stored name and not under the path the caller
        // used.
        EXPECT_EQ(capture.Count(L"xml file: " + c.logged + L" could not be saved"), 1u);
        // The loader goes before its folder does.
        session.reset();
    }
}

// A settings_dev.xml in either place switches development mode on. Saves then keep their .xml name
// and can be read as text, and no .mcdat file appears beside them.
TEST_F(HelperXMLTest, DevelopmentModeSavesPlainXml)
{
    const char* devFiles[] = {"settings_dev.xml", "Config/settings_dev.xml"};
    for (const char* devFile : devFiles)
    {
        SCOPED_TRACE(devFile);
        krwtest::GameFolder folder;
        folder.Settings().File(devFile, "<Wendmark><EditorSettings /></Wendmark>");
        Start(folder);
        EXPECT_TRUE(NHelperXML::ConfigDevFileExists());
        pugi::xml_document slot;
        ASSERT_TRUE(slot.load_string(kSlotDocument.data()));
        ASSERT_TRUE(NHelperXML::SaveFile(slot, NFilepath(L"SaveData/saveslot1.xml")));
        EXPECT_EQ(folder.ReadWritten("SaveData/saveslot1.xml").rfind("<?xml version=\"1.0\"?>\n<Save>", 0), 0u);
        EXPECT_FALSE(folder.WrittenExists("SaveData/saveslot1.mcdat"));
        EXPECT_FALSE(capture.Contains(L"xml: encrypt. "));
    }
}

// A missing file is an ordinary answer and logs no error. A file that is there but does not parse
// gets the "not found" line, and one nested too deeply is named with its depth.
TEST_F(HelperXMLTest, LoadFailuresNameTheFileOrStaySilent)
{
    struct Case
    {
        const char* name;
        const char* file; // written into the game folder when not null
        std::string bytes;
        std::wstring error;
    };
    // Four different faults share one message, including a file with no bytes at all. The last
    // case is well formed, but its 60000 levels are over the limit of 256.
    const Case cases[] = {
        {"missing", nullptr, "", L""},
        {"not xml", "notes.xml", "plain words, no markup",
         L"Xml file (/notes.xml) not found."},
        {"broken xml", "notes.xml", "<a>\n<b></a>",
         L"Xml file (/notes.xml) not found."},
        {"cut", "notes.xml", "<a><b", L"Xml file (/notes.xml) not found."},
        {"empty", "notes.xml", "", L"Xml file (/notes.xml) not found."},
        {"too deep", "notes.xml", krwtest::NestedElements("e", 60000),
         L"Xml file (/notes.xml) is nested 60000 levels deep, more than 256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::GameFolder folder;
        folder.Settings();
        if (c.file)
            folder.File(c.file, c.bytes);
        Start(folder);
        // Cleared after the start, so that the errors collected below come from the two loads.
        capture.Clear();
        // Read twice: the cause is reported at every failed load.
        for (int round = 0; round < 2; ++round)
        {
            pugi::xml_document doc;
            EXPECT_FALSE(NHelperXML::LoadFile(doc, NFilepath(L"notes.xml")));
            // A failed load leaves the document empty; callers do not see the part that was parsed
            // before the fault.
            EXPECT_FALSE(doc.first_child());
        }
        std::vector<std::wstring> errors;
        for (const auto& line : capture.Lines())
            if (line.type == LogType::Error)
                errors.push_back(line.text);
        const std::vector<std::wstring> expected =
            c.error.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.error, c.error};
        EXPECT_EQ(errors, expected);
    }
}

// The status separates causes that LoadFile reduces to false. The document holds content for
// Loaded and for no other status.
TEST_F(HelperXMLTest, ReadDocumentTellsWhyAndDeciphersSaves)
{
    using NHelperXML::XmlLoadStatus;
    struct Case
    {
        const char* name;
        // No value means no file at all, while an empty string means a file of zero bytes; the two
        // give Missing and Empty.
        std::optional<std::string> stored; // SaveData/slot.mcdat as it lies on disk
        XmlLoadStatus status;
        uintmax_t growTo = 0; // when set, the file is extended to this size
    };
    const auto ciphered = [this](std::string_view text) { return game.Ciphered(text, -1); };
    // The name decides whether a file is deciphered, not its content: plain XML under .mcdat is
    // run through the cipher, becomes garbage and counts as Unparsable. The 300 levels are over
    // the limit of 256. The last file is one byte over the bound, which is enough to be refused.
    const Case cases[] = {
        {"missing", std::nullopt, XmlLoadStatus::Missing},
        {"empty", std::string(), XmlLoadStatus::Empty},
        {"a ciphered document", ciphered("<Save><Info slot=\"1\" /></Save>"), XmlLoadStatus::Loaded},
        {"a plain document where a ciphered one belongs", std::string("<Save />"), XmlLoadStatus::Unparsable},
        {"ciphered but cut", ciphered("<Save><Info slot="), XmlLoadStatus::Unparsable},
        {"ciphered and too deep", ciphered(krwtest::NestedElements("Save", 300)), XmlLoadStatus::TooDeep},
        // Refused by its size before a byte is read: the rest of the file is a hole.
        {"larger than any save", std::string("x"), XmlLoadStatus::TooLarge, NHelperXML::kMaxSaveXmlBytes + 1},
    };
    game.Settings();
    Start();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's file, so that "missing" and each later case start clean.
        // Where there is none, remove returns false and does not throw.
        std::filesystem::remove(game.WritePath() / "SaveData" / "slot.mcdat");
        if (c.stored)
        {
            // Written under the stored name, byte for byte as the case gives it, while the read
            // below asks for slot.xml and is led to this file.
            ASSERT_TRUE(session->Loader().write_file(NFilepath(L"SaveData/slot.mcdat"), CStreamLoadMgr::PATH_WRITE_DIR,
                                                     *c.stored));
            if (c.growTo)
                std::filesystem::resize_file(game.WritePath() / "SaveData" / "slot.mcdat", c.growTo);
        }
        pugi::xml_document doc;
        const NHelperXML::XmlLoadResult result =
            NHelperXML::ReadDocument(doc, NFilepath(L"SaveData/slot.xml"), CStreamLoadMgr::PATH_WRITE_DIR);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(static_cast<bool>(doc.child("Save")), c.status == XmlLoadStatus::Loaded);
    }
}

// A settings.xml in the root that does not load is passed over for the one in Config/; its
// fault is logged at every read of it.
TEST_F(HelperXMLTest, ASettingsFileInTheRootThatDoesNotLoadIsPassedOverForConfig)
{
    struct Case
    {
        const char* name;
        std::string rootFile; // settings.xml in the game folder's root, when not empty
        std::wstring error;
    };
    const Case cases[] = {
        {"only Config/ holds one", "", L""},
        {"a garbled one in the root", "<Wendmark><Settings></Wendmark>", L"Xml file (/settings.xml) not found."},
        {"a deep one in the root", "<Wendmark>" + krwtest::NestedElements("x", 100000) + "</Wendmark>",
         L"Xml file (/settings.xml) is nested 100001 levels deep, more than 256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::GameFolder folder;
        folder.Settings(R"(NovelTitle="InConfig")", "", "Config/settings.xml");
        if (!c.rootFile.empty())
            folder.File("settings.xml", c.rootFile);
        // Cleared before the start, because the root file may already be read, and its fault
        // logged, while the loader comes up.
        capture.Clear();
        Start(folder);
        EXPECT_EQ(NHelperXML::CheckConfigFile().status, NHelperXML::XmlLoadStatus::Loaded);
        EXPECT_TRUE(NHelperXML::ConfigFileExists());
        EXPECT_EQ(NHelperXML::getConfigFile_filepath().filepath_from_krw_top(), L"/config/settings.xml");
        const NHelperXML::ConfigNode config = NHelperXML::getConfigSettings();
        EXPECT_EQ(SettingsTitle(config), "InConfig");
        // Other errors are left out by the prefix, so the list holds the lines about XML files
        // alone.
        std::vector<std::wstring> errors;
        for (const auto& line : capture.Lines())
            if (line.type == LogType::Error && line.text.starts_with(L"Xml file"))
                errors.push_back(line.text);
        // How often the root file is read is not fixed. The expected list is made as long as the
        // actual one but at least 2, so the check asks for two or more lines that all carry this
        // text.
        if (c.error.empty())
            EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        else
            EXPECT_EQ(errors, std::vector<std::wstring>(std::max<size_t>(errors.size(), 2), c.error));
        // Nothing was written over the file that did not load.
        if (!c.rootFile.empty())
        {
            // The faulty file still has its exact bytes, so whoever wrote it can repair it.
            EXPECT_EQ(folder.Temp().ReadFile("game/settings.xml"), c.rootFile);
        }
    }
}

// The duration differs from run to run, so the line is matched by a pattern that accepts any
// number of milliseconds but fixes all the rest, up to the stored path at its end.
TEST_F(HelperXMLTest, LoadLogsItsDurationWithTheStoredPath)
{
    game.Settings();
    Start();
    capture.Clear();
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadConfigFile_FromReadDirectory(doc));
    const std::wregex duration(LR"(^CalcTimePassed: \d+ ms \(xml: LoadFile_Actual\. /settings\.xml\)$)");
    bool found = false;
    for (const std::wstring& text : capture.Texts())
        found = found || std::regex_match(text, duration);
    EXPECT_TRUE(found);
}

// A save prints the document anew instead of keeping the file's layout. The byte order mark, the
// comment and the declared encoding are gone, and the two-space indentation has become tabs.
TEST_F(HelperXMLTest, SavedFileHasDeclarationTabsNoBomAndNoComments)
{
    game.File("settings.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!-- tuned by hand -->\n<Wendmark>\n  <Settings NovelTitle=\"Demo\">\n"
                              "    <Window w=\"1\" />\n  </Settings>\n</Wendmark>\n");
    Start();
    NHelperXML::ConfigNode config = NHelperXML::getConfigSettings();
    ASSERT_TRUE(NHelperXML::SaveConfigFile(config.doc));
    EXPECT_EQ(game.ReadWritten("settings.xml"), "<?xml version=\"1.0\"?>\n<Wendmark>\n"
                                                "\t<Settings NovelTitle=\"Demo\">\n\t\t<Window w=\"1\" />\n"
                                                "\t</Settings>\n</Wendmark>\n");
}

// A file from elsewhere with bytes that are not UTF-8 still loads, with no line of its own; a
// value that is not UTF-8 reads as "invalid_string".
TEST_F(HelperXMLTest, FilesWithBytesThatAreNotUtf8LoadAndTheirBadValuesReadAsInvalidString)
{
    struct Case
    {
        // `written` is the name on disk and `loaded` the one asked for; they differ for the
        // ciphered save.
        const char* name;
        const char* written; // under the write directory
        const char* loaded;  // the path the file is loaded by
        std::string xml;
        std::wstring title;
    };
    // E9 alone is é in Latin-1 but no complete UTF-8 character. E3 81 opens a character of three
    // bytes, and the y after it cannot be the third. In the last case the same E9 is valid,
    // because the declaration names ISO-8859-1 and the text is converted while loading.
    const Case cases[] = {
        {"valid text", "notes.xml", "notes.xml", "<a>\n<b title=\"caf\xC3\xA9\" />\n</a>", L"caf\u00E9"},
        {"a Latin-1 byte on line 3", "notes.xml", "notes.xml", "<a>\n\n<b title=\"caf\xE9 noir\" />\n</a>",
         L"invalid_string"},
        {"a cut-off sequence in a ciphered save", "SaveData/slot.mcdat", "SaveData/slot.xml",
         "<a>\n<b title=\"x\xE3\x81y\" />\n</a>", L"invalid_string"},
        {"a document that declares another encoding", "notes.xml", "notes.xml",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a><b title=\"caf\xE9\" /></a>", L"caf\u00E9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        krwtest::GameFolder folder;
        folder.Settings();
        const bool ciphered = std::string_view(c.written).ends_with(".mcdat");
        // Puts the file straight into the write directory instead of saving it through NHelperXML,
        // so the bad bytes reach the disk unchanged.
        folder.Temp().WriteFile(std::string("write/") + c.written, ciphered ? folder.Ciphered(c.xml, -1) : c.xml);
        Start(folder);
        capture.Clear();
        pugi::xml_document doc;
        ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(NHelper::fromUtf8(c.loaded))));
        EXPECT_EQ(NHelperXML::ReadText(doc.child("a").child("b"), "title"), c.title);
        // The load also has to stay free of error lines: a bad value shows in what is read, not in
        // the log.
        for (const auto& line : capture.Lines())
            EXPECT_NE(line.type, LogType::Error) << NHelper::toUtf8(line.text);
    }
}

// A settings value that is not UTF-8 reads as "invalid_string" at every read.
TEST_F(HelperXMLTest, SettingsValuesWithBytesThatAreNotUtf8ReadAsInvalidString)
{
    // The key exists, so it is not treated as missing and added with an empty value; its text is
    // what cannot be read.
    game.Settings("NovelTitle=\"Caf\xE9 Noir\"");
    Start();
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(NHelperXML::getOrAddAttribute_fromConfigSetting(L"NovelTitle"), L"invalid_string");
}

// A plain test without the fixture, so no loader session is running. The functions then answer
// false, and the message about the missing loader comes twice for the three calls.
TEST(HelperXMLWithoutLoader, FileFunctionsNeedTheLoader)
{
    krwtest::LogCapture capture;
    pugi::xml_document doc;
    EXPECT_FALSE(NHelperXML::LoadFile(doc, NFilepath(L"settings.xml")));
    EXPECT_FALSE(NHelperXML::SaveFile(doc, NFilepath(L"settings.xml")));
    EXPECT_FALSE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"settings.xml")));
    EXPECT_EQ(capture.Count(L"NHelperXML requires CStreamLoadMgr"), 2u);
}

} // namespace
