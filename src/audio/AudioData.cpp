#include "audio/AudioData.h"

#include "audio/AudioContext.h"
#include "audio/AudioMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/NStream.h"
#include "resources/StreamMemory.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

namespace krw {

namespace {

constexpr uint64_t kMaxBufferBytes = AudioData::kMaxDecodedBytes;
static_assert(kMaxBufferBytes <= INT_MAX, "OpenAL takes the buffer size as a signed int");
constexpr sf_count_t kFramesPerRead = 4096;

// A file's bytes as libsndfile's virtual file.
struct MemoryFile
{
    const std::string& bytes;
    sf_count_t position = 0;
};

sf_count_t FileLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t size = sf_count_t(file->bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = file->position + offset;
    else if (whence == SEEK_END)
        target = size + offset;
    if (target < 0 || target > size)
        return -1;
    file->position = target;
    return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available = sf_count_t(file->bytes.size()) - file->position;
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, std::max<sf_count_t>(available, 0));
    std::memcpy(destination, file->bytes.data() + file->position, size_t(taken));
    file->position += taken;
    return taken;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// The container libsndfile must find behind each decoder name.
bool ContainerMatches(const std::string& importer, int format)
{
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
ALenum FormatFor(int32_t bits, int32_t channels)
{
    if (channels == 1)
        return bits == 8 ? AL_FORMAT_MONO8 : bits == 32 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_MONO16;
    if (channels == 2)
        return bits == 8 ? AL_FORMAT_STEREO8 : bits == 32 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_STEREO16;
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

bool HasMultichannelLayout(int32_t channels) { return channels == 4 || (channels >= 6 && channels <= 8); }

struct Samples
{
    std::vector<uint8_t> pcm; // interleaved
    int32_t channels = 0;
    int32_t bits = 16;
    uint32_t rate = 0;
};

// Reads every frame with one of libsndfile's readers into the byte array.
template <typename Reader>
bool ReadAll(SNDFILE* sound, size_t bytesPerFrame, std::vector<uint8_t>& pcm, Reader read)
{
    std::vector<uint8_t> chunk(size_t(kFramesPerRead) * bytesPerFrame);
    for (;;)
    {
        const sf_count_t frames = read(sound, chunk.data(), kFramesPerRead);
        if (frames <= 0)
            return true;
        const size_t bytes = size_t(frames) * bytesPerFrame;
        // A header that claims endless data must not grow the samples without bound.
        if (pcm.size() + bytes > kMaxBufferBytes)
            return false;
        pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(bytes));
    }
}

enum class DecodeResult
{
    ok,
    refused,          // not the container of the extension, or not decodable: see the reason
    channel_count,    // no OpenAL format for the channel count
};

// The channel count and sample rate of a RIFF WAVE file's "fmt " chunk, read from the bytes
// as they are, so that a header libsndfile refuses can still be named for what is wrong.
struct WavHeaderFields
{
    uint16_t channels = 0;
    uint32_t rate = 0;
};

std::optional<WavHeaderFields> ReadWavHeaderFields(const std::string& bytes)
{
    const auto u16 = [&bytes](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    const auto u32 = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0)
        {
            if (size < 8 || at + 16 > bytes.size())
                return std::nullopt;
            return WavHeaderFields{u16(at + 10), u32(at + 12)};
        }
        // Chunks are padded to an even size.
        at += 8 + uint64_t(size) + (size & 1);
    }
    return std::nullopt;
}

// The reason of a refusal goes to `why`, in words for the file's author.
DecodeResult DecodeSamples(const std::string& importer, const std::string& bytes, Samples& samples, std::wstring& why)
{
    const auto refuse = [&why](std::wstring text) {
        why = std::move(text);
        return DecodeResult::refused;
    };
    if (importer == "wav")
        if (const std::optional<WavHeaderFields> header = ReadWavHeaderFields(bytes))
        {
            if (header->channels == 0)
                return refuse(L"zero channels");
            if (header->rate == 0)
                return refuse(L"zero sample rate");
        }
    SF_VIRTUAL_IO io{FileLength, Seek, Read, Write, Tell};
    MemoryFile file{bytes};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
    {
        const int error = sf_error(nullptr);
        const std::wstring library = NHelper::fromUtf8(sf_strerror(nullptr));
        if (error == SF_ERR_UNRECOGNISED_FORMAT)
            return refuse(L"not a sound file");
        return refuse(fmt::format(L"unsupported format or damaged data ({})", library));
    }
    struct Closer
    {
        SNDFILE* sound;
        ~Closer() { sf_close(sound); }
    } closer{sound};
    if (!ContainerMatches(importer, info.format))
        return refuse(fmt::format(L"unsupported format: the data is not {}", NHelper::fromUtf8(importer)));
    if (info.channels <= 0)
        return refuse(L"zero channels");
    if (info.samplerate <= 0)
        return refuse(L"zero sample rate");
    samples.channels = info.channels;
    samples.rate = uint32_t(info.samplerate);
    if (info.channels > 2 && !HasMultichannelLayout(info.channels))
        return DecodeResult::channel_count;

    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool isWav = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG &&
                       (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG &&
                       (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC;
    const size_t channels = size_t(info.channels);
    // The declared length, before anything is decoded (32-bit samples are the widest).
    if (info.frames > 0 && uint64_t(info.frames) > kMaxBufferBytes / (channels * sizeof(float)))
        return refuse(fmt::format(L"{} frames of {} channels exceed the bound of {} bytes of decoded samples",
                                  info.frames, channels, kMaxBufferBytes));
    bool ok = true;
    if (isWav && info.channels <= 2 && subtype == SF_FORMAT_PCM_U8)
    {
        // The stored bytes are already OpenAL's unsigned 8-bit samples.
        samples.bits = 8;
        ok = ReadAll(sound, channels, samples.pcm, [&](SNDFILE* s, void* to, sf_count_t frames) {
            return sf_read_raw(s, to, frames * sf_count_t(channels)) / sf_count_t(channels);
        });
    }
    else if (isWav && info.channels <= 2 && (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE))
    {
        samples.bits = 32;
        ok = ReadAll(sound, channels * sizeof(float), samples.pcm,
                     [](SNDFILE* s, void* to, sf_count_t frames) { return sf_readf_float(s, static_cast<float*>(to), frames); });
    }
    else
    {
        samples.bits = 16;
        ok = ReadAll(sound, channels * sizeof(int16_t), samples.pcm,
                     [](SNDFILE* s, void* to, sf_count_t frames) { return sf_readf_short(s, static_cast<short*>(to), frames); });
    }
    if (!ok)
        return refuse(fmt::format(L"decoded samples exceed the bound of {} bytes", kMaxBufferBytes));
    if (sf_error(sound) != SF_ERR_NO_ERROR)
        return refuse(fmt::format(L"damaged sound data ({})", NHelper::fromUtf8(sf_strerror(sound))));
    if (samples.pcm.empty())
        return refuse(L"no samples");
    return DecodeResult::ok;
}

} // namespace

AudioData::AudioData() = default;

AudioData::~AudioData()
{
    SubtractStreamMemory(_data_size);
    if (_al_buffer != 0)
    {
        const ALuint name = _al_buffer;
        alDeleteBuffers(1, &name);
    }
}

NFilepath AudioData::GetFilepath() const { return _stream ? _stream->filepath() : NFilepath(); }

std::string AudioData::get_importer_name(const NStream& stream)
{
    return get_importer_name(stream.filepath().filepath_from_krw_top());
}

std::string AudioData::get_importer_name(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? path : path.substr(dot + 1);
    for (const char* name : {"ogg", "wav", "mp3", "flac"})
        if (extension == std::wstring(name, name + std::strlen(name)))
            return name;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"AudioData::loadFromStream. unsupported format: {}", path)));
    return {};
}

