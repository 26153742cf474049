// The tween command helper: object selection, durations, methods, the skip keyword,
// current values, destinations and the loop settings.

#include "TweenWorld.h"

#include "components/ColourComponent.h"
#include "components/Location.h"
#include "components/NonDestroyable.h"
#include "components/Renderable.h"
#include "components/Volume.h"
#include "gamestate/SysVars.h"
#include "core/CommandWords.h"
#include "foundation/Helper.h"
#include "support/FailedCheckRecorder.h"
#include "tweens/TweenHelper.h"

#include <gmock/gmock.h>

using namespace krw;
using namespace tweentest;

namespace {

// Runs CTweenHelper against a small world of named objects that SetUp builds, each of which
// differs in one trait that selection looks at. Command lines are token lists wrapped in a
// TokenView. Selection and the skip keyword read trailing keywords from the end of that view and
// shorten it, so the tests check how many tokens remain as well as which objects were found. The
// later tests leave selection and check the steps that follow: reading a duration or method token,
// taking an object's current values, resolving destinations and filling in the loop settings.
// Those settings are held by the helper between calls, so the test that changes them has to put
// them back.
std::vector<std::wstring> Names(const CTweenHelper::ObjList& objs)
{
    std::vector<std::wstring> names;
    for (const auto& obj : objs)
        names.push_back(obj->GetName());
    return names;
}

// Objects: ann, bob, boa (cg), cam1 (on the camera), free (no renderable), gone (fading
// out to its destruction), plain (no tween control), other (made in another screen space).
class TweenHelperTest : public TweenWorld
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the objects below are made in the world it sets up
        // and are looked up through its list.
        TweenWorld::SetUp();
        for (const wchar_t* name : {L"ann", L"bob", L"boa", L"cam1", L"free", L"gone", L"other"})
        {
            auto obj = Obj(name);
            // "free" stays without a renderable, which lets the "!on_camera" case show that such
            // an object still counts as not on the camera.
            if (std::wstring(name) != L"free")
                Add<CRenderable>(*obj);
        }
        // The one object on the camera, so it is the one that "!on_camera" must drop for that
        // reason alone.
        Get<CRenderable>(*Named(L"cam1"))._camera_relationship = static_cast<int32_t>(CameraRelationship::on_camera);
        Add<CColour>(*Named(L"gone"));
        // What marks "gone" as dying is a running tween with killEntityWhenDone set. The object
        // itself is still there and is selected again as soon as dying objects are asked for.
        TweenInfo fadeOut = Tween(TweenType::colour, 1000, {255, 255, 255, 255}, {255, 255, 255, 0});
        fadeOut.killEntityWhenDone = true;
        Tweens(*Named(L"gone")).PushTween(fadeOut);
        // Both name and index differ from the main screen space. A plain selection therefore
        // passes "other" over, and the two screen-space keywords can be told apart by changing
        // only the index later.
        Get<CLocation>(*Named(L"other")).screenspace_name = L"menu";
        Get<CLocation>(*Named(L"other")).screenspace_index = 1;
        // Made by hand rather than through Obj, so it gets no tween control. It still has to be
        // hung under the root, and be put in the list for Named to find it.
        auto plain = krwtest::MakeObj(L"plain");
        krwtest::Node(*CoreHelper::Entities().pRoot).AddChild(plain);
        objects.push_back(plain);
    }

    // Gives null for an unknown name, while most callers dereference the result at once. Use it
    // only with names that SetUp or the test itself has created.
    std::shared_ptr<krwtest::TestObj> Named(const std::wstring& name)
    {
        for (const auto& obj : objects)
            if (obj->GetName() == name)
                return obj;
        return nullptr;
    }

    // The selection from a command line, and what is left of the view.
    CTweenHelper::ObjSelection Select(const std::vector<std::wstring>& tokens, bool includeDying = false,
                                      size_t* left = nullptr)
    {
        CTweenHelper::TokenView view(tokens);
        CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(view, includeDying);
        // Read after the selection, since the call shortens the view when it takes a screen-space
        // keyword off the end.
        if (left != nullptr)
            *left = view.size();
        return selection;
    }
};

