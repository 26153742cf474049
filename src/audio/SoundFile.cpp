/*
 * Opens a sound held in memory through libsndfile and hands out its frames in a layout OpenAL
 * accepts. OpenMemory stores the bytes and passes them to Open, which checks the header, opens the
 * handle and settles channels, rate, sample width and OpenAL format; Read then picks the
 * libsndfile call by that width. The SoundFileIo callbacks work on the object's own size and
 * position, so both must be set before the handle is opened. The object must stay at its address
 * while the handle lives, as libsndfile keeps a pointer to it.
 */
#include "audio/SoundFile.h"

#include "foundation/Helper.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace krw {

// libsndfile's virtual file over the object's bytes in memory.
struct SoundFileIo
{
    static SoundFile& Of(void* user) { return *static_cast<SoundFile*>(user); }

    static sf_count_t Length(void* user) { return Of(user)._size; }

    static sf_count_t Seek(sf_count_t offset, int whence, void* user)
    {
        SoundFile& file = Of(user);
        sf_count_t target = offset;
        if (whence == SEEK_CUR)
            target = file._position + offset;
        else if (whence == SEEK_END)
            target = file._size + offset;
        // The end itself is a valid position. With 100 bytes, SEEK_END and -10 gives 90; a further
        // SEEK_CUR of 20 returns -1 and leaves the position at 90.
        if (target < 0 || target > file._size)
            return -1;
        file._position = target;
        return target;
    }

    static sf_count_t Read(void* destination, sf_count_t count, void* user)
    {
        SoundFile& file = Of(user);
        // A request past the end is cut short: with 10 bytes left, asking for 64 copies 10 and
        // returns 10, and the next read returns 0.
        const sf_count_t available = std::max<sf_count_t>(file._size - file._position, 0);
        const sf_count_t wanted = std::clamp<sf_count_t>(count, 0, available);
        std::memcpy(destination, file._memory.data() + file._position, size_t(wanted));
        file._position += wanted;
        return wanted;
    }

    // The file is opened with SFM_READ; this only fills the slot in the callback table.
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

    static sf_count_t Tell(void* user) { return Of(user)._position; }
};

namespace {

// The container libsndfile must find behind each decoder name.
bool SoundContainerMatches(const std::string& importer, int format)
{
    // The format word packs container and sample type together, so the container bits are masked
    // out before comparing.
    const int container = format & SF_FORMAT_TYPEMASK;
    if (importer == "wav")
        return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
    if (importer == "ogg")
        return container == SF_FORMAT_OGG;
    if (importer == "mp3")
        return container == SF_FORMAT_MPEG;
    if (importer == "flac")
        return container == SF_FORMAT_FLAC;
    return false;
}

// The OpenAL format of a sample width and channel count; 0 when OpenAL has none.
ALenum SoundAlFormatFor(int32_t bits, int32_t channels)
{
    if (channels == 1)
        return bits == 8 ? AL_FORMAT_MONO8 : bits == 32 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
    if (channels == 2)
        return bits == 8 ? AL_FORMAT_STEREO8 : bits == 32 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
    // Above two channels only 16-bit formats are offered, and only if the current OpenAL context
    // has the extension. The values are therefore asked for at run time, and the 0 returned here
    // becomes channel_count in Open.
    if (bits != 16 || !alIsExtensionPresent("AL_EXT_MCFORMATS"))
        return 0;
    switch (channels)
    {
    case 4:
        return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
        return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
        return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
        return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
        return 0;
    }
}

bool SoundHasMultichannelLayout(int32_t channels) { return channels == 4 || (channels >= 6 && channels <= 8); }

// The channel count and sample rate of a RIFF WAVE file's "fmt " chunk, read from the bytes
// as they are, so that a header libsndfile refuses can still be named for what is wrong.
struct SoundWavHeaderFields
{
    uint16_t channels = 0;
    uint32_t rate = 0;
};

std::optional<SoundWavHeaderFields> ReadSoundWavHeaderFields(std::string_view bytes)
{
    // Bytes are put together low byte first, as RIFF stores numbers, whatever the byte order of
    // the machine. The casts to uint8_t keep bytes of 128 and more from turning negative.
    const auto u16 = [&bytes](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const auto u32 = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    // Walks the chunks after the 12-byte RIFF header; each has a 4-byte name and a 4-byte size. A
    // chunk at 12 with size 5 puts the next at 12 + 8 + 5 + 1 = 26.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0)
        {
            // The channel count lies 2 bytes into the chunk's body and the rate 4 bytes in, so 8
            // bytes of body must be present; with the 8-byte chunk head that makes 16.
            if (size < 8 || at + 16 > bytes.size())
                return std::nullopt;
            return SoundWavHeaderFields{u16(at + 10), u32(at + 12)};
        }
        // Chunks are padded to an even size.
        at += 8 + uint64_t(size) + (size & 1);
    }
    return std::nullopt;
}

} // namespace

