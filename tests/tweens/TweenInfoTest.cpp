// The tween record: its derived duration, repetitions, equality and its save element.

#include "support/FailedCheckRecorder.h"
#include "support/LogCapture.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"
#include "foundation/DataCheck.h"
#include "tweens/TweenInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <pugixml.hpp>

using namespace krw;

namespace {

// Builds tween records and checks what TweenInfo derives from them, what it compares and what it
// accepts from XML. Make is the short way through the real constructor, which works out the
// running time from duration type, method and distance, so the first tests need no more than its
// result. The save tests go the other way round: they load an element, write it back and load that
// again. The log and failed-check recorders live inside one case each, so a count there never
// includes lines from another case.
TweenInfo Make(TweenType type, TweenMethod method, int32_t durationType, double time, std::vector<float> from,
               std::vector<float> to)
{
    TweenInfo::Duration duration;
    duration.type = durationType;
    duration.time = time;
    return TweenInfo(TweenInfo::Target{}, type, method, duration, std::move(from), std::move(to), false);
}

TEST(TweenInfoTest, ConstructorDerivesTheDuration)
{
    struct Case
    {
        const char* what;
        TweenMethod method;
        int32_t durationType;
        double time;
        std::vector<float> from, to;
        // The running time that the constructor worked out, which can differ from the time passed
        // in. For a speed it is distance over speed, and for an unusable input it is 0.
        double durationMs;
        const wchar_t* line; // error line expected, or null
        size_t failedChecks;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The distance is the straight line through all channels: 300 and 400 give 500, and at 100
    // units per second that is 5 s, or 5000 ms. A speed of 0, negative times and infinite times
    // all end as 0, so no infinity or NaN from a division gets into the record. Of these cases
    // only the speed with an eased method logs its error, and only the unknown type 7 trips a
    // failed check.
    const Case cases[] = {
        {"milliseconds", TweenMethod::Linear, TweenInfo::total_time_ms, 700, {0}, {1}, 700, nullptr, 0},
        {"100 ups over a distance of 500", TweenMethod::Linear, TweenInfo::unit_per_sec, 100, {0, 0}, {300, 400},
         5000, nullptr, 0},
        {"a speed with an eased method", TweenMethod::QuadIn, TweenInfo::unit_per_sec, 100, {0}, {300}, 0,
         L"cannot use unit_per_sec tween on acceleration != TweenMethod::Linear\n(Kirrow/src/tweens/TweenInfo.cpp:", 0},
        {"a speed over no distance", TweenMethod::Linear, TweenInfo::unit_per_sec, 100, {7, 7}, {7, 7}, 0, nullptr,
         0},
        {"a speed of 0", TweenMethod::Linear, TweenInfo::unit_per_sec, 0, {0}, {300}, 0, nullptr, 0},
        {"a speed of 0 over no distance", TweenMethod::Linear, TweenInfo::unit_per_sec, 0, {5}, {5}, 0, nullptr, 0},
        {"endless", TweenMethod::QuadIn, TweenInfo::endless, 900, {0}, {1}, 0, nullptr, 0},
        {"endless, timed", TweenMethod::QuadIn, TweenInfo::endless_timed, 900, {0}, {1}, 900, nullptr, 0},
        {"an invalid duration type", TweenMethod::Linear, 7, 900, {0}, {1}, 0, nullptr, 1},
        {"a negative time", TweenMethod::Linear, TweenInfo::total_time_ms, -50, {0}, {1}, 0, nullptr, 0},
        {"an infinite time", TweenMethod::Linear, TweenInfo::total_time_ms, inf, {0}, {1}, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        krwtest::LogCapture log;
        krwtest::FailedCheckRecorder checks;
        const TweenInfo tween = Make(TweenType::move_x, c.method, c.durationType, c.time, c.from, c.to);
        EXPECT_EQ(tween._duration_ms, c.durationMs);
        if (c.line != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.line));
        }
        // Counts as well as finds: the error must come once where it is expected and not at all in
        // the other cases.
        EXPECT_EQ(log.Count(L"cannot use unit_per_sec"), c.line != nullptr ? 1u : 0u);
        EXPECT_EQ(checks.Texts().size(), c.failedChecks);
    }
}

TEST(TweenInfoTest, FixedUpdateIsForEasedTweensNotGivenInMilliseconds)
{
    // Each of the first two records meets one condition only, eased here and not in milliseconds
    // in the next. The third meets both and is the one that is true.
    EXPECT_FALSE(Make(TweenType::move_x, TweenMethod::QuadIn, TweenInfo::total_time_ms, 1, {0}, {1}).IsFixedUpdate());
    EXPECT_FALSE(Make(TweenType::move_x, TweenMethod::Linear, TweenInfo::endless, 1, {0}, {1}).IsFixedUpdate());
    EXPECT_TRUE(Make(TweenType::move_x, TweenMethod::QuadIn, TweenInfo::endless, 1, {0}, {1}).IsFixedUpdate());
}

TEST(TweenInfoTest, SetRepetitions)
{
    struct Case
    {
        int32_t playType;
        int32_t reps;
        int32_t dest, cur;
    };
    // Back and forth doubles the count, 3 to 6, because there and back are separate passes. Once
    // and hold have nothing to count and take -1 whatever was asked for, but their current count
    // still goes back to 0.
    const Case cases[] = {
        {TweenInfo::back_and_forth, 3, 6, 0},
        {TweenInfo::repeat, 3, 3, 0},
        {TweenInfo::once, 3, -1, 0},
        {TweenInfo::hold, 3, -1, 0},
        {TweenInfo::repeat, -1, 9, 9}, // a negative count changes nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.playType << " x" << c.reps);
        TweenInfo tween = Make(TweenType::move_x, TweenMethod::Linear, TweenInfo::total_time_ms, 1, {0}, {1});
        // The play type has to be in place before SetRepetitions, which reads it to decide how the
        // count is stored.
        tween.tween_play_type = c.playType;
        // 9 is a value that no successful call in the table produces, so the last case can show
        // that both fields were left alone.
        tween.tween_reps_dest = 9;
        tween.tween_reps_cur = 9;
        tween.SetRepetitions(c.reps);
        EXPECT_EQ(tween.GetRepsDest(), c.dest);
        EXPECT_EQ(tween.tween_reps_cur, c.cur);
    }
}

TEST(TweenInfoTest, EqualityIgnoresTargetReplacementAndDerivedDuration)
{
    const TweenInfo base = Make(TweenType::zoom_x, TweenMethod::Linear, TweenInfo::total_time_ms, 100, {1}, {2});
    TweenInfo other = base;
    // All three fields are changed at once and the records still compare equal. Code that needs to
    // tell targets apart cannot rely on this operator.
    other.target = std::wstring(L"elsewhere");
    other.replaced_running_tween = true;
    other._duration_ms = 12345;
    EXPECT_TRUE(base == other);

    // Starts again from base before each change, so that every inequality below is caused by a
    // single field.
    other = base;
    other.extra_data = {0.5f};
    EXPECT_FALSE(base == other);
    other = base;
    other.tween_reps_cur = 2;
    EXPECT_FALSE(base == other);
    other = base;
    other.duration.one_frame_only = true;
    EXPECT_FALSE(base == other);
}

TEST(TweenInfoTest, GoldenElementLoadsAndSavesUnchanged)
{
    const std::optional<std::string> golden = krwtest::ReadSourceFile("tests/components/golden/tween_info.xml");
    ASSERT_TRUE(golden);
    pugi::xml_document in;
    ASSERT_TRUE(in.load_string(golden->c_str()));
    const std::unique_ptr<TweenInfo> loaded = TweenInfo::CreateFromData(in.first_child());
    ASSERT_TRUE(loaded);
    // A fraction and a target name are checked directly, since comparing two loaded records would
    // not notice a target that was lost.
    EXPECT_EQ(loaded->passed_ms, 125.5);
    EXPECT_EQ(loaded->GetTargetName(), L"bg");

    pugi::xml_document out;
    loaded->SaveToData(out);
    // Compares the text itself, so attribute order, number format and the two-space indent must
    // match the golden file too. A change to what is saved needs a matching change in that file.
    EXPECT_EQ(krwtest::XmlText(out.first_child(), "  "), *golden);

    // Loads from the document just written and not from the golden one, so this covers the saved
    // form being readable.
    const std::unique_ptr<TweenInfo> again = TweenInfo::CreateFromData(out.first_child());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == *loaded);
}

