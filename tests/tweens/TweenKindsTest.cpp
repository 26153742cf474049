// The tween kinds: what each step changes on its target, the immovable-collider correction
// of moves, and the kinds' own ends.

#include "TweenWorld.h"

#include "components/ColourComponent.h"
#include "components/Collider.h"
#include "components/TileConfiguration.h"
#include "components/Volume.h"
#include "expr/Token.h"
#include "expr/VNVar.h"
#include "gamestate/SysVars.h"
#include "input/Cursor.h"

using namespace krw;
using namespace tweentest;

namespace {

using Vec3 = CoreMath::Vector3<float>;

// The fixture hands execTween exact step times on one object, so each case controls the clock to
// the millisecond. A step taken while the clock stands at 0 counts at most 1 ms, which lists
// beginning with 0, 1 get past; replaced_running_tween lifts that limit.
class TweenKindsTest : public TweenWorld
{
protected:
    void SetUp() override
    {
        TweenWorld::SetUp();
        box = Obj(L"box");
        Add<CColour>(*box);
        Add<CVolume>(*box);
    }

    Vec3 Pos() { return Transform(*box).GetPositionAtCreateOrigin(); }

    // A living collider_rect child of the box whose collider prevents entry.
    void GiveCollider()
    {
        // Without a child like this a move asks for no block at all, so the tests that set a wall
        // call this first.
        auto child = Obj(L"box_collider", box, NType::collider_rect);
        Add<CCollider>(*child)._data.prevent_entry = true;
    }

    // An immovable floor at y = level and a wall at x = level: each pushes back what
    // crosses it.
    void FloorAt(float level)
    {
        // The callback reads the position when it is called, so it judges the place the step has
        // just moved the box to. With level 10 and y at 12 it returns -2 on axis 3, which brings y
        // back to 10; at y 10 or less it returns an empty block.
        wall = [this, level](const std::wstring&) {
            const float y = Pos().y;
            return y > level ? ImmovableBlock{level - y, 3} : ImmovableBlock{};
        };
    }
    void WallAt(float level)
    {
        // The same rule for x, marked as axis 1: with level 2 and x at 3.2 the push is -1.2.
        wall = [this, level](const std::wstring&) {
            const float x = Pos().x;
            return x > level ? ImmovableBlock{level - x, 1} : ImmovableBlock{};
        };
    }

    // The tween on the box, its steps run one after another; the results.
    std::vector<uint8_t> Steps(TweenInfo& tween, const std::vector<double>& steps)
    {
        // A target the test has set stays. The tween comes by reference, so its target, clock and
        // extra_data carry over to the next call with the same tween.
        if (std::holds_alternative<std::monostate>(tween.target))
            tween.target = box.get();
        // One result per step: 0 while the tween runs on, 1 when it has ended, 2 when a delayed
        // destroy has come due. The loop does not stop at an end, so a list should not go past it.
        std::vector<uint8_t> results;
        for (double step : steps)
            results.push_back(CTweenMgr::GetInstance().execTween(tween, step));
        return results;
    }

    void SetVar(const std::wstring& name, VNVar value)
    {
        run.Sys().variables.pushCurVal().insert_or_assign(name, std::move(value));
    }

    std::shared_ptr<TestObj> box;
};

TEST_F(TweenKindsTest, AColourChannelWrapsToItsLowEightBits)
{
    // Red from 200 to 300 over 100 ms; the first step counts 1 ms of the time.
    Get<CColour>(*box).SetColour({0, 0, 0, 255});
    TweenInfo tween = Tween(TweenType::colour, 100, {200, 0, 0, 255}, {300, 0, 0, 255});
    // The steps bring the clock to 0, 1, 55, 56, 99 and 100 ms at one unit of red per ms. Red is
    // 255 at 55 ms, 256 shows as 0 one step later, 299 shows as 43 and 300 as 44.
    const struct
    {
        double step;
        float red;
    } steps[] = {{0, 200}, {1, 201}, {54, 255}, {1, 0}, {43, 43}, {1, 44}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.step);
        // The same tween is stepped on each pass, so the rows depend on one another and on their
        // order.
        Steps(tween, {step.step});
        EXPECT_EQ(Get<CColour>(*box).GetColour().r, step.red);
    }
}

