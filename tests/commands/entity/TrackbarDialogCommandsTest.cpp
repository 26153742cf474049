// The trackbar and dialog commands run as script lines: a slider dragged with the pointer
// writes its variable, the lengths and ranges that are refused, the order of the image
// fallback; the dialog's message, its answers and a missing or re-entered dialog script.

#include "commands/entity/TextCommandsFixture.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/ColourComponent.h"
#include "core/CoreMgr.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "input/Trackbar.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "render/PickingMgr.h"
#include "resources/NFilepath.h"
#include "script/Dialog.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"

#include <fmt/xchar.h>

using namespace krw;
using namespace texttest;

namespace {

class TrackbarDialogCommandsTest : public TextCommandsFixture
{
protected:
    // The line as a segment of that parser's script, run again while it waits for a fetch.
    CommandResult RunFrom(const Parser& parser, const std::wstring& line)
    {
        ParseInfo info(line);
        info.source_parser_unique_id = parser.unique_id;
        CommandResult result = ExecuteLine(info);
        for (int i = 0; i < 20 && result == CMD_WAIT_FETCH; ++i)
        {
            EXPECT_TRUE(_engine.DrainWorker());
            // The parser runs the segment again once the loader is idle.
            if (const std::shared_ptr<Parser> source = CParserMgr::GetInstance().GetParserByUniqueId(parser.unique_id))
                source->setParserState(ParserState::PARSE_CONT);
            result = ExecuteLine(info);
        }
        return result;
    }
    CommandResult Line(const std::wstring& line) { return RunFrom(Main(), line); }
    static std::shared_ptr<NTrackbar> Bar(const std::wstring& name)
    {
        return std::dynamic_pointer_cast<NTrackbar>(CObjHelper::getObjWithName(name));
    }
    double Var(const std::wstring& name) { return Vars().variables.getCurVal().at(name).GetNumber(); }
    std::wstring Message() { return Vars().variables.getCurVal().at(L"vn_msg_str").GetString(); }
    // The lines queued for the scripts since the last call, taken off the queue.
    static std::vector<std::wstring> Queued()
    {
        std::vector<std::wstring> lines;
        for (const TemporaryParseInfo& line : CParserMgr::GetInstance().GetTemporaries())
            lines.push_back(line.line);
        CParserMgr::GetInstance().GetTemporaries().clear();
        return lines;
    }
    static void PointAt(float x, float y)
    {
        CInputMgr& input = CInputMgr::GetInstance();
        input.UpdateMouseKrwPosition(input.ScreenToWindowPos({x, y}));
    }
    static void Step(NObj& obj, TriggerKeyState left)
    {
        CInputMgr::GetInstance().GetKrwKeyStateInfo(L"l.click").state = left;
        obj.Update();
        CPickingMgr::GetInstance().Evaluate();
        CoreMgr::GetInstance().ProcessEventFunctionQueues();
    }
};

TEST_F(TrackbarDialogCommandsTest, DraggingTheKnobToTheMiddle)
{
    Vars().variables.pushCurVal().insert_or_assign(L"vol", VNVar(0, VNVarRange::GLOBAL));
    ASSERT_EQ(Line(L"trackbar volume btn_a.png btn_b.png btn_c.png 100 300 0 horizontal 200 vol 0 100 SystemLog moved"),
              CMD_OK);
    std::shared_ptr<NTrackbar> bar = Bar(L"volume");
    ASSERT_NE(bar, nullptr);
    Frame();
    PointAt(100, 300);
    Step(*bar, TriggerKeyState::none);
    Step(*bar, TriggerKeyState::down);
    PointAt(200, 300);
    Step(*bar, TriggerKeyState::pressed);
    EXPECT_DOUBLE_EQ(Var(L"vol"), 50.0);
    Step(*bar, TriggerKeyState::up);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"SystemLog moved"});
}

