// The movie commands run through the dispatcher: making a movie (skipped while text is
// skipped, its camera word, the "0" variant, refusals that leave the older object), its
// finish type, its chroma key in both forms, and switching files on several movies.

#include "commands/media/MediaFixture.h"

#include "audio/MovieFiles.h"
#include "audio/video/NMovie.h"
#include "audio/video/VideoBuffer.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjMgr.h"
#include "core/TimeMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <gtest/gtest.h>

using namespace krw;
using namespace mediatest;

namespace {

// Adds the movie files to the sound fixture and shortcuts to a movie's state. StateOf and
// FileOfMovie use the movie without a null check, so the name must belong to an existing one.
class MovieCommandsTest : public MediaFixture
{
protected:
    void SetUp() override
    {
        MediaFixture::SetUp();
        // The files are only written here and not loaded, so the first line that uses one has to
        // go through RunFetched.
        for (const char* name : {"bars.mpg", "small.mpg", "video_only.mpg", "audio_only.mpg"})
            engine.Harness().game.Data(std::string("Movies/") + name, movietest::Movie(name));
    }
    // The read mode lives in the engine's system variables; resetting it keeps a test that skips
    // text from affecting a later one.
    void TearDown() override { CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::normal; }

    static std::shared_ptr<NMovie> MovieNamed(const std::wstring& name) { return FindAs<NMovie>(name); }
    static sMovie& StateOf(const std::wstring& name) { return MovieNamed(name)->GetState(); }
    static std::wstring FileOfMovie(const std::wstring& name)
    {
        return MovieNamed(name)->GetFilepath().filepath_from_krw_top();
    }
};

// Covers the optional words after the position and the "0" form. "repeat" and "on_camera" are
// independent of each other, and "movie0" starts with alpha and volume at 0 but plays all the
// same.
TEST_F(MovieCommandsTest, AMovieStartsAtItsPlaceWithItsCameraWordAndStartValues)
{
    const struct
    {
        const wchar_t* line;
        int32_t camera;
        float alpha;
        float volume;
        bool repeat;
    } cases[] = {
        {L"movie m bars.mpg 10 20 3", 0, 255.f, 100.f, false},
        {L"movie m bars.mpg 10 20 3 on_camera", 1, 255.f, 100.f, false},
        {L"movie m bars.mpg 10 20 3 repeat on_camera", 1, 255.f, 100.f, true},
        {L"movie m bars.mpg 10 20 3 repeat", 0, 255.f, 100.f, true},
        {L"movie0 m bars.mpg 10 20 3", 0, 0.f, 0.f, false},
    };
    // The movie is deliberately not removed between rows: every line after the first has to
    // replace an older movie of the same name and file.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        ASSERT_EQ(RunFetched(c.line), CMD_OK);
        const std::shared_ptr<NMovie> movie = MovieNamed(L"m");
        ASSERT_TRUE(movie);
        const sMovie& state = movie->GetState();
        EXPECT_EQ(state.GetComponent<CRenderable>()->_camera_relationship, c.camera);
        EXPECT_EQ(state.GetComponent<CColour>()->GetColour().a, c.alpha);
        EXPECT_EQ(state.GetComponent<CVolume>()->val, c.volume);
        // The third number of the line is the depth.
        EXPECT_EQ(state.GetComponent<CTransform>()->GetPositionXYR().z, 3.f);
        EXPECT_EQ(movie->GetRepeat(), c.repeat);
        EXPECT_EQ(PlayStateOf(*movie), PlayState::playing);
        EXPECT_EQ(FileOfMovie(L"m"), L"/movies/bars.mpg");
    }
    EXPECT_EQ(NamesOf(NType::movie), std::vector<std::wstring>{L"m"}) << "each line replaced the older movie";
}