TEST_F(TweenKindsTest, EachKindOnItsTarget)
{
    struct Case
    {
        const char* what;
        // The tween is made inside the loop, after position and rotation are reset, so a maker may
        // also prepare the box. Colour, volume and scale are not reset between cases; a case that
        // needs a certain start sets it itself.
        std::function<TweenInfo()> make;
        std::vector<double> steps;
        std::vector<uint8_t> results;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a colour past 255 wraps to its low eight bits",
         [] { return Tween(TweenType::colour, 100, {200, 0, 0, 255}, {300, 0, 0, 255}); }, {0, 1, 55, 35, 9},
         {0, 0, 0, 0, 1},
         [this] {
             // The steps add up to 100 ms, the whole run, so the end value 300 is applied and 300
             // - 256 leaves 44.
             EXPECT_EQ(Get<CColour>(*box).GetColour(), (CoreMath::Colour{44, 0, 0, 255}));
         }},
        {"a volume past 255 wraps: 300 is 44", [] { return Tween(TweenType::volume, 0, {0}, {300}); }, {0}, {1},
         [this] { EXPECT_EQ(Get<CVolume>(*box).val, 44.0f); }},
        {"a volume below 0 wraps: -40 is 216", [] { return Tween(TweenType::volume, 0, {10}, {-40}); }, {0}, {1},
         [this] { EXPECT_EQ(Get<CVolume>(*box).val, 216.0f); }},
        {"a volume in between drops its fraction", [] { return Tween(TweenType::volume, 0, {10}, {99.9f}); }, {0},
         {1}, [this] { EXPECT_EQ(Get<CVolume>(*box).val, 99.0f); }},
        {"hsl to green keeps the alpha",
         [this] {
             // The hsl lists hold three values and no alpha, so the odd 99 set here can only
             // survive if the step takes alpha from the current colour.
             Get<CColour>(*box).SetColour({255, 0, 0, 99});
             return Tween(TweenType::hsl, 0, {0, 100, 50}, {120, 100, 50});
         },
         {0}, {1}, [this] { EXPECT_EQ(Get<CColour>(*box).GetColour(), (CoreMath::Colour{0, 255, 0, 99})); }},
        {"move_r 5 puts z at 500", [] { return Tween(TweenType::move_r, 0, {0}, {5}); }, {0}, {1},
         [this] { EXPECT_FLOAT_EQ(Pos().z, 500); }},
        {"zoom_y", [] { return Tween(TweenType::zoom_y, 100, {100}, {300}); }, {0, 1, 49}, {0, 0, 0},
         [this] { EXPECT_FLOAT_EQ(Transform(*box).GetScalePercent().y, 200); }},
        {"local_move_x along the turned x axis",
         [this] {
             // A quarter turn about z lays the box's own x axis along the world's y axis, so the
             // move has to show up in y.
             Transform(*box).SetRotation({0, 0, 90});
             TweenInfo tween = Tween(TweenType::local_move_x, 1000, {0}, {100});
             // Without this the single step of 500 ms would count as 1 ms. Counted whole it is
             // half of 1000 ms, hence 50 of the 100 units.
             tween.replaced_running_tween = true;
             return tween;
         },
         {500}, {0},
         [this] {
             EXPECT_NEAR(Pos().x, 0, 1e-3);
             EXPECT_NEAR(Pos().y, 50, 1e-3);
         }},
        {"local_move_z at a speed when endless",
         [] {
             TweenInfo tween = Tween(TweenType::local_move_z, 0, {0}, {40});
             // For an endless move the end value acts as a speed: 40 units per second over 250 +
             // 250 ms gives 20. The first step counts whole here, since 1 + 250 ms would give
             // about 10.
             tween.duration.type = TweenInfo::endless;
             return tween;
         },
         {250, 250}, {0, 0}, [this] { EXPECT_NEAR(Pos().z, 20, 1e-3); }},
        {"delayed destroy at 500 ms",
         [] { return Tween(TweenType::delayed_destroy, 500, {}, {}); }, {0, 1, 400, 98, 1}, {0, 0, 0, 0, 2}, [] {}},
        {"delayed destroy of another duration type",
         [] {
             TweenInfo tween = Tween(TweenType::delayed_destroy, 500, {}, {});
             // A delayed destroy counts down with a total time only. With this type it ends at its
             // first step with 1, not with the 2 that stands for destroying.
             tween.duration.type = TweenInfo::endless_timed;
             return tween;
         },
         {0}, {1}, [] {}},
        {"kind none changes nothing", [] { return Tween(TweenType::none, 100, {0}, {1}); }, {0, 1, 99}, {0, 0, 1},
         [] {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform(*box).SetPositionAtCreateOrigin({0, 0, 0});
        Transform(*box).SetRotation({0, 0, 0});
        // Must follow the two resets above, because the maker of local_move_x turns the box and a
        // later reset would undo it.
        TweenInfo tween = c.make();
        EXPECT_EQ(Steps(tween, c.steps), c.results);
        c.check();
    }
}

TEST_F(TweenKindsTest, MissingComponentsAndShortListsEndTheTween)
{
    // Only a tween control is added to this object, so the move lacks a component it needs and
    // ends at its first step although its duration is 100 ms.
    auto bare = krwtest::MakeObj(L"bare");
    krwtest::Add<CTweenCtrl>(*bare);
    TweenInfo move = Tween(TweenType::move_x, 100, {0}, {10});
    move.target = bare.get();
    EXPECT_EQ(CTweenMgr::GetInstance().execTween(move, 0), TWEEN_FINISHED);

    struct Case
    {
        TweenInfo tween;
        const wchar_t* expression;
        const wchar_t* function;
    };
    // The value lists fit here; what fails is extra_data, which a speed tween needs with exactly
    // one entry.
    TweenInfo speed = Tween(TweenType::speed_x, 100, {1}, {2});
    TweenInfo jump = Tween(TweenType::jump, 100, {1}, {2});
    // Three entries satisfy the jump's need for extra_data, so the check that fails is the one on
    // initVals, which has one value instead of two.
    jump.extra_data = {0, 0, 0};
    // The array is not const because Steps writes the target and the clock into each tween. The
    // last row differs in kind: its lists have unequal sizes, two against one, which applyTween
    // itself catches before the move is reached.
    Case cases[] = {
        {Tween(TweenType::colour, 100, {1, 2}, {3, 4}), L"tweenInfo.initVals.size() >= 4", L"applyTween_Colour"},
        {Tween(TweenType::hsl, 100, {1, 2}, {3, 4}), L"tweenInfo.initVals.size() >= 3", L"applyTween_HSL"},
        {Tween(TweenType::move_y, 100, {}, {}), L"tweenInfo.initVals.size() >= 1", L"applyTween_Move"},
        {Tween(TweenType::rotate_z, 100, {}, {}), L"tweenInfo.initVals.size() >= 1", L"applyTween_Rotate"},
        {Tween(TweenType::zoom_y, 100, {}, {}), L"tweenInfo.initVals.size() >= 1", L"applyTween_Zoom"},
        {Tween(TweenType::local_move_x, 100, {}, {}), L"tweenInfo.destVals.size() >= 1", L"applyTween_LocalMove"},
        {Tween(TweenType::tile_move_y, 100, {}, {}), L"tweenInfo.initVals.size() >= 1", L"applyTween_TileMove"},
        {speed, L"tweenInfo.extra_data.size() == 1", L"applyTween_Speed"},
        {Tween(TweenType::volume, 100, {1, 2}, {3, 4}), L"initVals.size() == 1", L"applyTween_Volume"},
        {Tween(TweenType::shader, 100, {1, 2}, {3, 4}), L"initVals.size() == 1", L"applyTween_Shader"},
        {jump, L"tweenInfo.initVals.size() == 2", L"applyTween_Jump"},
        {Tween(TweenType::move_x, 100, {1, 2}, {3}), L"tweenInfo.initVals.size() == tweenInfo.destVals.size()",
         L"applyTween"},
    };
    // The tile move needs its configuration to reach its values. A list shorter than a kind
    // reads ends the tween before a value past its end is read: the box stays as it was.
    Add<CTileConfiguration>(*box);
    // Three different coordinates make a write to a wrong axis visible as well.
    Transform(*box).SetPositionAtCreateOrigin({5, 6, 7});
    Transform(*box).SetScalePercent({100, 100, 100});
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        // Clearing per case keeps a line logged by an earlier row from satisfying the checks
        // below.
        run.log.Clear();
        EXPECT_EQ(Steps(c.tween, {0}), std::vector<uint8_t>{TWEEN_FINISHED});
        EXPECT_EQ(Pos(), Vec3(5, 6, 7));
        EXPECT_EQ(Transform(*box).GetScalePercent(), Vec3(100, 100, 100));
        EXPECT_TRUE(run.log.Contains(std::wstring(L"FAILED CHECK: ") + c.expression));
        EXPECT_TRUE(run.log.Contains(std::wstring(L"FUNCTION:") + c.function + L"\n"));
        // A short list is the kind's expression alone; the stepper's own size check names
        // the two sizes.
        if (std::wstring_view(c.function) != L"applyTween")
        {
            EXPECT_FALSE(run.log.Contains(L"INFO:"));
        }
    }

    // A name target reaching a kind that changes an object.
    TweenInfo named = Tween(TweenType::zoom_x, 100, {0}, {1});
    // Steps fills in the box only for an unset target, so this name reaches the zoom as it is and
    // fails the check for an object.
    named.target = std::wstring(L"box");
    run.log.Clear();
    EXPECT_EQ(Steps(named, {0}), std::vector<uint8_t>{TWEEN_FINISHED});
    EXPECT_TRUE(run.log.Contains(L"std::holds_alternative<NObj*>(tweenInfo.target)"));
}

