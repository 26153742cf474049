// The trackbar in the 1280 x 720 scene: dragging its knob writes the bound variable, the
// knob follows the variable, its sounds, what a missing or non-number variable does, and
// its save element.

#include "input/Trackbar.h"

#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Clickable.h"
#include "components/ColourComponent.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "input/UiScene.h"
#include "objects/ObjHelper.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "sprites/NSprite.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>

using namespace krw;
using namespace uitest;

namespace {

// The fixture builds a bar bound to a variable, moves the pointer and steps the bar with a button
// state, then reads the variable, the knob's transform or the drawn pixels. The knob images are 20
// px wide, so a knob centred on a point has its left edge 10 px before it; the -10 in the expected
// positions comes from there.
class TrackbarTest : public UiScene
{
protected:
    void SetUp() override
    {
        UiScene::SetUp();
        // One colour for each look, so that a single pixel tells which image is drawn: red
        // untouched, green touched, blue clicked.
        Image("knob.png", 20, 20, kRed);
        Image("knob_on.png", 20, 20, kGreen);
        Image("knob_down.png", 20, 20, kBlue);
        // Not square, which lets the vertical test tell half the width (10) from half the height
        // (20).
        Image("tall.png", 20, 40, kRed);
    }
    // WithDefaults fills the images left out here: highlighted takes the clicked image and
    // disabled the untouched one, as the save test's XML shows.
    static UIBasicRes Knob(const wchar_t* untouched = L"knob.png")
    {
        UIBasicRes res;
        res.image_untouched = untouched;
        res.image_touched = L"knob_on.png";
        res.image_clicked = L"knob_down.png";
        return UIBasicRes::WithDefaults(res);
    }
    // Replaces the whole variable, its type included, whereas a drag changes only the number
    // inside it.
    void SetVar(const std::wstring& name, const VNVar& value) { Vars().variables.pushCurVal()[name] = value; }
    // The variable must exist, since at() throws for an unknown name. The reference points into
    // the current map, so use it at once.
    const Calc::Token& Var(const std::wstring& name) { return *Vars().variables.getCurVal().at(name).value; }
    // A horizontal bar from x 100 to 300 at y 300, bound to "vol" with the range.
    std::shared_ptr<NTrackbar> Bar(int32_t start, int32_t end, const UIBasicRes& res = Knob(),
                                   const std::wstring& var = L"vol")
    {
        // Create gives null for a variable or an image it cannot use. Such a bar never reaches the
        // root, and the tests check for the null.
        std::shared_ptr<NTrackbar> bar = NTrackbar::Create(L"t", 100, 300, 0, true, 200, var, start, end, res, 0);
        if (bar)
            AddToRoot(bar);
        return bar;
    }
    // The position is relative to the bar's start. On the scene the knob's centre is at 100 + x +
    // 10, so x = 40 means a centre at 150.
    static CTransform& KnobTransform(NTrackbar& bar)
    {
        return *bar.GetTrackball()->GetState().FindComponent<CTransform>();
    }
    size_t ErrorLinesWith(std::wstring_view text)
    {
        // Only lines logged as errors count; the same text at another level is passed over.
        size_t count = 0;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.type == LogType::Error && line.text.find(text) != std::wstring::npos)
                ++count;
        return count;
    }
    // Presses on the knob where it stands, then drags to each x in turn.
    std::vector<double> Drag(NTrackbar& bar, float knobX, std::initializer_list<float> xs)
    {
        // The pointer first rests on the knob with the button up, so the press that follows starts
        // on the knob and takes hold of it.
        PointAt(knobX, 300);
        Step(bar, kUp);
        Step(bar, kDown);
        std::vector<double> values;
        for (float x : xs)
        {
            PointAt(x, 300);
            Step(bar, kHeld);
            // Read after each step, so the result has one value for each x. It is always vol that
            // is read, whichever variable the bar has.
            values.push_back(Var(L"vol").number);
        }
        // Lifted and then up bring the button back to rest, so a later drag starts from a clean
        // state.
        Step(bar, kLifted);
        Step(bar, kUp);
        return values;
    }
};

