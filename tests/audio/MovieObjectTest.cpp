// The movie object: loading and switching files, the volume it gives its buffer, the
// scripts it lets read on when a movie ends or goes, and its save record.

#include "audio/MovieScene.h"
#include "components/Playable.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "support/SourceTree.h"
#include "support/XmlText.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace krw;
using namespace movietest;

namespace {

// Adds the script side to the movie scene. The main parser's state stands for a script blocked on
// a movie, so a test sees a release by asking Waiting() and needs no script text that waits.
class MovieObjectTest : public MovieScene
{
protected:
    static Parser& Main() { return *CParserMgr::GetInstance().MainParser(); }

    // The main script waits for movies (out of its own wait first).
    static void WaitForMovies()
    {
        // The parser leaves whatever wait it is in before the new one is asked for. The second
        // call answers whether the change was taken, and a failed ASSERT_TRUE leaves only this
        // helper, so the calling test goes on.
        Main().setParserState(ParserState::PARSE_CONT);
        ASSERT_TRUE(Main().setParserState(ParserState::WAIT_MOVIEFIN));
    }
    static bool Waiting() { return Main().getParserState() == ParserState::WAIT_MOVIEFIN; }

    static void SetSystem(const std::wstring& name, VNVar value)
    {
        // Sets the variable directly in the map, without a script. The volume test draws once
        // afterwards so that the movie takes the new value up.
        CoreHelper::SysVars().variables.pushCurVal()[name] = std::move(value);
    }

    // Draws in steps of 100 ms until the movie's buffer has found its end (at most 4 s).
    void PlayToTheEnd(NMovie& movie)
    {
        // Gives up silently after 40 draws, so callers assert the ended state themselves. The bars
        // movie lasts two seconds, about 20 of these steps, which leaves half of the allowance
        // unused.
        for (int i = 0; i < 40 && movie.GetMovie()->GetPlayState() != PlayState::ended; ++i)
            Draw(100);
    }

