// The backlog in a saved game: the element the object walk writes for it (the voice
// buttons' resources, nothing of what was read), what a load gives back, and a game saved
// and loaded in-process whose backlog starts from the text on screen, also from a save of
// the earlier version that wrote the lines, voices and waiting lines.

#include "text/BacklogFixture.h"

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "input/Button.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "resources/XmlFile.h"

#include <pugixml.hpp>

#include <sstream>

namespace texttest {
namespace {

using namespace krw;

class BacklogSaveTest : public BacklogFixture
{
protected:
    // The backlog's "obj" element as the object walk writes it, in a document of its own.
    pugi::xml_node Save(NBacklog& backlog)
    {
        EXPECT_TRUE(CObjMgr::SaveObjToData(backlog, _doc.append_child("Backlog")));
        return _doc.child("Backlog").child("obj");
    }
    static std::string Text(const pugi::xml_node& node)
    {
        std::ostringstream out;
        node.print(out, "", pugi::format_raw);
        return out.str();
    }

    pugi::xml_document _doc;
};

TEST_F(BacklogSaveTest, TheSavedElementHoldsTheButtonResourcesOnly)
{
    NBacklog& backlog = Backlog();
    const pugi::xml_node obj = Save(backlog);
    ASSERT_TRUE(obj);
    EXPECT_STREQ(obj.attribute("name").value(), "vn_backlog");
    EXPECT_STREQ(obj.attribute("nType").value(), "37");
    std::vector<std::string> children;
    for (const pugi::xml_node& child : obj.children())
        children.push_back(child.name());
    EXPECT_EQ(children, (std::vector<std::string>{"components", "obj_properties", "properties", "children"}));
    EXPECT_EQ(Text(obj.child("obj_properties")) + Text(obj.child("properties")),
              "<obj_properties/><properties><UIBasicRes image_untouched=\"\" image_touched=\"\" image_clicked=\"\" "
              "sound_touched=\"\" sound_clicked=\"\" image_highlighted=\"\" image_disabled=\"\"/></properties>");

    // A backlog that holds lines, voices on them and a voice waiting, with lines
    // switched off: the element is the same but for the resources, and what it gives back
    // is an empty backlog with those resources, adding lines, still to find its textbox.
    Attach();
    Fill(5);
    backlog._voices = {{1, BacklogVoice{L"v1.ogg", L"a", L""}}, {4, BacklogVoice{L"v4.ogg", L"", L"b"}}};
    backlog.QueueVoice(BacklogVoice{L"next.ogg", L"", L""});
    ASSERT_EQ(backlog._lines.size(), 5u);
    backlog._button_res.sound_clicked = L"click.ogg";
    backlog._add_lines = false;
    _doc.reset();
    const pugi::xml_node saved = Save(backlog);
    EXPECT_EQ(Text(saved.child("properties")),
              "<properties><UIBasicRes image_untouched=\"voice_a.png\" image_touched=\"voice_b.png\" "
              "image_clicked=\"voice_c.png\" sound_touched=\"\" sound_clicked=\"click.ogg\" image_highlighted=\"\" "
              "image_disabled=\"\"/></properties>");
    const std::shared_ptr<NBacklog> loaded = NBacklog::CreateFromData(saved);
    ASSERT_NE(loaded, nullptr);
    UIBasicRes expected = Buttons();
    expected.sound_clicked = L"click.ogg";
    EXPECT_EQ(loaded->_button_res, expected);
    EXPECT_EQ(loaded->GetName(), L"vn_backlog");
    EXPECT_EQ(loaded->GetNType(), NType::sysBacklog);
    EXPECT_TRUE(loaded->IsAlive());
    EXPECT_TRUE(loaded->_add_lines);
    EXPECT_TRUE(loaded->_lines.empty());
    EXPECT_TRUE(loaded->_voices.empty());
    EXPECT_TRUE(loaded->_pending_voices.empty());
    EXPECT_EQ(loaded->GetTextboxForFormatting(), nullptr);
    EXPECT_EQ(loaded->_last_line_in_view, -1);
    EXPECT_EQ(loaded->_max_lines_to_display_in_view, -1);
}

TEST_F(BacklogSaveTest, ElementsALoadMeets)
{
    struct Case
    {
        const char* what;
        const char* xml;
        bool made;
        UIBasicRes res;
        const wchar_t* error;
    };
    const Case cases[] = {
        {"only the untouched image", R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/>)"
                                     R"(<properties><UIBasicRes image_untouched="a.png"/></properties></obj>)",
         true, UIBasicRes{L"a.png", L"", L"", L"", L"", L"", L""}, nullptr},
        {"an earlier version's lines, voices and waiting lines beside the resources",
         R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/><properties>)"
         R"(<UIBasicRes image_untouched="a.png"/><lines><line text="old 0"/><line text="old 1"/></lines>)"
         R"(<voices><voice line="1" voice_file="v.ogg" voice_extra1="" voice_extra2=""/></voices>)"
         R"(<queued_lines><line text="waited" with_prefix="true" speaker="Bo: "/></queued_lines>)"
         R"(</properties><children/></obj>)",
         true, UIBasicRes{L"a.png", L"", L"", L"", L"", L"", L""}, nullptr},
        {"no UIBasicRes", R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/><properties/></obj>)",
         false, UIBasicRes{}, L"FAILED CHECK: resources"},
        {"no properties", R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/></obj>)", false,
         UIBasicRes{}, L"FAILED CHECK: resources"},
        // The type the element claims is taken as it stands.
        {"another type claimed", R"(<obj name="x" nType="5"><properties><UIBasicRes/></properties></obj>)", true,
         UIBasicRes{}, nullptr},
        {"not an obj element", R"(<object name="vn_backlog" nType="37"/>)", false, UIBasicRes{},
         L"FAILED CHECK: obj->InitFromData(obj_node)"},
        {"no element", "", false, UIBasicRes{}, L"FAILED CHECK: obj_node"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        _log.Clear();
        ForgetReportedDataChecks();
        pugi::xml_document doc;
        doc.load_string(c.xml);
        const std::shared_ptr<NBacklog> loaded = NBacklog::CreateFromData(doc.first_child());
        EXPECT_EQ(loaded != nullptr, c.made);
        if (loaded)
        {
            EXPECT_EQ(loaded->_button_res, c.res);
            EXPECT_TRUE(loaded->_lines.empty());
            EXPECT_TRUE(loaded->_voices.empty());
        }
        if (c.error)
            EXPECT_TRUE(_log.Contains(c.error));
        else
            EXPECT_TRUE(_log.Lines().empty());
    }

    // A backlog loaded with all resources empty makes no voice button.
    pugi::xml_document doc;
    doc.load_string(R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/>)"
                    R"(<properties><UIBasicRes/></properties></obj>)");
    CoreHelper::Entities().pBacklog = NBacklog::CreateFromData(doc.first_child());
    _log.Clear();
    std::shared_ptr<NTextbox> textbox = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox, L"log");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    ASSERT_TRUE(Backlog().SetBacklogTextbox(textbox));
    EXPECT_FALSE(Backlog().Init(Backlog()._button_res));
    EXPECT_TRUE(_log.Contains(L"NBacklog::Init button resources not set"));
    EXPECT_EQ(Find(L"~vn_backlog_btn0"), nullptr);

    // Images named by a save are found through the file layer: one outside the game's
    // folders is no image.
    UIBasicRes outside = Buttons();
    outside.image_touched = L"../../voice_b.png";
    EXPECT_FALSE(Backlog().Init(outside));
    EXPECT_EQ(Find(L"~vn_backlog_btn0"), nullptr);
}

