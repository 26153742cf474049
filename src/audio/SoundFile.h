#pragma once
// SoundFile: libsndfile reading one sound file from the loaded file's bytes in memory.
//
// Opening checks what playing needs before any sample is read: the container the extension
// names, a channel count and a sample rate, and an OpenAL format for the channels. Frames
// come in the width OpenAL takes without conversion on its side: unsigned 8-bit WAV stays
// unsigned 8-bit, float and double WAV become 32-bit float, everything else 16-bit. 4, 6, 7
// and 8 channels go through the 16-bit multichannel formats.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sf_private_tag;

namespace krw {

class SoundFile
{
public:
    enum class OpenResult
    {
        ok,
        refused,       // not the container of the extension, or not decodable: see the reason
        channel_count, // no OpenAL format for the channel count
    };

    SoundFile();
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    // The bytes stay the caller's and must outlive the object. A refusal's reason goes to
    // `why`, in words for the file's author.
    OpenResult OpenMemory(const std::string& importer, std::string_view bytes, std::wstring& why);

    int32_t GetChannels() const { return _channels; }
    // Bits of one sample of one channel: 8, 16 or 32 (float).
    int32_t GetBits() const { return _bits; }
    uint32_t GetRate() const { return _rate; }
    int32_t GetAlFormat() const { return _alFormat; }
    size_t BytesPerFrame() const { return size_t(_channels) * size_t(_bits / 8); }
    // The length the file declares, in frames; 0 when it declares none.
    int64_t GetDeclaredFrames() const { return _declaredFrames; }

    // Reads up to `frames` frames (BytesPerFrame each) into `to`; the count read, 0 at the
    // end of the data or when it is damaged (DataError then tells).
    int64_t Read(void* to, int64_t frames);
    // What libsndfile said of damaged data met by Read; empty while there was none.
    std::wstring DataError() const;

private:
    OpenResult Open(const std::string& importer, std::string_view head, std::wstring& why);

    friend struct SoundFileIo;
    std::string_view _memory;
    int64_t _size = 0;
    int64_t _position = 0;

    sf_private_tag* _sound = nullptr;
    int32_t _channels = 0;
    int32_t _bits = 16;
    uint32_t _rate = 0;
    int32_t _alFormat = 0;
    int64_t _declaredFrames = 0;
};

} // namespace krw
