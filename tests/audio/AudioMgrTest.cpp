// Decoded audio and the audio manager, on OpenAL's silent back-end; and what happens when
// no audio device can be opened at all.

#include "audio/AudioMgr.h"

#include "core/CoreMgr.h"
#include "audio/AudioContext.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "objects/ObjHelper.h"
#include "foundation/Helper.h"
#include "resources/StreamMemory.h"
#include "support/FileBytes.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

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
// device the start logs one warning naming OpenAL's error and shows no box; every load
// (direct, by a sound object, by a script's music and sound-effect lines) fails with one
// warning naming the file and the missing device, never an error line or a box, and the
// engine runs on.
TEST(AudioWithoutDevice, OneWarningNoBoxAndEveryLoadFailsSoftly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no_such_backend", 1);
            krwtest::LogCapture log;
            krwtest::EngineHarness engine;
            const std::filesystem::path scratch = engine.game.Temp().Path() / "scratch";
            engine.game.Data("SFX/tone.wav", Tone(scratch, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100))
                .Data("BGM/theme.wav", Tone(scratch, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100))
                .Data("Scripts/main.txt", "bgm title theme.wav repeat\nsoundEffect click tone.wav\n");
            int failures = 0;
            const auto expect = [&failures](bool holds, const std::string& what) {
                if (!holds)
                {
                    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
                    ++failures;
                }
            };
            const auto notLoaded = [](std::wstring_view path) {
                return fmt::format(L"sound '{}' not loaded: no audio device", path);
            };
            expect(engine.Init(), "the engine starts");
            CAudioMgr& audio = CAudioMgr::GetInstance();
            expect(!audio.IsContextReady(), "the manager is unready");
            const std::string deviceError = NHelper::toUtf8(audio.DeviceError());
            expect(deviceError.rfind("OpenAL could not open the default audio device: ", 0) == 0,
                   "the device error names OpenAL's: " + deviceError);
            const std::wstring warning =
                fmt::format(L"no audio device, the game runs without sound ({})", audio.DeviceError());
            expect(log.Count(warning) == 1, "one line names the device error");
            for (const auto& line : log.Lines())
                if (line.text == warning)
                    expect(line.type == krw::LogType::Warning, "the device line is a warning");

            expect(audio.GetResource(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT) == nullptr,
                   "a direct load fails");
            expect(log.Count(notLoaded(L"/sfx/tone.wav")) == 1, "the direct load's one line");
            expect(audio.GetMusic(NFilepath(L"/bgm/theme.wav")) == nullptr, "a music load fails");
            expect(log.Count(notLoaded(L"/bgm/theme.wav")) == 1, "the music load's one line");
            // A command's fetch has nothing to wait for: the file is not read.
            expect(!audio.CommandTriggerFetchResource_IfNeeded(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT),
                   "a sound fetch waits for nothing");
            expect(!audio.CommandTriggerFetchMusic_IfNeeded(NFilepath(L"/bgm/theme.wav")),
                   "a music fetch waits for nothing");
            // No sound object is made; the script would go on without it.
            expect(krw::NSound::Create(L"effect", L"tone.wav", true, 100.0f) == nullptr, "no sound object");
            expect(krw::NMusic::Create(L"music", NFilepath(L"/sfx/tone.wav"), true, 100.0f) == nullptr,
                   "no music object");
            expect(log.Count(notLoaded(L"/sfx/tone.wav")) == 3, "each object's load has its line");
            // The script's music and sound-effect lines run; the script ends.
            for (int tick = 0; tick < 20; ++tick)
            {
                engine.clock.AdvanceMs(20);
                engine.Core().Update();
            }
            expect(log.Count(notLoaded(L"/bgm/theme.wav")) == 2, "the music line's one line");
            expect(log.Count(notLoaded(L"/sfx/tone.wav")) == 4, "the sound line's one line");
            expect(krw::CObjHelper::getObjWithName(L"title") == nullptr, "no music object");

            // The rest of the engine goes on: ticks run and other resources load.
            expect(krw::CStreamLoadMgr::GetInstance().get_stream(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT,
                                              krw::CStreamLoadMgr::PATH_DATA_DIR) != nullptr,
                   "other loads work");
            for (const auto& line : log.Lines())
                expect(line.type != krw::LogType::Error, "no error line: " + NHelper::toUtf8(line.text));
            const krwtest::TestApp& app = engine.app;
            expect(app.ErrorBoxes().empty() && app.FatalBoxes().empty() && app.PlainBoxes().empty(), "no box");
            std::exit(failures == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
