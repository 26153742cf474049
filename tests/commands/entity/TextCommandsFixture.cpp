/*
 * Puts an engine with fonts, pictures and a reading parser under each text command test, and gives
 * the tests ways to run a line and see its outcome. The constructor fills the temporary game
 * folder, then SetUp starts the scene and brings the main parser into a known state. Tests make
 * textboxes, pass lines through Run and read the result back from the object manager, the backlog
 * and the parser. These are engine-wide objects, not copies, so what one call changes is seen by
 * the calls after it.
 */
#include "commands/entity/TextCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/UIBasicRes.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"

#include <filesystem>

namespace texttest {

using namespace krw;

TextCommandsFixture::TextCommandsFixture()
{
    // create_symlink does not make missing directories, so a small file is put into Fonts before
    // the links.
    _engine.Game().Data("Fonts/readme.txt", "fonts are linked in");
    const std::filesystem::path fonts = _engine.Game().ReadPath() / "Data" / "Fonts";
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf");
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                    fonts / "DejaVuSansMono.ttf");
    for (const char* image : {"btn_a.png", "btn_b.png", "btn_c.png"})
        _engine.Game().Data(std::string("Images/") + image, spritetest::PngOf(16, 16));
    _engine.Game().Data("Images/room.png", spritetest::PngOf(64, 32));
}

// A failed ASSERT leaves only this function; a derived SetUp that called it still runs on.
void TextCommandsFixture::SetUp()
{
    SpriteScene::SetUp();
    ASSERT_TRUE(CParserMgr::GetInstance().MainParser());
    // With no wait method a plain text line does not stop the parser; tests that want stops choose
    // a method themselves.
    Vars().textAutoWait.setCurVal(TextAutoWaitMethod::none);
    Resume();
}

void TextCommandsFixture::TearDown()
{
    Vars().backlog_showing.setCurVal(false);
    Vars().curUseTextareaName.setCurVal(L"");
}

Parser& TextCommandsFixture::Main() { return *CParserMgr::GetInstance().MainParser(); }

NBacklog& TextCommandsFixture::Backlog() { return *CoreHelper::Entities().pBacklog; }

// Runs the command once and hands its result back. Repeating after CMD_RETRY or CMD_WAIT_FETCH is
// left to the caller.
CommandResult TextCommandsFixture::Run(const std::wstring& line) { return ExecuteLine(ParseInfo(line)); }

// With a null font the textbox stays without one and `size` is unused. The checks are EXPECT
// because ASSERT can't be used in a function that returns a value.
std::shared_ptr<NTextbox> TextCommandsFixture::MakeTextbox(const std::wstring& name, int32_t width, int32_t height,
                                                           int32_t size, const wchar_t* font, NType type, bool current)
{
    auto textbox = std::make_shared<NTextbox>(type, name, width, height);
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    if (font)
    {
        EXPECT_TRUE(state.loadFontFromFile(font)) << NHelper::toUtf8(font);
        state.face_settings.setCharacterSize(size);
    }
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(textbox));
    if (current)
        Vars().curUseTextareaName.setCurVal(name);
    return textbox;
}

void TextCommandsFixture::AttachBacklog()
{
    // Not made current, so dialogue lines keep going to the textbox the test made before.
    std::shared_ptr<NTextbox> log = MakeTextbox(L"log", 2000, 300, 20, L"DejaVuSansMono.ttf", NType::textbox, false);
    UIBasicRes buttons;
    buttons.image_untouched = L"btn_a.png";
    buttons.image_touched = L"btn_b.png";
    buttons.image_clicked = L"btn_c.png";
    ASSERT_TRUE(Backlog().SetBacklogTextbox(log));
    ASSERT_TRUE(Backlog().Init(buttons));
    // A backslash and an n as a script would write them, not a line feed character.
    Vars().backlog_new_page_prefix.setCurVal(L"\\n");
}

std::wstring TextCommandsFixture::BacklogText()
{
    std::wstring joined;
    // The address test tells the first line from a later one that follows only empty text: the
    // lines "" and "a" give "\na", where testing `joined.empty()` alone would lose the line feed.
    for (const std::wstring& line : Backlog()._lines)
        joined += (joined.empty() && &line == &Backlog()._lines.front() ? L"" : L"\n") + line;
    return joined;
}

std::shared_ptr<NTextbox> TextCommandsFixture::Textbox(const std::wstring& name)
{
    // Null both when no object has the name and when the object is of another class.
    return std::dynamic_pointer_cast<NTextbox>(CObjHelper::getObjWithName(name));
}

std::wstring TextCommandsFixture::ShownText(const std::wstring& name)
{
    const std::shared_ptr<NTextbox> textbox = Textbox(name);
    // The marker keeps a missing textbox apart from one that shows an empty text.
    return textbox ? textbox->GetState().text : L"<none>";
}

std::vector<std::string>& TextCommandsFixture::Clipboard() { return _engine.Harness().app.clipboard; }

size_t TextCommandsFixture::ErrorLines() const
{
    size_t count = 0;
    for (const krwtest::LogCapture::Line& line : _log.Lines())
        count += line.type == LogType::Error ? 1 : 0;
    return count;
}

bool TextCommandsFixture::Stopped() { return Main().getParserState() == ParserState::PARSE_FIN; }

void TextCommandsFixture::Resume()
{
    // Tests that need the blank-line memory kept between lines set the parser state themselves
    // instead of calling this.
    Main().setParserState(ParserState::PARSE_CONT);
    Main().last_line_tried_blank_autowait.setCurVal(Parser::kInitialBlankAutowaitLine);
}

} // namespace texttest
