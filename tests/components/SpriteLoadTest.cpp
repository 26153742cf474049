// Loading pictures into the picture component: plain images, the three kinds of animation
// definition, malformed definitions, names that would leave the game folder, and
// SetTexture.

#include "components/BehaviourFixture.h"
#include "components/ComponentFixture.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "foundation/Helper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace krw;

namespace {

// An animation definition's tokens: loop type 1, the picture, the fields of its kind, the
// frame duration.
std::vector<std::wstring> Definition(const std::wstring& picture, const std::vector<std::wstring>& fields,
                                     const std::wstring& durationMs)
{
    // A body of 0, 9, 7, 2, 1 with picture f{}.png and duration 100 gives 1, f{}.png, 0, 9, 7, 2,
    // 1, 100. The order matters, because the tokens carry no names and are told apart by their
    // position.
    std::vector<std::wstring> tokens = {L"1", picture};
    tokens.insert(tokens.end(), fields.begin(), fields.end());
    tokens.push_back(durationMs);
    return tokens;
}

class SpriteLoadTest : public ::testing::Test
{
protected:
    // The paths come back in frame order, so comparing the result checks the order of a walk as
    // well as its pictures. They are written from the top of the game folder, such as
    // /images/f7.png.
    std::vector<std::wstring> FramePaths(const CSpriteAnimationCtrl& ctrl) const
    {
        std::vector<std::wstring> paths;
        for (const AnimFrame& frame : ctrl._data.anim_vec)
            paths.push_back(frame.filepath.filepath_from_krw_top());
        return paths;
    }

    // Two 8 x 8 frames a.png and b.png of 100 ms each, in the given play mode.
    void DefineTwoFrames(const std::wstring& name, const std::wstring& mode)
    {
        pictures.Place(L"a.png", {8, 8});
        pictures.Place(L"b.png", {8, 8});
        // The mode goes in as a raw token, so a test can also pass a number that no AnimLoopType
        // name stands for, such as 3.
        pictures.Define(name, 0, {mode, L"a.png", L"100", L"b.png", L"100"});
    }

    // GoogleTest builds a new fixture for each test. The members are built in this order and
    // destroyed in reverse, so the log is set up after the pictures and the clock and is gone
    // before them.
    krwtest::PictureContext pictures;
    krwtest::UpdateClock clock;
    krwtest::LogCapture log;
};

TEST_F(SpriteLoadTest, PlainImagesLoadAndKeepTheShownSize)
{
    pictures.Place(L"a.png", {100, 100});
    pictures.Place(L"b.png", {100, 100});
    pictures.Place(L"wide.png", {200, 100});

    CSpriteAnimationCtrl ctrl;
    // An empty name is reported as not loaded, even on a control that has no picture yet.
    EXPECT_FALSE(ctrl.loadTextureFromFile(L""));
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"wide.png")) << "a control without a picture takes any size";
    // Half the width of the 200 x 100 picture is a shown size of 100 x 100. That is why a.png,
    // also 100 x 100, loads next without a size complaint: the part shown is compared, not the
    // whole texture.
    ASSERT_TRUE(ctrl.SetTexture(ctrl.GetTexture(), CoreMath::RectF(0, 0, 0.5f, 1)));
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
    EXPECT_EQ(ctrl.GetAnimName(), L"a.png");
    // A plain image has no frames, and index -1 marks that; a loaded animation starts at index 0.
    EXPECT_EQ(ctrl._data.frame_idx, -1);
    EXPECT_TRUE(ctrl._data.texture_smooth.value_or(false)) << "imageDefaultQuality high";

    // Asked again by the same plain name, the image is loaded again.
    ctrl._data.anim_vec.push_back(AnimFrame());
    // The frame pushed by hand is a marker: it can only vanish if the load really ran again. An
    // animation asked for by its own name is treated differently and keeps its state.
    EXPECT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
    EXPECT_TRUE(ctrl._data.anim_vec.empty());
    EXPECT_EQ(ctrl.GetTextureRect(), CoreMath::RectF(0, 0, 1, 1));

    // The shown size is 100 x 100 and the new one 200 x 100, so the result is false although the
    // picture has been changed. A caller can't read false as "nothing happened".
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"wide.png"));
    EXPECT_EQ(ctrl.GetAnimName(), L"wide.png") << "the new picture stays";
    EXPECT_TRUE(log.Contains(L"CSpriteAnimationCtrl::loadTextureFromFile. texture sizes not equal. "
                             L"current:(100,100), new:(200,100)\n("));

    log.Clear();
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"missing.png"));
    EXPECT_TRUE(log.Contains(L"texture does not exist:/images/missing.png\n("));
    // A missing image, unlike one of the wrong size, leaves the former name in place.
    EXPECT_EQ(ctrl.GetAnimName(), L"wide.png");
}