TEST_F(TrackbarTest, DraggingMapsTheSpanOntoTheRange)
{
    const struct
    {
        const char* what;
        int32_t start, end;
        // The initial value equals the start of the range in each case, which puts the knob's
        // centre at x 100, where the drag picks it up.
        float initial, knobX;
        std::vector<double> values; // at x 150, 400 (past the end), 50 (before the start), 200
    } cases[] = {
        {"rising range", 0, 100, 0, 100, {25, 100, 0, 50}},
        {"falling range", 100, 0, 100, 100, {75, 0, 100, 50}},
        {"range through zero", -100, 100, -100, 100, {-50, 100, -100, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVar(L"vol", VNVar(c.initial, VNVarRange::GLOBAL));
        std::shared_ptr<NTrackbar> bar = Bar(c.start, c.end);
        ASSERT_NE(bar, nullptr);
        EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().x, -10.f) << "the knob sits at the start";
        // The value is start + (x - 100) / 200 * (end - start), with x held within 100 and 300. At
        // 150 the share is 0.25: 25 for 0 to 100, 75 for 100 to 0, and -50 for -100 to 100. At 400
        // it stops at the end value, at 50 at the start value.
        EXPECT_EQ(Drag(*bar, c.knobX, {150, 400, 50, 200}), c.values);
        // The last x was 200, half of the span: 0.5 * 200 - 10 = 90.
        EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().x, 90.f) << "and follows the value";
        // The next case makes a bar of the same name, so this one has to go first.
        bar->Destroy();
    }
}

TEST_F(TrackbarTest, TheKnobFollowsTheVariable)
{
    const struct
    {
        const char* what;
        float value;
        // The share of the range times 200, less 10: 25 gives 0.25 * 200 - 10 = 40. Values outside
        // are held to the ends, 200 - 10 = 190 and 0 - 10 = -10.
        float knobX;
    } cases[] = {
        {"inside the range", 25, 40},
        {"above the range: the end", 150, 190},
        {"below the range: the start", -20, -10},
    };
    SetVar(L"vol", VNVar(0, VNVarRange::GLOBAL));
    std::shared_ptr<NTrackbar> bar = Bar(0, 100);
    ASSERT_NE(bar, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVar(L"vol", VNVar(c.value, VNVarRange::GLOBAL));
        // Far from the knob and with the button up, so the variable alone can move it.
        PointAt(600, 600);
        Step(*bar, kUp);
        EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().x, c.knobX);
        EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().y, -10.f);
        // Only the knob's place is limited to the range. A variable of 150 stays 150 until someone
        // drags.
        EXPECT_EQ(Var(L"vol").number, c.value) << "the variable is not written";
    }
    // Drawn where it stands: centred on (100 + 200 x 0.25, 300) for 25.
    SetVar(L"vol", VNVar(25, VNVarRange::GLOBAL));
    Step(*bar, kUp);
    Frame();
    // The knob covers x 140 to 159 and y 290 to 309; the two pixels checked next lie just outside
    // it, left and right.
    EXPECT_EQ(CountOtherThan({140, 290, 20, 20}, kRed), 0);
    EXPECT_EQ(At(139, 300), kClear);
    EXPECT_EQ(At(160, 300), kClear);
}

TEST_F(TrackbarTest, AnIntegerVariableTakesTheFractionInPlace)
{
    SetVar(L"vol", VNVar(0, VNVarRange::GLOBAL));
    ASSERT_EQ(Var(L"vol").type, Calc::TokenType::INTEGER);
    std::shared_ptr<NTrackbar> bar = Bar(0, 100);
    ASSERT_NE(bar, nullptr);
    // 51 px of 200 are 0.255 of the range, so 25.5. The fraction is kept although the token is an
    // integer.
    EXPECT_EQ(Drag(*bar, 100, {151}), std::vector<double>{25.5});
    // The drag writes the number into the existing token and leaves its type alone, so an INTEGER
    // can hold a fraction afterwards.
    EXPECT_EQ(Var(L"vol").type, Calc::TokenType::INTEGER);
}

