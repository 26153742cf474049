// Decoded audio: the formats each file becomes, the decoder chosen by the extension, the
// upload on the first GetBuffer, loop points, decoding again for readers, and the
// loaded-bytes counter.

#include "audio/AudioData.h"
#include "audio/SoundPlayer.h"
#include "audio/SoundTestEngine.h"
#include "foundation/Helper.h"
#include "resources/NStream.h"
#include "resources/StreamMemory.h"

#include <gtest/gtest.h>

#include <AL/alext.h>

#include <filesystem>

using namespace krwtest;
using krw::AudioData;
using krw::CAudioMgr;
using krw::NFilepath;
using soundtest::SoundTestEngine;

namespace {

// Ten seconds of 8000 Hz mono for the loop points.
const AudioFile kTenSeconds = Sine(200, 0.3, 10.0, 8000);

// A 16-bit PCM WAV file with the header fields as given, followed by a few samples.
std::string WavWithHeader(uint16_t channels, uint32_t rate)
{
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    put(44, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 2, 4);
    put(channels * 2, 2);
    put(16, 2);
    bytes += "data";
    put(8, 4);
    bytes += std::string(8, '\x01');
    return bytes;
}

// Bytes without any structure, the same on every run.
std::string NoiseBytes()
{
    std::string bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes.push_back(char(state >> 24));
    }
    return bytes;
}

// A short FLAC file whose stream header declares `frames` frames: the total-sample field
// (36 bits after the rate, channel and bit fields of STREAMINFO) is written over.
AudioFile ShortTone(int channels) { return Sine(440, 0.5, 0.05, 22050, channels); }

std::string FlacDeclaring(int channels, uint64_t frames)
{
    std::string bytes = Encode(ShortTone(channels), Container::flac);
    // "fLaC", the block header (4 bytes), then min/max block and frame sizes (10 bytes).
    constexpr size_t kFieldsAt = 4 + 4 + 10;
    uint64_t fields = 0;
    for (size_t i = 0; i < 8; ++i)
        fields = (fields << 8) | uint8_t(bytes.at(kFieldsAt + i));
    constexpr uint64_t kTotalMask = (uint64_t(1) << 36) - 1;
    fields = (fields & ~kTotalMask) | (frames & kTotalMask);
    for (size_t i = 0; i < 8; ++i)
        bytes[kFieldsAt + i] = char(fields >> (8 * (7 - i)));
    return bytes;
}

// The bound in frames of 16-bit samples.
constexpr uint64_t kMonoFrames16 = AudioData::kMaxDecodedBytes / 2;
constexpr uint64_t kStereoFrames16 = AudioData::kMaxDecodedBytes / 4;

class AudioDataTest : public ::testing::Test
{
protected:
    AudioDataTest()
        : engine({
              {"SFX/mono8.wav", Encode(Sine(440, 0.5, 0.05, 22050), Container::wav8)},
              {"SFX/stereo16.wav", Encode(Sine(440, 0.5, 0.05, 22050, 2), Container::wav16)},
              {"SFX/float.wav", Encode(Sine(440, 0.5, 0.05, 22050, 2), Container::wavFloat)},
              {"SFX/quad.wav", Encode(Sine(440, 0.5, 0.05, 22050, 4), Container::wav16)},
              {"SFX/stereo.flac", Encode(Sine(440, 0.5, 0.05, 22050, 2), Container::flac)},
              {"SFX/stereo.ogg", Encode(Sine(440, 0.5, 0.3, 22050, 2), Container::ogg)},
              {"SFX/stereo.mp3", Encode(Sine(440, 0.5, 0.3, 22050, 2), Container::mp3)},
              {"SFX/three.wav", Encode(Sine(440, 0.5, 0.05, 22050, 3), Container::wav16)},
              {"SFX/wave.ogg", Encode(Sine(440, 0.5, 0.05, 22050), Container::wav16)},
              {"SFX/words.wav", "these are words, not a sound"},
              {"SFX/ten.wav", Encode(kTenSeconds, Container::wav16)},
              {"SFX/noise.ogg", NoiseBytes()},
              {"SFX/noise.wav", NoiseBytes()},
              {"SFX/noise.mp3", NoiseBytes()},
              {"SFX/noise.flac", NoiseBytes()},
              {"SFX/nochannels.wav", WavWithHeader(0, 22050)},
              {"SFX/norate.wav", WavWithHeader(2, 0)},
              {"SFX/mono-at-bound.flac", FlacDeclaring(1, kMonoFrames16)},
              {"SFX/mono-past-bound.flac", FlacDeclaring(1, kMonoFrames16 + 1)},
              {"SFX/stereo-at-bound.flac", FlacDeclaring(2, kStereoFrames16)},
              {"SFX/stereo-past-bound.flac", FlacDeclaring(2, kStereoFrames16 + 1)},
          })
    {
    }
    void SetUp() override { ASSERT_TRUE(engine.Started()); }

