// Which pick candidates of an update fire: the touch filter range of the screen space on top
// chooses every candidate, the topmost one or (an invalid range) none; afterwards the list
// is empty and keeps its storage.

#include "render/PickingMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "support/LogCapture.h"
#include "support/RecordingApp.h"

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace krw;

// Ordered comparisons with a NaN are false, which lets the table below tell a "strictly greater"
// test from a "not less" one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The managers are process-wide instances, so they are built and removed around a test body. The
// recording app is handed over by address and, being a member, is still alive when TearDown runs.
class PickingMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreMgr::CreateInstance(&_app);
        CoreMgr::GetInstance().GetVNStates().push_back(std::make_shared<VNState>());
        CPickingMgr::CreateInstance();
    }
    void TearDown() override
    {
        CPickingMgr::DestroyInstance();
        CoreMgr::GetInstance().GetVNStates().clear();
        CoreMgr::DestroyInstance();
    }

    SysVars& Vars() { return CoreHelper::SysVars(); }
    CPickingMgr& Picking() { return CPickingMgr::GetInstance(); }

    // A candidate whose callback records its name.
    PickCandidate Recording(const std::wstring& name, float order)
    {
        // The lambda copies the name but holds the fixture by pointer, so _ran lists the callbacks
        // in the order they fired, and a candidate must not run after the fixture is gone.
        return PickCandidate{name, order, [this, name] { _ran.push_back(name); }};
    }

    void SetRange(const std::wstring& screenSpace, int32_t range)
    {
        // Writes one entry under the screen space's name. A test that wants "no entry" must not
        // call this at all: an entry of 0 is a separate case, even though both let everything run.
        Vars().touchFilterRange.pushCurVal()[screenSpace] = range;
    }

    void PushScreenSpace(const std::wstring& name)
    {
        SysVars::ScreenSpaceInfo info;
        info.name = name;
        Vars().screenSpaceStack.pushCurVal().push_back(info);
    }

    size_t ErrorLines() const
    {
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            count += line.type == LogType::Error ? 1 : 0;
        return count;
    }

    krwtest::RecordingApp _app;
    krwtest::LogCapture _log;
    std::vector<std::wstring> _ran;
};