TEST_F(MovieCommandsTest, WhileTextIsSkippedOnlyARepeatingMovieStarts)
{
    // Set before the lines run, since the command reads the mode when it starts a movie. TearDown
    // sets it back.
    CoreHelper::SysVars().sysTextReadMethod = TextReadMethod::skip;
    EXPECT_EQ(RunFetched(L"movie m bars.mpg 0 0 0"), CMD_FAILED_HANDLED);
    EXPECT_FALSE(MovieNamed(L"m"));
    // The same line with "repeat" added, so the word alone decides whether the movie is made.
    EXPECT_EQ(RunFetched(L"movie m bars.mpg 0 0 0 repeat"), CMD_OK);
    EXPECT_TRUE(MovieNamed(L"m"));
}

// Whatever is wrong with a line, the movie that already has the name must stay the same object and
// keep playing. The rows cover a bad number, a missing file, a path out of the folder, a file
// without a picture and a name in use.
TEST_F(MovieCommandsTest, BadMovieLinesAnswerWithTheOlderObjectsKept)
{
    // Takes the name theme for a music object; the last row needs it.
    ASSERT_EQ(RunFetched(L"bgm theme theme.ogg"), CMD_OK);
    ASSERT_EQ(RunFetched(L"movie m bars.mpg 0 0 0"), CMD_OK);
    // Kept so that the checks can tell the same object from a new one under the same name.
    const std::shared_ptr<NMovie> older = MovieNamed(L"m");
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        const wchar_t* logged;
    } cases[] = {
        {L"movie m bars.mpg x 0 0", CMD_INVALID_TOKENS, nullptr},
        {L"movie m none.mpg 0 0 0", CMD_ERROR, nullptr},
        {L"movie m ../settings.xml 0 0 0", CMD_ERROR, nullptr},
        {L"movie m audio_only.mpg 0 0 0", CMD_ERROR, L"openFromStream FAILED. filepath: /movies/audio_only.mpg"},
        // A name the music holds: refused before anything changes.
        {L"movie theme bars.mpg 0 0 0", CMD_ERROR, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        // Keeps a message from one row from satisfying the check of the next.
        engine.log.Clear();
        EXPECT_EQ(RunFetched(c.line), c.result);
        if (c.logged)
        {
            EXPECT_TRUE(engine.log.Contains(c.logged));
        }
        EXPECT_EQ(MovieNamed(L"m"), older);
        EXPECT_EQ(PlayStateOf(*older), PlayState::playing);
        EXPECT_TRUE(Find(L"theme")->IsAlive());
    }
}

TEST_F(MovieCommandsTest, FinishTypeSetsTheStateAndNamesAMissingMovieAsWritten)
{
    ASSERT_EQ(RunFetched(L"movie m bars.mpg 0 0 0"), CMD_OK);
    EXPECT_EQ(Run(L"movieFinishType m 1"), CMD_OK);
    EXPECT_EQ(StateOf(L"m").on_finish_display_type, 1);
    // The word is refused before anything is stored, so the type set by the line above remains 1.
    EXPECT_EQ(Run(L"movieFinishType m x"), CMD_INVALID_TOKENS);
    EXPECT_EQ(StateOf(L"m").on_finish_display_type, 1);
    engine.log.Clear();
    // The message quotes the word with its braces and not the evaluated "free". The chroma key
    // command differs: there the evaluated name is logged.
    EXPECT_EQ(Run(L"movieFinishType {{\"fr\"+\"ee\"}} 1"), CMD_ERROR);
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"no movie exists with name: '{{\"fr\"+\"ee\"}}'", L"Execute_movieFinishType"));
    EXPECT_TRUE(engine.log.Contains(L"no movie exists with name: '{{\"fr\"+\"ee\"}}'"));
}