TEST_F(TweenHelperTest, ObjectSelection)
{
    struct Case
    {
        std::vector<std::wstring> tokens;
        // Position of the last token that belongs to the name list. In "move bob, ann 100" that is
        // 2, the token "ann", so the command's own arguments start at 3.
        int32_t index;
        std::vector<std::wstring> names;
    };
    const Case cases[] = {
        {{L"move", L"bob,", L"ann", L"100"}, 2, {L"bob", L"ann"}},
        {{L"move", L"bob,ann", L"100"}, 1, {}},
        {{L"move", L"b.*", L"100"}, 1, {L"bob", L"boa"}},
        {{L"move", L"ann\u3001", L"bob", L"100"}, 2, {L"ann", L"bob"}},
        {{L"move", L"\"ann\"", L"100"}, 1, {L"ann"}},
        // Duplicates once, where they first appeared.
        {{L"move", L"bob,", L"b.*,", L"ann", L"100"}, 3, {L"bob", L"boa", L"ann"}},
        {{L"move", L"!on_camera", L"100"}, 1, {L"ann", L"bob", L"boa", L"free"}},
        // "!" with anything else is a pattern, the mark included.
        {{L"move", L"!a.*", L"100"}, 1, {}},
        {{L"move", L"(ann|zed)", L"100"}, 1, {L"ann"}},
        {{L"move", L"[", L"100"}, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.tokens));
        const CTweenHelper::ObjSelection selection = Select(c.tokens);
        EXPECT_EQ(selection.index, c.index);
        EXPECT_EQ(Names(selection.objs), c.names);
    }
    // The log is not cleared between the cases, so this finds the line left by "[", which is no
    // valid pattern. The bad pattern selects nothing and does not throw out of the call.
    EXPECT_TRUE(run.log.Contains(L"[getObjsWithNameRegex] regex error:"));
}

TEST_F(TweenHelperTest, TypeWordsSelectEveryObjectOfTheType)
{
    Obj(L"back1", nullptr, NType::bg);
    Obj(L"back2", nullptr, NType::bg);
    // Checked first, so that a changed word table stops the test here and does not look like a
    // fault in the selection. "bg" matches no object name, so the names found below come from the
    // type.
    ASSERT_EQ(CommandWords::TypeOfWord(L"bg"), static_cast<uint8_t>(NType::bg));
    EXPECT_EQ(Names(Select({L"move", L"bg", L"100"}).objs), (std::vector<std::wstring>{L"back1", L"back2"}));
}

TEST_F(TweenHelperTest, ScreenSpaceKeywordsAndDyingObjects)
{
    struct Case
    {
        std::vector<std::wstring> tokens;
        bool includeDying;
        std::vector<std::wstring> names;
        // Tokens remaining in the view. Each line ends at 3: those with three tokens have no
        // keyword to lose, those with four lose exactly one.
        size_t left;
    };
    // In the last case only sameLevelScreenSpaces is taken off. The allScreenSpaces before it
    // stays in the view as an ordinary token, and since "ann" has no trailing comma the name list
    // has already ended there.
    const Case cases[] = {
        {{L"move", L"other,", L"ann"}, false, {L"ann"}, 3},
        {{L"move", L"other,", L"ann", L"allScreenSpaces"}, false, {L"other", L"ann"}, 3},
        // "other" was made one level up the screen-space stack: the main level is index 0.
        {{L"move", L"other,", L"ann", L"sameLevelScreenSpaces"}, false, {L"ann"}, 3},
        {{L"move", L"gone,", L"ann"}, false, {L"ann"}, 3},
        {{L"move", L"gone,", L"ann"}, true, {L"gone", L"ann"}, 3},
        {{L"move", L"plain,", L"ann"}, false, {L"ann"}, 3},
        // One keyword only, and only the last token.
        {{L"move", L"ann", L"allScreenSpaces", L"sameLevelScreenSpaces"}, false, {L"ann"}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.tokens));
        size_t left = 0;
        EXPECT_EQ(Names(Select(c.tokens, c.includeDying, &left).objs), c.names);
        EXPECT_EQ(left, c.left);
    }

    // Only the index changes and the name stays "menu". That "other" is now found shows that the
    // same-level keyword compares the level and not the screen-space name.
    Get<CLocation>(*Named(L"other")).screenspace_index = 0;
    EXPECT_EQ(Names(Select({L"move", L"other", L"sameLevelScreenSpaces"}).objs), std::vector<std::wstring>{L"other"});
}