bool AudioData::loadFromStream(const std::shared_ptr<NStream>& stream)
{
    if (!KRW_CHECK(stream))
        return false;
    if (!CAudioMgr::Exists() || !CAudioMgr::GetInstance().IsContextReady())
    {
        Log(LogType::Error, L"audio manager not ready. cannot load audio");
        return false;
    }
    const std::string importer = get_importer_name(*stream);
    if (importer.empty())
        return false;
    Samples samples;
    std::wstring why;
    const DecodeResult decoded = DecodeSamples(importer, stream->data(), samples, why);
    if (decoded == DecodeResult::channel_count)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"AudioData::loadFromStream. unsupported channel count: {}. file: '{}'",
                                          samples.channels, stream->filepath().filepath_from_krw_top())));
        return false;
    }
    if (decoded != DecodeResult::ok)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"AudioData::loadFromStream. '{}': {}",
                                                          stream->filepath().filepath_from_krw_top(), why)));
        return false;
    }
    const ALenum format = FormatFor(samples.bits, samples.channels);
    if (format == 0)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"AudioData::loadFromStream. unsupported channel count: {}. file: '{}'",
                                          samples.channels, stream->filepath().filepath_from_krw_top())));
        return false;
    }
    std::shared_ptr<AudioContext> context = AudioContext::Current();
    if (!context)
        return false;

    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    _context = std::move(context);
    _al_buffer = buffer;
    _stream = stream;
    _pcm = std::move(samples.pcm);
    _format = format;
    _frequency = samples.rate;
    _channels = samples.channels;
    _bits = samples.bits;
    GetBuffer();
    if (alGetError() != AL_NO_ERROR)
    {
        // Nothing was counted yet: the destructor must not take anything off.
        _data_size = 0;
        return false;
    }
    releaseUnusedMemoryAutoBound(_data_size);
    return true;
}