TEST_F(PickingMgrTest, TheRangeOfTheTopScreenSpaceChoosesWhatRuns)
{
    struct Case
    {
        const char* label;
        std::optional<int32_t> range;
        float order_a;
        float order_b;
        std::vector<std::wstring> ran;
        // The value in the error line; none when no error is expected.
        std::optional<int32_t> error;
    };
    // With range 1 and orders 5 and -3, a is the best when b is compared; -3 > 5 is false, so a
    // runs. With 3 and 3 the comparison is false too, and the earlier arrival is kept.
    const std::vector<Case> cases = {
        {"no entry: both, in arrival order", std::nullopt, 1.0f, 2.0f, {L"a", L"b"}, std::nullopt},
        {"0: both, in arrival order", 0, 2.0f, 1.0f, {L"a", L"b"}, std::nullopt},
        {"1: the higher order", 1, 1.0f, 2.0f, {L"b"}, std::nullopt},
        {"1: the higher order when it came first", 1, 5.0f, -3.0f, {L"a"}, std::nullopt},
        {"1: the first of two equal", 1, 3.0f, 3.0f, {L"a"}, std::nullopt},
        // Only a strictly greater depth replaces the best: a first depth that is no number
        // is never beaten, and a later one never beats.
        {"1: a first depth that is no number stays the best", 1, kNaN, -1.0f, {L"a"}, std::nullopt},
        {"1: a later depth that is no number never wins", 1, -1.0f, kNaN, {L"a"}, std::nullopt},
        {"2: the error, neither runs", 2, 1.0f, 2.0f, {}, 2},
        {"-1: the error, neither runs", -1, 1.0f, 2.0f, {}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Rebuilds the managers by hand so that a range set by an earlier case cannot reach a case
        // that needs no entry. The calls stay balanced because gtest runs SetUp before the body
        // and TearDown after it.
        TearDown();
        SetUp();
        _log.Clear();
        _ran.clear();
        if (c.range)
            SetRange(std::wstring(SysVars::kMainScreenSpace), *c.range);

        Picking().Add(Recording(L"a", c.order_a));
        Picking().Add(Recording(L"b", c.order_b));
        // Taken after both candidates are in, because adding may grow the list; from here on
        // Evaluate has to empty it without giving up its storage.
        const size_t capacity = Picking().GetCandidates().capacity();
        Picking().Evaluate();

        EXPECT_EQ(_ran, c.ran);
        EXPECT_TRUE(Picking().GetCandidates().empty());
        EXPECT_EQ(Picking().GetCandidates().capacity(), capacity);
        if (c.error)
        {
            EXPECT_EQ(ErrorLines(), 1u);
            // For range 2 the text must hold "range: 2", a line break and an opening bracket. The
            // check for ":Evaluate)" covers the end of the location without fixing what stands
            // between.
            const std::wstring text = L"CPickingMgr. Invalid button filter range: " + std::to_wstring(*c.error) + L"\n(";
            EXPECT_TRUE(_log.Contains(text));
            EXPECT_TRUE(_log.Contains(L":Evaluate)"));
        }
        else
            EXPECT_EQ(ErrorLines(), 0u);

        // The candidates are gone: the next update runs nothing of them.
        _ran.clear();
        Picking().Evaluate();
        EXPECT_TRUE(_ran.empty());
    }
}

// Range 2 is an error when candidates are present. Here even that must log nothing, so the empty
// list has to be dealt with before the range is judged.
TEST_F(PickingMgrTest, AnUpdateWithoutCandidatesDoesNothingWhateverTheRange)
{
    for (const int32_t range : {0, 1, 2})
    {
        SCOPED_TRACE(range);
        SetRange(std::wstring(SysVars::kMainScreenSpace), range);
        _log.Clear();
        Picking().Evaluate();
        EXPECT_TRUE(_log.Lines().empty());
        EXPECT_TRUE(Picking().GetCandidates().empty());
    }
}

// With range 0 both outer and second run, while range 1 picks outer since 9 beats 1. The inner
// candidates carry order 100, so they would win if they were considered; the second Evaluate shows
// they are not held over either.
TEST_F(PickingMgrTest, ACandidateHandedInByACallbackIsDroppedUnrun)
{
    for (const int32_t range : {0, 1})
    {
        SCOPED_TRACE(range);
        _ran.clear();
        SetRange(std::wstring(SysVars::kMainScreenSpace), range);
        // Enough candidates that a hand-in during the walk would have to grow the list.
        Picking().Add(PickCandidate{L"outer", 9.0f, [this] {
                                        _ran.push_back(L"outer");
                                        for (int i = 0; i < 64; ++i)
                                            Picking().Add(Recording(L"inner", 100.0f));
                                    }});
        Picking().Add(Recording(L"second", 1.0f));
        Picking().Evaluate();

        const std::vector<std::wstring> expected =
            range == 0 ? std::vector<std::wstring>{L"outer", L"second"} : std::vector<std::wstring>{L"outer"};
        EXPECT_EQ(_ran, expected);
        EXPECT_TRUE(Picking().GetCandidates().empty());
        _ran.clear();
        Picking().Evaluate();
        EXPECT_TRUE(_ran.empty());
    }
}

// In the first case main's range 1 would run b alone, but the menu has no entry, so both run. In
// the last, main's 2 would log an error if it were used in place of the menu's 0.
TEST_F(PickingMgrTest, AScreenSpacePushedOnTopUsesItsOwnEntry)
{
    struct Case
    {
        const char* label;
        std::optional<int32_t> main_range;
        std::optional<int32_t> menu_range;
        std::vector<std::wstring> ran;
    };
    const std::vector<Case> cases = {
        {"the range below does not apply to the menu", 1, std::nullopt, {L"a", L"b"}},
        {"the menu's own 1", 0, 1, {L"b"}},
        {"the menu's own 0 over an invalid range below", 2, 0, {L"a", L"b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        _ran.clear();
        _log.Clear();
        if (c.main_range)
            SetRange(std::wstring(SysVars::kMainScreenSpace), *c.main_range);
        PushScreenSpace(L"menu");
        if (c.menu_range)
            SetRange(L"menu", *c.menu_range);
        Picking().Add(Recording(L"a", 1.0f));
        Picking().Add(Recording(L"b", 2.0f));
        Picking().Evaluate();
        EXPECT_EQ(_ran, c.ran);
        EXPECT_EQ(ErrorLines(), 0u);
    }
}

} // namespace