TEST_F(TweenKindsTest, SpeedStopsWhenBlockedOnItsAxis)
{
    GiveCollider();
    const auto speedX = [] {
        // The two speeds differ by a hair because equal start and end values would finish the
        // tween untouched. At 100 units per second, 16 ms counted whole move the box by 1.6.
        TweenInfo tween = Tween(TweenType::speed_x, 1000, {100}, {100.01f});
        tween.extra_data = {0};
        tween.replaced_running_tween = true;
        return tween;
    };
    TweenInfo free = speedX();
    EXPECT_EQ(Steps(free, {16}), std::vector<uint8_t>{0});
    EXPECT_NEAR(Pos().x, 1.6, 1e-3);

    // A wall at 2: the next step crosses it, stops at it and ends.
    WallAt(2);
    // The box still stands at 1.6, so this step takes it to 3.2; the wall returns -1.2, which
    // leaves it at 2.
    TweenInfo blocked = speedX();
    EXPECT_EQ(Steps(blocked, {16}), std::vector<uint8_t>{1});
    EXPECT_FLOAT_EQ(Pos().x, 2);

    // Pushed on another axis: the move goes on uncorrected.
    Transform(*box).SetPositionAtCreateOrigin({0, 0, 0});
    // This block pushes by -5 on axis 3 wherever the box is. The x move must neither end nor apply
    // the push, so y stays 0.
    wall = [](const std::wstring&) { return ImmovableBlock{-5, 3}; };
    TweenInfo aside = speedX();
    EXPECT_EQ(Steps(aside, {16}), std::vector<uint8_t>{0});
    EXPECT_NEAR(Pos().x, 1.6, 1e-3);
    EXPECT_FLOAT_EQ(Pos().y, 0);
}

