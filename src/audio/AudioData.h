#pragma once
// AudioData: the decoded audio of one file, held in one OpenAL buffer that every sound
// playing the file shares. Ogg Vorbis, WAV, FLAC and MP3 are decoded from the loaded
// file's bytes (libsndfile) to 16-bit samples, with the file's own channel count and rate.
//
// A load may run on the loader's worker: the OpenAL context is current for every thread.
// The buffer's size is added to the loaded-data counter when it is filled and taken off
// when the object goes.

#include "resources/NFilepath.h"

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class AudioContext;
class NStream;

class AudioData
{
public:
    AudioData();
    ~AudioData();
    AudioData(const AudioData&) = delete;
    AudioData& operator=(const AudioData&) = delete;

    // Decodes the file and fills the OpenAL buffer. False when the audio manager has no
    // context ("audio manager not ready. cannot load audio"), the extension is not one of
    // ogg, wav, mp3, flac (logged), or the bytes do not decode.
    bool loadFromStream(const std::shared_ptr<NStream>& stream);

    // The decoder for the stream's extension ("ogg", "wav", "mp3", "flac"), or empty
    // after logging the unsupported format.
    static std::string get_importer_name(const NStream& stream);

    // The OpenAL buffer name; 0 before a successful load.
    uint32_t GetBuffer() const { return _al_buffer; }
    // Bytes of the samples in the buffer.
    uint64_t GetDataSize() const { return _data_size; }
    uint32_t GetFrequency() const { return _frequency; }
    int32_t GetChannels() const { return _channels; }
    NFilepath GetFilepath() const;

private:
    std::shared_ptr<AudioContext> _context;
    uint32_t _al_buffer = 0;
    int32_t _format = 0;
    uint32_t _frequency = 0;
    int32_t _channels = 0;
    std::shared_ptr<NStream> _stream;
    uint64_t _data_size = 0;
};

} // namespace krw