TEST_F(SpriteLoadTest, NamesThatLeaveTheGameFolderAreMissingImages)
{
    // Even a pooled texture under such a path is not handed out.
    pictures.Place(L"../secret.png", {10, 10});
    // This image is a valid first frame for the lists below and a valid starting picture for the
    // transition, so each refusal comes from the second name.
    pictures.Place(L"ok.png", {10, 10});
    struct Case
    {
        const wchar_t* what;
        // Each case brings its own steps, since a list must be defined before it is loaded and a
        // transition needs a picture first. The cases that define a list capture the fixture for
        // that.
        std::function<bool(CSpriteAnimationCtrl&)> load;
        const wchar_t* line;
    };
    const Case cases[] = {
        {L"image", [](CSpriteAnimationCtrl& c) { return c.loadTextureFromFile(L"../secret.png"); },
         L"texture does not exist:/images/../secret.png"},
        {L"list frame",
         [this](CSpriteAnimationCtrl& c) {
             pictures.Define(L"list", 0, {L"1", L"ok.png", L"100", L"../secret.png", L"100"});
             return c.loadTextureFromFile(L"list");
         },
         L"animation texture does not exist: /images/../secret.png"},
        {L"uncached list frame",
         [this](CSpriteAnimationCtrl& c) {
             // The last argument is the cache type. With 1, a list whose image is merely missing
             // still loads, as ListDefinitions shows, but a path that leaves the folder is refused
             // here all the same.
             pictures.Define(L"list2", 0, {L"1", L"ok.png", L"100", L"../secret.png", L"100"}, 1);
             return c.loadTextureFromFile(L"list2");
         },
         L"animation texture does not exist: /images/../secret.png"},
        {L"transition",
         [](CSpriteAnimationCtrl& c) {
             c.loadTextureFromFile(L"ok.png");
             return c.StartImageTransition(L"../secret.png", L"", 100, false);
         },
         L"CSpriteAnimationCtrl::StartImageTransition. '../secret.png' doesn't exist."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        CSpriteAnimationCtrl ctrl;
        EXPECT_FALSE(c.load(ctrl));
        EXPECT_TRUE(log.Contains(c.line));
        // Besides the message of its own kind, each way of loading must log this common line,
        // which names the full path.
        EXPECT_TRUE(log.Contains(L"path leaves the game folder: '/images/../secret.png'"));
    }
}

TEST_F(SpriteLoadTest, AnimationHeadSetsPlayModeAndCount)
{
    pictures.Place(L"a.png", {8, 8});
    // The head is the play mode and an optional loop count written as x and a number. The fields
    // hold what the control should store after reading it.
    struct Case
    {
        std::vector<std::wstring> tokens;
        AnimLoopType mode;
        int32_t loopCount;
        int32_t loopsPlayed;
    };
    // Without a count, mode 0 plays once (1 loop, 0 played), while the other modes store -1 for
    // both values. A count starts loops_played at 0, whatever the mode. The fraction in x2.5 is
    // dropped, giving 2, and the modes 3 and -1 are stored as they are instead of being refused.
    const Case cases[] = {
        {{L"0", L"a.png", L"100"}, AnimLoopType::ONCE, 1, 0},
        {{L"1", L"x3", L"a.png", L"100"}, AnimLoopType::REPEAT, 3, 0},
        {{L"1", L"a.png", L"100"}, AnimLoopType::REPEAT, -1, -1},
        {{L"2", L"a.png", L"100"}, AnimLoopType::REPEAT_BACK_AND_FORTH, -1, -1},
        {{L"0", L"x2.5", L"a.png", L"100"}, AnimLoopType::ONCE, 2, 0},
        {{L"3", L"a.png", L"100"}, static_cast<AnimLoopType>(3), -1, -1},
        {{L"-1", L"x2", L"a.png", L"100"}, static_cast<AnimLoopType>(-1), 2, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        // A name of its own for each case keeps one definition from standing in for another.
        const std::wstring name = L"anim" + std::to_wstring(n++);
        pictures.Define(name, 0, c.tokens);
        CSpriteAnimationCtrl ctrl;
        ASSERT_TRUE(ctrl.loadTextureFromFile(name));
        EXPECT_EQ(ctrl._data.anim_type, c.mode);
        EXPECT_EQ(ctrl._data.loop_count, c.loopCount);
        EXPECT_EQ(ctrl._data.loops_played, c.loopsPlayed);
        EXPECT_EQ(ctrl._data.frame_idx, 0);
        EXPECT_EQ(ctrl._data.frame_duration_ms, 100);
        // None of these definitions ends in a transition type, so the default of 1 is expected.
        EXPECT_EQ(ctrl._data.transition_type, 1);
    }
}

TEST_F(SpriteLoadTest, TheSameAnimationGoesOnWhereItIs)
{
    DefineTwoFrames(L"walk", L"1");
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"walk"));
    // The step of 150 ms passes the first frame's 100 ms and shows frame 1. The 50 ms left over
    // are not carried on: after 30 ms more, the time passed in the frame is 30, not 80.
    clock.Next(150);
    ctrl.Update();
    clock.Next(30);
    ctrl.Update();
    ASSERT_EQ(ctrl._data.frame_idx, 1);
    // Loading the running animation again succeeds without going back to frame 0 or clearing the
    // time, so a script may repeat the command without a visible jump.
    EXPECT_TRUE(ctrl.loadTextureFromFile(L"walk"));
    EXPECT_EQ(ctrl._data.frame_idx, 1);
    EXPECT_FLOAT_EQ(ctrl._data.frame_passed_ms, 30.0f);
}

