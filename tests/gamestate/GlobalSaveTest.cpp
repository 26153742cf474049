/*
 * Tests how the global save is loaded, written and protected, using the state manager and a loader
 * session without a running engine. The document is read from disk when it is first asked for, and
 * handing it out counts as a change, so later global saves write it. If a file was there but could
 * not be read, a save first keeps it under an .unreadable name and replaces it only when that
 * worked. The tests look at the result both through the loader and directly on disk.
 */
#include "gamestate/GameStateMgr.h"

#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "resources/FileLayer.h"
#include "resources/XmlFile.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <vector>

using namespace krw;

namespace {

class GlobalSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.Settings(R"(NovelTitle="Demo")", R"(InitialScript="main.txt")");
        // An optional, because the session needs the settings written above and so cannot be built
        // together with the fixture.
        loader.emplace(game);
        CGameStateMgr::CreateInstance();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the manager goes while the loader session is still open.
        CGameStateMgr::DestroyInstance();
        loader.reset();
    }

    CGameStateMgr& States() { return CGameStateMgr::GetInstance(); }
    // The document's own path, ending in .xml. The file on disk has another name, global0.mcdat,
    // so direct access must go through GetStoredFilepath.
    const NFilepath path = NHelperXML::GetGlobalSaveFilepath();

    bool Stored() { return CStreamLoadMgr::GetInstance().path_exists(NHelperXML::GetStoredFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR); }
    void Remove() { CStreamLoadMgr::GetInstance().remove_file(NHelperXML::GetStoredFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR); }
    std::optional<pugi::xml_document> Reread()
    {
        // An xml_document cannot be copied, so it is built in place and moved out on return. An
        // empty optional means the load failed, which differs from a document without nodes.
        std::optional<pugi::xml_document> doc(std::in_place);
        if (!NHelperXML::LoadFile_FromWriteDirectory(*doc, path))
            return std::nullopt;
        return doc;
    }

    krwtest::ScopedCoreVars coreVars;
    krwtest::GameFolder game;
    std::optional<krwtest::LoaderSession> loader;
};

TEST_F(GlobalSaveTest, TheDocumentIsReadOnFirstUseAndWrittenWhenForcedOrChanged)
{
    pugi::xml_document stored;
    stored.append_child("GlobalVars");
    stored.append_child("ReadTracker").append_child("Script").append_attribute("name").set_value("/scripts/a.txt");
    ASSERT_TRUE(NHelperXML::SaveFile(stored, path));

    // Nobody took the document: nothing to write, forced or not.
    Remove();
    // Returns true although nothing is written. The file was removed first, so any write would
    // show as the file coming back.
    EXPECT_TRUE(States().SaveGlobal(true));
    EXPECT_FALSE(Stored());
    ASSERT_TRUE(NHelperXML::SaveFile(stored, path));

    // A reference to the manager's own document, so the node added below is what the next save
    // writes.
    pugi::xml_document& doc = States().GetGlobalDoc();
    EXPECT_STREQ(doc.child("ReadTracker").child("Script").attribute("name").value(), "/scripts/a.txt");
    doc.child("ReadTracker").append_child("Script").append_attribute("name").set_value("/scripts/b.txt");

    // Taken means changed: written without force, and by every later global save until
    // the document is deleted.
    EXPECT_TRUE(States().SaveGlobal(false));
    std::optional<pugi::xml_document> written = Reread();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->child("GlobalVars"));
    // One Script comes from the file and one was added in memory; two proves that the save kept
    // what was loaded.
    EXPECT_EQ(std::distance(written->child("ReadTracker").children("Script").begin(),
                            written->child("ReadTracker").children("Script").end()),
              2);
    Remove();
    // The document was not touched since the last save, yet it is written again. Removing the file
    // before each save is what makes each write visible.
    EXPECT_TRUE(States().SaveGlobal(false));
    EXPECT_TRUE(Stored());
    Remove();
    EXPECT_TRUE(States().SaveGlobal(true));
    EXPECT_TRUE(Stored());
    Remove();
    States().GetGlobalDoc();
    EXPECT_TRUE(States().SaveGlobal(false));
    EXPECT_TRUE(Stored());
}

TEST_F(GlobalSaveTest, AMissingOrBrokenFileGivesAnEmptyDocument)
{
    EXPECT_EQ(States().GetGlobalDoc().first_child(), pugi::xml_node());
    // The old manager would keep the empty document it already has; a new one reads the file
    // again.
    CGameStateMgr::ResetInstance();

    ASSERT_TRUE(CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(path),
                                                         CStreamLoadMgr::PATH_WRITE_DIR, "<ReadTracker><Script"));
    krwtest::LogCapture log;
    pugi::xml_document& doc = States().GetGlobalDoc();
    EXPECT_EQ(doc.first_child(), pugi::xml_node());
    EXPECT_FALSE(log.Lines().empty());
}