    std::shared_ptr<Parser> PushParallelParser()
    {
        // The script file is put into the game folder before its path is evaluated and a parser is
        // made for it.
        _engine.Game().Data("Scripts/side.txt", "side\n");
        const NFilepath path = NFilepath::EvalKrwPath(L"Scripts/", L"side.txt");
        std::shared_ptr<Parser> parser =
            Parser::Create(Parser::MakeCustomId(path, {}, {}) + L"parallel", path, Parser::kScriptTypeParallel);
        // An ASSERT_ macro needs a function that returns void, so the failure is recorded with
        // EXPECT_TRUE and the caller stops on a null pointer. The && keeps a null parser away from
        // PushParser.
        EXPECT_TRUE(parser && CParserMgr::GetInstance().PushParser(parser));
        return parser;
    }
};

TEST_F(MovieObjectTest, AFileThatCannotBeHadOrOpenedIsLogged)
{
    // Each line is a part of the logged text. The second stops after "filepath: " and so leaves
    // open what is printed for a path that climbs out of the movies folder. The third file is
    // there and has a sound stream, but the buffer refuses a movie without pictures, so the
    // failure moves from getstream to openFromStream.
    const struct
    {
        const wchar_t* path;
        const wchar_t* line;
    } cases[] = {
        {L"/movies/none.mpg", L"[NMovie::loadMovieFromFile] getstream FAILED. filepath: /movies/none.mpg"},
        {L"/movies/../settings.xml", L"[NMovie::loadMovieFromFile] getstream FAILED. filepath: "},
        {L"/movies/audio_only.mpg", L"[NMovie::loadMovieFromFile] openFromStream FAILED. filepath: /movies/audio_only.mpg"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        // Without this the line of an earlier case could satisfy a later one; the first two begin
        // with the same text.
        _log.Clear();
        std::shared_ptr<NMovie> movie = NMovie::Create(L"m");
        EXPECT_FALSE(movie->loadMovieFromFile(NFilepath(c.path), false));
        EXPECT_TRUE(_log.ErrorsLoggedIn(c.line, L"loadMovieFromFile"));
        EXPECT_TRUE(_log.Contains(c.line));
        ASSERT_NE(movie->GetMovie(), nullptr) << "the unopened buffer stays";
        EXPECT_FALSE(movie->GetMovie()->IsOpen());
        // A movie that never opened must count as finished, or a script waiting for movies would
        // hang on an object that can't reach an end.
        EXPECT_TRUE(movie->IsFinishedForWaits());
    }
}

// A save comes from outside: its broken elements are error lines, never the fatal box.
TEST_F(MovieObjectTest, ABrokenSaveElementIsAnErrorLineAndNoMovie)
{
    // The nodes in the cases are handles into this document, so it has to live as long as they are
    // used.
    pugi::xml_document doc;
    // The element is called "object", while the records that a save writes are called "obj"; the
    // name is what the second case trips over.
    ASSERT_TRUE(doc.load_string(R"(<object name="m" nType="17"><properties playFilename="/movies/bars.mpg"/></object>)"));
    const struct
    {
        const char* what;
        pugi::xml_node node;
        const wchar_t* check;
    } cases[] = {
        {"no element", pugi::xml_node(), L"FAILED CHECK: obj_node"},
        {"an element of another name", doc.first_child(), L"FAILED CHECK: tstring(obj_node.name())"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both the reported checks and the log are reset, so that neither an earlier case nor an
        // earlier test decides what this case logs.
        ForgetReportedDataChecks();
        _log.Clear();
        EXPECT_EQ(NMovie::CreateFromData(c.node), nullptr);
        EXPECT_TRUE(_log.Contains(c.check));
    }
    // The log was last cleared at the start of the second case, so this line belongs to the
    // wrongly named element: the failure inside InitFromData is passed on as a failed check of the
    // creation.
    EXPECT_TRUE(_log.Contains(L"FAILED CHECK: obj->InitFromData(obj_node)"));
    EXPECT_TRUE(_engine.Harness().app.FatalBoxes().empty());
}

TEST_F(MovieObjectTest, SwitchingFilesKeepsTheSizeAndTheCurrentFileChangesNothing)
{
    std::shared_ptr<NMovie> movie = AddMovie(L"m", "bars.mpg");
    // Two draws bring the decoder's clock well away from zero. Only then can the test tell a movie
    // that plays on from one that was started again.
    Draw(200);
    Draw(200);
    VideoBuffer* first = movie->GetMovie();
    const double clock = first->GetDecoder()->GetTime();

    EXPECT_TRUE(movie->updateMovieToFile(NFilepath(L"/movies/bars.mpg")));
    // The same buffer address together with an unchanged clock shows that asking for the current
    // file neither reopened nor rewound it.
    EXPECT_EQ(movie->GetMovie(), first);
    EXPECT_EQ(first->GetDecoder()->GetTime(), clock) << "not restarted";

    _log.Clear();
    // small.mpg is 128 x 96 and bars.mpg 160 x 120, so the switch is refused, and the old buffer,
    // its play state and the file path must all stay as they were.
    EXPECT_FALSE(movie->updateMovieToFile(NFilepath(L"/movies/small.mpg")));
    // The expected text stops at the colon before the source line's number, so that edits to
    // NMovie.cpp don't break the test.
    EXPECT_TRUE(_log.Contains(L"new movie size != current movie size.\n(Kirrow/src/audio/video/NMovie.cpp:"));
    EXPECT_EQ(movie->GetMovie(), first);
    EXPECT_EQ(first->GetPlayState(), PlayState::playing) << "the old movie plays on";
    EXPECT_EQ(movie->GetFilepath().filepath_from_krw_top(), L"/movies/bars.mpg");

    // video_only.mpg is 160 x 120 like the bars, so this switch is taken. From here on the old
    // pointer is only compared as an address and not followed, since its buffer has been replaced.
    EXPECT_TRUE(movie->updateMovieToFile(NFilepath(L"/movies/video_only.mpg")));
    ASSERT_NE(movie->GetMovie(), first);
    EXPECT_EQ(movie->GetMovie()->GetPlayState(), PlayState::playing);
    EXPECT_EQ(movie->GetFilepath().filepath_from_krw_top(), L"/movies/video_only.mpg");
    EXPECT_LT(movie->GetMovie()->GetDecoder()->GetTime(), clock) << "from its start";
}

TEST_F(MovieObjectTest, TheVolumeIsOwnTimesMasterWhileTheMasterIsOn)
{
    std::shared_ptr<NMovie> movie = AddMovie(L"m", "bars.mpg");
    // Both volumes are percentages and the gain is their product as fractions: master 80 and own
    // 50 give 0.8 * 0.5 = 0.4. With the master switched off the gain is 0 although both volumes
    // stand at 100.
    const struct
    {
        bool masterOn;
        double master;
        float own;
        float gain;
    } cases[] = {
        {true, 50, 100, 0.5f}, {true, 100, 30, 0.3f}, {true, 80, 50, 0.4f}, {false, 100, 100, 0.f}, {true, 100, 0, 0.f},
    };
    // One movie serves all cases. Five draws of 20 ms take it only 100 ms into its two seconds, so
    // its end can't disturb the gains.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.own);
        SetSystem(L"vn_sysMasterVolumeOn", VNVar(c.masterOn, VNVarRange::SYSTEM));
        SetSystem(L"vn_sysMasterVolume", VNVar(c.master, VNVarRange::SYSTEM));
        movie->GetState(NStateGetMethod::PUSH).GetComponent<CVolume>()->val = c.own;
        Draw(20);
        // A gain is not negative, so if the query fails and leaves this value alone, the cases
        // that expect 0 fail as well.
        ALfloat gain = -1.f;
        alGetSourcef(movie->GetMovie()->GetSource(), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, c.gain);
    }
}

TEST_F(MovieObjectTest, TheEndReleasesEveryMovieWaitInTheFirstUpdateAfterIt)
{
    // In the second round a parallel script lies above the main one. The release has to reach the
    // main script there too, not just the parser on top.
    for (bool parallelAbove : {false, true})
    {
        SCOPED_TRACE(parallelAbove);
        std::shared_ptr<Parser> parallel;
        if (parallelAbove)
        {
            parallel = PushParallelParser();
            ASSERT_TRUE(parallel);
            parallel->setParserState(ParserState::WAIT_CORE_UPDATE);
        }
        // The wait is set before the movie exists, but no update runs until AddMovie has put it
        // into the tree, so no update sees a wait without a movie to wait for.
        WaitForMovies();
        std::shared_ptr<NMovie> movie = AddMovie(L"m", "bars.mpg");
        PlayToTheEnd(*movie);
        ASSERT_EQ(movie->GetMovie()->GetPlayState(), PlayState::ended);
        // Draw updates first and renders afterwards. PlayToTheEnd returns right after the render
        // that found the end, so the script still waits, and the update of the next Draw lets it
        // go.
        EXPECT_TRUE(Waiting()) << "the end is found while drawing, after the update";
        Draw(20);
        EXPECT_FALSE(Waiting());
        // The round clears up after itself, since the next one adds a movie of the same name and
        // sets the main parser's wait anew.
        movie->Destroy();
        if (parallel)
            parallel->setParserState(ParserState::PARSE_SCRIPT_FIN);
        Draw(20);
    }
}

TEST_F(MovieObjectTest, ALoopingMovieHoldsTheWaitUntilTheObjectGoes)
{
    std::shared_ptr<NMovie> movie = AddMovie(L"m", "bars.mpg", true);
    WaitForMovies();
    // Thirty draws of 200 ms are 6 s, three times the length of the movie, so it has passed its
    // last picture more than once.
    for (int i = 0; i < 30; ++i)
        Draw(200);
    EXPECT_NE(movie->GetMovie()->GetPlayState(), PlayState::ended);
    EXPECT_TRUE(Waiting());
    // There is no draw between this call and the check: destroying the object releases the wait by
    // itself, without the help of an update.
    movie->Destroy();
    EXPECT_FALSE(Waiting()) << "the object's release lets the script read on";
}

TEST_F(MovieObjectTest, SaveRecordAndWhatALoadBringsBack)
{
    std::shared_ptr<NMovie> movie = AddMovie(L"clip", "bars.mpg");
    sMovie& state = movie->GetState(NStateGetMethod::PUSH);
    state.chromakey_use = true;
    state.chromakey = CoreMath::Colour(0.f, 255.f, 0.f, 255.f);
    // This and the next two values are binary fractions, which a float holds exactly, so the exact
    // comparison after the load isn't upset by rounding.
    state.similarity = 0.25f;
    state.smoothness = 0.125f;
    state.spill = 0.5f;
    state.on_finish_display_type = 1;
    state.GetComponent<CVolume>()->val = 80.f;
    std::shared_ptr<NMovie> paused = AddMovie(L"still", "small.mpg", true);
    // Both movies play half a second before the save. That makes it visible after the load that
    // neither goes on from its old position.
    Draw(500);
    paused->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>()->SetPlayState(PlayState::paused);
    Draw(20);

    pugi::xml_document saved;
    ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    const pugi::xml_node children = saved.child("save").child("Entities").child("obj").child("children");
    const pugi::xml_node record = children.find_child_by_attribute("obj", "name", "clip");
    // If the golden file can't be read, its replacement text makes this comparison fail with a
    // message that says so.
    EXPECT_EQ(krwtest::XmlText(record, "  "),
              krwtest::ReadSourceFile("tests/audio/golden/movie.xml").value_or("golden file missing"));

    // Both objects have to be out of the tree before the load, or the search by name below could
    // find the old ones instead of the restored ones.
    movie->Destroy();
    paused->Destroy();
    Draw(20);
    CObjMgr::GetInstance().CreateFromData(saved.child("save"));
    auto clip = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"clip"));
    auto still = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"still"));
    ASSERT_TRUE(clip && still);
    const sMovie& loaded = clip->GetState();
    EXPECT_TRUE(loaded.chromakey_use);
    EXPECT_EQ(loaded.chromakey, CoreMath::Colour(0.f, 255.f, 0.f, 255.f));
    EXPECT_EQ(loaded.similarity, 0.25f);
    EXPECT_EQ(loaded.on_finish_display_type, 1);
    EXPECT_FALSE(clip->GetRepeat());
    EXPECT_TRUE(still->GetRepeat());
    EXPECT_EQ(clip->GetMovie()->GetPlayState(), PlayState::playing);
    EXPECT_LT(clip->GetMovie()->GetDecoder()->GetTime(), 0.1) << "a playing movie starts again";
    EXPECT_EQ(still->GetMovie()->GetPlayState(), PlayState::paused);
    // Nothing has been drawn since the load, so the paused movie must have got this picture while
    // it was being restored.
    ASSERT_NE(still->GetMovie()->GetCurrentFrame(), nullptr);
    const double first = still->GetMovie()->GetCurrentFrame()->time;
    EXPECT_LT(first, 0.05) << "paused on its first picture";
    // At 25 pictures a second 200 ms are five pictures, so a movie that wasn't really paused would
    // show a later time.
    Draw(200);
    EXPECT_EQ(still->GetMovie()->GetCurrentFrame()->time, first);
}