TEST_F(SpriteLoadTest, ListDefinitions)
{
    pictures.Place(L"a.png", {8, 8});
    pictures.Place(L"b.png", {8, 8});
    // The durations are the texts held by the frames after the load, also where it fails, so a
    // case can show how far the list was built.
    struct Case
    {
        const char* what;
        std::vector<std::wstring> tokens;
        int32_t cacheType;
        bool loads;
        std::vector<std::wstring> durations;
        int32_t transitionType;
    };
    // A failed list keeps the frames read so far: without its last duration it still holds the
    // frame of 100 ms, and a duration of "soon" or 0 leaves one frame with an empty text. A lone
    // number after the last pair is the transition type. An image that is missing fails a cached
    // list but not an uncached one.
    const Case cases[] = {
        {"two frames", {L"1", L"a.png", L"100", L"b.png", L"50"}, 0, true, {L"100", L"50"}, 1},
        {"transition type last", {L"1", L"a.png", L"100", L"b.png", L"50", L"0"}, 0, true, {L"100", L"50"}, 0},
        {"last duration missing", {L"1", L"a.png", L"100", L"b.png"}, 0, false, {L"100"}, 1},
        {"duration not a number", {L"1", L"a.png", L"soon"}, 0, false, {L""}, 1},
        {"duration 0", {L"1", L"a.png", L"0"}, 0, false, {L""}, 1},
        {"missing image", {L"1", L"a.png", L"100", L"gone.png", L"100"}, 0, false, {L"100"}, 1},
        {"missing image, not cached", {L"1", L"a.png", L"100", L"gone.png", L"100"}, 1, true, {L"100", L"100"}, 1},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::wstring name = L"list" + std::to_wstring(n++);
        pictures.Define(name, 0, c.tokens, c.cacheType);
        CSpriteAnimationCtrl ctrl;
        EXPECT_EQ(ctrl.loadTextureFromFile(name), c.loads);
        std::vector<std::wstring> durations;
        for (const AnimFrame& frame : ctrl._data.anim_vec)
            durations.push_back(frame.duration);
        EXPECT_EQ(durations, c.durations);
        EXPECT_EQ(ctrl._data.transition_type, c.transitionType);
        // The control stores its own value for an uncached animation: the 1 in the definition
        // becomes 2, and 0 stays 0.
        EXPECT_EQ(ctrl._data.cache_type, c.cacheType != 0 ? 2 : 0);
    }
}