    std::shared_ptr<AudioData> Get(std::wstring_view path)
    {
        return CAudioMgr::GetInstance().GetResource(NFilepath(path), krw::LIFETIME_DEFAULT);
    }
    static ALint BufferInt(ALuint buffer, ALenum what)
    {
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    }

    SoundTestEngine engine;
};

TEST_F(AudioDataTest, EachFileBecomesItsOwnFormatWithoutConversion)
{
    struct Case
    {
        std::wstring_view path;
        ALenum format;
        int channels;
        int bits;
    };
    const Case cases[] = {
        {L"/sfx/mono8.wav", AL_FORMAT_MONO8, 1, 8},
        {L"/sfx/stereo16.wav", AL_FORMAT_STEREO16, 2, 16},
        {L"/sfx/float.wav", AL_FORMAT_STEREO_FLOAT32, 2, 32},
        {L"/sfx/quad.wav", alGetEnumValue("AL_FORMAT_QUAD16"), 4, 16},
        {L"/sfx/stereo.flac", AL_FORMAT_STEREO16, 2, 16},
        {L"/sfx/stereo.ogg", AL_FORMAT_STEREO16, 2, 16},
        {L"/sfx/stereo.mp3", AL_FORMAT_STEREO16, 2, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        const std::shared_ptr<AudioData> sound = Get(c.path);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->GetFormat(), c.format);
        EXPECT_EQ(sound->GetFrequency(), 22050u);
        EXPECT_TRUE(sound->IsUploaded());
        EXPECT_TRUE(sound->GetPcm().empty());
        const ALuint buffer = sound->GetBuffer();
        EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(BufferInt(buffer, AL_BITS), c.bits);
        EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), 22050);
        EXPECT_EQ(uint64_t(BufferInt(buffer, AL_SIZE)), sound->GetDataSize());
        EXPECT_GT(sound->GetDataSize(), 0u);
    }
}

