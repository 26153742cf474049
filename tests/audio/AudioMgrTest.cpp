// Decoded audio and the audio manager, on OpenAL's silent back-end; and what happens when
// no audio device can be opened at all.

#include "audio/AudioMgr.h"

#include "core/CoreMgr.h"
#include "audio/AudioContext.h"
#include "audio/Music.h"
#include "audio/Sound.h"
#include "foundation/Helper.h"
#include "resources/StreamMemory.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"

#include <gtest/gtest.h>

#include <AL/al.h>
#include <sndfile.h>

#include <cmath>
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

// Runs in a process of its own: OpenAL picks its back-ends once per process.
TEST(AudioWithoutDevice, TheManagerStaysUnreadyAndTheEngineRunsOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "no_such_backend", 1);
            krwtest::LogCapture log;
            krwtest::ResourceEngine engine;
            engine.Game().Data("SFX/tone.wav", Tone(engine.Game().Temp().Path() / "scratch",
                                                    SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100));
            bool ok = engine.Started() && !CAudioMgr::GetInstance().IsContextReady();
            for (const auto& line : log.Lines())
                if (line.text == L"failed to create audio context. all audio operations will fail.")
                    ok = ok && line.type == krw::LogType::Error;
            ok = ok && log.Count(L"failed to create audio context. all audio operations will fail.") == 1;
            ok = ok && CAudioMgr::GetInstance().GetResource(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT) ==
                           nullptr;
            ok = ok && log.Count(L"audio manager not ready. cannot load audio") == 1;
            // No sound object is made; the script would go on without it.
            ok = ok && krw::NSound::Create(L"effect", L"tone.wav", true, 100.0f) == nullptr &&
                 krw::NMusic::Create(L"music", NFilepath(L"/sfx/tone.wav"), true, 100.0f) == nullptr;
            ok = ok && log.Count(L"audio manager not ready. cannot load audio") == 3;
            // The rest of the engine goes on: ticks run and other resources load.
            engine.Harness().clock.AdvanceMs(20);
            krw::CoreMgr::GetInstance().Update();
            ok = ok && engine.Loader().get_stream(NFilepath(L"/sfx/tone.wav"), krw::LIFETIME_DEFAULT,
                                                  krw::CStreamLoadMgr::PATH_DATA_DIR) != nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