TEST_F(SpriteLoadTest, NumberedSequences)
{
    for (int i = 0; i <= 9; ++i)
        pictures.Place(L"f" + std::to_wstring(i) + L".png", {8, 8});
    struct Case
    {
        std::vector<std::wstring> body; // lowest, highest, first, last, step
        std::vector<int> numbers;
    };
    // A walk that starts above its last number runs to the highest one and goes on from the
    // lowest. It restarts exactly there, without the overshoot: from 8 in steps of 3 comes 11,
    // past 9, so the next number is 0 and not 1; then 3 is past the last number 2, and the walk
    // ends as 8, 0.
    const Case cases[] = {
        {{L"0", L"9", L"7", L"2", L"1"}, {7, 8, 9, 0, 1, 2}},
        {{L"0", L"9", L"2", L"7", L"2"}, {2, 4, 6}},
        {{L"0", L"9", L"8", L"2", L"3"}, {8, 0}},
        {{L"0", L"9", L"4", L"4", L"1"}, {4}},
        // Walks that would wrap again end at the second wrap.
        {{L"3", L"3", L"3", L"3", L"1"}, {3}},
        {{L"0", L"9", L"9", L"0", L"20"}, {9, 0}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(n);
        const std::wstring name = L"seq" + std::to_wstring(n++);
        pictures.Define(name, 1, Definition(L"f{}.png", c.body, L"100"));
        CSpriteAnimationCtrl ctrl;
        ASSERT_TRUE(ctrl.loadTextureFromFile(name));
        std::vector<std::wstring> expected;
        for (int number : c.numbers)
            expected.push_back(L"/images/f" + std::to_wstring(number) + L".png");
        EXPECT_EQ(FramePaths(ctrl), expected);
        // Each frame stands for as many numbers as the step skips, so its time grows with it: at
        // 100 ms and step 3 a frame is shown for 300 ms.
        const int32_t step = std::stoi(c.body[4]);
        for (const AnimFrame& frame : ctrl._data.anim_vec)
            EXPECT_EQ(frame.frame_count, step);
        EXPECT_EQ(ctrl._data.frame_duration_ms, 100 * step);
    }

    // The first number, 11, lies outside the bounds 0 to 9.
    pictures.Define(L"outside", 1, {L"1", L"f{}.png", L"0", L"9", L"11", L"2", L"1", L"100"});
    CSpriteAnimationCtrl ctrl;
    log.Clear();
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"outside"));
    // Only lines of type Error are ruled out; a line of another type would pass.
    for (const krwtest::LogCapture::Line& line : log.Lines())
        EXPECT_NE(line.type, LogType::Error) << "numbers out of their bounds fail silently";
}

TEST_F(SpriteLoadTest, SequenceDurationsInFramesPerSecond)
{
    pictures.Place(L"f1.png", {8, 8});
    struct Case
    {
        const wchar_t* token;
        bool loads;
        const wchar_t* duration;
    };
    // A rate is turned into milliseconds for one frame and kept as text with six decimals: 1000 /
    // 24 gives 41.666668 in single precision. Quotes around the token are accepted. A rate of 0
    // has no duration and is refused, like one that is not a number.
    const Case cases[] = {
        {L"24fps", true, L"41.666668"},
        {L"25fps", true, L"40.000000"},
        {L"\"30fps\"", true, L"33.333332"},
        {L"fastfps", false, nullptr},
        {L"0fps", false, nullptr},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.token);
        log.Clear();
        const std::wstring name = L"fps" + std::to_wstring(n++);
        // All bounds and both ends are 1, so the walk has the single frame f1.png, and its
        // duration is the one compared below.
        pictures.Define(name, 1, {L"1", L"f{}.png", L"1", L"1", L"1", L"1", L"1", c.token});
        CSpriteAnimationCtrl ctrl;
        ASSERT_EQ(ctrl.loadTextureFromFile(name), c.loads);
        // A refused case has a null duration, which must not reach the comparison.
        if (c.loads)
        {
            EXPECT_EQ(ctrl._data.anim_vec.at(0).duration, c.duration);
        }
    }
}

