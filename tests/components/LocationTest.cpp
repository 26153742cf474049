/*
 * Checks what a CLocation records about the place it was created in, and how that record is judged
 * later. The constructor reads the top of the global screen-space stack and, with a parser manager
 * present, the script position. IsInCurrentScreenspace and Update_First consult the global state
 * again when called. Order therefore matters: a context must exist and the stack must be set up
 * before the CLocation is constructed, since later pushes do not alter its stamped fields.
 */
#include "components/ComponentFixture.h"
#include "components/Location.h"
#include "gamestate/SysVars.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// Gives a reference to the live stack, not a copy, so a push or clear through it reaches every
// later stamp and check.
std::list<SysVars::ScreenSpaceInfo>& ScreenSpaces()
{
    return CoreHelper::SysVars().screenSpaceStack.getCurVal();
}

TEST(LocationTest, WithoutSystemVariablesNothingIsStamped)
{
    CLocation location;
    EXPECT_TRUE(location.screenspace_name.empty());
    EXPECT_EQ(location.screenspace_index, -1);
    EXPECT_EQ(location.parser_unique_id, -1);
    EXPECT_TRUE(location.created_at.empty());
    EXPECT_FALSE(location.IsInCurrentScreenspace());
}

TEST(LocationTest, StampsTheTopScreenSpace)
{
    krwtest::GameContext context;
    CLocation base;
    EXPECT_EQ(base.GetScreenspaceName(), L"vn_screen_space_main");
    EXPECT_EQ(base.screenspace_index, 0);
    // The main screen space names no source parser, so the id stays at -1, the value for none.
    EXPECT_EQ(base.parser_unique_id, -1);
    // No parser manager: no script position.
    EXPECT_TRUE(base.created_at.empty());
    EXPECT_TRUE(base.IsInCurrentScreenspace());

    ScreenSpaces().push_back({.name = L"menu", .source_parser_unique_id = 7, .created_at = {}});
    CLocation menu;
    EXPECT_EQ(menu.GetScreenspaceName(), L"menu");
    EXPECT_EQ(menu.screenspace_index, 1);
    EXPECT_EQ(menu.parser_unique_id, 7);
    EXPECT_TRUE(menu.IsInCurrentScreenspace());
    // Pushing menu on top is enough to turn base's answer: only the top entry counts, not every
    // entry on the stack.
    EXPECT_FALSE(base.IsInCurrentScreenspace());

    // An empty stack holds nothing, and stamps nothing.
    ScreenSpaces().clear();
    EXPECT_FALSE(menu.IsInCurrentScreenspace());
    CLocation none;
    EXPECT_TRUE(none.screenspace_name.empty());
    EXPECT_EQ(none.screenspace_index, -1);
}

TEST(LocationTest, TheSystemCameraIsInEveryScreenSpace)
{
    krwtest::GameContext context;
    auto camera = krwtest::MakeObj(L"vn_camera", NType::sysCamera);
    auto sprite = krwtest::MakeObj(L"s");
    ScreenSpaces().push_back({.name = L"menu", .source_parser_unique_id = -1, .created_at = {}});
    // Both objects get a name that differs from the top entry menu, so the sprite fails the check
    // and the camera passes only through its exemption.
    for (const auto& obj : {camera, sprite})
        krwtest::Get<CLocation>(*obj).screenspace_name = L"elsewhere";
    EXPECT_TRUE(krwtest::Get<CLocation>(*camera).IsInCurrentScreenspace());
    EXPECT_FALSE(krwtest::Get<CLocation>(*sprite).IsInCurrentScreenspace());
    // An empty stack makes an ordinary location answer false; the camera's exemption holds even
    // then.
    ScreenSpaces().clear();
    EXPECT_TRUE(krwtest::Get<CLocation>(*camera).IsInCurrentScreenspace());
}

TEST(LocationTest, TakesTheScriptPositionOfTheParserOrTheTemporaryLine)
{
    krwtest::ParserContext parsers;
    ParseHandler::SetCurParseLine(L"btn_cmd a", L"obj: 'b1'");

    // No parser in its turn: a button's or a trigger's line.
    CLocation temporary;
    EXPECT_EQ(temporary.created_at, L"temp. line: btn_cmd a, source: obj: 'b1'");
    EXPECT_EQ(temporary.parser_unique_id, 0);

    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().TopMostParserForRead();
    ASSERT_TRUE(parser);
    parser->readlineno = 42;
    CLocation scripted;
    // The temporary line is still set here, yet the parser's path and readlineno win over it.
    EXPECT_EQ(scripted.created_at, L"/scripts/p.txt:42");
    // The parse line is set through a static call and would outlast this test, so it is emptied
    // for the tests that follow.
    ParseHandler::SetCurParseLine(L"", L"");
}

TEST(LocationTest, DropsTheParserIdOnceThatParserHasGone)
{
    krwtest::ParserContext parsers;
    std::shared_ptr<Parser> main = parsers.MainParser();
    // Matches the source id pushed below, so the stamped 7 belongs to a living parser at first.
    main->unique_id = 7;
    ScreenSpaces().push_back({.name = L"menu", .source_parser_unique_id = 7, .created_at = {}});
    CLocation location;
    ASSERT_EQ(location.parser_unique_id, 7);
    location.Update_First();
    EXPECT_EQ(location.parser_unique_id, 7);

    // Renumbering the main parser leaves none with id 7, which Update_First treats like a parser
    // that has gone.
    main->unique_id = 0;
    location.Update_First();
    EXPECT_EQ(location.parser_unique_id, -1);
    // The id is dropped for good: a parser with id 7 turning up again does not bring it back.
    main->unique_id = 7;
    location.Update_First();
    EXPECT_EQ(location.parser_unique_id, -1);

    // Without a parser manager every id is gone.
    CLocation other;
    // The menu entry is still on the stack, so other was stamped with 7; the -1 below is the work
    // of Update_First.
    CParserMgr::DestroyInstance();
    other.Update_First();
    EXPECT_EQ(other.parser_unique_id, -1);
}

TEST(LocationTest, SavesAndLoadsEveryField)
{
    krwtest::GameContext context;
    CLocation location;
    location.screenspace_name = L"menü";
    location.screenspace_index = 2;
    location.parser_unique_id = 5;
    location.created_at = L"/scripts/a.txt:3";
    const std::string saved = krwtest::SavedText(location);
    // The exact text also fixes the attribute order and the encoding: ü is written as the two
    // UTF-8 bytes C3 BC.
    EXPECT_EQ(saved, "<CLocation screenspace_name=\"men\xC3\xBC\" screenspace_index=\"2\" parser_unique_id=\"5\" "
                     "created_at=\"/scripts/a.txt:3\"/>");

    krwtest::XmlDoc doc(saved);
    std::unique_ptr<CLocation> restored = CLocation::CreateFromData(doc.Root());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->screenspace_name, location.screenspace_name);
    EXPECT_EQ(restored->screenspace_index, 2);
    EXPECT_EQ(restored->parser_unique_id, 5);
    EXPECT_EQ(restored->created_at, location.created_at);

    // Missing numbers are "none", never 0 (the main parser's id).
    krwtest::XmlDoc empty("<CLocation/>");
    restored = CLocation::CreateFromData(empty.Root());
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->screenspace_name.empty());
    EXPECT_EQ(restored->screenspace_index, -1);
    EXPECT_EQ(restored->parser_unique_id, -1);
    EXPECT_TRUE(restored->created_at.empty());
}

} // namespace
