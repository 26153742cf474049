#include "gamestate/GameStateMgr.h"

#include "core/CoreHelper.h"
#include "resources/XmlFile.h"
#include "support/GameFolder.h"
#include "support/LogCapture.h"
#include "support/ScopedCoreVars.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <optional>

using namespace krw;

namespace {

class GlobalSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        game.Settings(R"(NovelTitle="Demo")", R"(InitialScript="main.txt")");
        loader.emplace(game);
        CGameStateMgr::CreateInstance();
    }
    void TearDown() override
    {
        CGameStateMgr::DestroyInstance();
        loader.reset();
    }

    CGameStateMgr& States() { return CGameStateMgr::GetInstance(); }
    const NFilepath path = NHelperXML::GetGlobalSaveFilepath();

    bool Stored() { return CStreamLoadMgr::GetInstance().path_exists(NHelperXML::GetStoredFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR); }
    void Remove() { CStreamLoadMgr::GetInstance().remove_file(NHelperXML::GetStoredFilepath(path), CStreamLoadMgr::PATH_WRITE_DIR); }
    std::optional<pugi::xml_document> Reread()
    {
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
    EXPECT_TRUE(States().SaveGlobal(true));
    EXPECT_FALSE(Stored());
    ASSERT_TRUE(NHelperXML::SaveFile(stored, path));

    pugi::xml_document& doc = States().GetGlobalDoc();
    EXPECT_STREQ(doc.child("ReadTracker").child("Script").attribute("name").value(), "/scripts/a.txt");
    doc.child("ReadTracker").append_child("Script").append_attribute("name").set_value("/scripts/b.txt");

    // Taken means changed: written without force, then not again until taken again.
    EXPECT_TRUE(States().SaveGlobal(false));
    std::optional<pugi::xml_document> written = Reread();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->child("GlobalVars"));
    EXPECT_EQ(std::distance(written->child("ReadTracker").children("Script").begin(),
                            written->child("ReadTracker").children("Script").end()),
              2);
    Remove();
    EXPECT_TRUE(States().SaveGlobal(false));
    EXPECT_FALSE(Stored());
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
    CGameStateMgr::ResetInstance();

    ASSERT_TRUE(CStreamLoadMgr::GetInstance().write_file(NHelperXML::GetStoredFilepath(path),
                                                         CStreamLoadMgr::PATH_WRITE_DIR, "<ReadTracker><Script"));
    krwtest::LogCapture log;
    pugi::xml_document& doc = States().GetGlobalDoc();
    EXPECT_EQ(doc.first_child(), pugi::xml_node());
    EXPECT_FALSE(log.Lines().empty());
}

} // namespace
