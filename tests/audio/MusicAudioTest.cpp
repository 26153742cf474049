// The audio of background music on OpenAL's silent back-end: a music file of any length
// within the decode bound is fetched in the background and decoded whole into one buffer,
// which every player of the file shares.

#include "audio/AudioData.h"
#include "audio/Music.h"
#include "audio/SoundPlayer.h"
#include "audio/SoundTestEngine.h"
#include "foundation/Helper.h"
#include "resources/StreamLoadMgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace krwtest;
using krw::AudioData;
using soundtest::SoundTestEngine;

namespace {

// 6.5 s of 16-bit stereo at 44100 Hz: 1.15 MB, above a megabyte.
constexpr double kLongSeconds = 6.5;
// Comes to 286650 frames of 4 bytes, 1146600 bytes in all. The test compares the decoded size with
// this for equality, so rate, channels and sample width must match what the fixture encodes.
constexpr uint64_t kLongBytes = uint64_t(kLongSeconds * 44100) * 2 * 2;

class MusicAudioTest : public ::testing::Test
{
protected:
    MusicAudioTest()
        : engine({
              {"BGM/long.wav", Encode(Sine(500, 0.5, kLongSeconds, 44100, 2), Container::wav16)},
              {"BGM/short.wav", Encode(Sine(500, 0.5, 0.5, 44100, 2), Container::wav16)},
          })
    {
    }
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    // Polls every 5 ms until the loader has no fetch under way. There is no time limit, so a fetch
    // that never finished would hang the test instead of failing it.
    static void WaitForFetches()
    {
        while (krw::CStreamLoadMgr::GetInstance().HasFetchInFlight())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    SoundTestEngine engine;
};

TEST_F(MusicAudioTest, AMusicFileOfAnyLengthIsFetchedAndDecodedIntoOneSharedBuffer)
{
    // One length on each side of a megabyte, with the same expectations for both. The short file
    // gives 22050 frames of 4 bytes, 88200 bytes.
    const struct
    {
        const wchar_t* path;
        uint64_t decodedBytes;
    } cases[] = {
        {L"/bgm/long.wav", kLongBytes},
        {L"/bgm/short.wav", uint64_t(0.5 * 44100) * 2 * 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        krw::CAudioMgr& audio = krw::CAudioMgr::GetInstance();
        const krw::NFilepath path(c.path);
        // Must be the first request for the path: once the file is pooled the same call has
        // nothing to wait for and returns nullopt, as the second call below shows.
        EXPECT_EQ(audio.CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), krw::CMD_WAIT_FETCH)
            << "the music command waits for the background fetch";
        WaitForFetches();
        EXPECT_TRUE(audio.IsPooled(c.path)) << "decoded on the loader's worker";
        EXPECT_EQ(audio.CommandTriggerFetchResource_IfNeeded(path, krw::LIFETIME_DEFAULT), std::nullopt);

        // The two players differ in their repeat flag, so the checks at the end also show that
        // looping belongs to the player and not to the shared data.
        auto first = krw::NMusic::Create(L"first", path, true, 100.0f);
        auto second = krw::NMusic::Create(L"second", path, false, 100.0f);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        const std::shared_ptr<AudioData>& data = soundtest::PlayerOf(*first).getAudioData();
        EXPECT_EQ(data, soundtest::PlayerOf(*second).getAudioData()) << "one object for the path";
        EXPECT_EQ(data, audio.GetResource(path, krw::LIFETIME_DEFAULT));
        EXPECT_TRUE(data->IsUploaded());
        EXPECT_EQ(data->GetDataSize(), c.decodedBytes) << "decoded whole";
        // OpenAL returns the buffer name through a signed ALint, hence the cast before it is
        // compared with GetBuffer.
        ALint firstBuffer = 0;
        ALint secondBuffer = 0;
        alGetSourcei(soundtest::PlayerOf(*first).GetSource(), AL_BUFFER, &firstBuffer);
        alGetSourcei(soundtest::PlayerOf(*second).GetSource(), AL_BUFFER, &secondBuffer);
        EXPECT_EQ(ALuint(firstBuffer), data->GetBuffer());
        EXPECT_EQ(firstBuffer, secondBuffer) << "both sources play the one buffer";
        // Neither object was added to the engine or ticked, so it is Create itself that starts the
        // playback.
        EXPECT_EQ(soundtest::SourceState(soundtest::PlayerOf(*first)), AL_PLAYING);
        EXPECT_TRUE(soundtest::PlayerOf(*first).isLooping());
        EXPECT_FALSE(soundtest::PlayerOf(*second).isLooping());
    }
}

} // namespace