// The colour is either one hex word or three numbers, and the three thresholds follow it. With a
// hex colour the key's alpha is 255; with three numbers it comes from the token after them, so
// 0.25 gives 0.
TEST_F(MovieCommandsTest, ChromaKeyFormsReadTheirThresholdsAfterTheColour)
{
    ASSERT_EQ(RunFetched(L"movie m bars.mpg 0 0 0"), CMD_OK);
    const struct
    {
        const wchar_t* line;
        CommandResult result;
        CoreMath::Colour key;
        float similarity, smoothness, spill;
        bool debug;
    } cases[] = {
        {L"movieChromakey m #00ff00 0.1 0.2 0.3", CMD_OK, {0, 255, 0, 255}, 0.1f, 0.2f, 0.3f, false},
        {L"movieChromakey m #0000ff 0.4 0.5 0.6 true", CMD_OK, {0, 0, 255, 255}, 0.4f, 0.5f, 0.6f, true},
        // Three numbers: token 5 is also read as the key's alpha (its whole part).
        {L"movieChromakey m 255 0 0 0.25 0.5 0.75", CMD_OK, {255, 0, 0, 0}, 0.25f, 0.5f, 0.75f, false},
        {L"movieChromakey m 255 0 255 0.1 0.2 0.3 true", CMD_OK, {255, 0, 255, 0}, 0.1f, 0.2f, 0.3f, true},
        // A word after the numbers: 15, the values stay set.
        {L"movieChromakey m #ffffff 0.7 0.8 0.9 maybe", CMD_INVALID_TOKENS, {255, 255, 255, 255}, 0.7f, 0.8f, 0.9f,
         true},
    };
    // The movie is shared by all rows, so order matters: the last row is refused at "maybe" and
    // still expects debug to be true, left over from the row before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.line));
        EXPECT_EQ(Run(c.line), c.result);
        const sMovie& state = StateOf(L"m");
        EXPECT_TRUE(state.chromakey_use);
        EXPECT_EQ(state.chromakey, c.key);
        // The thresholds are parsed from text, so they are compared with a small tolerance.
        EXPECT_FLOAT_EQ(state.similarity, c.similarity);
        EXPECT_FLOAT_EQ(state.smoothness, c.smoothness);
        EXPECT_FLOAT_EQ(state.spill, c.spill);
        EXPECT_EQ(state.chromakey_debug, c.debug);
    }
    // Missing numbers change nothing.
    EXPECT_EQ(Run(L"movieChromakey m #00ff00 0.1"), CMD_INVALID_TOKENS);
    // Still 0.7 from the last row: the 0.1 was not stored, because the count of words is checked
    // before any value is set.
    EXPECT_FLOAT_EQ(StateOf(L"m").similarity, 0.7f);

    // "false" alone switches the key off and keeps the rest.
    EXPECT_EQ(Run(L"movieChromakey m false"), CMD_OK);
    EXPECT_FALSE(StateOf(L"m").chromakey_use);
    EXPECT_EQ(StateOf(L"m").chromakey, CoreMath::Colour(255, 255, 255, 255));
    EXPECT_FLOAT_EQ(StateOf(L"m").spill, 0.9f);
    // "true" alone switches the key on again, with the colour and thresholds that "false" left in
    // place.
    EXPECT_EQ(Run(L"movieChromakey m true"), CMD_OK);
    EXPECT_TRUE(StateOf(L"m").chromakey_use);

    engine.log.Clear();
    // The name is an expression, and the logged message must show its result, nobody.
    EXPECT_EQ(Run(L"movieChromakey {{\"no\"+\"body\"}} true"), CMD_ERROR);
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"no movie exists with name: 'nobody'", L"Execute_movieChromakey"));
    EXPECT_TRUE(engine.log.Contains(L"no movie exists with name: 'nobody'"));
}

