// The reading commands: skip and auto mode under both read versions and both skip methods
// on read and unread lines, the forced normal mode, the skip method kept in settings.xml,
// the fade of shown text and continuing that ends skip and auto mode.

#include "commands/entity/TextCommandsFixture.h"

#include "commands/entity/CmdHandlerText.h"
#include "core/CoreMgr.h"
#include "core/VNLayerMgr.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "text/FontMgr.h"
#include "text/NFace.h"
#include "text/NTextbox.h"

#include <pugixml.hpp>

#include <filesystem>

using namespace krw;
using namespace texttest;

namespace {

class TextReadingCommandsTest : public TextCommandsFixture
{
protected:
    void SetUp() override
    {
        TextCommandsFixture::SetUp();
        ResetReading();
    }
    // Line 5 of the main parser, normal reading, no wishes, read version 0.
    void ResetReading()
    {
        Main().readlineno = 5;
        SetFlag(L"vn_sysTextSkipOn", false);
        SetFlag(L"vn_sysTextAutoOn", false);
        SetFlag(L"vn_sysTextNormalForce", false);
        Vars().variables.pushCurVal().insert_or_assign(L"vn_sysTextReadVersion", VNVar(0, VNVarRange::SYSTEM));
        Vars().sysTextReadMethod = TextReadMethod::normal;
    }
    void SetFlag(const wchar_t* name, bool on)
    {
        Vars().variables.pushCurVal().insert_or_assign(name, VNVar(on, VNVarRange::SYSTEM));
    }
    bool Flag(const wchar_t* name) { return Vars().variables.getCurVal().at(name).GetBool(); }
    // The main parser's line 5 counts as read or not (the parser records each line it
    // decides for, so this is set again before every command).
    static void LineRead(bool read) { Main()._read_ranges = read ? Parser::ReadRanges{{1, 10}} : Parser::ReadRanges{{1, 3}}; }
    // A line run on a read or unread line.
    static CommandResult RunOn(bool read, const std::wstring& line)
    {
        LineRead(read);
        return Run(line);
    }
    std::string WrittenSettings() { return _engine.Game().ReadWritten("settings.xml"); }
};

TEST_F(TextReadingCommandsTest, SkipAndAutoModes)
{
    using M = TextReadMethod;
    // textReadVersion V, textReadSkip S, textReadAuto A on a read or unread line with skip
    // method K: the read method and the two wishes left.
    const struct
    {
        int version = {};
        bool skip = false, automatic = false, read = false;
        int skipMethod = {};
        M method = {};
        bool skipOn = false, autoOn = false;
    } cases[] = {
        // Read lines: skip before auto; version 0 lets the later wish switch the other off.
        {0, false, false, true, 1, M::normal, false, false},
        {0, true, false, true, 1, M::skip, true, false},
        {0, false, true, true, 1, M::automatic, false, true},
        {0, true, true, true, 1, M::automatic, false, true},
        {1, true, true, true, 1, M::skip, true, true},
        {1, false, true, true, 0, M::automatic, false, true},
        {0, true, false, true, 0, M::skip, true, false},
        {1, true, false, true, 0, M::skip, true, false},
        // Unread lines, skip method 1: skipping ends there; version 0 also drops the wish.
        {0, true, false, false, 1, M::normal, false, false},
        {1, true, false, false, 1, M::normal, true, false},
        {0, true, true, false, 1, M::automatic, false, true},
        {1, true, true, false, 1, M::automatic, true, true},
        {0, false, true, false, 1, M::automatic, false, true},
        {1, false, false, false, 1, M::normal, false, false},
        // Unread lines, skip method 0: skipping goes on.
        {0, true, false, false, 0, M::skip, true, false},
        {1, true, false, false, 0, M::skip, true, false},
        {1, true, true, false, 0, M::skip, true, true},
        // Auto mode wished last under version 0: the wish to skip is gone, so is skipping.
        {0, true, true, false, 0, M::automatic, false, true},
        {0, false, true, false, 0, M::automatic, false, true},
        {0, false, false, false, 0, M::normal, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(fmt::format("version {} skip {} auto {} read {} method {}", c.version, c.skip, c.automatic, c.read,
                                 c.skipMethod));
        ResetReading();
        Vars().sysTextSkipMethod = int8_t(c.skipMethod);
        ASSERT_EQ(RunOn(c.read, fmt::format(L"textReadVersion {}", c.version)), CMD_OK);
        ASSERT_EQ(RunOn(c.read, fmt::format(L"textReadSkip {}", c.skip)), CMD_OK);
        ASSERT_EQ(RunOn(c.read, fmt::format(L"textReadAuto {}", c.automatic)), CMD_OK);
        EXPECT_EQ(Vars().sysTextReadMethod, c.method);
        EXPECT_EQ(Flag(L"vn_sysTextSkipOn"), c.skipOn);
        EXPECT_EQ(Flag(L"vn_sysTextAutoOn"), c.autoOn);
        Vars().Update();
        EXPECT_EQ(Vars().variables.getCurVal().at(L"vn_sysTextReadMethod").GetNumber(), double(int(c.method)));
    }
}

TEST_F(TextReadingCommandsTest, ArgumentsAndNormalModes)
{
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
    } refused[] = {
        {L"textReadVersion 2", CMD_INVALID_TOKENS},  {L"textReadVersion -1", CMD_INVALID_TOKENS},
        {L"textReadVersion one", CMD_INVALID_TOKENS}, {L"textReadSkip yes", CMD_INVALID_TOKENS},
        {L"textReadAuto 1", CMD_INVALID_TOKENS},      {L"textReadNormalForce on", CMD_INVALID_TOKENS},
        {L"restoreReadOnContinue 0", CMD_INVALID_TOKENS}, {L"textReadAlpha box1 half", CMD_INVALID_TOKENS},
    };
    for (const auto& c : refused)
        EXPECT_EQ(RunOn(true, c.line), c.result) << NHelper::toUtf8(c.line);

    // Forced normal reading wins over the wish to skip, until it is lifted.
    ASSERT_EQ(RunOn(true, L"textReadNormalForce true"), CMD_OK);
    ASSERT_EQ(RunOn(true, L"textReadSkip true"), CMD_OK);
    EXPECT_EQ(Vars().sysTextReadMethod, TextReadMethod::normal);
    EXPECT_TRUE(Flag(L"vn_sysTextSkipOn"));
    ASSERT_EQ(RunOn(true, L"textReadNormalForce false"), CMD_OK);
    EXPECT_EQ(Vars().sysTextReadMethod, TextReadMethod::skip);

    ASSERT_EQ(RunOn(true, L"textReadNormal"), CMD_OK);
    EXPECT_EQ(Vars().sysTextReadMethod, TextReadMethod::normal);
    EXPECT_FALSE(Flag(L"vn_sysTextSkipOn"));
    EXPECT_FALSE(Flag(L"vn_sysTextAutoOn"));

    // Continuing ends auto mode while restoreReadOnContinue holds.
    const struct
    {
        bool restore = {};
        TextReadMethod after = {};
    } continues[] = {{true, TextReadMethod::normal}, {false, TextReadMethod::automatic}};
    for (const auto& c : continues)
    {
        SCOPED_TRACE(c.restore);
        ASSERT_EQ(RunOn(true, fmt::format(L"restoreReadOnContinue {}", c.restore)), CMD_OK);
        EXPECT_EQ(Vars().restoreReadOnContinue.getCurVal(), c.restore);
        ASSERT_EQ(RunOn(true, L"textReadAuto true"), CMD_OK);
        ASSERT_EQ(Vars().sysTextReadMethod, TextReadMethod::automatic);
        LineRead(true);
        Run(L"continueRead");
        EXPECT_EQ(Vars().sysTextReadMethod, c.after);
        EXPECT_EQ(Flag(L"vn_sysTextAutoOn"), !c.restore);
        Resume();
    }
}

TEST_F(TextReadingCommandsTest, TheSkipMethodIsKeptInTheSettings)
{
    ASSERT_EQ(Vars().sysTextSkipMethod, 1);
    const std::string untouched = WrittenSettings();
    EXPECT_EQ(Run(L"textSkipMode x"), CMD_INVALID_TOKENS);
    EXPECT_EQ(WrittenSettings(), untouched);
    EXPECT_EQ(Vars().sysTextSkipMethod, 1);

    // Any number is taken: its low byte is the method, written back as a signed byte.
    const struct
    {
        const wchar_t* line;
        int8_t method;
        const char* written;
    } stored[] = {
        {L"textSkipMode 5", 5, "5"},
        {L"textSkipMode 300", 44, "44"},
        {L"textSkipMode -1", -1, "-1"},
        {L"textSkipMode 255", -1, "-1"},
    };
    for (const auto& c : stored)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(Vars().sysTextSkipMethod, c.method);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(WrittenSettings().c_str()));
        EXPECT_STREQ(doc.child("Wendmark").child("GameSettings").attribute("vn_sysTextSkipMethod").value(), c.written);
    }

    ASSERT_EQ(Run(L"textSkipMode 0"), CMD_OK);
    EXPECT_EQ(Vars().sysTextSkipMethod, 0);
    EXPECT_EQ(Vars().variables.getCurVal().at(L"vn_sysTextSkipMethod").GetNumber(), 0.0);
    const std::string written = WrittenSettings();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(written.c_str()));
    EXPECT_STREQ(doc.child("Wendmark").child("GameSettings").attribute("vn_sysTextSkipMethod").value(), "0");

    // The next start of the game reads the method back.
    Vars().sysTextSkipMethod = 1;
    ASSERT_TRUE(CVNLayerMgr::GetInstance().LoadSettings(true));
    EXPECT_EQ(Vars().sysTextSkipMethod, 0);
}

