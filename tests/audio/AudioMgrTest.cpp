// Decoded audio and the audio manager, on OpenAL's silent back-end; and what happens when
// no audio device can be opened at all.

#include "audio/AudioMgr.h"

#include "core/CoreMgr.h"
#include "audio/AudioContext.h"
#include "audio/MovieFiles.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/video/NMovie.h"
#include "audio/video/VideoBuffer.h"
#include "objects/ObjHelper.h"
#include "foundation/Helper.h"
#include "resources/StreamMemory.h"
#include "support/FileBytes.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/OffscreenGL.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

using krw::AudioData;
using krw::CAudioMgr;
using krw::NFilepath;

namespace {

// A sine tone written by libsndfile in the given format, as file bytes.
std::string Tone(const std::filesystem::path& scratch, int format, int channels, int frames)
{
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(scratch.c_str(), SFM_WRITE, &info);
    if (!file)
        return {};
    std::vector<short> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(8000 * std::sin(double(i / size_t(channels)) * 0.05));
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return krwtest::ReadFileBytes(scratch).value_or("");
}

class AudioTest : public ::testing::Test
{
protected:
    AudioTest()
    {
        const std::filesystem::path scratch = _engine.Game().Temp().Path() / "scratch";
        _engine.Game()
            .Data("SFX/tone.wav", Tone(scratch, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000))
            .Data("SFX/tone.ogg", Tone(scratch, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 4000))
            .Data("SFX/tone.flac", Tone(scratch, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 1500))
            .Data("SFX/tone.aiff", Tone(scratch, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 100))
            .Data("SFX/text.ogg", "these are words, not a sound");
    }
    void SetUp() override
    {
        ASSERT_TRUE(_engine.Started());
        ASSERT_TRUE(Mgr().IsContextReady());
    }

    CAudioMgr& Mgr() { return CAudioMgr::GetInstance(); }
    std::shared_ptr<AudioData> Get(std::wstring_view path)
    {
        return Mgr().GetResource(NFilepath(path), krw::LIFETIME_DEFAULT);
    }

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

TEST_F(AudioTest, EachFormatBecomesOneBufferAndTheManagerCountsTheirSizes)
{
    struct Case
    {
        std::wstring_view path;
        int32_t channels;
        int frames; // 0: whatever the codec gives back
    };
    const Case cases[] = {
        {L"/sfx/tone.wav", 1, 1000},
        {L"/sfx/tone.ogg", 2, 0},
        {L"/sfx/tone.flac", 2, 1500},
    };
    std::vector<std::shared_ptr<AudioData>> sounds;
    uint64_t total = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        std::shared_ptr<AudioData> sound = Get(c.path);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(alIsBuffer(sound->GetBuffer()));
        EXPECT_EQ(sound->GetChannels(), c.channels);
        EXPECT_EQ(sound->GetFrequency(), 22050u);
        ALint size = 0;
        alGetBufferi(sound->GetBuffer(), AL_SIZE, &size);
        EXPECT_EQ(uint64_t(size), sound->GetDataSize());
        if (c.frames > 0)
        {
            EXPECT_EQ(sound->GetDataSize(), uint64_t(c.frames) * uint64_t(c.channels) * 2);
        }
        EXPECT_GT(sound->GetDataSize(), 0u);
        total += sound->GetDataSize();
        sounds.push_back(sound);
    }
    EXPECT_EQ(Mgr().GetMemoryUsage(), total);
}

TEST_F(AudioTest, TheCounterHoldsABufferWhileItLives)
{
    krw::Release_UnusedResources(true);
    const uint64_t before = krw::GetStreamMemoryBytes();
    std::shared_ptr<AudioData> sound = Get(L"/sfx/tone.wav");
    ASSERT_NE(sound, nullptr);
    const uint64_t file = _engine.Loader().get_cached_stream(NFilepath(L"/sfx/tone.wav"))->data().size();
    EXPECT_EQ(krw::GetStreamMemoryBytes(), before + file + sound->GetDataSize());
    sound.reset();
    krw::Release_UnusedResources(false);
    EXPECT_EQ(krw::GetStreamMemoryBytes(), before);
}

TEST_F(AudioTest, ACommandFetchesAndDecodesOnTheWorker)
{
    const NFilepath path(L"/sfx/tone.flac");
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), krw::CMD_WAIT_FETCH);
    ASSERT_TRUE(_engine.DrainWorker());
    std::shared_ptr<AudioData> sound = Mgr().FindPooled(L"/sfx/tone.flac");
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(alIsBuffer(sound->GetBuffer()));
    EXPECT_EQ(Mgr().CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), std::nullopt);
}