// Targets are switched one after another and nothing is undone: those before a failure keep the
// new file, those after it are not tried.
TEST_F(MovieCommandsTest, SetMovieSwitchesTargetsInOrderAndStopsAtTheFirstFailure)
{
    ASSERT_EQ(RunFetched(L"movie a bars.mpg 0 0 0"), CMD_OK);
    ASSERT_EQ(RunFetched(L"movie b bars.mpg 0 0 0"), CMD_OK);
    // Shows that small.mpg plays as a movie of its own, so that the refusal below can only come
    // from its size.
    ASSERT_EQ(RunFetched(L"movie s small.mpg 0 0 0"), CMD_OK);

    engine.log.Clear();
    EXPECT_EQ(RunFetched(L"setMovie a, b small.mpg"), CMD_ERROR);
    EXPECT_TRUE(engine.log.Contains(L"new movie size != current movie size."));
    // Both a and b play bars.mpg, so trying b as well would have logged the message a second time.
    EXPECT_EQ(engine.log.Count(L"new movie size != current movie size."), 1u) << "b was not tried";
    // The refused switch leaves the old file in place and playing.
    EXPECT_EQ(FileOfMovie(L"a"), L"/movies/bars.mpg");
    EXPECT_EQ(PlayStateOf(*MovieNamed(L"a")), PlayState::playing);

    EXPECT_EQ(RunFetched(L"setMovie a, b video_only.mpg"), CMD_OK);
    EXPECT_EQ(FileOfMovie(L"a"), L"/movies/video_only.mpg");
    EXPECT_EQ(FileOfMovie(L"b"), L"/movies/video_only.mpg");

    // A target that is no movie: its line, 12, the ones before it switched.
    ASSERT_EQ(RunFetched(L"bgm theme theme.ogg"), CMD_OK);
    engine.log.Clear();
    EXPECT_EQ(RunFetched(L"setMovie a, theme, b bars.mpg"), CMD_ERROR);
    EXPECT_TRUE(engine.log.ErrorsLoggedIn(L"obj: 'theme' is not a movie.", L"Execute_setMovie"));
    EXPECT_TRUE(engine.log.Contains(L"obj: 'theme' is not a movie."));
    // a stands before the music in the list and was switched back to bars.mpg; b stands after it
    // and still has video_only.mpg.
    EXPECT_EQ(FileOfMovie(L"a"), L"/movies/bars.mpg");
    EXPECT_EQ(FileOfMovie(L"b"), L"/movies/video_only.mpg");
}

// The parser is put into its wait by hand, and the movie is then run to its end. The wait must
// last as long as the movie and be over with the next update.
TEST_F(MovieCommandsTest, AWaitForMoviesEndsWithTheMovie)
{
    ASSERT_EQ(RunFetched(L"movie m video_only.mpg 0 0 0"), CMD_OK);
    auto main = CParserMgr::GetInstance().MainParser();
    main->setParserState(ParserState::PARSE_CONT);
    // The change of state can be refused, and without the wait the checks below would mean
    // nothing.
    ASSERT_TRUE(main->setParserState(ParserState::WAIT_MOVIEFIN));
    // Nothing draws here: the movie is driven as the render pass would drive it.
    const std::shared_ptr<NMovie> movie = MovieNamed(L"m");
    // At most 20 steps of 100 ms, so a movie that does not end makes the assertion below fail
    // instead of looping forever.
    for (int i = 0; i < 20 && movie->GetMovie()->GetPlayState() != PlayState::ended; ++i)
    {
        engine.Tick(100);
        // Counts a new frame before each Render, as no drawing does it here.
        CTimeMgr::GetInstance().AddRenderFrame();
        movie->Render();
    }
    ASSERT_EQ(movie->GetMovie()->GetPlayState(), PlayState::ended);
    // The movie ended inside Render, after the last tick, so the parser has not had an update in
    // which to notice it.
    EXPECT_EQ(main->getParserState(), ParserState::WAIT_MOVIEFIN);
    // This update lets the parser see that the movie has ended and leave the wait.
    engine.Tick(20);
    EXPECT_NE(main->getParserState(), ParserState::WAIT_MOVIEFIN);
}

} // namespace