// A game saved and loaded through the game-state manager: the loaded backlog holds the
// text on screen only, as a new page with the speaker (no new-page prefix before the first
// line), finds its textbox again and remakes its buttons; what was read, the voices, a
// voice waiting and the switched-off lines are gone. A save of the earlier
// version, which wrote the lines, voices and waiting lines into the backlog's element,
// loads the same way.
TEST_F(BacklogSaveTest, ALoadedGameBeginsItsBacklogWithTheTextOnScreen)
{
    Attach();
    Vars().backlog_current_speaker.setCurVal(L"Ann: ");
    Fill(100);
    ASSERT_EQ(Backlog()._lines.size(), 100u);
    Backlog()._voices = {{3, BacklogVoice{L"v3.ogg", L"", L""}}};
    Backlog().QueueVoice(BacklogVoice{L"next.ogg", L"", L""});
    Backlog()._add_lines = false;

    std::shared_ptr<NTextbox> dialogue = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox, L"msg");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(dialogue));
    Vars().curUseTextareaName.setCurVal(L"msg");
    ASSERT_TRUE(dialogue->ShowText(L"Now on screen", true, false, false));
    EndOfTick();
    CGameStateMgr::SaveOptions save;
    save.take_screenshot = false;
    ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), save));

    // The same save as the earlier version wrote it: the backlog's element also holds the
    // lines, a voice on one of them and a text that waited while the backlog was open.
    pugi::xml_document old;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(old, NFilepath(L"SaveData/saveslot1.xml")));
    pugi::xml_node properties = old.child("SysEntities").child("Backlog").child("obj").child("properties");
    ASSERT_TRUE(properties.child("UIBasicRes"));
    EXPECT_FALSE(properties.child("lines")) << "the lines are not saved";
    pugi::xml_node lines = properties.append_child("lines");
    for (int i = 0; i < 100; ++i)
        lines.append_child("line").append_attribute("text") = ("Ann: line " + std::to_string(i)).c_str();
    pugi::xml_node voice = properties.append_child("voices").append_child("voice");
    voice.append_attribute("line") = "3";
    voice.append_attribute("voice_file") = "v3.ogg";
    voice.append_attribute("voice_extra1") = "";
    voice.append_attribute("voice_extra2") = "";
    pugi::xml_node waited = properties.append_child("queued_lines").append_child("line");
    waited.append_attribute("text") = "waited";
    waited.append_attribute("with_prefix") = "true";
    waited.append_attribute("speaker") = "Bo: ";
    ASSERT_TRUE(NHelperXML::SaveFile(old, NFilepath(L"SaveData/saveslot2.xml")));

    for (const wchar_t* slot : {L"SaveData/saveslot1", L"SaveData/saveslot2"})
    {
        SCOPED_TRACE(NHelper::toUtf8(slot));
        // Read on after the save, then load it.
        Backlog()._add_lines = true;
        ASSERT_TRUE(Backlog().pushNewLine(L"read after the save", true));
        const std::shared_ptr<NObj> oldButton = Find(L"~vn_backlog_btn0");
        ASSERT_NE(oldButton, nullptr);
        _log.Clear();
        CGameStateMgr::LoadOptions load;
        load.immediate = true;
        ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(NFilepath(slot), load));
        EndOfTick();

        NBacklog& loaded = Backlog();
        ASSERT_NE(loaded.GetTextboxForFormatting(), nullptr);
        EXPECT_EQ(loaded.GetTextboxForFormatting()->GetName(), L"log");
        EXPECT_EQ(loaded._lines, (std::vector<std::wstring>{L"Ann: Now on screen"}));
        EXPECT_TRUE(loaded._voices.empty());
        EXPECT_TRUE(loaded._pending_voices.empty());
        EXPECT_TRUE(loaded._add_lines);
        const std::shared_ptr<NObj> newButton = Find(L"~vn_backlog_btn0");
        ASSERT_NE(newButton, nullptr);
        EXPECT_NE(newButton, oldButton) << "the buttons are made again";

        // Opened and closed, the backlog stores nothing that the save held.
        loaded.scrollBacklog(-1, true);
        loaded.SetShowing(false);
        EXPECT_EQ(loaded._lines, (std::vector<std::wstring>{L"Ann: Now on screen"}));
        ASSERT_TRUE(loaded.pushNewLine(L"next", true));
        EXPECT_EQ(loaded._lines, (std::vector<std::wstring>{L"Ann: Now on screen", L"Ann: next"}));
        EXPECT_TRUE(loaded._voices.empty());
    }
}