TEST_F(TweenKindsTest, AccelerationStopFlags)
{
    GiveCollider();
    WallAt(3);
    struct Case
    {
        float flags;
        float x;
        float speed;
    };
    // 1000 units/s² for 100 ms from rest: 5 units, 100 units/s; the wall at 3.
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {4, 3, 100}, {0, 3, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Transform(*box).SetPositionAtCreateOrigin({0, 0, 0});
        TweenInfo tween = Tween(TweenType::acceleration_x, 1000, {1000}, {1000.001f});
        // The first entry is the running speed, which the step updates and the test reads back;
        // the second holds the stop flags.
        tween.extra_data = {0, c.flags, 0};
        tween.replaced_running_tween = true;
        EXPECT_EQ(Steps(tween, {100}), std::vector<uint8_t>{0});
        EXPECT_NEAR(Pos().x, c.x, 1e-3);
        EXPECT_NEAR(tween.extra_data[0], c.speed, 1e-2);
    }
}

TEST_F(TweenKindsTest, AMoveThatStandsStillSkipsTheProbe)
{
    GiveCollider();
    TweenInfo move = Tween(TweenType::move_x, 100, {0}, {10});
    EXPECT_EQ(Steps(move, {0}), std::vector<uint8_t>{0});
    // The step at 0 ms changes no position and asks once. The next one moves the box and asks
    // twice, which makes 3.
    EXPECT_EQ(blockQueries, 1);
    EXPECT_EQ(Steps(move, {1}), std::vector<uint8_t>{0});
    EXPECT_EQ(blockQueries, 3);

    // Without a collider child that prevents entry nothing is asked.
    auto loose = Obj(L"loose");
    TweenInfo other = Tween(TweenType::move_x, 100, {0}, {10});
    other.target = loose.get();
    Steps(other, {0, 5});
    EXPECT_EQ(blockQueries, 3);
}