SoundFile::SoundFile() = default;

SoundFile::~SoundFile()
{
    // A handle can be open even after a refusal, since some checks in Open run after
    // sf_open_virtual.
    if (_sound)
        sf_close(_sound);
}

SoundFile::OpenResult SoundFile::OpenMemory(const std::string& importer, std::string_view bytes, std::wstring& why)
{
    _memory = bytes;
    _size = int64_t(bytes.size());
    return Open(importer, bytes, why);
}

SoundFile::OpenResult SoundFile::Open(const std::string& importer, std::string_view head, std::wstring& why)
{
    const auto refuse = [&why](std::wstring text) {
        why = std::move(text);
        return OpenResult::refused;
    };
    // No header found is not a refusal: an RF64 file, which does not start with "RIFF", goes on to
    // libsndfile.
    if (importer == "wav")
        if (const std::optional<SoundWavHeaderFields> header = ReadSoundWavHeaderFields(head))
        {
            if (header->channels == 0)
                return refuse(L"zero channels");
            if (header->rate == 0)
                return refuse(L"zero sample rate");
        }
    SF_VIRTUAL_IO io{SoundFileIo::Length, SoundFileIo::Seek, SoundFileIo::Read, SoundFileIo::Write, SoundFileIo::Tell};
    SF_INFO info{};
    _position = 0;
    _sound = sf_open_virtual(&io, SFM_READ, &info, this);
    if (!_sound)
    {
        // A failed open leaves no handle to ask, so the error is taken from the library's global
        // state, before any other open can replace it.
        const int error = sf_error(nullptr);
        const std::wstring library = NHelper::fromUtf8(sf_strerror(nullptr));
        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            return refuse(L"not a sound file");
        return refuse(fmt::format(L"unsupported format or damaged data ({})", library));
    }
    if (!SoundContainerMatches(importer, info.format))
        return refuse(fmt::format(L"unsupported format: the data is not {}", NHelper::fromUtf8(importer)));
    if (info.channels <= 0)
        return refuse(L"zero channels");
    if (info.samplerate <= 0)
        return refuse(L"zero sample rate");
    // Stored before the layout test, so GetChannels tells the count even when the result is
    // channel_count.
    _channels = info.channels;
    _rate = uint32_t(info.samplerate);
    _declaredFrames = std::max<int64_t>(info.frames, 0);
    if (info.channels > 2 && !SoundHasMultichannelLayout(info.channels))
        return OpenResult::channel_count;

    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // The container has already matched the importer, so whatever is not Ogg, MPEG or FLAC is one
    // of the WAV kinds. Float stereo gives 32 bits, 24-bit stereo gives 16, and float with six
    // channels also gives 16, because the multichannel formats exist here in 16-bit only.
    const bool isWav = container != SF_FORMAT_OGG && container != SF_FORMAT_MPEG && container != SF_FORMAT_FLAC;
    _bits = 16;
    if (isWav && info.channels <= 2 && subtype == SF_FORMAT_PCM_U8)
        _bits = 8;
    else if (isWav && info.channels <= 2 && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE))
        _bits = 32;
    _alFormat = SoundAlFormatFor(_bits, _channels);
    if (_alFormat == 0)
        return OpenResult::channel_count;
    return OpenResult::ok;
}

int64_t SoundFile::Read(void* to, int64_t frames)
{
    if (!_sound || frames <= 0)
        return 0;
    sf_count_t read = 0;
    switch (_bits)
    {
    // sf_read_raw counts bytes, not frames, and a sample here is one byte: 1024 stereo frames ask
    // for 2048 bytes, and 2048 bytes read count as 1024 frames.
    case 8:
        // The stored bytes are already OpenAL's unsigned 8-bit samples.
        read = sf_read_raw(_sound, to, frames * _channels) / _channels;
        break;
    case 32:
        read = sf_readf_float(_sound, static_cast<float*>(to), frames);
        break;
    default:
        read = sf_readf_short(_sound, static_cast<short*>(to), frames);
        break;
    }
    return std::max<int64_t>(read, 0);
}

std::wstring SoundFile::DataError() const
{
    if (!_sound || sf_error(_sound) == SF_ERR_NO_ERROR)
        return {};
    return NHelper::fromUtf8(sf_strerror(_sound));
}

} // namespace krw
