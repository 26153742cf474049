#pragma once
// Audio files written by the tests with libsndfile: nothing is downloaded or committed.
//
//   krwtest::AudioFile tone = krwtest::Sine(1000, 0.5, 0.2);           // 0.2 s of 1 kHz
//   game.Data("SFX/tone.wav", krwtest::Encode(tone, krwtest::Container::wav16));
//
// An AudioFile is interleaved float samples in -1..1 with a rate and channel count;
// Encode writes it in one of the containers and sample formats the engine reads.

#include <cstdint>
#include <string>
#include <vector>

namespace krwtest {

struct AudioFile
{
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples; // interleaved

    int64_t Frames() const { return channels > 0 ? int64_t(samples.size()) / channels : 0; }
    // Appends another file of the same rate and channel count.
    AudioFile& Then(const AudioFile& next);
};

// A sine of the frequency (Hz) and peak amplitude, every channel alike.
AudioFile Sine(double hz, double amplitude, double seconds, int rate = 44100, int channels = 1);
// A square wave of the frequency and amplitude.
AudioFile Square(double hz, double amplitude, double seconds, int rate = 44100, int channels = 1);
AudioFile Silence(double seconds, int rate = 44100, int channels = 1);
// Frames given sample by sample (one value per channel, interleaved).
AudioFile Frames(std::vector<float> samples, int rate, int channels);
// Three 100 ms tones one after the other: 440 Hz, 1000 Hz, 2500 Hz, amplitude 0.5.
AudioFile ThreeTones(int rate = 44100);
inline constexpr double kThreeToneHz[3] = {440.0, 1000.0, 2500.0};

enum class Container
{
    wav8,     // unsigned 8-bit PCM
    wav16,    // signed 16-bit PCM
    wavFloat, // 32-bit float
    flac,
    ogg,      // Vorbis
    mp3,
};

// The file's bytes in the container; empty when libsndfile cannot write it.
std::string Encode(const AudioFile& file, Container container);

// Decodes file bytes (any container libsndfile reads) back to floats; empty on failure.
AudioFile Decode(const std::string& bytes);

// Root mean square of the samples of one channel in [fromSec, toSec).
double Rms(const AudioFile& file, double fromSec, double toSec, int channel = 0);
// The frequency with the most energy of a few candidates, by correlation, in [fromSec,
// toSec) of channel 0.
double StrongestOf(const AudioFile& file, double fromSec, double toSec, const std::vector<double>& candidatesHz);

} // namespace krwtest