TEST_F(AudioDataTest, TheDecoderIsChosenByTheExactExtension)
{
    struct Case
    {
        std::wstring path;
        std::string importer; // empty: refused with the line naming the path
    };
    const Case cases[] = {
        {L"/bgm/theme.ogg", "ogg"}, {L"/sfx/a.wav", "wav"},  {L"/voices/b.mp3", "mp3"},
        {L"/sfx/c.flac", "flac"},   {L"/bgm/theme.OGG", ""}, {L"/bgm/theme.Wav", ""},
        {L"/sfx/noextension", ""},  {L"/sfx/a.ogg.txt", ""}, {L"/sfx.d/wav", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        engine.log.Clear();
        EXPECT_EQ(AudioData::get_importer_name(c.path), c.importer);
        const std::wstring line = L"AudioData::loadFromStream. unsupported format: " + c.path;
        EXPECT_EQ(engine.log.Count(line), c.importer.empty() ? 1u : 0u);
    }
    // A script's upper-case name reaches the audio as a lower-case resource path and loads.
    EXPECT_NE(Get(L"/SFX/Stereo16.WAV"), nullptr);
}

// Data that does not decode is refused with the manager's failed-load line naming the file
// and no error line of the decoder's own, whatever the cause.
TEST_F(AudioDataTest, DataThatIsNotTheNamedContainerIsRefused)
{
    const std::wstring_view paths[] = {
        L"/sfx/wave.ogg",  // WAV data under the Ogg extension
        L"/sfx/words.wav", // text
        L"/sfx/three.wav", // three channels: no OpenAL format
        L"/sfx/noise.ogg",     L"/sfx/noise.wav", L"/sfx/noise.mp3", L"/sfx/noise.flac",
        L"/sfx/nochannels.wav", // a header of zero channels
        L"/sfx/norate.wav",     // a header of rate zero
    };
    for (const std::wstring_view path : paths)
    {
        SCOPED_TRACE(NHelper::toUtf8(path));
        engine.log.Clear();
        EXPECT_EQ(Get(path), nullptr);
        const std::wstring failed = fmt::format(L"[GetResource] loadFromStream FAILED. filepath: '{}' ", path);
        std::vector<std::wstring> told;
        for (const LogCapture::Line& line : engine.log.Lines())
            if (line.type == krw::LogType::Error || line.type == krw::LogType::Warning)
                told.push_back(line.text);
        ASSERT_EQ(told.size(), 1u) << NHelper::toUtf8(told.empty() ? L"" : told.back());
        EXPECT_NE(told[0].find(failed), std::wstring::npos) << NHelper::toUtf8(told[0]);
        EXPECT_FALSE(CAudioMgr::GetInstance().IsPooled(std::wstring(path)));
    }
}

// A sound file larger than any file within the bound of decoded samples is refused by its
// size, unread, both when it is loaded at once and when a command fetches it.
TEST_F(AudioDataTest, AFileAboveTheSizeBoundIsRefusedUnread)
{
    const uint64_t bound = CAudioMgr::kMaxFileBytes;
    EXPECT_EQ(bound, 2 * AudioData::kMaxDecodedBytes);
    const std::filesystem::path folder = engine.Harness().game.ReadPath() / "Data" / "SFX";
    // Sparse files: nothing of them is written to the disk.
    std::filesystem::resize_file(folder / "noise.wav", bound + 1);
    const std::wstring line =
        fmt::format(L"file '/sfx/noise.wav' of {} bytes exceeds the bound of {} bytes for a sound", bound + 1, bound);
    engine.log.Clear();
    EXPECT_EQ(Get(L"/sfx/noise.wav"), nullptr);
    EXPECT_EQ(engine.log.Count(line), 1u);
    engine.log.Clear();
    EXPECT_EQ(CAudioMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(NFilepath(L"/sfx/noise.wav"),
                                                                              krw::LIFETIME_DEFAULT),
              krw::CMD_ERROR);
    EXPECT_EQ(engine.log.Count(line), 1u);
}

// The length a header declares is bounded in the bytes of the decoded format: 16-bit sounds
// get the whole bound, not half of it. The files hold a few real frames, so one declared
// within the bound loads at once.
TEST_F(AudioDataTest, TheDeclaredLengthIsBoundedInTheBytesOfTheDecodedSamples)
{
    struct Case
    {
        std::wstring_view path;
        uint64_t frames;
        int channels;
        bool loads;
    };
    const Case cases[] = {
        {L"/sfx/mono-at-bound.flac", kMonoFrames16, 1, true},
        {L"/sfx/mono-past-bound.flac", kMonoFrames16 + 1, 1, false},
        {L"/sfx/stereo-at-bound.flac", kStereoFrames16, 2, true},
        {L"/sfx/stereo-past-bound.flac", kStereoFrames16 + 1, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.path));
        engine.log.Clear();
        const std::shared_ptr<AudioData> sound = Get(c.path);
        EXPECT_EQ(sound != nullptr, c.loads);
        const std::wstring refusal =
            fmt::format(L"AudioData::loadFromStream. '{}': {} frames of {} channels of 16-bit samples exceed the "
                        L"bound of {} bytes of decoded samples",
                        c.path, c.frames, c.channels, AudioData::kMaxDecodedBytes);
        EXPECT_EQ(engine.log.Count(refusal), c.loads ? 0u : 1u);
        if (sound)
        {
            EXPECT_EQ(sound->GetFormat(), c.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
            // Only the frames the file holds.
            EXPECT_EQ(sound->GetDataSize(), uint64_t(ShortTone(c.channels).Frames() * 2 * c.channels));
        }
    }
}

TEST_F(AudioDataTest, TheCounterTakesOffWhatTheUploadAdded)
{
    for (std::wstring_view path : {L"/sfx/float.wav", L"/sfx/mono8.wav", L"/sfx/stereo.mp3"})
    {
        SCOPED_TRACE(NHelper::toUtf8(path));
        krw::Release_UnusedResources(true);
        const uint64_t before = krw::GetStreamMemoryBytes();
        std::shared_ptr<AudioData> sound = Get(path);
        ASSERT_NE(sound, nullptr);
        EXPECT_GE(krw::GetStreamMemoryBytes(), before + sound->GetDataSize());
        sound.reset();
        krw::Release_UnusedResources(false);
        EXPECT_EQ(krw::GetStreamMemoryBytes(), before);
    }
}

TEST_F(AudioDataTest, GetBufferUploadsOnceAndGetBufferDataDecodesOnce)
{
    const std::shared_ptr<AudioData> sound = Get(L"/sfx/stereo16.wav");
    ASSERT_NE(sound, nullptr);
    const ALuint buffer = sound->GetBuffer();
    // A second upload would send the freed (empty) samples.
    EXPECT_EQ(sound->GetBuffer(), buffer);
    EXPECT_EQ(uint64_t(BufferInt(buffer, AL_SIZE)), sound->GetDataSize());
    EXPECT_TRUE(sound->GetPcm().empty());

    const std::vector<uint8_t>& first = sound->getBufferData().GetPcm();
    ASSERT_EQ(first.size(), sound->GetDataSize());
    const uint8_t* decoded = first.data();
    EXPECT_EQ(sound->getBufferData().GetPcm().data(), decoded);
    EXPECT_EQ(uint64_t(BufferInt(buffer, AL_SIZE)), sound->GetDataSize());
}

TEST_F(AudioDataTest, LoopPointsAreFramesClampedToTheBuffer)
{
    struct Case
    {
        int32_t startMs;
        int32_t endMs;
        ALint startFrame;
        ALint endFrame;
    };
    const Case cases[] = {
        {1000, 3000, 8000, 24000},
        {-500, 20000, 0, 80000},
        {0, 10000, 0, 80000},
    };
    const std::shared_ptr<AudioData> sound = Get(L"/sfx/ten.wav");
    ASSERT_NE(sound, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.startMs << " to " << c.endMs << " ms");
        engine.log.Clear();
        sound->setLoopPoints(c.startMs, c.endMs);
        ALint points[2] = {-1, -1};
        alGetBufferiv(sound->GetBuffer(), AL_LOOP_POINTS_SOFT, points);
        EXPECT_EQ(points[0], c.startFrame);
        EXPECT_EQ(points[1], c.endFrame);
        for (const LogCapture::Line& line : engine.log.Lines())
            EXPECT_EQ(line.type, krw::LogType::Info) << NHelper::toUtf8(line.text);
    }
}

// OpenAL refuses new loop points while another sound holds the audio: the old ones stay,
// and nothing is logged.
TEST_F(AudioDataTest, LoopPointsRefusedWhileAnotherSoundHoldsTheAudioStayUntold)
{
    const std::shared_ptr<AudioData> sound = Get(L"/sfx/ten.wav");
    ASSERT_NE(sound, nullptr);
    sound->setLoopPoints(1000, 3000);
    const krw::SoundPlayer holder(sound);
    engine.log.Clear();
    sound->setLoopPoints(2000, 4000);
    ALint points[2] = {-1, -1};
    alGetBufferiv(sound->GetBuffer(), AL_LOOP_POINTS_SOFT, points);
    EXPECT_EQ(points[0], 8000);
    EXPECT_EQ(points[1], 24000);
    EXPECT_TRUE(engine.log.Lines().empty());
}

} // namespace
