// The animation commands run through the dispatcher in the sprite scene: the definitions
// they record (token layout, frame files, cache option), the fetches and checks before a
// definition is recorded, the numbered and sheet forms with their bounds, and pausing,
// resuming and jumping in an animation an object plays.

#include "commands/media/MediaCommandsFixture.h"

#include "buffers/TextureMgr.h"
#include "components/SpriteAnimation.h"
#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"

#include <optional>

using namespace krw;
using namespace mediatest;

namespace {

using Tokens = std::vector<std::wstring>;

// Each case runs a command line through the dispatcher and then reads what it left through the
// static readers below. Run gives the answer of a single run, which may be CMD_WAIT_FETCH;
// RunFetched gives the answer once the line's pictures have been fetched.
class AnimationCommandsTest : public MediaCommandsFixture
{
protected:
    void SetUp() override
    {
        MediaCommandsFixture::SetUp();
        // Five frames of equal size whose red runs from 40 to 200. The size must stay equal,
        // because frames of unlike size are refused.
        for (int i = 1; i <= 5; ++i)
            Image("f" + std::to_string(i) + ".png", 16, 16, {i * 40, 0, 0, 255});
        Image("img1.png", 16, 16, {255, 0, 0, 255});
        Image("img2.png", 16, 16, {0, 255, 0, 255});
        // Twice as wide as img1.png and img2.png, so a list that mixes it with either fails the
        // same-size check.
        Image("wide.png", 32, 16, {0, 0, 255, 255});
        // Holds exactly four 64 x 64 frames side by side, or two rows of 64 x 32. The bounds in
        // ASheetMustHoldItsFrames count on these numbers.
        Image("sheet.png", 256, 64, {9, 9, 9, 255});
    }