TEST_F(SpriteLoadTest, FrameNamesAreFormattedWithinBounds)
{
    struct Case
    {
        const wchar_t* pattern;
        int number;
        std::wstring expected;
        bool logged;
    };
    // Doubled braces stand for literal ones, so {{{}}} with 5 gives {5}. A pattern comes back
    // unchanged and is logged if it is unclosed, asks for an argument beyond the one number, as
    // {1} and {:>{}} do, or wants an enormous width.
    const Case cases[] = {
        {L"walk_{:03}", 7, L"walk_007", false},
        {L"walk_{}", -12, L"walk_-12", false},
        {L"plain", 3, L"plain", false},
        {L"{{{}}}", 5, L"{5}", false},
        {L"walk_{:d", 7, L"walk_{:d", true},
        {L"walk_{1}", 7, L"walk_{1}", true},
        {L"{:>999999999}", 7, L"{:>999999999}", true},
        {L"{:>{}}", 7, L"{:>{}}", true},
        {L"{:>1000}{:>1000}", 7, L"{:>1000}{:>1000}", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        log.Clear();
        EXPECT_EQ(formatFrameName(c.pattern, c.number), c.expected);
        // Comparing with the flag also proves that a pattern which could be formatted logs no such
        // line.
        EXPECT_EQ(log.Contains(std::wstring(L"could not format: '") + c.pattern + L"'"), c.logged);
    }
}

TEST_F(SpriteLoadTest, SpriteSheets)
{
    pictures.Place(L"sheet.png", {400, 200});
    struct Case
    {
        const char* what;
        std::vector<std::wstring> body; // width, height, column, row, direction, count
        std::vector<CoreMath::RectF> rects;
    };
    // Cells of 100 x 100 on a 400 x 200 sheet measure 0.25 x 0.5 of it. The y value counts from
    // the bottom, so row 0 is at 0.5 and row 1 at 0. Column 2 starts at 0.5; four cells across
    // reach 1.0 and 1.25, past the right edge, without moving on to the next row.
    const Case cases[] = {
        {"across from column 2, past the edge",
         {L"100", L"100", L"2", L"0", L"horizontal", L"4"},
         {{0.5f, 0.5f, 0.25f, 0.5f}, {0.75f, 0.5f, 0.25f, 0.5f}, {1.0f, 0.5f, 0.25f, 0.5f},
          {1.25f, 0.5f, 0.25f, 0.5f}}},
        {"downwards from row 0", {L"100", L"100", L"1", L"0", L"vertical", L"2"},
         {{0.25f, 0.5f, 0.25f, 0.5f}, {0.25f, 0.0f, 0.25f, 0.5f}}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::wstring name = L"sheet" + std::to_wstring(n++);
        pictures.Define(name, 2, Definition(L"sheet.png", c.body, L"80"));
        CSpriteAnimationCtrl ctrl;
        ASSERT_TRUE(ctrl.loadTextureFromFile(name));
        std::vector<CoreMath::RectF> rects;
        for (const AnimFrame& frame : ctrl._data.anim_vec)
            rects.push_back(frame.texture_rect);
        EXPECT_EQ(rects, c.rects);
        // Loading also shows the first frame, so the control's own rectangle must already be that
        // cell.
        EXPECT_EQ(ctrl.GetTextureRect(), c.rects[0]);
    }

    log.Clear();
    // The count of 0 is well formed but builds no frame, so it is the check on the finished frame
    // list that fails.
    pictures.Define(L"empty", 2, {L"1", L"sheet.png", L"100", L"100", L"0", L"0", L"horizontal", L"0", L"80"});
    CSpriteAnimationCtrl ctrl;
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"empty"));
    EXPECT_TRUE(log.Contains(L"data.anim_vec.size() > 0"));
    EXPECT_FALSE(log.Contains(L"INFO:")) << "the check carries its own text only";

    // Cache type 1 lets a list load with an image missing, but a sheet that is missing fails even
    // so.
    pictures.Define(L"nosheet", 2, {L"1", L"gone.png", L"100", L"100", L"0", L"0", L"horizontal", L"1", L"80"}, 1);
    EXPECT_FALSE(ctrl.loadTextureFromFile(L"nosheet"));
    EXPECT_TRUE(log.Contains(L"animation texture does not exist: /images/gone.png\n("));
}