TEST_F(TextReadingCommandsTest, ShownTextFadesToItsReadAlpha)
{
    ASSERT_TRUE(CFontMgr::GetInstance().GetResource(NFilepath(L"Fonts/DejaVuSansMono.ttf"), LIFETIME_DEFAULT));
    std::shared_ptr<NTextbox> box = MakeTextbox(L"box1", 400, 100);
    const struct
    {
        const wchar_t* line = {};
        int32_t alpha = 0, ms = 0;
    } cases[] = {
        {L"textReadAlpha box1 128", 128, 0},
        {L"textReadAlpha 255", 255, 0},
        {L"textReadAlpha 128 500", 128, 500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(Run(c.line), CMD_OK);
        EXPECT_EQ(box->GetState().read_transition_dest_alpha, c.alpha);
        EXPECT_EQ(box->GetState().read_transition_ms, c.ms);
    }
    // The text shown fades once more text follows it on the page.
    ASSERT_TRUE(box->ShowText(L"fading", true, false, false));
    ASSERT_TRUE(box->ShowText(L" next", false, false, false));
    const std::shared_ptr<NFace> first = box->GetState().lines.front().front();
    const std::shared_ptr<NFace> last = box->GetState().lines.back().back();
    ASSERT_TRUE(first->GetReadTransition());
    EXPECT_TRUE(first->IsReadTransitionStarted());
    EXPECT_FALSE(last->IsReadTransitionStarted()) << "the text just shown stays opaque";
    // The clock runs while the script waits for the player.
    Main().setParserState(ParserState::PARSE_FIN);
    const auto runFor = [&](double ms) {
        for (double t = 0; t < ms; t += 10)
        {
            _engine.Harness().clock.AdvanceMs(10);
            _engine.Harness().Core().Update();
            _engine.Harness().Core().Draw(true);
        }
    };
    runFor(250);
    EXPECT_NEAR(first->GetDrawAlpha(255), (255.f + 128.f) / 2.f / 255.f, 0.06f) << "half way";
    EXPECT_FLOAT_EQ(last->GetDrawAlpha(255), 1.f);
    runFor(400);
    EXPECT_NEAR(first->GetDrawAlpha(255), 128.f / 255.f, 0.01f);
}

} // namespace