TEST_F(TweenHelperTest, DestroyableSelectionLeavesOutUndestroyableObjects)
{
    // "bob" is otherwise an ordinary object that the plain selection finds, so this component is
    // the only reason for his absence below.
    CComponentContainer::EmplaceComponent_CNonDestroyable(krwtest::State(*Named(L"bob")));
    std::vector<std::wstring> tokens{L"fadeout", L"ann,", L"bob"};
    CTweenHelper::TokenView view(tokens);
    EXPECT_EQ(Names(CTweenHelper::getDestroyableTweenObjsFromTokens(view, false).objs),
              std::vector<std::wstring>{L"ann"});
}

TEST_F(TweenHelperTest, TooFewTokens)
{
    // The second line has two tokens but loses its keyword before the size is checked, which
    // leaves "move" alone and ends in the same error.
    for (const std::vector<std::wstring>& tokens :
         {std::vector<std::wstring>{L"move"}, std::vector<std::wstring>{L"move", L"allScreenSpaces"}})
    {
        // Cleared in each round, so that the second line has to log its own error and cannot pass
        // on the first one's.
        run.log.Clear();
        const CTweenHelper::ObjSelection selection = Select(tokens);
        EXPECT_EQ(selection.index, 0);
        EXPECT_TRUE(selection.objs.empty());
        EXPECT_TRUE(run.log.Contains(L"getTweenObjsFromTokens tokens size insufficient\n(Kirrow/src/tweens/TweenHelper.cpp:"));
    }
}

TEST_F(TweenHelperTest, Durations)
{
    struct Case
    {
        std::vector<std::wstring> tokens;
        bool found;
        int32_t type;
        double time;
        // The flag is set whether or not a duration was found: "move oneFrameOnly" gives found
        // false and the flag true.
        bool oneFrame;
        bool negativeLine;
    };
    // A bare number is milliseconds and loses its fraction, so 1500.9 becomes 1500. With "ups" it
    // is a speed and keeps it, as in 2.5, and letters after "ups" do no harm. A negative number
    // still counts as found and keeps its type, but its time becomes 0 and an error is logged. An
    // index past the end, as for "move" alone, is simply not found.
    const Case cases[] = {
        {{L"move", L"2000"}, true, TweenInfo::total_time_ms, 2000, false, false},
        {{L"move", L"1500.9"}, true, TweenInfo::total_time_ms, 1500, false, false},
        {{L"move", L"2.5ups"}, true, TweenInfo::unit_per_sec, 2.5, false, false},
        {{L"move", L"3upsx"}, true, TweenInfo::unit_per_sec, 3, false, false},
        {{L"move", L"-100"}, true, TweenInfo::total_time_ms, 0, false, true},
        {{L"move", L"-2ups"}, true, TweenInfo::unit_per_sec, 0, false, true},
        {{L"move", L"ups"}, false, TweenInfo::total_time_ms, 0, false, false},
        {{L"move", L"abcups"}, false, TweenInfo::total_time_ms, 0, false, false},
        {{L"move", L"fast"}, false, TweenInfo::total_time_ms, 0, false, false},
        {{L"move"}, false, TweenInfo::total_time_ms, 0, false, false},
        {{L"move", L"300", L"oneFrameOnly"}, true, TweenInfo::total_time_ms, 300, true, false},
        {{L"move", L"oneFrameOnly"}, false, TweenInfo::total_time_ms, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.tokens));
        run.log.Clear();
        const CTweenHelper::DurationResult result = CTweenHelper::getDurationFromToken(c.tokens, 1);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.duration.type, c.type);
        EXPECT_EQ(result.duration.time, c.time);
        EXPECT_EQ(result.duration.one_frame_only, c.oneFrame);
        EXPECT_EQ(run.log.Contains(L"< 0"), c.negativeLine);
    }
    run.log.Clear();
    CTweenHelper::getDurationFromToken(std::vector<std::wstring>{L"move", L"-100"}, 1);
    // The line shows the value as it was written, -100, and not the 0 that ends up in the result.
    EXPECT_TRUE(run.log.ErrorsLoggedIn(L"duration: -100 < 0", L"getDurationFromToken"));
}