TEST(TweenInfoTest, LoaderDefaultsAndRefusals)
{
    // Called at both ends of the test, so that it starts without data checks remembered from
    // earlier ones and leaves none of its own behind.
    krw::ForgetReportedDataChecks();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<TweenInfo tweenType="8"/>)"));
    const std::unique_ptr<TweenInfo> bare = TweenInfo::CreateFromData(doc.first_child());
    ASSERT_TRUE(bare);
    // Missing attributes keep the argument-less record's values.
    EXPECT_EQ(bare->method, TweenMethod::unknown);
    EXPECT_EQ(bare->source_script_id, -1);
    EXPECT_EQ(bare->trigger_line, -1);
    EXPECT_EQ(bare->tween_reps_dest, -1);
    // -1 here, not the 0 that SetRepetitions writes, so a loaded record without the attribute
    // differs from one whose count was set.
    EXPECT_EQ(bare->tween_reps_cur, -1);
    EXPECT_EQ(bare->tween_play_type, TweenInfo::once);
    EXPECT_EQ(bare->duration.type, TweenInfo::total_time_ms);

    struct Case
    {
        const char* element;
        const wchar_t* line;
    };
    // The first values past each range are refused, 29 for the tween type and 4 or -1 for the
    // others, and so are numbers that are not finite, even in a nested val. One bad value refuses
    // the whole element: the loader returns null and logs the attribute with its value.
    const Case refused[] = {
        {R"(<TweenInfo tweenType="29"/>)", L"tweenType: 29"},
        {R"(<TweenInfo duration.type="4"/>)", L"duration.type: 4"},
        {R"(<TweenInfo duration.type="-1"/>)", L"duration.type: -1"},
        {R"(<TweenInfo tween_play_type="4"/>)", L"tween_play_type: 4"},
        {R"(<TweenInfo tween_play_type="-1"/>)", L"tween_play_type: -1"},
        {R"(<TweenInfo passed_ms="nan"/>)", L"passed_ms: nan"},
        {R"(<TweenInfo duration.time="inf"/>)", L"duration.time: inf"},
        {R"(<TweenInfo><initVals><val val="inf"/></initVals></TweenInfo>)", L"val: inf"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.element);
        krwtest::LogCapture log;
        pugi::xml_document element;
        // Shows that the XML itself is well formed, so the refusal below comes from the loader and
        // not from the parser.
        ASSERT_TRUE(element.load_string(c.element));
        EXPECT_FALSE(TweenInfo::CreateFromData(element.first_child()));
        EXPECT_TRUE(log.Contains(c.line));
    }
    {
        // Another element is the name check alone.
        krwtest::LogCapture log;
        pugi::xml_document element;
        ASSERT_TRUE(element.load_string("<Tween/>"));
        EXPECT_FALSE(TweenInfo::CreateFromData(element.first_child()));
        const std::vector<std::wstring> lines = log.Texts();
        // Exactly one line: the loader stops at the wrong element name and does not go on to
        // complain about attributes. The assertion also guards the indexing below.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(L"FAILED CHECK: tstring(tweeninfo_node.name()) == L\"TweenInfo\" \n"), std::wstring::npos);
        EXPECT_EQ(lines[0].find(L"INFO:"), std::wstring::npos);
    }
    // The counterpart to the refused 4 and -1: each of the four named play types loads, so the
    // range check does not cut off either end.
    for (int32_t playType : {TweenInfo::once, TweenInfo::repeat, TweenInfo::back_and_forth, TweenInfo::hold})
    {
        pugi::xml_document element;
        const std::string text = "<TweenInfo tween_play_type=\"" + std::to_string(playType) + "\"/>";
        ASSERT_TRUE(element.load_string(text.c_str()));
        EXPECT_TRUE(TweenInfo::CreateFromData(element.first_child()));
    }
    krw::ForgetReportedDataChecks();
}

} // namespace