TEST_F(AudioTest, BadOrUnsupportedFilesAreLoggedAndPoolNothing)
{
    ASSERT_NE(Get(L"/sfx/tone.wav"), nullptr);
    struct Case
    {
        std::wstring_view path;
        std::wstring_view ownLine; // besides the manager's failure line
    };
    const Case cases[] = {
        {L"/sfx/text.ogg", L""},
        {L"/sfx/tone.aiff", L"AudioData::loadFromStream. unsupported format: /sfx/tone.aiff"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        _log.Clear();
        EXPECT_EQ(Get(c.path), nullptr);
        EXPECT_EQ(_log.Count(fmt::format(L"\n[GetResource] loadFromStream FAILED. filepath: '{}' \n\n", c.path)), 1u);
        if (!c.ownLine.empty())
        {
            EXPECT_EQ(_log.Count(c.ownLine), 1u);
        }
        EXPECT_FALSE(Mgr().IsPooled(std::wstring(c.path)));
    }
    EXPECT_TRUE(Mgr().IsPooled(L"/sfx/tone.wav"));
}

TEST_F(AudioTest, ASecondManagerSharesTheDeviceAndIsReady)
{
    std::shared_ptr<AudioData> kept = Get(L"/sfx/tone.wav");
    const std::shared_ptr<krw::AudioContext> context = krw::AudioContext::Current();
    ASSERT_NE(context, nullptr);
    // The new manager is made before the old one goes.
    CAudioMgr::CreateInstance();
    EXPECT_TRUE(Mgr().IsContextReady());
    EXPECT_EQ(krw::AudioContext::Current(), context);
    EXPECT_FALSE(_log.Contains(L"failed to create audio context"));
    // The device stayed open: sounds made before and after both work.
    EXPECT_TRUE(alIsBuffer(kept->GetBuffer()));
    std::shared_ptr<AudioData> fresh = Get(L"/sfx/tone.flac");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(alIsBuffer(fresh->GetBuffer()));
}

// Runs in a process of its own: OpenAL picks its back-ends once per process. Without a
// device the start logs the one error of the missing context; every load (direct, by a
// sound object, by a script's music and sound-effect lines) fails with the audio data's
// error and the manager's failed-load line naming the file, a movie plays without its
// sound after the same error, no warning is written for any of them, and the engine runs
// on.
TEST(AudioWithoutDevice, TheContextErrorAndEachLoadsOwnErrorsOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no_such_backend", 1);
            krwtest::OffscreenGL gl(64, 64);
            krwtest::LogCapture log;
            krwtest::EngineHarness engine;
            const std::filesystem::path scratch = engine.game.Temp().Path() / "scratch";
            engine.game.Data("SFX/tone.wav", Tone(scratch, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100))
                .Data("BGM/theme.wav", Tone(scratch, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100))
                .Data("Movies/bars.mpg", movietest::Movie("bars.mpg"))
                .Data("Scripts/main.txt", "bgm title theme.wav repeat\nsoundEffect click tone.wav\n");
            int failures = 0;
            const auto expect = [&failures](bool holds, const std::string& what) {
                if (!holds)
                {
                    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
                    ++failures;
                }
            };
            const std::wstring contextError = L"failed to create audio context. all audio operations will fail.";
            // Both the audio data and the movie end the line with where it was raised.
            const std::wstring notReady = L"audio manager not ready. cannot load audio\n(Kirrow/src/audio/";
            const auto failed = [](std::wstring_view path) {
                return fmt::format(L"[GetResource] loadFromStream FAILED. filepath: '{}'", path);
            };
            expect(gl.Ready(), "a GL context for the movie: " + gl.Error());
            const auto warnings = [&log] {
                size_t n = 0;
                for (const auto& line : log.Lines())
                    n += line.type == krw::LogType::Warning ? 1 : 0;
                return n;
            };
            expect(engine.Init(), "the engine starts");
            const size_t startWarnings = warnings();
            CAudioMgr& audio = CAudioMgr::GetInstance();
            expect(!audio.IsContextReady(), "the manager is unready");
            expect(log.Count(contextError) == 1, "the context's error, once");
            for (const auto& line : log.Lines())
                if (line.text == contextError)
                    expect(line.type == krw::LogType::Error, "the context line is an error");

            expect(audio.GetResource(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT) == nullptr,
                   "a direct load fails");
            expect(log.Count(notReady) == 1 && log.Count(failed(L"/sfx/tone.wav")) == 1, "the direct load's lines");
            expect(audio.GetResource(NFilepath(L"/bgm/theme.wav"), krw::LIFETIME_DEFAULT) == nullptr,
                   "a music load fails");
            expect(log.Count(notReady) == 2 && log.Count(failed(L"/bgm/theme.wav")) == 1, "the music load's lines");
            // No sound object is made; the script would go on without it.
            expect(krw::NSound::Create(L"effect", L"tone.wav", true, 100.0f) == nullptr, "no sound object");
            expect(krw::NMusic::Create(L"music", NFilepath(L"/sfx/tone.wav"), true, 100.0f) == nullptr,
                   "no music object");
            expect(log.Count(notReady) == 4 && log.Count(failed(L"/sfx/tone.wav")) == 3, "each object's lines");
            // The script's music and sound-effect lines run; the script ends.
            for (int tick = 0; tick < 20; ++tick)
            {
                engine.clock.AdvanceMs(20);
                engine.Core().Update();
            }
            // (A line's load may run twice: once as the background fetch completes, once
            // when the line runs again.) A fetch on a worker logs its two lines one after the
            // other, and may end at any time: counts are compared once no fetch is between its
            // two lines.
            const auto failedLoads = [&] {
                return log.Count(failed(L"/bgm/theme.wav")) + log.Count(failed(L"/sfx/tone.wav"));
            };
            const auto settle = [&](size_t others) {
                for (int wait = 0; wait < 500 && log.Count(notReady) != failedLoads() + others; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            };
            settle(0);
            const size_t music = log.Count(failed(L"/bgm/theme.wav"));
            const size_t sound = log.Count(failed(L"/sfx/tone.wav"));
            expect(music >= 2, "the music line's load failed");
            expect(sound >= 4, "the sound line's load failed");
            expect(log.Count(notReady) == music + sound, "each failed load had the audio data's error");
            expect(krw::CObjHelper::getObjWithName(L"title") == nullptr, "no music object");

            // A movie with sound opens and plays without it.
            std::shared_ptr<krw::NMovie> movie = krw::NMovie::Create(L"bars");
            expect(movie->loadMovieFromFile(NFilepath(L"/movies/bars.mpg"), false), "the movie opens");
            expect(!movie->GetMovie()->HasAudio(), "the movie has no sound");
            settle(1);
            expect(log.Count(notReady) == failedLoads() + 1, "the movie's error");
            expect(bool(log.ErrorsLoggedIn(L"audio manager not ready. cannot load audio\n(Kirrow/src/audio/video/",
                                           L"openFromStream")),
                   "the movie's error is located in openFromStream");

            // The rest of the engine goes on: ticks run and other resources load.
            expect(krw::CStreamLoadMgr::GetInstance().get_stream(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT,
                                                                 krw::CStreamLoadMgr::PATH_DATA_DIR) != nullptr,
                   "other loads work");
            expect(warnings() == startWarnings, "no warning after the start's own");
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
