// Long music played as a stream on OpenAL's silent back-end: which files stream, position
// and seeking on the queue, a queue that ran dry, the end and the loop of a stream, loop
// points, the amplitude read from the file, and a file of 1 GB in bounded memory.

#include "audio/AudioData.h"
#include "audio/Music.h"
#include "audio/SoundPlayer.h"
#include "audio/SoundTestEngine.h"
#include "audio/SourceStream.h"
#include "components/Playable.h"
#include "foundation/Helper.h"
#include "resources/StreamMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace krwtest;
using krw::AudioData;
using krw::PlayState;
using krw::SoundPlayer;
using soundtest::SoundTestEngine;
using soundtest::Stopwatch;

namespace {

// Over the streaming threshold: 6.5 s of 16-bit stereo at 44100 Hz is 1.15 MB.
constexpr double kStreamedSeconds = 6.5;
// The silent back-end plays in real time, as fast as the machine lets its mixer run: a
// position is checked against the time that passed on the clock (soundtest::Stopwatch). How
// far a position read may lie past where that time brings it:
constexpr float kSlackMs = 150.0f;

// The resident memory of the process in bytes.
uint64_t ResidentBytesOfProcess()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

class MusicStreamTest : public ::testing::Test
{
protected:
    MusicStreamTest()
        : engine({
              {"BGM/long.wav", Encode(Sine(500, 0.5, kStreamedSeconds, 44100, 2), Container::wav16)},
              {"BGM/short.wav", Encode(Sine(500, 0.5, 0.5, 44100, 2), Container::wav16)},
              // One frame of interest first, then silence so the file streams.
              {"BGM/frame.wav",
               Encode(Frames({-0.5f, 0.25f}, 44100, 2).Then(Silence(kStreamedSeconds, 44100, 2)), Container::wav16)},
          })
    {
    }
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    static std::shared_ptr<AudioData> Music(std::wstring_view path)
    {
        return krw::CAudioMgr::GetInstance().GetMusic(krw::NFilepath(path));
    }
    static std::shared_ptr<SoundPlayer> Player(std::wstring_view path)
    {
        std::shared_ptr<AudioData> audio = Music(path);
        return audio ? std::make_shared<SoundPlayer>(std::move(audio)) : nullptr;
    }
    // Refreshes the player every 10 ms for at least the time, as the music's update does each
    // frame.
    static void Serve(SoundPlayer& player, int ms)
    {
        const Stopwatch served;
        while (served.Ms() < double(ms))
        {
            player.UpdateState();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Refreshes the player every 10 ms until its position has reached the offset; false when
    // it has not after a long wait.
    static bool ServeUntilAt(SoundPlayer& player, float offsetMs)
    {
        const Stopwatch served;
        while (player.GetPlayingOffsetMs() < offsetMs)
        {
            if (served.Expired())
                return false;
            player.UpdateState();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // The position lies from the offset to where the time the stopwatch measured brings it.
    static testing::AssertionResult PlayedOnFrom(const SoundPlayer& player, float offsetMs, const Stopwatch& since)
    {
        const float latest = offsetMs + float(since.Ms()) + kSlackMs;
        const float at = player.GetPlayingOffsetMs();
        if (at >= offsetMs - 20.0f && at <= latest)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "at " << at << " ms, expected from " << offsetMs << " to " << latest;
    }

    SoundTestEngine engine;
};

TEST_F(MusicStreamTest, ALongMusicFileStreamsAndAShortOneIsDecodedWhole)
{
    const struct
    {
        const wchar_t* path;
        bool streamed;
        std::optional<krw::CommandResult> fetch; // what the music command waits for
    } cases[] = {
        {L"/bgm/long.wav", true, std::nullopt},
        {L"/bgm/short.wav", false, krw::CMD_WAIT_FETCH},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        krw::CAudioMgr& audio = krw::CAudioMgr::GetInstance();
        EXPECT_EQ(audio.CommandTriggerFetchMusic_IfNeeded(krw::NFilepath(c.path)), c.fetch);
        while (krw::CStreamLoadMgr::GetInstance().HasFetchInFlight())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint64_t before = krw::GetStreamMemoryBytes();
        auto music = krw::NMusic::Create(L"theme", krw::NFilepath(c.path), true, 100.0f);
        ASSERT_NE(music, nullptr);
        const std::shared_ptr<AudioData>& data = soundtest::PlayerOf(*music).getAudioData();
        EXPECT_EQ(data->IsStreamed(), c.streamed);
        EXPECT_EQ(data->GetDataSize() == 0, c.streamed);
        EXPECT_EQ(data->GetBuffer() == 0, c.streamed);
        // A stream is nobody else's: it is not pooled, and holds no loaded bytes.
        EXPECT_EQ(audio.IsPooled(c.path), !c.streamed);
        if (c.streamed)
        {
            EXPECT_LT(krw::GetStreamMemoryBytes(), before + 64 * 1024);
        }
        EXPECT_EQ(data->GetFilepath(), krw::NFilepath(c.path));
        EXPECT_EQ(soundtest::SourceState(soundtest::PlayerOf(*music)), AL_PLAYING);
        EXPECT_TRUE(soundtest::PlayerOf(*music).isLooping());
    }
}

TEST_F(MusicStreamTest, PositionAndSeekingWorkOnTheQueueAsOnABuffer)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/bgm/long.wav");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->getAudioData()->IsStreamed());
    EXPECT_EQ(player->GetPlayingOffsetMs(), 0.0f);

    player->play();
    Stopwatch played;
    player->SetPlayingOffsetMs(5000.0f);
    EXPECT_EQ(soundtest::SourceState(*player), AL_PLAYING);
    EXPECT_TRUE(PlayedOnFrom(*player, 5000.0f, played));
    // Past the first of the ring's buffers: the position goes on across the refills.
    ASSERT_TRUE(ServeUntilAt(*player, 5000.0f + 1.5f * float(krw::SourceStream::kBufferMs)));
    EXPECT_TRUE(PlayedOnFrom(*player, 5000.0f, played));

    player->pause();
    player->SetPlayingOffsetMs(3000.0f);
    EXPECT_EQ(soundtest::SourceState(*player), AL_PAUSED);
    EXPECT_NEAR(player->GetPlayingOffsetMs(), 3000.0f, 20.0f);
    Serve(*player, 100);
    EXPECT_NEAR(player->GetPlayingOffsetMs(), 3000.0f, 20.0f) << "a paused stream stays";
    played.Restart();
    player->play();
    EXPECT_EQ(soundtest::SourceState(*player), AL_PLAYING);
    EXPECT_TRUE(PlayedOnFrom(*player, 3000.0f, played)) << "play resumes a paused stream";

    // Outside the file the offset is ignored, as OpenAL ignores it on a buffer.
    player->SetPlayingOffsetMs(float(kStreamedSeconds) * 1000.0f + 500.0f);
    player->SetPlayingOffsetMs(-100.0f);
    EXPECT_TRUE(PlayedOnFrom(*player, 3000.0f, played));

    player->stop();
    EXPECT_EQ(player->GetPlayingOffsetMs(), 0.0f);
    player->SetPlayingOffsetMs(2000.0f);
    EXPECT_EQ(player->GetPlayingOffsetMs(), 0.0f) << "a stopped stream reads 0";
    played.Restart();
    player->play();
    EXPECT_TRUE(PlayedOnFrom(*player, 2000.0f, played)) << "and starts where the offset was set";
    player->stop();
    played.Restart();
    player->play();
    EXPECT_TRUE(PlayedOnFrom(*player, 0.0f, played)) << "a later play starts from the beginning";
}

TEST_F(MusicStreamTest, AQueueThatRanDryStartsAgainWhereItStopped)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/bgm/long.wav");
    ASSERT_NE(player, nullptr);
    player->play();
    // Nobody refills: once the queue has played out, the source runs dry and stops.
    ASSERT_TRUE(soundtest::WaitUntilStopped(*player));
    ASSERT_EQ(soundtest::SourceState(*player), AL_STOPPED);
    const Stopwatch restarted;
    EXPECT_EQ(player->UpdateState(), PlayState::playing) << "not ended: the file goes on";
    EXPECT_EQ(soundtest::SourceState(*player), AL_PLAYING);
    const float ringMs = float(krw::SourceStream::kBufferCount * krw::SourceStream::kBufferMs);
    EXPECT_TRUE(PlayedOnFrom(*player, ringMs, restarted)) << "where the queue ran dry";
}

TEST_F(MusicStreamTest, AStreamEndsOnceAndLoopsWhenItRepeats)
{
    for (const bool repeat : {false, true})
    {
        SCOPED_TRACE(repeat ? "repeat" : "once");
        auto music = krw::NMusic::Create(L"theme", krw::NFilepath(L"/bgm/long.wav"), repeat, 100.0f);
        ASSERT_TRUE(engine.Add(music));
        SoundPlayer& player = soundtest::PlayerOf(*music);
        const float nearEndMs = float(kStreamedSeconds) * 1000.0f - 300.0f;
        const Stopwatch played;
        player.SetPlayingOffsetMs(nearEndMs);
        // Frames until the piece is gone or, repeating, has played on from its beginning for
        // a moment (the position back below where it was set, then on past 100 ms).
        bool wrapped = false;
        while (music->IsAlive() && !played.Expired())
        {
            engine.Tick(10.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const float at = player.GetPlayingOffsetMs();
            wrapped = wrapped || at < nearEndMs - 1000.0f;
            if (wrapped && at > 100.0f)
                break;
        }
        EXPECT_EQ(music->IsAlive(), repeat) << "a piece that does not repeat goes when it has played out";
        if (repeat)
        {
            EXPECT_TRUE(wrapped);
            EXPECT_EQ(soundtest::SourceState(player), AL_PLAYING);
            // The 300 ms to the end, then the beginning: the stream went on without a gap.
            const float latest = float(played.Ms()) - 300.0f + kSlackMs;
            EXPECT_LT(player.GetPlayingOffsetMs(), latest) << "the stream went on at the beginning";
            music->Destroy();
        }
        engine.Tick(10.0);
    }
}

TEST_F(MusicStreamTest, LoopPointsBelongToThePlayerAndKeepItInTheRegion)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/bgm/long.wav");
    ASSERT_NE(player, nullptr);
    player->playLooped(true);
    player->SetPlayingOffsetMs(3000.0f);
    player->setLoopPoints(1000, 1500);
    EXPECT_EQ(soundtest::SourceState(*player), AL_PLAYING);
    EXPECT_LT(player->GetPlayingOffsetMs(), 150.0f) << "a playing stream starts again from the beginning";
    EXPECT_TRUE(player->isLooping());
    // A range that is not one is refused: the region stays.
    player->setLoopPoints(3000, 1000);
    player->SetPlayingOffsetMs(1400.0f);
    for (int ms = 0; ms < 700; ms += 50)
    {
        Serve(*player, 50);
        const float at = player->GetPlayingOffsetMs();
        EXPECT_GE(at, 1000.0f - 1.0f) << "after " << ms << " ms";
        EXPECT_LT(at, 1500.0f) << "after " << ms << " ms";
    }
    player->pause();
    player->setLoopPoints(2000, 4000);
    EXPECT_EQ(soundtest::SourceState(*player), AL_STOPPED) << "a paused stream is left stopped";
}

TEST_F(MusicStreamTest, TheAmplitudeOfAStreamIsReadFromTheFileOneFrameAtATime)
{
    const std::shared_ptr<SoundPlayer> player = Player(L"/bgm/frame.wav");
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->getAudioData()->IsStreamed());
    const struct
    {
        int32_t offsetMs;
        int amplitude;
    } cases[] = {
        {0, 127}, // (-16384, 8192): the louder channel, half of full scale
        {-10, 0}, // before the start
        {1000, 0},
        {int32_t(kStreamedSeconds * 1000.0) + 100, 0}, // past the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offsetMs);
        EXPECT_EQ(player->getCurAmplitude(c.offsetMs), c.amplitude);
    }
    EXPECT_TRUE(player->getAudioData()->GetPcm().empty()) << "the file was not decoded whole";
}

TEST_F(MusicStreamTest, AMusicFileOfAGigabyteStreamsInBoundedMemory)
{
    // 16-bit stereo at 44100 Hz declared over 1 GB of (sparse) zeros: 6 hours of silence.
    const uint64_t size = uint64_t(1) << 30;
    const std::filesystem::path path = engine.Harness().game.ReadPath() / "Data" / "BGM" / "huge.wav";
    {
        std::ofstream out(path, std::ios::binary);
        const auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        const auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(uint32_t(size - 8));
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(44100);
        u32(44100 * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(uint32_t(size - 44));
    }
    std::filesystem::resize_file(path, size);

    const uint64_t residentBefore = ResidentBytesOfProcess();
    const uint64_t loadedBefore = krw::GetStreamMemoryBytes();
    EXPECT_EQ(krw::CAudioMgr::GetInstance().CommandTriggerFetchMusic_IfNeeded(krw::NFilepath(L"/bgm/huge.wav")),
              std::nullopt)
        << "nothing is fetched";
    auto music = krw::NMusic::Create(L"theme", krw::NFilepath(L"/bgm/huge.wav"), true, 100.0f);
    ASSERT_TRUE(engine.Add(music));
    SoundPlayer& player = soundtest::PlayerOf(*music);
    ASSERT_TRUE(player.getAudioData()->IsStreamed());
    const float lengthMs = float((size - 44) / 4) * 1000.0f / 44100.0f;
    for (const float at : {0.0f, lengthMs / 2.0f, lengthMs - 2000.0f})
    {
        SCOPED_TRACE(at);
        const Stopwatch played;
        player.SetPlayingOffsetMs(at);
        for (int tick = 0; tick < 10; ++tick)
        {
            engine.Tick(20.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(soundtest::SourceState(player), AL_PLAYING);
        EXPECT_TRUE(PlayedOnFrom(player, at, played));
    }
    EXPECT_LT(ResidentBytesOfProcess(), residentBefore + (uint64_t(64) << 20));
    EXPECT_LT(krw::GetStreamMemoryBytes(), loadedBefore + 64 * 1024);

    // Any other sound is still decoded whole: the same file is refused unread by its size.
    engine.log.Clear();
    EXPECT_EQ(krw::CAudioMgr::GetInstance().GetResource(krw::NFilepath(L"/bgm/huge.wav"), krw::LIFETIME_DEFAULT),
              nullptr);
    EXPECT_TRUE(engine.log.Contains(L"exceeds the bound of"));
}

} // namespace
