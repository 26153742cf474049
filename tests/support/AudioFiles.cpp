/*
 * Makes test sounds as interleaved float samples, turns them into the bytes of an audio file and
 * back, and measures the result. Encode and Decode run libsndfile on a byte string in memory
 * through five callbacks, so no file is touched. A usual path is a generated tone, Encode, the
 * code under test or Decode, and then Rms for loudness or StrongestOf for pitch. Times are given
 * in seconds and rounded to whole frames.
 */
#include "support/AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace krwtest {

namespace {

// libsndfile's virtual file over a growing byte string.
struct Memory
{
    std::string bytes;
    // Can lie past the end of the bytes, because Seek refuses negative targets only.
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return sf_count_t(static_cast<Memory*>(user)->bytes.size()); }

// Returns the new position from the start of the data. A target before the start gives -1 and
// leaves the position as it was.
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* memory = static_cast<Memory*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = memory->position + offset;
    else if (whence == SEEK_END)
        target = sf_count_t(memory->bytes.size()) + offset;
    if (target < 0)
        return -1;
    memory->position = target;
    return target;
}

sf_count_t Read(void* to, sf_count_t count, void* user)
{
    auto* memory = static_cast<Memory*>(user);
    // Held at 0, so a position past the end counts as nothing left and not as a negative amount.
    const sf_count_t available = std::max<sf_count_t>(sf_count_t(memory->bytes.size()) - memory->position, 0);
    const sf_count_t taken = std::min(count, available);
    std::memcpy(to, memory->bytes.data() + memory->position, size_t(taken));
    memory->position += taken;
    return taken;
}

// Overwrites what is there and grows the string only for the part beyond its end: with 44 bytes, 8
// written at position 40 make it 48. Overwriting matters because an encoder may go back to
// complete its header.
sf_count_t Write(const void* from, sf_count_t count, void* user)
{
    auto* memory = static_cast<Memory*>(user);
    const size_t end = size_t(memory->position + count);
    if (memory->bytes.size() < end)
        memory->bytes.resize(end);
    std::memcpy(memory->bytes.data() + memory->position, from, size_t(count));
    memory->position += count;
    return count;
}

sf_count_t Tell(void* user) { return static_cast<Memory*>(user)->position; }

int FormatOf(Container container)
{
    switch (container)
    {
    case Container::wav8:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    case Container::wav16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case Container::wavFloat:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case Container::flac:
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Container::ogg:
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Container::mp3:
        break;
    }
    // Reached by mp3, which breaks out of the switch.
    return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
}

// Calls wave with the time in seconds from 0 and writes the same value to all channels of a frame.
template <typename Wave>
AudioFile Generate(double seconds, int rate, int channels, Wave wave)
{
    AudioFile file;
    file.rate = rate;
    file.channels = channels;
    // Rounded, not cut, so that a product just below a whole number does not lose a frame: 0.1 s
    // at 44100 gives 4410.
    const int64_t frames = std::llround(seconds * rate);
    file.samples.reserve(size_t(frames * channels));
    for (int64_t i = 0; i < frames; ++i)
    {
        const float value = float(wave(double(i) / rate));
        for (int c = 0; c < channels; ++c)
            file.samples.push_back(value);
    }
    return file;
}

} // namespace

// Only samples are appended; rate and channel count stay those of this file, so next should have
// the same ones.
AudioFile& AudioFile::Then(const AudioFile& next)
{
    samples.insert(samples.end(), next.samples.begin(), next.samples.end());
    return *this;
}

AudioFile Sine(double hz, double amplitude, double seconds, int rate, int channels)
{
    return Generate(seconds, rate, channels,
                    [=](double t) { return amplitude * std::sin(2.0 * std::numbers::pi * hz * t); });
}

AudioFile Square(double hz, double amplitude, double seconds, int rate, int channels)
{
    // High for the first half of each period and low for the second.
    return Generate(seconds, rate, channels,
                    [=](double t) { return std::fmod(t * hz, 1.0) < 0.5 ? amplitude : -amplitude; });
}