TEST_F(TweenKindsTest, AJumpLandsOnACollider)
{
    GiveCollider();
    FloorAt(10);
    TweenInfo jump = Tween(TweenType::jump, 0, {-300, 900}, {0, 0});
    // Endless leaves the collider as the thing that ends this jump.
    jump.duration.type = TweenInfo::endless;
    jump.extra_data = {-300, 1, 0};
    // Up is negative y, so the highest point is the minimum. Starting at -300 with 900 units/s²
    // downwards, the top is 300² / (2 * 900) = 50 above the start; the tolerance covers the 20 ms
    // sampling.
    float highest = 0;
    int steps = 0;
    uint8_t result = 0;
    // The fall reaches 10 after about 0.7 s, some 35 steps. The limit of 100 keeps a jump that
    // fails to land from looping for ever.
    while (result == 0 && steps++ < 100)
    {
        result = Steps(jump, {20}).front();
        highest = std::min(highest, Pos().y);
    }
    EXPECT_EQ(result, 1);
    EXPECT_FLOAT_EQ(Pos().y, 10);
    EXPECT_NEAR(highest, -50, 1);

    // With only the stop sign the jump rests on the floor and goes on.
    Transform(*box).SetPositionAtCreateOrigin({0, 0, 0});
    TweenInfo rest = Tween(TweenType::jump, 0, {-300, 900}, {0, 0});
    rest.duration.type = TweenInfo::endless;
    rest.extra_data = {-300, 0, 1};
    // 60 steps are 1200 ms, well past the landing, so the last check shows the box held on the
    // floor.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(Steps(rest, {20}).front(), 0);
    EXPECT_FLOAT_EQ(Pos().y, 10);
}

TEST_F(TweenKindsTest, ATileMoveTakesACellWithinAQuarterOfIt)
{
    CTileConfiguration& tiles = Add<CTileConfiguration>(*box);
    tiles.destination_route = {{1, 0}, {2, 0}};
    Transform(*box).SetPositionXY(16, 0);
    // 64 units for two cells make a cell 32 wide, and a quarter of it 8. After 300 ms x is 35.2,
    // still 12.8 short of the first cell's 48; after 400 ms it is 41.6, 6.4 short, and the cell is
    // taken from the route.
    TweenInfo walk = Tween(TweenType::tile_move_x, 1000, {16}, {80});
    walk.replaced_running_tween = true;
    Steps(walk, {300});
    EXPECT_EQ(tiles.destination_route.size(), 2u);
    Steps(walk, {100});
    ASSERT_EQ(tiles.destination_route.size(), 1u);
    EXPECT_EQ(tiles.GetCurrentTileXY(), (CoreMath::Vector2<int>{1, 0}));
}