    // Hands out the live cache by reference, so clear() in the table loops really empties what the
    // commands write to.
    static SysVars::AnimResCache& Animations() { return CoreHelper::SysVars().animations.getCurVal(); }
    // Returns a copy, which stays valid when a later line clears or overwrites the cache, or
    // nothing when the name has no definition.
    static std::optional<SysVars::AnimRes> Record(const std::wstring& name)
    {
        const auto found = Animations().find(name);
        return found == Animations().end() ? std::nullopt : std::optional<SysVars::AnimRes>(found->second);
    }
    // Takes the bare picture name and looks it up in the pool under its path below the krw top.
    static bool Pooled(const std::wstring& image)
    {
        return CTextureMgr::GetInstance().IsPooled(NFilepath(L"Images/" + image).filepath_from_krw_top());
    }
    // The object must already carry the animation component, because the pointer is dereferenced
    // unchecked.
    static CSpriteAnimationCtrl& Animation(NObj& obj)
    {
        return *obj.GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
    }
};

TEST_F(AnimationCommandsTest, AFrameListIsRecordedWithResolvedPathsAndItsOptions)
{
    // A refused row leaves tokens, files and cache empty, since without a record there is nothing
    // to compare them with.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // What follows the animation's name, with picture names resolved under /images/ and the
        // option words taken off. Durations stay as text: 50+50 is recorded as written, not as
        // 100.
        Tokens tokens;
        // The pictures alone, in frame order, without play type, repeat count or durations.
        Tokens files;
        // 0 without a cache word, 1 for cacheLight and 2 for cacheLight2.
        int32_t cache;
    } cases[] = {
        {L"animation a 1 img1.png 100 img2.png 100",
         CMD_OK,
         {L"1", L"/images/img1.png", L"100", L"/images/img2.png", L"100"},
         {L"/images/img1.png", L"/images/img2.png"},
         0},
        {L"animation a 1 x3 img1.png 100 img2.png 100 0",
         CMD_OK,
         {L"1", L"x3", L"/images/img1.png", L"100", L"/images/img2.png", L"100", L"0"},
         {L"/images/img1.png", L"/images/img2.png"},
         0},
        // "x" without a number is a picture name.
        {L"animation a 0 xy.png 100", CMD_ERROR, {}, {}, 0},
        {L"animation a 2 img1.png 50+50 forever", CMD_OK, {L"2", L"/images/img1.png", L"50+50"}, {L"/images/img1.png"}, 0},
        {L"animation a 1 img1.png 100 forever cacheLight", CMD_OK, {L"1", L"/images/img1.png", L"100"},
         {L"/images/img1.png"}, 1},
        {L"animation a 1 img1.png 100 cacheLight2", CMD_OK, {L"1", L"/images/img1.png", L"100"},
         {L"/images/img1.png"}, 2},
        // Only the last option word is taken: the cache word stays in the definition, here
        // where the closing blend number belongs.
        {L"animation a 1 img1.png 100 cacheLight forever", CMD_INVALID_TOKENS, {}, {}, 0},
        // ... and here where a duration belongs.
        {L"animation a 1 img1.png cacheLight forever", CMD_ERROR, {}, {}, 0},
        {L"animation a 1 img1.png 100 img2.png", CMD_INVALID_TOKENS, {}, {}, 0},
        {L"animation a 1 img1.png ten img2.png 100", CMD_ERROR, {}, {}, 0},
        {L"animation a one img1.png 100", CMD_INVALID_TOKENS, {}, {}, 0},
        {L"animation a 1 img1.png 100 wide.png 100", CMD_ERROR, {}, {}, 0},
        {L"animation a 1 img1.png 100 nosuch.png 100", CMD_ERROR, {}, {}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Every row defines the same name, so a record left by the row before would make a refused
        // line look recorded.
        Animations().clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        const std::optional<SysVars::AnimRes> record = Record(L"a");
        // An assertion rather than an expectation, because the record is dereferenced below.
        ASSERT_EQ(record.has_value(), c.result == CMD_OK) << "nothing is recorded when a step fails";
        if (!record)
            continue;
        // Type 0 is a plain frame list; the tests below expect 1 for a numbered pattern and 2 for
        // a sheet.
        EXPECT_EQ(record->type, 0);
        EXPECT_EQ(record->tokens, c.tokens);
        EXPECT_EQ(record->texture_filepaths, c.files);
        EXPECT_EQ(record->cache_type, c.cache);
    }
}

TEST_F(AnimationCommandsTest, FrameChecksExplainThemselves)
{
    _log.Clear();
    EXPECT_EQ(RunFetched(L"animation a 1 img1.png ten img2.png 100"), CMD_ERROR);
    // One report only: "ten" is the single duration in the line that is not a number.
    EXPECT_EQ(_log.Count(L"does not evaluate to a number. result: '"), 1u);
    EXPECT_EQ(RunFetched(L"animation a 1 img1.png 100 wide.png 100"), CMD_ERROR);
    // The log still holds the first line's message here, but the two texts differ, so each count
    // stands for its own line.
    EXPECT_EQ(_log.Count(L"animation textures are not of same size"), 1u);
    EXPECT_FALSE(Record(L"a"));
}

TEST_F(AnimationCommandsTest, FramesAreFetchedBeforeTheDefinitionIsRecorded)
{
    // These two are made with false as the last argument and under names the fixture does not use,
    // so the first run still has them to fetch.
    Image("new1.png", 16, 16, {1, 1, 1, 255}, false);
    Image("new2.png", 16, 16, {2, 2, 2, 255}, false);
    const std::wstring line = L"animation walk 1 new1.png 100 new2.png 100";
    // A run that has to wait leaves no half-made definition behind. The same line is run again
    // later and has to succeed from the start.
    EXPECT_EQ(Run(line), CMD_WAIT_FETCH);
    EXPECT_FALSE(Record(L"walk"));
    EXPECT_EQ(RunFetched(line), CMD_OK);
    EXPECT_TRUE(Pooled(L"new1.png"));
    EXPECT_TRUE(Pooled(L"new2.png"));

    // The light cache keeps the file data only: no texture of these frames stays pooled.
    EXPECT_EQ(RunFetched(L"animation light 1 new1.png 100 new2.png 100 cacheLight"), CMD_OK);
    // Both pictures were pooled by the definition of walk just above, so a false here means that
    // the light definition took them out, not that they were absent all along.
    EXPECT_FALSE(Pooled(L"new1.png"));
    EXPECT_FALSE(Pooled(L"new2.png"));
    EXPECT_EQ(Record(L"light")->cache_type, 1);
}

TEST_F(AnimationCommandsTest, AComposedTextureFrameIsRecordedButNotFetched)
{
    // Made 16 x 16 like img1.png, so that the pair passes the same-size check.
    ASSERT_EQ(Run(L"textureCreateRect dot 16 16 #FF00FF"), CMD_OK);
    EXPECT_EQ(RunFetched(L"animation a 1 dot 100 img1.png 100"), CMD_OK);
    // The composed texture gets the /images/ prefix like a picture name, yet it is left out of the
    // file list, which names only what has a file to fetch.
    EXPECT_EQ(Record(L"a")->tokens, (Tokens{L"1", L"/images/dot", L"100", L"/images/img1.png", L"100"}));
    EXPECT_EQ(Record(L"a")->texture_filepaths, (Tokens{L"/images/img1.png"}));
}

// The five numbers after the pattern are the lowest and highest frame, the start, the end and the
// step. When the start lies above the end the walk wraps: 1 5 4 2 1 gives 4, 5, then 1, 2. With 1
// 5 1 5 2 it gives 1, 3, 5.
TEST_F(AnimationCommandsTest, ANumberedPatternNamesItsFramesInWalkingOrder)
{
    // The refused rows mark the limits: a step of 0 or of 5 in the range 1 to 5 (4 still passes),
    // a start outside the range, a range written downwards, and a word for a number.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // The names as the pattern spells them, without the /images/ prefix that a plain frame
        // list records.
        Tokens files;
    } cases[] = {
        {L"animationEx a 1 f{}.png 1 5 4 2 1 100", CMD_OK, {L"f4.png", L"f5.png", L"f1.png", L"f2.png"}},
        {L"animationEx a 1 f{}.png 1 5 2 4 1 100", CMD_OK, {L"f2.png", L"f3.png", L"f4.png"}},
        {L"animationEx a 1 x2 f{}.png 1 5 1 5 2 100", CMD_OK, {L"f1.png", L"f3.png", L"f5.png"}},
        {L"animationEx a 1 f{}.png 1 5 5 5 4 100", CMD_OK, {L"f5.png"}},
        {L"animationEx a 1 f{}.png 1 5 1 5 0 100", CMD_INVALID_TOKENS, {}},
        {L"animationEx a 1 f{}.png 1 5 1 5 5 100", CMD_INVALID_TOKENS, {}},
        {L"animationEx a 1 f{}.png 1 5 6 5 1 100", CMD_INVALID_TOKENS, {}},
        {L"animationEx a 1 f{}.png 1 5 0 5 1 100", CMD_INVALID_TOKENS, {}},
        {L"animationEx a 1 f{}.png 5 1 5 1 1 100", CMD_INVALID_TOKENS, {}},
        {L"animationEx a 1 f{}.png 1 5 1 x 1 100", CMD_INVALID_TOKENS, {}},
        // A hundred million names would be built: refused before any is.
        {L"animationEx a 1 f{}.png 0 99999999 0 99999999 1 100", CMD_INVALID_TOKENS, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Animations().clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        const std::optional<SysVars::AnimRes> record = Record(L"a");
        ASSERT_EQ(record.has_value(), c.result == CMD_OK);
        if (!record)
            continue;
        EXPECT_EQ(record->type, 1);
        EXPECT_EQ(record->texture_filepaths, c.files);
        const ParseInfo info(c.line);
        // The first two tokens are the command and the animation's name; the rest must be recorded
        // untouched. This holds for the table because no row ends in an option word.
        EXPECT_EQ(record->tokens, Tokens(info.tokens.begin() + 2, info.tokens.end()));
    }
}

TEST_F(AnimationCommandsTest, APatternThatDoesNotFormatIsReportedForEveryFrame)
{
    _log.Clear();
    // The exact result is left open; what counts is that the line does not succeed.
    EXPECT_NE(Run(L"animationEx a 1 f{:>999999999}.png 1 5 1 5 1 100"), CMD_OK);
    // Frames 1 to 5 in steps of 1 make five names, so five reports show that the walk goes on
    // after the first failure.
    EXPECT_EQ(_log.Count(L"could not format: 'f{:>999999999}.png'"), 5u);
    EXPECT_FALSE(Record(L"a"));

    // Options come off the end and stay out of the recorded tokens.
    EXPECT_EQ(RunFetched(L"animationEx b 1 f{}.png 1 3 1 3 1 100 forever cacheLight2"), CMD_OK);
    // The pattern itself is recorded, not the three names it gives.
    EXPECT_EQ(Record(L"b")->tokens, (Tokens{L"1", L"f{}.png", L"1", L"3", L"1", L"3", L"1", L"100"}));
    EXPECT_EQ(Record(L"b")->cache_type, 2);
    // The middle frame stands for the three: with cacheLight2 it does not stay pooled either.
    EXPECT_FALSE(Pooled(L"f2.png"));
}

TEST_F(AnimationCommandsTest, ASheetMustHoldItsFrames)
{
    // Frames are counted along the given direction against the 256 x 64 sheet. Four of 64 across
    // make 256 and fit, five make 320 and do not; two of 32 down make 64 and fit, two of 64 make
    // 128 and do not. The two numbers after the frame size count whole frames, not pixels.
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        // True where the sheet's size refuses the line, which also logs a message; false where the
        // line is accepted or its tokens cannot be read.
        bool sizeLine;
    } cases[] = {
        {L"animationSheet s 1 sheet.png 64 64 0 0 horizontal 4 100", CMD_OK, false},
        {L"animationSheet s 1 x2 sheet.png 64 32 0 0 vertical 2 100 0", CMD_OK, false},
        {L"animationSheet s 1 sheet.png 64 64 0 0 horizontal 5 100", CMD_ERROR, true},
        {L"animationSheet s 1 sheet.png 64 64 0 0 vertical 2 100", CMD_ERROR, true},
        {L"animationSheet s 1 sheet.png 300 64 0 0 horizontal 1 100", CMD_ERROR, true},
        {L"animationSheet s 1 sheet.png 64 64 -1 0 horizontal 1 100", CMD_ERROR, true},
        // 256 x 100000000 overflows 32 bits into a negative width.
        {L"animationSheet s 1 sheet.png 256 64 99999999 0 horizontal 1 100", CMD_ERROR, true},
        {L"animationSheet s 1 sheet.png 64 64 0 0 diagonal 2 100", CMD_INVALID_TOKENS, false},
        {L"animationSheet s 1 sheet.png 64 64 0 0 horizontal 2 100 soft", CMD_INVALID_TOKENS, false},
        // Any count is read: the sheet's size is what refuses too many frames.
        {L"animationSheet s 1 sheet.png 64 64 0 0 horizontal 70000 100", CMD_ERROR, true},
        {L"animationSheet s 1 sheet.png 64 wide 0 0 horizontal 2 100", CMD_INVALID_TOKENS, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        Animations().clear();
        // The count below is for one line, so messages of earlier rows must go.
        _log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        EXPECT_EQ(_log.Count(L"texture size: (256, 64) smaller than defined parameters"), c.sizeLine ? 1u : 0u);
        const std::optional<SysVars::AnimRes> record = Record(L"s");
        ASSERT_EQ(record.has_value(), c.result == CMD_OK);
        if (!record)
            continue;
        EXPECT_EQ(record->type, 2);
        const ParseInfo info(c.line);
        EXPECT_EQ(record->tokens, Tokens(info.tokens.begin() + 2, info.tokens.end()));
        // The sheet's own path stands in the tokens only; a new sheet definition lists no frame
        // files.
        EXPECT_TRUE(record->texture_filepaths.empty());
    }

    // Over a definition of that name the frame paths and the cache type stay.
    ASSERT_EQ(RunFetched(L"animation s 1 img1.png 100 cacheLight"), CMD_OK);
    // The sheet line updates the entry already there instead of replacing it: the type becomes 2,
    // while the cache type 1 and the path of img1.png come from the line before.
    ASSERT_EQ(RunFetched(L"animationSheet s 1 sheet.png 64 64 0 0 horizontal 4 100"), CMD_OK);
    EXPECT_EQ(Record(L"s")->type, 2);
    EXPECT_EQ(Record(L"s")->cache_type, 1);
    EXPECT_EQ(Record(L"s")->texture_filepaths, (Tokens{L"/images/img1.png"}));
}

TEST_F(AnimationCommandsTest, PauseHoldsAtAFramePlayResumesOrJumps)
{
    // Five frames of 100 ms, so the frame index runs from 0 to 4 and each Advance(100) below is
    // worth one frame.
    ASSERT_EQ(RunFetched(L"animationEx walk 1 f{}.png 1 5 1 5 1 100"), CMD_OK);
    const std::shared_ptr<NObj> obj = Background(L"obj", "f1.png");
    ASSERT_TRUE(obj);
    ASSERT_EQ(RunFetched(L"image obj walk"), CMD_OK);
    // Taken after the image line, which is what sets the object playing walk.
    CSpriteAnimationCtrl& animation = Animation(*obj);
    ASSERT_EQ(animation.GetAnimName(), L"walk");
    ASSERT_EQ(animation._data.frame_idx, 0);

    // The pause is set ahead: playback goes on through frames 1 and 2 and holds once it reaches 3.
    EXPECT_EQ(Run(L"animationPause obj 3"), CMD_OK);
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i)
    {
        Advance(100);
        shown.push_back(animation._data.frame_idx);
    }
    // The two repeated 3s show that the hold lasts while time goes on.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 3, 3}));

    EXPECT_EQ(Run(L"animationPlay obj"), CMD_OK);
    EXPECT_EQ(animation._data.frame_idx, 3) << "resumed without a jump";
    Advance(100);
    EXPECT_EQ(animation._data.frame_idx, 4);

    EXPECT_EQ(Run(L"animationPlay obj 0"), CMD_OK);
    // The jump shows without any Advance, so the command itself sets the frame.
    EXPECT_EQ(animation._data.frame_idx, 0);

    // A word where the frame belongs pauses at once.
    EXPECT_EQ(Run(L"animationPause obj now"), CMD_OK);
    // With -1 no frame is awaited; the index staying at 0 after another 100 ms is what proves the
    // pause.
    EXPECT_EQ(animation._data.pause_animation_at_idx, -1);
    Advance(100);
    EXPECT_EQ(animation._data.frame_idx, 0);
    // An object that does not exist is no error for this command.
    EXPECT_EQ(Run(L"animationPause nobody 1"), CMD_OK);
    // A state name must follow the list.
    EXPECT_EQ(Run(L"animationState obj, obj"), CMD_INVALID_TOKENS);
}

} // namespace
