// What a movie sounds like: the bars movie plays through OpenAL Soft's wave back-end in real
// time (the fake clock moves by the time that really passed, a frame every 10 ms), and the
// captured output is read back. Its sound is kept as <build folder>/test-output/
// movie_audio.wav for a person to hear.

#include "audio/MovieFiles.h"
#include "audio/SoundTestEngine.h"
#include "audio/video/NMovie.h"
#include "audio/video/VideoBuffer.h"
#include "core/TimeMgr.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "support/WaveCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

#include <pugixml.hpp>

using namespace krwtest;

namespace {

// Before any OpenAL call of the process.
const bool kMovieCaptureInstalled = WaveCapture::Install();

// The last frame whose first channel reaches the level; -1 when none does.
int64_t LastFrameAbove(const AudioFile& file, float level)
{
    for (int64_t frame = file.Frames() - 1; frame >= 0; --frame)
        if (std::fabs(file.samples[size_t(frame * file.channels)]) >= level)
            return frame;
    return -1;
}

TEST(MovieCaptureTest, TheBarsPlayTheirToneForTwoSecondsThenSilence)
{
    ASSERT_TRUE(kMovieCaptureInstalled);
    std::optional<soundtest::SoundTestEngine> engine;
    engine.emplace(soundtest::Files{{"Movies/bars.mpg", movietest::Movie("bars.mpg")}});
    ASSERT_TRUE(engine->Started());
    {
        std::shared_ptr<krw::NMovie> movie = krw::NMovie::Create(L"bars");
        ASSERT_TRUE(movie->loadMovieFromFile(krw::NFilepath(L"/movies/bars.mpg"), false));
        soundtest::VolumeOf(*movie) = 100.0f;
        ASSERT_TRUE(engine->Add(movie));

        // Frames with the time that passed, until the movie has ended or a long while has
        // passed; then a moment more, so that the silence after it is heard.
        using Clock = std::chrono::steady_clock;
        const soundtest::Stopwatch played;
        Clock::time_point last = Clock::now();
        std::optional<Clock::time_point> ended;
        while (!played.Expired() && !(ended && Clock::now() > *ended + std::chrono::milliseconds(500)))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const Clock::time_point now = Clock::now();
            engine->Tick(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            krw::CTimeMgr::GetInstance().AddRenderFrame();
            movie->Render();
            if (!ended && movie->GetMovie()->GetPlayState() == krw::PlayState::ended)
                ended = now;
        }
        EXPECT_EQ(movie->GetMovie()->GetPlayState(), krw::PlayState::ended);
    }
    engine.reset();
    const AudioFile heard = WaveCapture::Read();
    const std::filesystem::path kept = WaveCapture::Keep("movie_audio.wav");
    std::cout << "movie sound kept: " << kept.string() << std::endl;

    const int64_t onset = FirstFrameAbove(heard, 0.02f);
    const int64_t end = LastFrameAbove(heard, 0.02f);
    ASSERT_GE(onset, 0) << "nothing was heard";
    EXPECT_GT(heard.Frames() - end, heard.rate / 10) << "silence after it";

    // The movie's sound is queued as the ticks decode it: on a machine too busy to tick in
    // time the queue may run dry for a moment, a gap in what is heard. So the tone is
    // measured where it sounds: its sounding 10 ms stretches add up to two seconds, and its
    // pitch is counted over its longest run of them.
    const int64_t window = heard.rate / 100;
    const auto sounds = [&heard, window](int64_t first) {
        return Rms(heard, double(first) / heard.rate, double(first + window) / heard.rate) > 0.01;
    };
    int64_t sounding = 0;
    int64_t runFirst = onset;
    int64_t bestFirst = onset;
    int64_t bestLength = 0;
    for (int64_t first = onset; first + window <= end + 1; first += window)
    {
        if (!sounds(first))
        {
            runFirst = first + window;
            continue;
        }
        sounding += window;
        if (first + window - runFirst > bestLength)
        {
            bestFirst = runFirst;
            bestLength = first + window - runFirst;
        }
    }
    EXPECT_NEAR(double(sounding) / heard.rate, 2.0, 0.15) << "about two seconds of tone";

    // Rising zero crossings over the longest run, its first and last stretch left out: the
    // tone's pitch.
    ASSERT_GE(bestLength, heard.rate / 2) << "no half second of tone without a gap";
    int crossings = 0;
    const int64_t from = bestFirst + window;
    const int64_t to = bestFirst + bestLength - window;
    for (int64_t frame = from + 1; frame < to; ++frame)
        crossings += heard.samples[size_t((frame - 1) * heard.channels)] < 0.0f &&
                             heard.samples[size_t(frame * heard.channels)] >= 0.0f
                         ? 1
                         : 0;
    EXPECT_NEAR(crossings * double(heard.rate) / double(to - from), 440.0, 4.0);
}

// The bars saved while they play and saved after their end, each save loaded into the same
// scene and drawn for a second of mixed sound. Before the save the master volume is 0, so
// whatever is heard comes after the load: the playing movie starts again and its tone is
// heard; the ended one stays silent.
TEST(MovieCaptureTest, AMovieSavedAfterItsEndIsNotHeardAfterTheLoad)
{
    ASSERT_TRUE(kMovieCaptureInstalled);
    struct Case
    {
        const char* saved;
        bool toTheEnd;
        bool heard;
    };
    for (const Case& c : {Case{"playing", false, true}, Case{"ended", true, false}})
    {
        SCOPED_TRACE(c.saved);
        std::optional<soundtest::SoundTestEngine> engine;
        engine.emplace(soundtest::Files{{"Movies/bars.mpg", movietest::Movie("bars.mpg")}});
        ASSERT_TRUE(engine->Started());
        engine->SetGroups(0, 100, 100, 100);
        const auto render = [](krw::NMovie& movie) {
            krw::CTimeMgr::GetInstance().AddRenderFrame();
            movie.Render();
        };
        pugi::xml_document saved;
        {
            std::shared_ptr<krw::NMovie> movie = krw::NMovie::Create(L"bars");
            ASSERT_TRUE(movie->loadMovieFromFile(krw::NFilepath(L"/movies/bars.mpg"), false));
            soundtest::VolumeOf(*movie) = 100.0f;
            ASSERT_TRUE(engine->Add(movie));
            engine->Tick(40);
            render(*movie);
            for (int i = 0; c.toTheEnd && i < 40 && movie->GetMovie()->GetPlayState() != krw::PlayState::ended; ++i)
            {
                engine->Tick(100);
                render(*movie);
            }
            ASSERT_EQ(movie->GetMovie()->GetPlayState() == krw::PlayState::ended, c.toTheEnd);
            // The object takes its buffer's state in its next update.
            engine->Tick(20);
            ASSERT_TRUE(krw::CObjMgr::GetInstance().SaveToData(saved.append_child("save")));
            movie->Destroy();
        }
        engine->Tick(20);
        ASSERT_EQ(krw::CObjHelper::getObjWithName(L"bars"), nullptr);

        engine->SetGroups(100, 100, 100, 100);
        krw::CObjMgr::GetInstance().CreateFromData(saved.child("save"));
        auto restored = std::dynamic_pointer_cast<krw::NMovie>(krw::CObjHelper::getObjWithName(L"bars"));
        ASSERT_TRUE(restored);
        ASSERT_TRUE(engine->PlayInMixedTime(1000, [&] { render(*restored); }));
        restored.reset();
        engine.reset();

        const AudioFile heard = WaveCapture::Read();
        ASSERT_GT(heard.Frames(), heard.rate / 2) << "the mixer ran";
        const int64_t onset = FirstFrameAbove(heard, 0.02f);
        if (c.heard)
            EXPECT_GE(onset, 0) << "the restarted movie is heard";
        else
            EXPECT_EQ(onset, -1) << "heard at " << double(onset) / heard.rate << " s";
    }
}

} // namespace