TEST_F(TweenKindsTest, VariableChanges)
{
    SetVar(L"n", VNVar(0, VNVarRange::TEMP_GLOBAL));
    SetVar(L"t", VNVar(L"text", VNVarRange::TEMP_GLOBAL));
    TweenInfo count = Tween(TweenType::var_change, 100, {0}, {10});
    count.target = std::wstring(L"n");
    count.replaced_running_tween = true;
    EXPECT_EQ(Steps(count, {25}), std::vector<uint8_t>{0});
    const Calc::Token& value = *run.Sys().variables.getCurVal().at(L"n").value;
    // A quarter of the way from 0 to 10 is stored with its fraction, while the token keeps its
    // INTEGER type.
    EXPECT_EQ(value.number, 2.5);
    EXPECT_EQ(value.type, Calc::TokenType::INTEGER);

    struct Case
    {
        const wchar_t* name;
        const wchar_t* line;
    };
    const Case cases[] = {{L"t", L"var: 't' type is not a number"}, {L"nobody", L"var: 'nobody' does not exist"}};
    for (const Case& c : cases)
    {
        TweenInfo tween = Tween(TweenType::var_change, 100, {0}, {10});
        tween.target = std::wstring(c.name);
        EXPECT_EQ(Steps(tween, {0}), std::vector<uint8_t>{1});
        EXPECT_TRUE(run.log.ErrorsLoggedIn(c.line, L"applyTween_VarChange"));
        EXPECT_TRUE(run.log.Contains(c.line));
    }
    // The failed tween must leave the text variable alone, both its type and its quoted literal.
    EXPECT_EQ(run.Sys().variables.getCurVal().at(L"t").value->type, Calc::TokenType::STRING);
    EXPECT_EQ(run.Sys().variables.getCurVal().at(L"t").value->literal, L"\"text\"");
}

TEST_F(TweenKindsTest, MovingTheCursorObjectWarpsThePointer)
{
    auto cursor = std::make_shared<NCursor>(L"cursor");
    cursor->GetAbstractState(NStateGetMethod::PUSH).EmplaceComponent(std::make_unique<CTransform>());
    // Being registered here is what ties the object to the pointer: the same move on the box below
    // adds no warp.
    CoreHelper::Entities().pMouseCursor = cursor;
    TweenInfo move = Tween(TweenType::move_x, 0, {0}, {640});
    move.target = cursor.get();
    EXPECT_EQ(Steps(move, {0}), std::vector<uint8_t>{1});
    // Warps are given in window pixels, so the expected point goes through the same conversion and
    // loses its fraction.
    const CoreMath::Vector2<float> window = CInputMgr::GetInstance().ScreenToWindowPos({640, 0});
    ASSERT_EQ(devices->warps.size(), 1u);
    EXPECT_EQ(devices->warps[0], (CoreMath::Vector2<int>{static_cast<int>(window.x), static_cast<int>(window.y)}));

    TweenInfo other = Tween(TweenType::move_x, 0, {0}, {640});
    Steps(other, {0});
    EXPECT_EQ(devices->warps.size(), 1u);
    // Entities outlives this test's objects, so the registration is taken back.
    CoreHelper::Entities().pMouseCursor = nullptr;
}

TEST_F(TweenKindsTest, DelayedDestroyDestroysTheObjectThroughItsTweenControl)
{
    TweenInfo destroy = Tween(TweenType::delayed_destroy, 500, {}, {});
    ASSERT_TRUE(Tweens(*box).PushTween(destroy));
    // The first frame counts 1 ms, so 32 frames make 1 + 31 * 16 = 497 ms, just short of 500. The
    // 33rd brings 513 and the object goes.
    for (int frame = 0; frame < 32; ++frame)
        Frame(16);
    EXPECT_TRUE(box->IsAlive());
    Frame(16);
    EXPECT_FALSE(box->IsAlive());
}

} // namespace