TEST_F(TrackbarTest, TheSounds)
{
    SetVar(L"vol", VNVar(0, VNVarRange::GLOBAL));
    UIBasicRes res = Knob();
    res.sound_touched = L"t.wav";
    // The space in the name shows that the file is quoted in the command line the bar issues.
    res.sound_clicked = L"my c.wav";
    std::shared_ptr<NTrackbar> bar = Bar(0, 100, res);
    ASSERT_NE(bar, nullptr);
    const std::wstring touched = L"soundEffect \"vn_t_sound\" \"t.wav\"";
    const std::wstring clicked = L"soundEffect \"vn_t_sound\" \"my c.wav\"";
    struct StepCase
    {
        const char* what;
        float x, y;
        TriggerKeyState left;
        std::vector<std::wstring> lines;
        Rgba knob;
    };
    // The steps build on each other and must keep their order. Each list holds just the commands
    // of its own step: a sound comes once, on entering the knob or on pressing it, and is not
    // repeated while the button is held. The knob keeps its clicked look through the release and
    // goes back to red on the idle step after it.
    const StepCase steps[] = {
        {"away", 600, 600, kUp, {}, kRed},
        {"onto the knob", 100, 300, kUp, {touched}, kGreen},
        {"press", 100, 300, kDown, {clicked}, kBlue},
        {"drag far outside the knob", 200, 500, kHeld, {}, kBlue},
        {"release anywhere", 200, 500, kLifted, {}, kBlue},
        {"idle again", 200, 500, kUp, {}, kRed},
    };
    for (const StepCase& s : steps)
    {
        SCOPED_TRACE(s.what);
        PointAt(s.x, s.y);
        Step(*bar, s.left);
        EXPECT_EQ(Lines(), s.lines);
        Frame();
        // The middle of the knob wherever it now stands. After the drag that is 100 + 90 + 10 =
        // 200.
        const float knobX = 100.f + KnobTransform(*bar).GetPositionXY().x + 10.f;
        EXPECT_EQ(At(int(knobX), 300), s.knob);
    }
    // Only x counts on a horizontal bar: the pointer at (200, 500) is far below it, yet gives half
    // the range.
    EXPECT_EQ(Var(L"vol").number, 50.0) << "the drag outside the knob went on";
}

