// The backlog in a saved game: the element the object walk writes for it, what a load
// gives back, and a loaded game whose backlog starts from the text on screen.

#include "text/BacklogFixture.h"

#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "gamestate/Entities.h"
#include "input/Button.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"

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

TEST_F(BacklogSaveTest, TheSavedElement)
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
              "sound_touched=\"\" sound_clicked=\"\" image_highlighted=\"\" image_disabled=\"\"/><lines/><voices/>"
              "<queued_lines/></properties>");

    // Saved resources, lines, voices and queued lines come back as they were; the textbox
    // and the window are found and measured again.
    Attach();
    Fill(5);
    backlog._voices = {{1, BacklogVoice{L"v1.ogg", L"a", L""}}, {4, BacklogVoice{L"v4.ogg", L"", L"b"}}};
    backlog._queued_lines = {{L"later", true, L"Ann: "}};
    const std::vector<std::wstring> lines = backlog._lines;
    ASSERT_EQ(lines.size(), 5u);
    backlog._button_res.sound_clicked = L"click.ogg";
    backlog._add_lines = false;
    _doc.reset();
    const std::shared_ptr<NBacklog> loaded = NBacklog::CreateFromData(Save(backlog));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->_button_res.image_untouched, L"voice_a.png");
    EXPECT_EQ(loaded->_button_res.sound_clicked, L"click.ogg");
    EXPECT_EQ(loaded->GetName(), L"vn_backlog");
    EXPECT_EQ(loaded->GetNType(), NType::sysBacklog);
    EXPECT_TRUE(loaded->IsAlive());
    EXPECT_TRUE(loaded->_add_lines);
    EXPECT_EQ(loaded->_lines, lines);
    EXPECT_EQ(loaded->_voices, backlog._voices);
    ASSERT_EQ(loaded->_queued_lines.size(), 1u);
    EXPECT_EQ(loaded->_queued_lines[0].text, L"later");
    EXPECT_TRUE(loaded->_queued_lines[0].with_prefix);
    EXPECT_EQ(loaded->_queued_lines[0].speaker, L"Ann: ");
    EXPECT_EQ(loaded->GetTextboxForFormatting(), nullptr);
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
        {"no UIBasicRes", R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/><properties/></obj>)",
         true, UIBasicRes{}, L"FAILED CHECK: resources"},
        {"no properties", R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/></obj>)", true,
         UIBasicRes{}, L"FAILED CHECK: resources"},
        {"another type claimed", R"(<obj name="x" nType="5"><properties><UIBasicRes/></properties></obj>)", true,
         UIBasicRes{}, L"FAILED CHECK: nType == sysBacklog"},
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
            EXPECT_EQ(loaded->GetNType(), NType::sysBacklog);
        }
        if (c.error)
        {
            EXPECT_TRUE(_log.Contains(c.error));
        }
    }

    // A backlog loaded without resources makes no voice button.
    pugi::xml_document doc;
    doc.load_string(R"(<obj name="vn_backlog" nType="37"><components/><obj_properties/><properties/></obj>)");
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

TEST_F(BacklogSaveTest, ALoadedGameKeepsTheLinesOfItsBacklog)
{
    std::shared_ptr<NTextbox> backlogTextbox = Attach();
    Vars().backlog_current_speaker.setCurVal(L"Ann: ");
    Fill(100);
    ASSERT_EQ(Backlog()._lines.size(), 100u);
    Backlog()._add_lines = false;
    const std::shared_ptr<NObj> oldButton = Find(L"~vn_backlog_btn0");
    ASSERT_NE(oldButton, nullptr);

    std::shared_ptr<NTextbox> dialogue = Make(400, 120, 20, L"DejaVuSansMono.ttf", NType::textbox, L"msg");
    ASSERT_TRUE(CObjMgr::GetInstance().AddToEntities(dialogue));
    Vars().curUseTextareaName.setCurVal(L"msg");
    ASSERT_TRUE(dialogue->ShowText(L"Now on screen", true, false, false));

    // The load: the saved backlog in place of the running one, one update pass in which it
    // finds its textbox again; the lines read before the save are all there.
    const std::shared_ptr<NBacklog> loaded = NBacklog::CreateFromData(Save(Backlog()));
    ASSERT_NE(loaded, nullptr);
    CoreHelper::Entities().pBacklog = loaded;
    CObjMgr::GetInstance().Update();
    EndOfTick();
    EXPECT_EQ(loaded->GetTextboxForFormatting(), backlogTextbox.get());
    const std::shared_ptr<NObj> newButton = Find(L"~vn_backlog_btn0");
    ASSERT_NE(newButton, nullptr);
    EXPECT_NE(newButton, oldButton) << "the buttons are made again";
    EXPECT_TRUE(loaded->_add_lines);
    ASSERT_EQ(loaded->_lines.size(), 100u);
    EXPECT_EQ(loaded->_lines.front(), L"Ann: line 0");
    EXPECT_EQ(loaded->_lines.back(), L"Ann: line 99");
}

} // namespace
} // namespace texttest