TEST_F(TweenHelperTest, MethodsAndTheSkipKeyword)
{
    struct Case
    {
        const wchar_t* token;
        bool found;
        uint8_t method;
    };
    // A token is a lower-case "a" followed by a number. Numbers above the range are held at 44, so
    // a300 gives 44, while a0 is accepted as 0. Whatever is not found reports method 1, so callers
    // must look at found to tell that from a real "a1".
    const Case cases[] = {
        {L"a7", true, 7}, {L"a18", true, 18}, {L"a300", true, 44}, {L"a0", true, 0}, {L"A7", false, 1},
        {L"a", false, 1}, {L"ax", false, 1},  {L"7", false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.token);
        const CTweenHelper::MethodResult result = CTweenHelper::ParseTweenMethodToken(c.token);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(static_cast<int>(result.method), c.method);
    }
    const std::vector<std::wstring> tokens{L"move", L"ann", L"a7"};
    EXPECT_EQ(CTweenHelper::ParseTweenMethodTokenAt(tokens, 2).method, TweenMethod::ExpoInOut);
    // Index 3 is one past the last token. It reports not found, so a command may ask for an
    // optional method without checking the length first.
    EXPECT_FALSE(CTweenHelper::ParseTweenMethodTokenAt(tokens, 3).found);

    // "skipNone" goes last: it is read first, then the screen-space keyword.
    std::vector<std::wstring> line{L"move", L"other", L"100", L"allScreenSpaces", L"skipNone"};
    CTweenHelper::TokenView view(line);
    // Gives 2 and takes the token off, which leaves four. The second call meets allScreenSpaces at
    // the end, gives 0 and removes nothing, so the selection can still read that keyword and bring
    // the view down to three.
    EXPECT_EQ(CTweenHelper::ParseSkipConditionToken(view), 2);
    EXPECT_EQ(view.size(), 4u);
    EXPECT_EQ(CTweenHelper::ParseSkipConditionToken(view), 0);
    EXPECT_EQ(Names(CTweenHelper::getTweenObjsFromTokens(view, false).objs), std::vector<std::wstring>{L"other"});
    EXPECT_EQ(view.size(), 3u);
}