// A movie that ended before the save (red for a second, then green) comes back from the
// load, or from a rollback, which loads the same record, ended: its sound never starts, a
// movie that hides at its end stays hidden and one that keeps its last picture shows the
// green, not the red it would start with. A stop and a play leave it ended.
TEST_F(MovieObjectTest, AMovieSavedAfterItsEndComesBackEndedAndSilent)
{
    const CoreMath::RectI area{kLeft, kTop, 160, 120};
    const spritetest::Rgba background{0, 0, 0, 255};
    const spritetest::Rgba green{0, 255, 0, 255};
    struct Case
    {
        int32_t finishType;
        bool lastPictureShown;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}})
    {
        SCOPED_TRACE(c.finishType);
        std::shared_ptr<NMovie> movie = AddMovie(L"clip", "turn.mpg");
        movie->GetState(NStateGetMethod::PUSH).on_finish_display_type = c.finishType;
        PlayToTheEnd(*movie);
        ASSERT_EQ(movie->GetMovie()->GetPlayState(), PlayState::ended);
        // The end was found while drawing. One more update and draw follow it before the record is
        // written.
        Draw(20);

        pugi::xml_document saved;
        ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
        movie->Destroy();
        // Drops the test's own reference too, so that it doesn't keep the old movie alive beside
        // the restored one.
        movie.reset();
        Draw(20);
        CObjMgr::GetInstance().CreateFromData(saved.child("save"));
        auto restored = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"clip"));
        ASSERT_TRUE(restored);
        VideoBuffer& buffer = *restored->GetMovie();
        ASSERT_TRUE(buffer.IsOpen());
        // Ten draws of 100 ms cover a full second, the time for which the movie would be red if it
        // had started again.
        for (int frame = 0; frame < 10; ++frame)
        {
            Draw(100);
            ASSERT_EQ(buffer.GetPlayState(), PlayState::ended) << "frame " << frame;
            // The component that scripts and the save see and the buffer that plays must agree
            // that the movie has ended.
            EXPECT_EQ(restored->GetState().GetComponent<CPlayable>()->GetPlayState(), PlayState::ended);
            // Sound could show in three places: a playing source, buffers queued on it, or decoded
            // samples that wait to be queued. All three have to stay empty or idle in every frame.
            EXPECT_NE(SourceState(buffer), AL_PLAYING) << "frame " << frame;
            EXPECT_EQ(QueuedBuffers(buffer), 0) << "frame " << frame;
            EXPECT_EQ(buffer.GetPendingSampleCount(), 0u) << "frame " << frame;
        }
        if (c.lastPictureShown)
            EXPECT_TRUE(spritetest::Near(At(kLeft + 80, kTop + 60), green, 16)) << At(kLeft + 80, kTop + 60);
        else
            EXPECT_EQ(CountOtherThan(area, background), 0);
        WaitForMovies();
        Draw(20);
        EXPECT_FALSE(Waiting()) << "an ended movie holds no wait";

        // Stopped and played, it stays ended, as a movie that ended without a load does.
        CPlayable& playable = *restored->GetState(NStateGetMethod::PUSH).GetComponent<CPlayable>();
        playable.SetPlayState(PlayState::stopped);
        playable.SetPlayState(PlayState::playing);
        // These 200 ms would be enough for a movie that plays to queue sound and show its red
        // picture.
        for (int frame = 0; frame < 5; ++frame)
            Draw(40);
        EXPECT_EQ(buffer.GetPlayState(), PlayState::ended);
        EXPECT_EQ(QueuedBuffers(buffer), 0);
        if (c.lastPictureShown)
            EXPECT_TRUE(spritetest::Near(At(kLeft + 80, kTop + 60), green, 16)) << At(kLeft + 80, kTop + 60);
        else
            EXPECT_EQ(CountOtherThan(area, background), 0);
        restored->Destroy();
        Draw(20);
    }
}

