#pragma once
// AudioData: the decoded audio of one file, held in one OpenAL buffer that every sound
// playing the file shares. Ogg Vorbis, WAV, FLAC and MP3 are decoded from the loaded
// file's bytes (libsndfile) with the file's own channel count and rate, never resampled:
// 8-bit WAV stays unsigned 8-bit, float and double WAV become 32-bit float, everything
// else 16-bit. One or two channels play as they are; 4, 6, 7 and 8 channels go through
// the 16-bit multichannel formats.
//
// The samples are kept only until the first GetBuffer uploads them; getBufferData decodes
// them again for a reader (the amplitude query) and then keeps them.
//
// A load may run on the loader's worker: the OpenAL context is current for every thread.
// The uploaded byte count is added to the loaded-data counter at the load and taken off,
// the same count, when the object goes.

#include "resources/NFilepath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krw {

class AudioContext;
class NStream;

class AudioData
{
public:
    // The decoded samples of one file are held whole in one OpenAL buffer: at most this many
    // bytes, over twenty minutes of 16-bit stereo at 48 kHz. The length a header declares
    // is checked before anything is decoded.
    static constexpr uint64_t kMaxDecodedBytes = uint64_t(256) << 20;

    AudioData();
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // Decodes the file and uploads the samples. False when the audio manager has no
    // context ("audio manager not ready. cannot load audio"), the extension is not one of
    // ogg, wav, mp3, flac (logged), the samples exceed the bound (logged with the reason),
    // the bytes are not the container the extension names or do not decode, or the channel
    // count has no OpenAL format (the last three untold: the manager's failed-load line
    // names the file).
    bool loadFromStream(const std::shared_ptr<NStream>& stream);

    // The decoder for the stream's extension (exact, case-sensitive: "ogg", "wav", "mp3",
    // "flac"), or empty after logging the unsupported format.
    static std::string get_importer_name(const NStream& stream);
    // The same for a path text (resource paths reach it lower-cased).
    static std::string get_importer_name(const std::wstring& path);

    // The OpenAL buffer; the first call uploads the samples and frees them.
    uint32_t GetBuffer();
    // Sets the buffer's loop points, given in ms, clamped to the buffer. OpenAL refuses
    // them while another source holds the buffer; the old ones then stay, untold.
    void setLoopPoints(int32_t start_ms, int32_t end_ms);
    // Makes the decoded samples readable again (decoding the file once more when they
    // were freed); they then stay until the object goes.
    const AudioData& getBufferData();

    // The samples getBufferData made readable, interleaved; empty after the upload.
    const std::vector<uint8_t>& GetPcm() const { return _pcm; }
    bool IsUploaded() const { return _init; }
    // Bytes of the uploaded samples.
    uint64_t GetDataSize() const { return _data_size; }
    uint32_t GetFrequency() const { return _frequency; }
    int32_t GetChannels() const { return _channels; }
    // Bits of one sample of one channel: 8, 16 or 32 (float).
    int32_t GetBits() const { return _bits; }
    int32_t GetFormat() const { return _format; }
    NFilepath GetFilepath() const;

private:
    std::vector<uint8_t> _pcm;
    uint32_t _al_buffer = 0;
    int32_t _format = 0;
    uint32_t _frequency = 0;
    int32_t _channels = 0;
    int32_t _bits = 0;
    std::shared_ptr<NStream> _stream;
    bool _init = false;
    uint64_t _data_size = 0;
    std::shared_ptr<AudioContext> _context;
};

} // namespace krw
