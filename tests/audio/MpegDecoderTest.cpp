// The movie decoder on the test movies the build makes with ffmpeg (MovieFiles.h): what it
// opens and refuses, the clock that decides what one Decode call hands over, the sound it
// decodes, and its end, loop and rewind.

#include "audio/MovieFiles.h"
#include "audio/video/MpegDecoder.h"
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using krw::MpegDecoder;

namespace {

// Everything the callbacks handed over.
struct Recorder
{
    std::vector<double> pictureTimes;
    std::vector<uint32_t> pictureWidths;
    std::vector<double> audioTimes;
    std::vector<uint32_t> audioCounts;
    std::vector<float> samples;
    bool channelsDiffer = false;

    // The decoder takes plain function pointers, so both callbacks are static and find their
    // recorder through the user pointer.
    static void OnVideo(MpegDecoder*, const MpegDecoder::Frame* frame, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        self->pictureTimes.push_back(frame->time);
        self->pictureWidths.push_back(frame->width);
    }
    static void OnAudio(MpegDecoder*, const MpegDecoder::Samples* samples, void* user)
    {
        auto* self = static_cast<Recorder*>(user);
        self->audioTimes.push_back(samples->time);
        self->audioCounts.push_back(samples->count);
        // The samples are interleaved, left and right in turn. Only the left one is kept, so index
        // i of the recorded samples is i / 44100 seconds of sound, and one differing pair is
        // enough to set channelsDiffer for good.
        for (uint32_t i = 0; i < samples->count; ++i)
        {
            self->samples.push_back(samples->interleaved[i * 2]);
            self->channelsDiffer |= samples->interleaved[i * 2] != samples->interleaved[i * 2 + 1];
        }
    }
    // A count is in frames, one sample for each channel, so stereo isn't counted twice: 1152
    // frames at 44100 Hz are about 0.026 s.
    double AudioSeconds(int rate) const
    {
        double frames = 0;
        for (uint32_t count : audioCounts)
            frames += count;
        return frames / rate;
    }
};

// A decoder over a movie's bytes with a recorder on both callbacks.
struct Opened
{
    explicit Opened(std::string fileBytes) : bytes(std::move(fileBytes))
    {
        decoder = MpegDecoder::CreateWithMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Refused bytes give no decoder. Each test checks the pointer before it goes on, as the
        // other methods here use it unchecked.
        if (decoder)
        {
            decoder->SetVideoDecodeCallback(&Recorder::OnVideo, &seen);
            decoder->SetAudioDecodeCallback(&Recorder::OnAudio, &seen);
        }
    }
    // Decodes in steps of 40 ms until the end or the clock limit; answers the clock.
    double PlayUntilEnd(double limitSeconds)
    {
        // An ended decoder's clock stands still, so HasEnded() is what stops the loop there. The
        // limit is tested before each step, so the clock may pass it by up to 40 ms.
        while (!decoder->HasEnded() && decoder->GetTime() < limitSeconds)
            decoder->Decode(0.04);
        return decoder->GetTime();
    }
    // Declared before the decoder and therefore destroyed after it: the memory handed to the
    // decoder outlives it. The decoder also holds the address of seen, so an Opened has to stay
    // where it was built.
    std::string bytes;
    std::unique_ptr<MpegDecoder> decoder;
    Recorder seen;
};

struct OpenCase
{
    const char* name;
    // A function and not the bytes themselves, so a movie is read when its test runs and not while
    // the cases are being registered.
    std::string (*bytes)();
    bool opens;
    int32_t width;
    int32_t height;
    int32_t videoStreams;
    int32_t audioStreams;
};

// A well-formed sound file in another container: being playable sound isn't enough to be opened.
std::string Wav() { return krwtest::Encode(krwtest::Sine(440, 0.5, 1.0), krwtest::Container::wav16); }
std::string Garbage() { return std::string(4096, '\x5a'); }
std::string Empty() { return {}; }

class MpegDecoderOpenTest : public ::testing::TestWithParam<OpenCase>
{
};

TEST_P(MpegDecoderOpenTest, OpensOnlyProgramStreamsItCanPlay)
{
    const OpenCase& c = GetParam();
    Opened movie(c.bytes());
    ASSERT_EQ(movie.decoder != nullptr, c.opens);
    // A refused file has no decoder to ask, so its remaining case fields are not looked at.
    if (!c.opens)
        return;
    EXPECT_EQ(movie.decoder->GetWidth(), c.width);
    EXPECT_EQ(movie.decoder->GetHeight(), c.height);
    EXPECT_EQ(movie.decoder->GetNumVideoStreams(), c.videoStreams);
    EXPECT_EQ(movie.decoder->GetNumAudioStreams(), c.audioStreams);
    // A missing stream answers 0 for its rate instead of a default, for the picture rate as well
    // as the sample rate.
    EXPECT_EQ(movie.decoder->GetFramerate(), c.videoStreams > 0 ? 25.0 : 0.0);
    EXPECT_EQ(movie.decoder->GetSamplerate(), c.audioStreams > 0 ? 44100 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MpegDecoderOpenTest,
    ::testing::Values(OpenCase{"bars", [] { return movietest::Movie("bars.mpg"); }, true, 160, 120, 1, 1},
                      OpenCase{"small", [] { return movietest::Movie("small.mpg"); }, true, 128, 96, 1, 1},
                      OpenCase{"video_only", [] { return movietest::Movie("video_only.mpg"); }, true, 160, 120, 1, 0},
                      // Opens without a picture; the video buffer refuses it for that.
                      OpenCase{"audio_only", [] { return movietest::Movie("audio_only.mpg"); }, true, 0, 0, 0, 1},
                      OpenCase{"wav", &Wav, false, 0, 0, 0, 0}, OpenCase{"garbage", &Garbage, false, 0, 0, 0, 0},
                      OpenCase{"empty", &Empty, false, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST(MpegDecoderTest, OneFrameOfClockYieldsOnePictureAndZeroTopsUpTheAudioOnly)
{
    Opened movie(movietest::Movie("bars.mpg"));
    ASSERT_TRUE(movie.decoder);
    movie.decoder->SetAudioLeadTime(0.2);

    movie.decoder->Decode(0.04);
    EXPECT_EQ(movie.seen.pictureTimes.size(), 1u);
    EXPECT_NEAR(movie.decoder->GetTime(), 0.04, 1e-9);
    const double audioAfterFirst = movie.seen.AudioSeconds(44100);
    // Sound is decoded up to the clock plus the lead: 0.04 + 0.2 = 0.24 s. The 0.03 s of slack is
    // a little more than one chunk of 1152 frames.
    EXPECT_GE(audioAfterFirst, 0.24 - 0.03);

    movie.decoder->SetAudioLeadTime(0.5);
    // The clock doesn't move, but the sound's target goes from 0.24 to 0.54 s, so about 0.3 s more
    // must arrive, and 0.2 s is asked for.
    movie.decoder->Decode(0.0);
    EXPECT_EQ(movie.seen.pictureTimes.size(), 1u) << "no picture is due at an unchanged clock";
    EXPECT_NEAR(movie.decoder->GetTime(), 0.04, 1e-9);
    EXPECT_GT(movie.seen.AudioSeconds(44100), audioAfterFirst + 0.2) << "the larger lead was topped up";

    movie.decoder->Decode(0.5);
    // The clock now stands at 0.54 s. The pictures at 0, 0.04 and so on up to 0.52 make 14,
    // counting the one from the first call.
    EXPECT_EQ(movie.seen.pictureTimes.size(), 14u) << "a long frame decodes every picture up to the clock";
}

TEST(MpegDecoderTest, AudioComesInChunksOfAtMost1152FramesOfThe440HzTone)
{
    Opened movie(movietest::Movie("bars.mpg"));
    ASSERT_TRUE(movie.decoder);
    movie.PlayUntilEnd(3.0);
    ASSERT_FALSE(movie.seen.audioCounts.empty());
    for (uint32_t count : movie.seen.audioCounts)
        EXPECT_LE(count, MpegDecoder::kSamplesPerFrame);
    EXPECT_FALSE(movie.seen.channelsDiffer) << "the mono tone is doubled onto both channels";
    EXPECT_NEAR(movie.seen.AudioSeconds(44100), 2.0, 0.05);
    for (size_t i = 1; i < movie.seen.audioTimes.size(); ++i)
        EXPECT_GT(movie.seen.audioTimes[i], movie.seen.audioTimes[i - 1]);

    // Rising zero crossings over one second from 0.5 s: the tone's frequency.
    const std::vector<float>& s = movie.seen.samples;
    // The loop below reads up to index 66149, so at least a second and a half of sound must have
    // been recorded.
    ASSERT_GT(s.size(), size_t(44100 * 3 / 2));
    int crossings = 0;
    // Starts at 22050 samples, half a second in, and covers 44100 of them. Each period of the tone
    // rises through zero once, so 440 Hz gives 440 crossings, give or take the edges of the
    // window.
    for (size_t i = 22050; i < 22050 + 44100; ++i)
        crossings += s[i - 1] < 0.0f && s[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(crossings, 440, 2);
}

TEST(MpegDecoderTest, EndsAfterTheStreamUnlessItLoops)
{
    Opened once(movietest::Movie("bars.mpg"));
    ASSERT_TRUE(once.decoder);
    const double clock = once.PlayUntilEnd(10.0);
    EXPECT_TRUE(once.decoder->HasEnded());
    EXPECT_NEAR(clock, 2.0, 0.1);
    // Two seconds at 25 pictures a second: none is lost at the start or the end.
    EXPECT_EQ(once.seen.pictureTimes.size(), 50u);
    const double stopped = once.decoder->GetTime();
    once.decoder->Decode(0.04);
    EXPECT_EQ(once.decoder->GetTime(), stopped) << "an ended stream's clock stands still";

    Opened looping(movietest::Movie("bars.mpg"));
    ASSERT_TRUE(looping.decoder);
    looping.decoder->SetLoop(true);
    // Five seconds are two and a half passes of the movie, about 125 pictures; 120 allows for
    // small gaps where it starts over.
    looping.PlayUntilEnd(5.0);
    EXPECT_FALSE(looping.decoder->HasEnded());
    EXPECT_GE(looping.seen.pictureTimes.size(), 120u);
    // Picture times must go on rising across the loop and not fall back to 0, or a later pass
    // would look older than the clock.
    for (size_t i = 1; i < looping.seen.pictureTimes.size(); ++i)
        ASSERT_GT(looping.seen.pictureTimes[i], looping.seen.pictureTimes[i - 1]) << "picture " << i;
    EXPECT_GT(looping.seen.pictureTimes.back(), 4.5);
}

// A rewind before the end plays the movie again from its start; after the end the decoder
// keeps its end and decodes nothing more.
TEST(MpegDecoderTest, RewindPlaysFromTheStartUntilTheEndHasBeenReported)
{
    struct Case
    {
        const char* when;
        // At 1.0 s the movie is half played, while 10.0 s lies far beyond its two seconds and lets
        // it reach its end.
        double playedSeconds; // before the rewind
        bool endedAfterRewind;
        size_t picturesAfterRewind;
    };
    for (const Case& c : {Case{"before the end", 1.0, false, 50}, Case{"after the end", 10.0, true, 0}})
    {
        SCOPED_TRACE(c.when);
        Opened movie(movietest::Movie("bars.mpg"));
        ASSERT_TRUE(movie.decoder);
        movie.PlayUntilEnd(c.playedSeconds);
        movie.decoder->Rewind();
        EXPECT_EQ(movie.decoder->HasEnded(), c.endedAfterRewind);
        EXPECT_EQ(movie.decoder->GetTime(), 0.0);
        // Forgets what was seen before the rewind, so the counts below belong to the second run
        // only.
        movie.seen.pictureTimes.clear();
        movie.seen.audioTimes.clear();
        // After the end PlayUntilEnd returns at once without decoding. This call is therefore the
        // one that proves an ended decoder hands nothing over, even after a rewind.
        movie.decoder->Decode(0.0);
        movie.PlayUntilEnd(10.0);
        EXPECT_TRUE(movie.decoder->HasEnded());
        ASSERT_EQ(movie.seen.pictureTimes.size(), c.picturesAfterRewind);
        if (c.picturesAfterRewind > 0)
        {
            // Less than one picture's 40 ms away from zero, so it is the first picture and not the
            // second.
            EXPECT_NEAR(movie.seen.pictureTimes.front(), 0.0, 0.03);
        }
        else
        {
            EXPECT_TRUE(movie.seen.audioTimes.empty());
            EXPECT_EQ(movie.decoder->GetTime(), 0.0) << "an ended decoder's clock stands still";
        }
    }
}

TEST(MpegDecoderTest, WithoutSoundOrWithVideoOffTheEndIsStillFound)
{
    // Without a sound stream the end has to be found from the pictures alone, after the one second
    // that this movie lasts.
    Opened silent(movietest::Movie("video_only.mpg"));
    ASSERT_TRUE(silent.decoder);
    EXPECT_NEAR(silent.PlayUntilEnd(10.0), 1.0, 0.1);
    EXPECT_TRUE(silent.seen.audioCounts.empty());

    Opened frozen(movietest::Movie("bars.mpg"));
    ASSERT_TRUE(frozen.decoder);
    // One picture is decoded before video is switched off. It is the single one counted at the
    // end, and the end is then found through the sound.
    frozen.decoder->Decode(0.04);
    frozen.decoder->SetVideoEnabled(false);
    EXPECT_NEAR(frozen.PlayUntilEnd(10.0), 2.0, 0.1);
    EXPECT_EQ(frozen.seen.pictureTimes.size(), 1u) << "no picture after video was turned off";
    EXPECT_NEAR(frozen.seen.AudioSeconds(44100), 2.0, 0.05) << "the sound went on";
}

TEST(MpegDecoderTest, AFileCutInHalfEndsEarly)
{
    std::string bytes = movietest::Movie("bars.mpg");
    // The beginning of the file is intact, so it still opens. The cut is met only while playing
    // and must count as an end, not leave the decoder waiting for more data.
    bytes.resize(bytes.size() / 2);
    Opened movie(bytes);
    ASSERT_TRUE(movie.decoder);
    const double clock = movie.PlayUntilEnd(10.0);
    EXPECT_TRUE(movie.decoder->HasEnded());
    EXPECT_LT(clock, 1.8);
    EXPECT_GT(movie.seen.pictureTimes.size(), 5u);
}

// Still pictures: a few bytes per picture, so the first audio packet lies far behind the
// first pictures in the file, wherever the sound starts.
struct StillCase
{
    // The soundSeconds field gives the length of the sound, not the time at which it ends, which
    // also depends on when it starts.
    const char* file;
    int32_t audioStreams;
    size_t pictures;
    double soundSeconds;
    // When the sound starts, in seconds after the first picture (negative: before it).
    double soundAfterPicture;
};

class MpegDecoderStillTest : public ::testing::TestWithParam<StillCase>
{
};

TEST_P(MpegDecoderStillTest, StillPicturesPlayWithTheirSound)
{
    const StillCase& c = GetParam();
    Opened movie(movietest::Movie(c.file));
    ASSERT_TRUE(movie.decoder) << c.file << " was refused";
    EXPECT_EQ(movie.decoder->GetWidth(), 160);
    EXPECT_EQ(movie.decoder->GetHeight(), 120);
    EXPECT_EQ(movie.decoder->GetNumAudioStreams(), c.audioStreams);
    EXPECT_EQ(movie.decoder->GetSamplerate(), c.audioStreams > 0 ? 44100 : 0);
    // The decoder has to look ahead for sound here although the pictures it has read so far are
    // far behind it in playing time.
    movie.decoder->SetAudioLeadTime(0.2);
    movie.PlayUntilEnd(10.0);
    EXPECT_TRUE(movie.decoder->HasEnded());
    EXPECT_EQ(movie.seen.pictureTimes.size(), c.pictures);
    EXPECT_NEAR(movie.seen.AudioSeconds(44100), c.soundSeconds, 0.05);
    // The silent file has no first sound to compare with the first picture and no tone to count.
    if (c.audioStreams == 0)
        return;
    ASSERT_FALSE(movie.seen.pictureTimes.empty());
    ASSERT_FALSE(movie.seen.audioTimes.empty());
    // The difference between two stream times, so it holds whatever time the first picture itself
    // carries. A negative value means that the sound leads.
    EXPECT_NEAR(movie.seen.audioTimes.front() - movie.seen.pictureTimes.front(), c.soundAfterPicture, 0.05);
    // Rising zero crossings over the first half second of sound: the 440 Hz tone.
    const std::vector<float>& s = movie.seen.samples;
    ASSERT_GT(s.size(), size_t(44100));
    int crossings = 0;
    // Skips the first 4410 samples, a tenth of a second, and covers the next half second: 440 *
    // 0.5 = 220 crossings.
    for (size_t i = 4410; i < 4410 + 22050; ++i)
        crossings += s[i - 1] < 0.0f && s[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(crossings, 220, 2);
}

// In the cases with sound, both streams finish together: 1.0 s of delay and 1.0 s of sound match
// 50 pictures, and 35 pictures last 1.4 s, which with the 0.6 s of lead makes the 2.0 s of sound.
INSTANTIATE_TEST_SUITE_P(Files, MpegDecoderStillTest,
                         ::testing::Values(StillCase{"still.mpg", 1, 50, 2.0, 0.0},
                                           StillCase{"still_late.mpg", 1, 50, 1.0, 1.0},
                                           StillCase{"still_silent.mpg", 0, 50, 0.0, 0.0},
                                           StillCase{"still_first.mpg", 1, 35, 2.0, -0.6}),
                         [](const ::testing::TestParamInfo<StillCase>& info) {
                             std::string name = info.param.file;
                             // Cuts off the extension, because a test name may hold letters,
                             // digits and underscores but no dot.
                             return name.substr(0, name.find('.'));
                         });

} // namespace