uint32_t AudioData::GetBuffer()
{
    if (!_init)
    {
        _data_size = _pcm.size();
        alBufferData(_al_buffer, _format, _pcm.data(), ALsizei(_pcm.size()), ALsizei(_frequency));
        std::vector<uint8_t>().swap(_pcm);
        _init = true;
    }
    return _al_buffer;
}

void AudioData::setLoopPoints(int32_t start_ms, int32_t end_ms)
{
    const float factor = float(_frequency) / 1000.0f;
    ALint points[2] = {ALint(float(start_ms) * factor), ALint(float(end_ms) * factor)};
    ALint size = 0;
    ALint channels = 0;
    ALint bits = 0;
    const ALuint buffer = GetBuffer();
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    alGetBufferi(buffer, AL_BITS, &bits);
    const ALint length = channels > 0 && bits > 0 ? ALint(int64_t(size) * 8 / (int64_t(channels) * bits)) : 0;
    points[0] = std::max(points[0], 0);
    points[1] = std::min(points[1], length);
    alGetError();
    alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
    // A range that is not one (start not below end) is refused as designed; the refusal
    // worth telling is that of a buffer another source holds.
    if (alGetError() != AL_NO_ERROR && points[0] < points[1])
        Log(LogType::Warning, fmt::format(L"loop points not applied to '{}': the audio is in use by another sound",
                                          GetFilepath().filepath_from_krw_top()));
}

const AudioData& AudioData::getBufferData()
{
    if (!_init)
        KRW_FAILED_CHECK("_init", "");
    if (!_pcm.empty())
        return *this;
    if (!_stream)
        return *this;
    const std::string importer = get_importer_name(*_stream);
    if (importer.empty())
    {
        KRW_FAILED_CHECK("!importer_name.empty()", "");
        return *this;
    }
    Samples samples;
    std::wstring why;
    if (DecodeSamples(importer, _stream->data(), samples, why) != DecodeResult::ok)
    {
        KRW_FAILED_CHECK("importer->openData({ _stream->getData().c_str(), _stream->getData().size() })", "");
        return *this;
    }
    _pcm = std::move(samples.pcm);
    return *this;
}

} // namespace krw