TEST_F(MovieObjectTest, ARestoredMovieWhoseFileIsGoneCannotHoldAWait)
{
    std::shared_ptr<NMovie> movie = AddMovie(L"clip", "bars.mpg");
    pugi::xml_document saved;
    ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
    movie->Destroy();
    Draw(20);
    // The record names a file the game no longer has.
    pugi::xml_node properties = saved.child("save").child("Entities").child("obj").child("children")
                                    .find_child_by_attribute("obj", "name", "clip").child("properties");
    properties.attribute("playFilename").set_value("/movies/gone.mpg");
    _log.Clear();
    CObjMgr::GetInstance().CreateFromData(saved.child("save"));
    auto restored = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"clip"));
    // The missing file doesn't stop the load: the object comes back under its name, without an
    // open movie.
    ASSERT_TRUE(restored);
    EXPECT_TRUE(_log.Contains(L"getstream FAILED. filepath: /movies/gone.mpg"));
    // The wait is set while the broken movie is in the tree, and one update must be enough to
    // release it.
    WaitForMovies();
    Draw(20);
    EXPECT_FALSE(Waiting());
    EXPECT_EQ(CountOtherThan({kLeft, kTop, 160, 120}, {0, 0, 0, 255}), 0) << "it draws nothing";
}

} // namespace