TEST_F(TrackbarDialogCommandsTest, TrackbarLines)
{
    Vars().variables.pushCurVal().insert_or_assign(L"vol", VNVar(0, VNVarRange::GLOBAL));
    Main().ui_basic_res.setCurVal([] {
        UIBasicRes res;
        res.image_untouched = L"btn_a.png";
        return res;
    }());
    const struct
    {
        const wchar_t* line = {};
        CommandResult result = {};
        const wchar_t* untouched = {};
        const wchar_t* touched = {};
        float alpha = {};
    } cases[] = {
        {L"trackbar t 100 300 0 horizontal 200 vol 0 100", CMD_OK, L"btn_a.png", L"btn_a.png", 255.f},
        // The script's set is completed before the line's image replaces its own.
        {L"trackbar t btn_c.png 100 300 0 horizontal 200 vol 0 100", CMD_OK, L"btn_c.png", L"btn_a.png", 255.f},
        {L"trackbar0 t 100 300 0 vertical 200 vol 0 100", CMD_OK, L"btn_a.png", L"btn_a.png", 0.f},
        {L"trackbar t 100 300 0 horizontal 200 vol 100 0", CMD_OK, L"btn_a.png", L"btn_a.png", 255.f},
        {L"trackbar t 100 300 0 horizontal 0 vol 0 100", CMD_INVALID_TOKENS},
        {L"trackbar t 100 300 0 horizontal 200 vol 40 40", CMD_OK, L"btn_a.png", L"btn_a.png", 255.f},
        {L"trackbar t 100 300 0 horizontal -200 vol 0 100", CMD_OK, L"btn_a.png", L"btn_a.png", 255.f},
        {L"trackbar t btn_a.png btn_b.png btn_c.png 100 300 0 horizontal 200 vol", CMD_INVALID_TOKENS},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        if (auto old = Bar(L"t"))
            old->Destroy();
        CObjMgr::GetInstance().RemoveDead();
        ASSERT_EQ(Line(c.line), c.result);
        std::shared_ptr<NTrackbar> bar = Bar(L"t");
        if (c.result != CMD_OK)
        {
            EXPECT_EQ(bar, nullptr);
            continue;
        }
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetState().resources.image_untouched, c.untouched);
        EXPECT_EQ(bar->GetState().resources.image_touched, c.touched);
        EXPECT_FLOAT_EQ(bar->GetState().FindComponent<CColour>()->GetColour().a, c.alpha);
    }
    EXPECT_TRUE(std::isfinite(Vars().variables.getCurVal().count(L"vol") ? Var(L"vol") : 0.0));
}

TEST_F(TrackbarDialogCommandsTest, TheDialogAndItsAnswers)
{
    // A wait on a script's last line ends with the script: the answer lets it read on.
    _engine.Game().Data("Scripts/ask.txt", "wait msgboxSelect\nscript_fin\n");
    ASSERT_EQ(Line(L"setDialogScript \"other.txt\""), CMD_OK);
    EXPECT_EQ(Vars().sysMsgboxScript.getCurVal().filepath_from_krw_top(), L"/scripts/other.txt")
        << "the name's quotes are removed";
    ASSERT_EQ(Line(L"setDialogScript ask.txt"), CMD_OK);
    EXPECT_EQ(Vars().sysMsgboxScript.getCurVal().filepath_from_krw_top(), L"/scripts/ask.txt");

    const struct
    {
        const wchar_t* answer = {};
        std::vector<std::wstring> queued = {};
    } cases[] = {
        {L"yes", {L"jump end"}},
        {L"Yes", {}},
        {L"no", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.answer));
        ASSERT_EQ(Line(L"dialog \"Quit?\" jump end"), CMD_OK);
        EXPECT_EQ(Message(), L"Quit?");
        ASSERT_TRUE(NDialog::GetInstance().IsActive());
        const std::shared_ptr<Parser> asking =
            CParserMgr::GetInstance().GetParserByUniqueId(NDialog::GetInstance().GetParserUniqueId());
        ASSERT_NE(asking, nullptr);

        // Asked again from inside the dialog script: refused, with its line.
        _log.Clear();
        EXPECT_EQ(RunFrom(*asking, L"dialog \"Again?\""), CMD_FAILED_HANDLED);
        EXPECT_EQ(_log.Count(L"[CCommandMgr::ExecuteMessageBox] messagebox script already running. return."), 1u);
        // A second dialog while one is open changes nothing.
        EXPECT_EQ(Line(L"dialog \"Other?\" jump other"), CMD_OK);
        EXPECT_EQ(Message(), L"Quit?");

        EXPECT_EQ(Line(fmt::format(L"dialogResult {}", c.answer)), CMD_OK);
        EXPECT_EQ(Queued(), c.queued);
        EXPECT_FALSE(NDialog::GetInstance().IsActive());
        for (int i = 0; i < 5; ++i)
            CParserMgr::GetInstance().Continue(16);
    }
}

TEST_F(TrackbarDialogCommandsTest, WithoutADialogScriptTheCommandRunsAtOnce)
{
    _log.Clear();
    EXPECT_EQ(Line(L"dialog \"Quit?\" jump end"), CMD_OK);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"jump end"});
    EXPECT_FALSE(NDialog::GetInstance().IsActive());
    EXPECT_EQ(_log.Count(L"[CCommandMgr::ExecuteMessageBox] messagebox does not exist. continue"), 1u);
    // No dialog is open, yet an answer reaches the dialog: its stored command runs again for
    // yes, and nothing runs for any other answer.
    EXPECT_EQ(Line(L"dialogResult yes"), CMD_OK);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{L"jump end"});
    EXPECT_EQ(Line(L"dialogResult no"), CMD_OK);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{});

    // A script named but missing cannot be fetched: nothing runs.
    ASSERT_EQ(Line(L"setDialogScript none.txt"), CMD_OK);
    EXPECT_EQ(Line(L"dialog \"Quit?\" jump end"), CMD_ERROR);
    EXPECT_EQ(Queued(), std::vector<std::wstring>{});
}

} // namespace