TEST_F(SpriteLoadTest, AListThatBuildsNoFramesIsTheFailedCheckAndNoPictureToChangeTo)
{
    // As the list command stores "animation n 0 x3 5" and "animation n 0 5 forever": the
    // last token is the transition type, and no image is named.
    const std::shared_ptr<Texture> a = pictures.Place(L"a.png", {8, 8});
    // After the play mode and the optional loop count, these leave a single number or nothing at
    // all, so there is no pair of image and duration to make a frame from.
    const std::vector<std::wstring> definitions[] = {{L"0", L"x3", L"5"}, {L"0", L"5"}, {L"1", L"x2"}};
    int n = 0;
    for (const std::vector<std::wstring>& tokens : definitions)
    {
        const std::wstring name = L"none" + std::to_wstring(n++);
        SCOPED_TRACE(NHelper::toUtf8(name));
        pictures.Define(name, 0, tokens);
        log.Clear();
        CSpriteAnimationCtrl ctrl;
        ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
        // The transition reports its own error once. The log is not cleared before the load below,
        // so the counts there also prove that this attempt did not trip the frame check.
        EXPECT_FALSE(ctrl.StartImageTransition(name, L"", 300, false));
        EXPECT_TRUE(log.ErrorsLoggedIn(L"CSpriteAnimationCtrl::StartImageTransition. '" + name + L"' doesn't exist.",
                                       L"StartImageTransition"));
        EXPECT_EQ(log.Count(L"doesn't exist."), 1u);

        EXPECT_FALSE(ctrl.loadTextureFromFile(name));
        EXPECT_EQ(log.Count(L"FAILED CHECK: data.anim_vec.size() > 0 \n"), 1u);
        EXPECT_EQ(log.Count(L"FUNCTION:loadTextureFromFile\n"), 1u);
        EXPECT_FALSE(log.Contains(L"INFO:"));
        // What the failed load changed stays; the old picture is still shown.
        EXPECT_EQ(ctrl.GetAnimName(), name);
        EXPECT_TRUE(ctrl._data.anim_vec.empty());
        EXPECT_EQ(ctrl.GetTexture(), a);
        // The number of lines is taken after both failures, so that any line added by the updates
        // would show.
        const size_t lines = log.Lines().size();
        for (int i = 0; i < 3; ++i)
        {
            clock.Next(100);
            ctrl.Update();
            ASSERT_TRUE(ctrl.GetNextTransitionTextureInfo_Optional());
        }
        EXPECT_EQ(log.Lines().size(), lines) << "nothing more at the updates and draws that follow";
    }
}