// A save whose backlog element cannot be read loads all the same, and the loaded game has no
// backlog, hidden, so that backlog_scroll does nothing; one without a backlog element keeps
// the running backlog.
TEST_F(BacklogSaveTest, ABacklogThatDoesNotLoadLeavesTheGameWithout)
{
    Attach();
    Fill(3);
    Backlog().SetShowing(true);
    CGameStateMgr::SaveOptions save;
    save.take_screenshot = false;
    ASSERT_TRUE(CGameStateMgr::GetInstance().saveSaveData(NFilepath(L"SaveData/saveslot1"), save));
    pugi::xml_document doc;
    ASSERT_TRUE(NHelperXML::LoadFile_FromWriteDirectory(doc, NFilepath(L"SaveData/saveslot1.xml")));
    pugi::xml_node backlog = doc.child("SysEntities").child("Backlog");
    backlog.child("obj").child("properties").remove_child("UIBasicRes");
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NFilepath(L"SaveData/saveslot2.xml")));
    doc.child("SysEntities").remove_child(backlog);
    ASSERT_TRUE(NHelperXML::SaveFile(doc, NFilepath(L"SaveData/saveslot3.xml")));

    CGameStateMgr::LoadOptions load;
    load.immediate = true;
    const std::shared_ptr<NBacklog> running = CoreHelper::Entities().pBacklog;
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(NFilepath(L"SaveData/saveslot3"), load));
    EndOfTick();
    EXPECT_EQ(CoreHelper::Entities().pBacklog, running);

    _log.Clear();
    ASSERT_TRUE(CGameStateMgr::GetInstance().loadSaveData(NFilepath(L"SaveData/saveslot2"), load));
    EndOfTick();
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: resources"));
    EXPECT_FALSE(_log.Contains(L"load failed"));
    EXPECT_EQ(CoreHelper::Entities().pBacklog, nullptr);
    EXPECT_FALSE(CoreHelper::SysVars().backlog_showing.getCurVal());
    EXPECT_EQ(NCommands::Execute_backlog_scroll(ParseInfo(L"backlog_scroll -1")), CMD_FAILED_HANDLED);
}

} // namespace
} // namespace texttest