AudioFile Silence(double seconds, int rate, int channels)
{
    return Generate(seconds, rate, channels, [](double) { return 0.0; });
}

AudioFile Frames(std::vector<float> samples, int rate, int channels)
{
    AudioFile file;
    file.rate = rate;
    file.channels = channels;
    file.samples = std::move(samples);
    return file;
}

// Three stretches of 0.1 s one after the other. At a rate of 44100 they begin at frames 0, 4410
// and 8820.
AudioFile ThreeTones(int rate)
{
    AudioFile file = Sine(kThreeToneHz[0], 0.5, 0.1, rate);
    file.Then(Sine(kThreeToneHz[1], 0.5, 0.1, rate));
    file.Then(Sine(kThreeToneHz[2], 0.5, 0.1, rate));
    return file;
}

// Returns an empty string when libsndfile does not open the format with this rate and channel
// count.
std::string Encode(const AudioFile& file, Container container)
{
    Memory memory;
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.samplerate = file.rate;
    info.channels = file.channels;
    info.format = FormatOf(container);
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!sound)
        return {};
    // Written as given: no normalisation of float data.
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_writef_float(sound, file.samples.data(), file.Frames());
    // Closing flushes what is still buffered through the callbacks, so the bytes are complete only
    // after it. The memory has to outlive the handle for the same reason.
    sf_close(sound);
    return memory.bytes;
}

// Returns an AudioFile without samples when the bytes cannot be opened.
AudioFile Decode(const std::string& bytes)
{
    Memory memory{bytes};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading;
    // it fills in the rest.
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!sound)
        return {};
    AudioFile file;
    file.rate = info.samplerate;
    file.channels = info.channels;
    std::vector<float> chunk(size_t(4096 * info.channels));
    for (;;)
    {
        const sf_count_t frames = sf_readf_float(sound, chunk.data(), 4096);
        if (frames <= 0)
            break;
        // The read counts frames, the vector single samples, hence the factor of channels.
        file.samples.insert(file.samples.end(), chunk.begin(), chunk.begin() + frames * info.channels);
    }
    sf_close(sound);
    return file;
}

// Root mean square of one channel over a stretch of time. A full-scale sine gives about 0.707, one
// of amplitude 0.5 about 0.354. The channel must be below the file's channel count.
double Rms(const AudioFile& file, double fromSec, double toSec, int channel)
{
    const int64_t from = std::clamp<int64_t>(std::llround(fromSec * file.rate), 0, file.Frames());
    // Clamped from below by from, so a reversed or outlying range becomes empty and gives 0.
    const int64_t to = std::clamp<int64_t>(std::llround(toSec * file.rate), from, file.Frames());
    if (to <= from)
        return 0.0;
    double sum = 0.0;
    for (int64_t i = from; i < to; ++i)
    {
        const double value = file.samples[size_t(i * file.channels + channel)];
        sum += value * value;
    }
    return std::sqrt(sum / double(to - from));
}

// Correlates the first channel with a sine and a cosine of each candidate and returns the
// candidate with the most power. Using both makes the result independent of the tone's phase. On a
// tie the earlier candidate wins.
double StrongestOf(const AudioFile& file, double fromSec, double toSec, const std::vector<double>& candidatesHz)
{
    const int64_t from = std::clamp<int64_t>(std::llround(fromSec * file.rate), 0, file.Frames());
    const int64_t to = std::clamp<int64_t>(std::llround(toSec * file.rate), from, file.Frames());
    double best = 0.0;
    // Below any real power, so silence or an empty range gives the first candidate; 0 comes back
    // only when there are no candidates.
    double bestPower = -1.0;
    for (const double hz : candidatesHz)
    {
        double re = 0.0;
        double im = 0.0;
        for (int64_t i = from; i < to; ++i)
        {
            const double value = file.samples[size_t(i * file.channels)];
            const double phase = 2.0 * std::numbers::pi * hz * double(i) / file.rate;
            re += value * std::cos(phase);
            im += value * std::sin(phase);
        }
        const double power = re * re + im * im;
        if (power > bestPower)
        {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

} // namespace krwtest