TEST_F(SpriteLoadTest, MalformedDefinitionsAreRefusedBeforeTheyBuildAFrame)
{
    pictures.Place(L"a.png", {8, 8});
    pictures.Place(L"sheet.png", {64, 64});
    struct Case
    {
        const char* what;
        int32_t type;
        std::vector<std::wstring> tokens;
    };
    // A sequence needs eight tokens and a sheet nine; the short ones have one fewer. A step of 0
    // would never get from first to last. The long sequence would have 100001 numbers, and the
    // sheet count of 65537 is one above the 65536 frames that the last part of this test accepts
    // for a sequence.
    const Case cases[] = {
        {"one token", 0, {L"1"}},
        {"play mode not a whole number", 0, {L"1.5", L"a.png", L"100"}},
        {"sequence too short", 1, {L"1", L"a{}.png", L"0", L"9", L"0", L"9", L"1"}},
        {"sequence step 0", 1, {L"1", L"a{}.png", L"0", L"9", L"0", L"9", L"0", L"100"}},
        {"sequence bound not whole", 1, {L"1", L"a{}.png", L"0", L"9.5", L"0", L"9", L"1", L"100"}},
        {"sequence too long", 1, {L"1", L"a{}.png", L"0", L"100000", L"0", L"100000", L"1", L"100"}},
        {"sheet too short", 2, {L"1", L"sheet.png", L"8", L"8", L"0", L"0", L"horizontal", L"2"}},
        {"sheet count too big", 2, {L"1", L"sheet.png", L"8", L"8", L"0", L"0", L"horizontal", L"65537", L"80"}},
        {"sheet width not whole", 2, {L"1", L"sheet.png", L"8px", L"8", L"0", L"0", L"horizontal", L"2", L"80"}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.Clear();
        const std::wstring name = L"bad" + std::to_wstring(n++);
        pictures.Define(name, c.type, c.tokens);
        CSpriteAnimationCtrl ctrl;
        ASSERT_TRUE(ctrl.loadTextureFromFile(L"a.png"));
        EXPECT_FALSE(ctrl.loadTextureFromFile(name));
        // These definitions end in the same failed check as a list without frames, but earlier:
        // here the old name stays, whereas such a list has already replaced it.
        EXPECT_EQ(log.Count(L"FAILED CHECK: data.anim_vec.size() > 0 \n"), 1u);
        EXPECT_EQ(ctrl.GetAnimName(), L"a.png") << "a refused definition changes nothing";
        EXPECT_TRUE(ctrl._data.anim_vec.empty());
        // Nor has it a picture to change to.
        EXPECT_FALSE(ctrl.StartImageTransition(name, L"", 300, false));
        EXPECT_TRUE(log.Contains(L"CSpriteAnimationCtrl::StartImageTransition. '" + name + L"' doesn't exist.\n("));
    }

    // At the bound itself a sequence is walked.
    pictures.Define(L"longest", 1, {L"1", L"a.png", L"1", L"65536", L"1", L"65536", L"1", L"100"}, 1);
    CSpriteAnimationCtrl ctrl;
    EXPECT_TRUE(ctrl.loadTextureFromFile(L"longest"));
    // From 1 to 65536 in steps of 1 makes 65536 frames. The picture name has no placeholder, so
    // the one placed image serves them all.
    EXPECT_EQ(ctrl._data.anim_vec.size(), 65536u);
}

TEST_F(SpriteLoadTest, APlayModeOutsideTheTableLoadsAndItsNextStepIsRefusedOnce)
{
    DefineTwoFrames(L"odd", L"3");
    CSpriteAnimationCtrl ctrl;
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"odd"));
    EXPECT_FALSE(log.Contains(L"FAILED CHECK"));
    ASSERT_EQ(ctrl._data.anim_vec.size(), 2u);
    // The first step of 100 ms shows frame 1 and the second asks for index 2, which two frames
    // don't have. The remaining three steps must not ask again, hence the single log line.
    for (int i = 0; i < 5; ++i)
    {
        clock.Next(100);
        ctrl.Update();
    }
    EXPECT_EQ(ctrl._data.frame_idx, 1) << "the last frame stays shown";
    EXPECT_EQ(log.Count(L"cannot update animation to idx: 2"), 1u);
}

TEST_F(SpriteLoadTest, SetTextureReplacesEveryFrame)
{
    // The control sits on an object with a transform here, because setting a texture also writes
    // the shown size into the transform's bounds.
    auto obj = krwtest::MakeObj(L"pic");
    CTransform& transform = krwtest::Add<CTransform>(*obj);
    CSpriteAnimationCtrl& ctrl = krwtest::Add<CSpriteAnimationCtrl>(*obj);
    pictures.Place(L"a.png", {8, 8});
    pictures.Define(L"walk", 1, {L"1", L"a.png", L"1", L"3", L"1", L"3", L"1", L"100"});
    ASSERT_TRUE(ctrl.loadTextureFromFile(L"walk"));

    // A quarter of the 300 x 100 picture, half of each side, gives the bounds 150 x 50. The name
    // is kept although the frames are gone.
    ASSERT_TRUE(ctrl.SetTexture(pictures.Place(L"big.png", {300, 100}), CoreMath::RectF(0, 0, 0.5f, 0.5f)));
    EXPECT_TRUE(ctrl._data.anim_vec.empty());
    EXPECT_EQ(ctrl._data.frame_idx, 0) << "the frame index stays";
    EXPECT_EQ(ctrl.GetAnimName(), L"walk");
    EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{150, 50, 0}));

    // A null texture is accepted and means no picture: the name is emptied, the bounds shrink to
    // 0, and there is nothing left to draw.
    ASSERT_TRUE(ctrl.SetTexture(nullptr, CoreMath::RectF(0, 0, 1, 1)));
    EXPECT_EQ(ctrl.GetAnimName(), L"");
    EXPECT_EQ(transform.GetBounds(), (CoreMath::Vector3<float>{0, 0, 0}));
    EXPECT_FALSE(ctrl.GetCurrentTextureInfo_Optional());
}

} // namespace