// The knob driven through the input manager's events, each window of events followed by one
// tick: the drag writes the pointer's place in the ticks that read the button held, and the
// release ends it wherever it came without writing; a trackbar that cannot take input keeps
// its press and writes nothing. The bar runs from x 100 to 300 over 0 to 100, its knob at 0.
TEST_F(TrackbarTest, TheDragWritesInTheTicksThatReadTheButtonHeld)
{
    struct Event
    {
        enum
        {
            move,
            press,
            release,
            lock,
            unlock,
        } kind;
        // Used by move only; the other kinds leave it at 0.
        float x = 0;
    };
    const Event press{Event::press}, release{Event::release}, lock{Event::lock}, unlock{Event::unlock};
    const auto to = [](float x) { return Event{Event::move, x}; };
    struct Case
    {
        const char* what;
        // Each inner list is handed in before one tick. An empty list is a tick without events,
        // which lets a release be worked off.
        std::vector<std::vector<Event>> windows;
        double value;
    };
    // In the first case the tick at 200 still reads the button held and writes 50. In the second,
    // the move to 660 shares its window with the release, so no tick reads the button held there
    // and the value stays 0, not 100. The third shows that a value written earlier survives such a
    // release.
    const Case cases[] = {
        {"dragged to 200, released in the next window", {{to(100)}, {press}, {to(200)}, {release}, {}}, 50},
        {"moved 560 px and released in one window", {{to(100)}, {press}, {to(660), release}, {}}, 0},
        {"dragged to 200, then moved 560 px and released in one window",
         {{to(100)}, {press}, {to(200)}, {to(660), release}, {}},
         50},
        {"pressed and released in one window, moved 560 px before the release counts",
         {{to(100)}, {press, release}, {to(660)}, {}},
         0},
        {"input locked while moved and released", {{to(100)}, {press}, {lock}, {to(200)}, {release}, {}, {unlock}, {}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVar(L"vol", VNVar(0, VNVarRange::GLOBAL));
        std::shared_ptr<NTrackbar> bar = Bar(0, 100);
        ASSERT_NE(bar, nullptr);
        const CClickable& clickable = *bar->GetState().FindComponent<CClickable>();
        auto& locked = Vars().input_locked_screenspaces;
        // One idle tick away from the bar, so the first move in the case is a real arrival on the
        // knob.
        PointAt(600, 600);
        Tick({bar.get()});
        for (const std::vector<Event>& window : c.windows)
        {
            for (const Event& event : window)
                switch (event.kind)
                {
                case Event::move: PointAt(event.x, 300); break;
                // The argument says whether the button went up: false is a press, true a release.
                case Event::press: Left(false); break;
                case Event::release: Left(true); break;
                // Locks the screen space the bar's own clickable belongs to, so that the bar
                // cannot take input.
                case Event::lock: locked.pushCurVal().insert(clickable._screenspace_name); break;
                case Event::unlock: locked.pushCurVal().clear(); break;
                }
            Tick({bar.get()});
        }
        EXPECT_EQ(Var(L"vol").number, c.value);
        const CClickable::State end = clickable.GetState();
        // The value alone would not show a press that is stuck, so the clickable's state is
        // checked as well.
        EXPECT_TRUE(end != CClickable::State::pressed && end != CClickable::State::held) << "the drag has ended";
        bar->Destroy();
        EndOfTick();
    }
}

TEST_F(TrackbarTest, AVariableThatIsMissingOrNoNumber)
{
    SetVar(L"name", VNVar(L"text", VNVarRange::GLOBAL));
    const struct
    {
        const char* what;
        const wchar_t* var;
        const wchar_t* line;
    } cases[] = {
        {"missing", L"nosuch", L"(ExecuteTrackbar) var:'nosuch' doesn't exist!"},
        {"a text", L"name", L"(ExecuteTrackbar) var:'name' is not a number!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the count of 1 belongs to this case alone.
        _log.Clear();
        // The bar is refused at creation, and the reason is logged with the variable's name.
        EXPECT_EQ(Bar(0, 100, Knob(), c.var), nullptr);
        EXPECT_EQ(ErrorLinesWith(c.line), 1u);
    }

    // A variable that stops being a number later: one line while it lasts, the knob stays.
    SetVar(L"vol", VNVar(50, VNVarRange::GLOBAL));
    std::shared_ptr<NTrackbar> bar = Bar(0, 100);
    ASSERT_NE(bar, nullptr);
    _log.Clear();
    // The variable turns into text under a living bar. Three steps then meet the same failed
    // check, but it is logged just once.
    SetVar(L"vol", VNVar(L"loud", VNVarRange::GLOBAL));
    for (int i = 0; i < 3; ++i)
        Step(*bar, kUp);
    EXPECT_EQ(ErrorLinesWith(L"var_val && var_val->IsNumber()"), 1u);
    // The knob stays where 50 had put it: 0.5 * 200 - 10 = 90.
    EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().x, 90.f);
}

TEST_F(TrackbarTest, AKnobImageThatDoesNotLoad)
{
    SetVar(L"vol", VNVar(50, VNVarRange::GLOBAL));
    // The variable is valid here, so the image alone makes Create fail.
    EXPECT_EQ(Bar(0, 100, Knob(L"missing.png")), nullptr);
}

TEST_F(TrackbarTest, AVerticalBarSetsItsKnobBackByHalfItsWidth)
{
    SetVar(L"vol", VNVar(50, VNVarRange::GLOBAL));
    // Built directly, as Bar makes only horizontal ones. The bar starts at (300, 100) and runs 200
    // px down.
    std::shared_ptr<NTrackbar> bar = NTrackbar::Create(L"v", 300, 100, 0, false, 200, L"vol", 0, 100, Knob(L"tall.png"), 0);
    ASSERT_NE(bar, nullptr);
    AddToRoot(bar);
    // The range lies along the bar's own axis, so for a vertical bar it is y from 100 to 300.
    EXPECT_EQ(bar->GetState().position_range, (CoreMath::Vector2<int>{100, 300}));
    EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().x, -10.f);
    // 50 is the middle of the range, 100 px down, less 10. Taking half the height would give 80.
    EXPECT_FLOAT_EQ(KnobTransform(*bar).GetPositionXY().y, 100.f - 10.f) << "half the knob's width back, not its height";
    Step(*bar, kUp);
    Frame();
    // The knob starts at 300 - 10 and 100 + 90. With 40 rows it ends at y 229, so 189 and 230 are
    // the first rows outside it.
    EXPECT_EQ(CountOtherThan({290, 190, 20, 40}, kRed), 0) << "from (290, 190), 20 by 40";
    EXPECT_EQ(At(300, 189), kClear);
    EXPECT_EQ(At(300, 230), kClear);
}

TEST_F(TrackbarTest, ARangeOrSpanWithoutLengthWritesNoNan)
{
    const struct
    {
        const char* what;
        // Each case makes one divisor of the mapping zero: the range (50 - 50) when a value is
        // turned into a place, the span when a place is turned into a value.
        int32_t start, end, length;
    } cases[] = {
        {"equal range values", 50, 50, 200},
        {"a span of no length", 0, 100, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetVar(L"vol", VNVar(50, VNVarRange::GLOBAL));
        std::shared_ptr<NTrackbar> bar =
            NTrackbar::Create(L"t", 100, 300, 0, true, c.length, L"vol", c.start, c.end, Knob(), 0);
        ASSERT_NE(bar, nullptr);
        AddToRoot(bar);
        // Checked before the drag too, because the knob is placed from the variable at creation.
        EXPECT_TRUE(std::isfinite(KnobTransform(*bar).GetPositionXY().x));
        const std::vector<double> values = Drag(*bar, 100, {150, 400});
        for (double value : values)
            EXPECT_TRUE(std::isfinite(value)) << value;
        EXPECT_TRUE(std::isfinite(KnobTransform(*bar).GetPositionXY().x));
        bar->Destroy();
    }
}

TEST_F(TrackbarTest, TheSaveElementAndItsLoad)
{
    SetVar(L"vol", VNVar(25, VNVarRange::GLOBAL));
    std::shared_ptr<NTrackbar> bar = Bar(0, 100);
    ASSERT_NE(bar, nullptr);
    // Set to something other than the default so that the attribute is seen to be saved and loaded
    // again.
    bar->SetIgnoreTrans(true);
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("obj");
    element.append_attribute("name").set_value("t");
    element.append_attribute("nType").set_value(20);
    // The name, the type and the components are written by hand here, ahead of the bar's own
    // SaveToData, which adds the properties.
    bar->GetAbstractState().SaveToData(element.append_child("components"));
    bar->SaveToData(element);
    EXPECT_EQ(krwtest::XmlText(element.child("properties")),
              R"(<properties is_horizontal="true" trackVarName="vol" ignore_transparent_pixels="true">)"
              R"(<UIBasicRes image_untouched="knob.png" image_touched="knob_on.png" image_clicked="knob_down.png" )"
              R"(sound_touched="" sound_clicked="" image_highlighted="knob_down.png" image_disabled="knob.png"/>)"
              R"(<position_range x="100" y="300"/><trackVarRange x="0" y="100"/></properties>)");

    // The loaded bar is a second object. Neither the variable's value nor the knob's place is in
    // the properties; the place is worked out again from vol, still 25, as 0.25 * 200 - 10 = 40.
    const std::shared_ptr<NTrackbar> loaded = NTrackbar::CreateFromData(element);
    ASSERT_NE(loaded, nullptr);
    const sTrackbar& a = bar->GetState();
    const sTrackbar& b = loaded->GetState();
    EXPECT_EQ(b.resources, a.resources);
    EXPECT_EQ(b.position_range, a.position_range);
    EXPECT_EQ(b.is_horizontal, a.is_horizontal);
    EXPECT_EQ(b.trackVarName, a.trackVarName);
    EXPECT_EQ(b.trackVarRange, a.trackVarRange);
    EXPECT_TRUE(b.ignore_transparent_pixels);
    EXPECT_FLOAT_EQ(KnobTransform(*loaded).GetPositionXY().x, 40.f);

    // Missing vectors are reported by their loader, a missing is_horizontal reads false;
    // no resources, no trackbar.
    _log.Clear();
    pugi::xml_document bare;
    // Valid images and a valid variable, but no vectors: the bar is still made, with both ranges
    // at 0, 0.
    ASSERT_TRUE(bare.load_string(R"(<obj name="u" nType="20"><properties trackVarName="vol">)"
                                 R"(<UIBasicRes image_untouched="knob.png" image_touched="knob.png" )"
                                 R"(image_clicked="knob.png"/></properties></obj>)"));
    const std::shared_ptr<NTrackbar> defaults = NTrackbar::CreateFromData(bare.first_child());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(ErrorLinesWith(L"FAILED CHECK: !node.empty()"), 2u) << "position_range and trackVarRange";
    EXPECT_EQ(defaults->GetState().position_range, (CoreMath::Vector2<int>{0, 0}));
    EXPECT_EQ(defaults->GetState().trackVarRange, (CoreMath::Vector2<int>{0, 0}));
    EXPECT_FALSE(defaults->GetState().is_horizontal);

    _log.Clear();
    // A failed data check is reported once and then remembered. Forgetting it makes sure that the
    // failure below is logged again and can be counted.
    ForgetReportedDataChecks();
    pugi::xml_document noRes;
    ASSERT_TRUE(noRes.load_string(R"(<obj name="u" nType="20"><properties trackVarName="vol"/></obj>)"));
    EXPECT_EQ(NTrackbar::CreateFromData(noRes.first_child()), nullptr);
    EXPECT_EQ(ErrorLinesWith(L"FAILED CHECK: resources"), 1u);
}

TEST_F(TrackbarTest, TheBacklogScrollBarIsSavedWithoutPropertiesAndLoadsAsNone)
{
    SetVar(L"vol", VNVar(25, VNVarRange::GLOBAL));
    std::shared_ptr<NTrackbar> bar =
        NTrackbar::Create(NTrackbar::kBacklogScrollbar, 100, 300, 0, true, 200, L"vol", 0, 100, Knob(), 0);
    ASSERT_NE(bar, nullptr);
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("obj");
    element.append_attribute("name").set_value(NHelper::toUtf8(NTrackbar::kBacklogScrollbar).c_str());
    element.append_attribute("nType").set_value(20);
    bar->SaveToData(element);
    // first_child sees elements and not attributes, so the name and the type set above do not
    // count.
    EXPECT_FALSE(element.first_child()) << "neither the base part nor properties";
    // Its element as the object walk leaves it loads as no trackbar, reported for its
    // missing resources.
    bar->GetAbstractState().SaveToData(element.append_child("components"));
    _log.Clear();
    ForgetReportedDataChecks();
    EXPECT_EQ(NTrackbar::CreateFromData(element), nullptr);
    EXPECT_EQ(ErrorLinesWith(L"FAILED CHECK: resources"), 1u);
}

} // namespace

namespace {

// The trackbar command as a script gives it, issued by the main parser.
class TrackbarCommandTest : public TrackbarTest
{
protected:
    // Run again after each background fetch, as the waiting parser would.
    CommandResult Run(const std::wstring& line)
    {
        ParseInfo info(line);
        info.source_parser_unique_id = CParserMgr::GetInstance().BaseParser()->unique_id;
        CommandResult result = ExecuteLine(info);
        // A line that needs images answers CMD_WAIT_FETCH and has to be run again once they are
        // there. The loop ends on another result, when the worker has nothing left to do, or after
        // eight tries, so a fetch that never completes cannot hang the test.
        for (int i = 0; i < 8 && result == CMD_WAIT_FETCH && _engine.DrainWorker(); ++i)
        {
            // The fetch is over: the parser reads on, as the loader's callback lets it.
            CParserMgr::GetInstance().BaseParser()->setParserState(ParserState::PARSE_CONT);
            result = ExecuteLine(info);
        }
        return result;
    }
    static std::shared_ptr<NTrackbar> Found(const wchar_t* name)
    {
        // Null both when no object has the name and when the object is not a trackbar.
        return std::dynamic_pointer_cast<NTrackbar>(CObjHelper::getObjWithName(name));
    }
};

TEST_F(TrackbarCommandTest, TheLine)
{
    SetVar(L"vol", VNVar(50, VNVarRange::GLOBAL));
    UIBasicRes parserRes;
    parserRes.image_untouched = L"knob.png";
    // Only the untouched image is set on the parser. The bars that use its images still get
    // knob.png for all five, as parsers below expects.
    CParserMgr::GetInstance().BaseParser()->ui_basic_res.setCurVal(parserRes);
    const auto set = [](const wchar_t* untouched, const wchar_t* touched, const wchar_t* clicked,
                        const wchar_t* highlighted) {
        UIBasicRes r;
        r.image_untouched = untouched;
        r.image_touched = touched;
        r.image_clicked = clicked;
        r.image_highlighted = highlighted;
        r.image_disabled = L"knob.png";
        return r;
    };
    const UIBasicRes parsers = set(L"knob.png", L"knob.png", L"knob.png", L"knob.png");
    const struct
    {
        const char* what;
        const wchar_t* line;
        CommandResult result;
        // This and the members after it are compared only for CMD_OK; the failing rows fill them
        // with placeholders.
        UIBasicRes res;
        bool horizontal;
        float alpha;
        const wchar_t* command;
    } cases[] = {
        {"no images: the parser's", L"trackbar t 100 300 0 horizontal 200 vol 0 100", CMD_OK, parsers, true, 255, L""},
        {"one image, after the parser's fallback", L"trackbar t knob_on.png 100 300 0 horizontal 200 vol 0 100", CMD_OK,
         set(L"knob_on.png", L"knob.png", L"knob.png", L"knob.png"), true, 255, L""},
        {"three images, a misspelt orientation, a command",
         L"trackbar t knob.png knob_on.png knob_down.png 100 300 0 horizontl 200 vol 0 100 ignoreTrans jump end",
         CMD_OK, set(L"knob.png", L"knob_on.png", L"knob_down.png", L"knob.png"), false, 255, L"jump end"},
        {"the 0 variant fades in", L"trackbar0 t 100 300 0 horizontal 200 vol 100 0", CMD_OK, parsers, true, 0, L""},
        {"three images leave too few numbers", L"trackbar t a.png b.png c.png 100 300 0 horizontal 200 vol 0",
         CMD_INVALID_TOKENS, {}, true, 0, L""},
        {"a length of 0", L"trackbar t 100 300 0 horizontal 0 vol 0 100", CMD_INVALID_TOKENS, {}, true, 0, L""},
        {"equal range values are taken", L"trackbar t 100 300 0 horizontal 200 vol 50 50", CMD_OK, parsers, true, 255,
         L""},
        {"a variable that is missing", L"trackbar t 100 300 0 horizontal 200 nosuch 0 100", CMD_ERROR, {}, true, 0, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this a refused line would find the bar of the row before, and the check for null
        // would fail.
        if (std::shared_ptr<NTrackbar> old = Found(L"t"))
            old->Destroy();
        ASSERT_EQ(Run(c.line), c.result);
        const std::shared_ptr<NTrackbar> bar = Found(L"t");
        if (c.result != CMD_OK)
        {
            EXPECT_EQ(bar, nullptr);
            continue;
        }
        ASSERT_NE(bar, nullptr);
        const sTrackbar& state = bar->GetState();
        EXPECT_EQ(state.resources, c.res);
        EXPECT_EQ(state.is_horizontal, c.horizontal);
        EXPECT_EQ(state.trackVarName, L"vol");
        EXPECT_FLOAT_EQ(state.FindComponent<CColour>()->GetColour().a, c.alpha);
        EXPECT_EQ(state.FindComponent<CClickable>()->on_clicked_up_krw_command, c.command);
        // The one row with a command is also the one with ignoreTrans, so the command serves as
        // the expected flag.
        EXPECT_EQ(state.ignore_transparent_pixels, std::wstring(c.command) == L"jump end");
    }
}

TEST_F(TrackbarCommandTest, DraggedToItsMiddle)
{
    SetVar(L"vol", VNVar(0, VNVarRange::GLOBAL));
    ASSERT_EQ(Run(L"trackbar t knob.png 100 300 0 horizontal 200 vol 0 100"), CMD_OK);
    const std::shared_ptr<NTrackbar> bar = Found(L"t");
    ASSERT_NE(bar, nullptr);
    // The middle of the bar, 100 px of 200, gives 50.
    EXPECT_EQ(Drag(*bar, 100, {200}), std::vector<double>{50});
    // A second line of the same name replaces it.
    ASSERT_EQ(Run(L"trackbar t knob.png 100 400 0 horizontal 200 vol 0 100"), CMD_OK);
    // Holding bar keeps the replaced object in memory, so the comparison and the IsAlive call
    // below are valid.
    EXPECT_NE(Found(L"t"), bar);
    EXPECT_FALSE(bar->IsAlive());
}

} // namespace