TEST_F(TweenHelperTest, CurrentValuesPerKind)
{
    const float top = kTweenCurrentValue;
    auto child = Obj(L"child", Named(L"ann"));
    Add<CColour>(*child).SetColour({255, 0, 0, 200});
    // The parent's alpha of 51 is there to scale the child's: 200 * 51 / 255 = 40. Its black must
    // not reach the child, whose colour is expected to stay 255, 0, 0.
    Add<CColour>(*Named(L"ann")).SetColour({0, 0, 0, 51});
    Add<CVolume>(*child).val = 80;
    CTransform& transform = Transform(*child);
    transform.SetPositionAtCreateOriginXYR(10, 20, 3);
    transform.SetRotation({30, 40, 50});
    transform.SetScalePercent({110, 120, 130});

    struct Case
    {
        TweenType type;
        std::vector<float> values;
    };
    // Pure red is hue 0, saturation 100 and lightness 50. The hsl kind does not read alpha but
    // returns the current-value marker in its place. Depth comes in two scales: the r of 3 set
    // above reads as 3 for move_r and as 300 for move_z.
    const Case cases[] = {
        {TweenType::colour, {255, 0, 0, 40}},
        {TweenType::hsl, {0, 100, 50, top}},
        {TweenType::move_x, {10}},
        {TweenType::move_y, {20}},
        {TweenType::move_z, {300}},
        {TweenType::move_r, {3}},
        {TweenType::rotate_x, {30}},
        {TweenType::rotate_y, {40}},
        {TweenType::rotate_z, {50}},
        {TweenType::zoom_x, {110}},
        {TweenType::zoom_y, {120}},
        {TweenType::zoom_z, {130}},
        {TweenType::volume, {80}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::vector<float> values = CTweenHelper::getInitVals(*child, c.type);
        // Has to stop the case, because the loop below indexes the expected values by the size of
        // the actual ones.
        ASSERT_EQ(values.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-3);
    }
    // "bob" was given no volume component, so there is no current value and the result is empty,
    // not 0.
    EXPECT_TRUE(CTweenHelper::getInitVals(*Named(L"bob"), TweenType::volume).empty());
}

TEST_F(TweenHelperTest, AKindWithoutCurrentValuesIsTheFailedCheckAlone)
{
    for (TweenType type : {TweenType::var_change, TweenType::shader, TweenType::jump, TweenType::none})
    {
        SCOPED_TRACE(static_cast<int>(type));
        // A new recorder for each kind, so that the count of one below belongs to this call alone.
        krwtest::FailedCheckRecorder recorder;
        EXPECT_TRUE(CTweenHelper::getInitVals(*Named(L"ann"), type).empty());
        const std::vector<std::wstring> checks = recorder.Texts();
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_NE(checks[0].find(L"FAILED CHECK: false \n"), std::wstring::npos);
        EXPECT_NE(checks[0].find(L"\nFUNCTION:getInitVals\n"), std::wstring::npos);
        EXPECT_EQ(checks[0].find(L"INFO:"), std::wstring::npos) << NHelper::toUtf8(checks[0]);
    }
}

TEST_F(TweenHelperTest, Destinations)
{
    const float top = kTweenCurrentValue;
    const float none = kTweenNoValue;
    // Relative adds the destination to the start, 100 - 30 = 70. Absolute takes -30 as it stands.
    EXPECT_EQ(CTweenHelper::setTweenDestVals({100}, {-30}, true), std::vector<float>{70});
    EXPECT_EQ(CTweenHelper::setTweenDestVals({100}, {-30}, false), std::vector<float>{-30});

    struct Case
    {
        std::vector<float> init, dest;
        bool relative;
        std::vector<float> current;
        std::vector<float> wantInit, wantDest;
    };
    // The two markers act per channel. A "none" channel stays as it is, even in a relative tween,
    // while "top" takes the current value: start 200 and a relative -50 give 150. A destination of
    // "top" is already a position, so with 40 it stays 40 and is not doubled to 80. A given start
    // wins over the current value: 5 + 10 = 15, not 50.
    const Case cases[] = {
        // The alpha command: three channels untouched, alpha from the current value.
        {{none, none, none, top}, {none, none, none, 90}, false, {1, 2, 3, 200},
         {none, none, none, 200}, {none, none, none, 90}},
        {{none, none, none, top}, {none, none, none, -50}, true, {1, 2, 3, 200},
         {none, none, none, 200}, {none, none, none, 150}},
        {{top}, {top}, true, {40}, {40}, {40}},
        {{5}, {10}, true, {40}, {5}, {15}},
    };
    for (const Case& c : cases)
    {
        // Copies, because the call rewrites both vectors in place and the cases are const.
        std::vector<float> init = c.init;
        std::vector<float> dest = c.dest;
        CTweenHelper::setTweenInitDestVals(init, dest, c.relative, c.current);
        EXPECT_EQ(init, c.wantInit);
        EXPECT_EQ(dest, c.wantDest);
    }
}

TEST_F(TweenHelperTest, LoopDefaultsGoIntoTheTween)
{
    TweenInfo tween = Tween(TweenType::move_x, 100, {0}, {10});
    CTweenHelper::SetLoopDefaults(TweenInfo::back_and_forth, 3);
    CTweenHelper::ApplyLoopDefaults(tween);
    // The settings outlive the call, so they go back to once and -1 right after use. The second
    // tween below relies on that, as would any later test that applies them.
    CTweenHelper::SetLoopDefaults(TweenInfo::once, -1);
    EXPECT_EQ(tween.tween_play_type, TweenInfo::back_and_forth);
    // Each of the 3 repetitions is a way there and a way back, which makes 6 passes.
    EXPECT_EQ(tween.GetRepsDest(), 6);
    EXPECT_EQ(tween.tween_reps_cur, 0);

    TweenInfo plain = Tween(TweenType::move_x, 100, {0}, {10});
    CTweenHelper::ApplyLoopDefaults(plain);
    EXPECT_EQ(plain.tween_play_type, TweenInfo::once);
    EXPECT_EQ(plain.GetRepsDest(), -1);

    // Going from speed 10 to 30 over 0.5 averages 20, and 20 * 0.5 = 10.
    EXPECT_EQ(CTweenHelper::CalcAcceleratedDistance(10.0f, 30.0f, 0.5f), 10.0f);
}

} // namespace