// A file that is there but cannot be read is somebody's progress: the close keeps it.
TEST_F(GlobalSaveTest, AFileThatCannotBeReadIsKeptBesideTheNewOne)
{
    const std::string kept = "SaveData/global0.mcdat.unreadable";
    const std::wstring keptLine = L"global save /savedata/global0.mcdat could not be read; it is kept as "
                                  L"/savedata/global0.mcdat.unreadable";
    struct Case
    {
        const char* name;
        // No value means that no file is there, while an empty string means a file of zero bytes.
        // Only the latter counts as unreadable.
        std::optional<std::string> stored; // SaveData/global0.mcdat as it lies on disk
        std::wstring loadError;            // the loader's line, empty for none
        bool olderCopy = false;            // a .unreadable of an earlier close is there
    };
    // The cases fail at different points: bad XML under the right key, valid XML that was never
    // ciphered, no bytes at all, and well-formed XML whose 100000 levels exceed the loader's limit
    // of 256.
    const Case cases[] = {
        {"missing", std::nullopt, L""},
        {"garbled", game.Ciphered("<GlobalVars><ReadTracker></GlobalVars>", -1),
         L"Xml file (/savedata/global0.xml) not found."},
        {"cut", game.Ciphered("<GlobalVars><Read", -1),
         L"Xml file (/savedata/global0.xml) not found.",
         true},
        {"not ciphered", std::string("<GlobalVars />"), L"Xml file (/savedata/global0.xml) not found."},
        {"empty", std::string(), L"Xml file (/savedata/global0.xml) not found."},
        {"too deep", game.Ciphered(krwtest::NestedElements("GlobalVars", 100000), -1),
         L"Xml file (/savedata/global0.xml) is nested 100000 levels deep, more than 256"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a manager that has not read the document yet, and neither of the two
        // files from the case before.
        CGameStateMgr::ResetInstance();
        Remove();
        std::filesystem::remove(game.WritePath() / kept);
        if (c.stored)
        {
            ASSERT_TRUE(CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(path),
                                                                 CStreamLoadMgr::PATH_WRITE_DIR, *c.stored));
        }
        if (c.olderCopy)
        {
            // The older copy must give way: the last check of the loop wants the bytes of this
            // case's file under that name.
            ASSERT_TRUE(CStreamLoadMgr::GetInstance().write_file(NFilepath(L"SaveData/global0.mcdat.unreadable"),
                                                                 CStreamLoadMgr::PATH_WRITE_DIR, "an older copy"));
        }
        // Starts after the setup, so it holds only the lines of the load and the two saves.
        krwtest::LogCapture log;

        pugi::xml_document& doc = States().GetGlobalDoc();
        EXPECT_EQ(doc.first_child(), pugi::xml_node());
        // The mark by which the file read back below is known as the new document.
        doc.append_child("GlobalVars").append_attribute("after").set_value("close");
        ASSERT_TRUE(States().SaveGlobal(false));
        // The file is kept once: a second close only writes the document.
        States().GetGlobalDoc();
        // If this save kept the file again, the .unreadable copy would now hold the new document
        // instead of the old bytes, and there would be a third error line.
        ASSERT_TRUE(States().SaveGlobal(true));

        std::optional<pugi::xml_document> written = Reread();
        ASSERT_TRUE(written);
        EXPECT_STREQ(written->child("GlobalVars").attribute("after").value(), "close");

        std::vector<std::wstring> errors;
        for (const auto& line : log.Lines())
            if (line.type == LogType::Error)
                errors.push_back(line.text);
        if (!c.stored)
        {
            // A missing file is the normal first start: nothing to keep and nothing to report.
            EXPECT_TRUE(errors.empty());
            EXPECT_FALSE(game.WrittenExists(kept));
            continue;
        }
        // The order is fixed: the loader's line comes when the document is first taken, the line
        // about the kept file with the first save.
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0], c.loadError);
        EXPECT_EQ(errors[1], keptLine);
        ASSERT_TRUE(game.WrittenExists(kept));
        // Compared byte for byte with what lay on disk, still ciphered or broken as it was.
        EXPECT_EQ(game.ReadWritten(kept), *c.stored);
    }
}

TEST_F(GlobalSaveTest, WhenTheUnreadableFileCannotBeKeptItIsNotReplaced)
{
    const std::string garbled = game.Ciphered("<GlobalVars", -1);
    ASSERT_TRUE(CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(path),
                                                         CStreamLoadMgr::PATH_WRITE_DIR, garbled));
    // Loads the broken file and gives the document content, so the save below has something to
    // write.
    States().GetGlobalDoc().append_child("GlobalVars");
    krwtest::LogCapture log;
    {
        // With writes failing the copy cannot be made. Force does not help: the save returns false
        // and leaves the only copy of the old file where it is.
        FileLayer::ScopedWriteFault fault(0);
        EXPECT_FALSE(States().SaveGlobal(true));
    }
    EXPECT_EQ(game.ReadWritten("SaveData/global0.mcdat"), garbled);
    EXPECT_FALSE(game.WrittenExists("SaveData/global0.mcdat.unreadable"));
    EXPECT_TRUE(log.Contains(L"global save /savedata/global0.mcdat could not be read and could not be kept as "
                             L"/savedata/global0.mcdat.unreadable; it is not replaced"));

    // Once the copy can be made, the close goes through.
    EXPECT_TRUE(States().SaveGlobal(true));
    EXPECT_EQ(game.ReadWritten("SaveData/global0.mcdat.unreadable"), garbled);
    // A successful read shows that the garbled file has been replaced by a valid one.
    ASSERT_TRUE(Reread());
}

} // namespace
