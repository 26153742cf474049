#include "audio/AudioData.h"

#include "audio/AudioContext.h"
#include "audio/AudioMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "resources/NStream.h"
#include "resources/StreamMemory.h"

#include <AL/al.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace krw {

namespace {

// OpenAL takes the buffer size as a signed int.
constexpr uint64_t kMaxBufferBytes = INT_MAX;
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

struct Samples
{
    std::vector<int16_t> pcm; // interleaved
    int32_t channels = 0;
    uint32_t rate = 0;
};

std::optional<Samples> DecodeSamples(const std::string& bytes)
{
    SF_VIRTUAL_IO io{FileLength, Seek, Read, Write, Tell};
    MemoryFile file{bytes};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sound)
        return std::nullopt;
    Samples samples;
    samples.channels = info.channels;
    samples.rate = info.samplerate > 0 ? uint32_t(info.samplerate) : 0;
    bool ok = info.channels > 0 && info.samplerate > 0;
    std::vector<int16_t> chunk(size_t(kFramesPerRead) * size_t(std::max(info.channels, 1)));
    while (ok)
    {
        const sf_count_t frames = sf_readf_short(sound, chunk.data(), kFramesPerRead);
        if (frames <= 0)
            break;
        const size_t values = size_t(frames) * size_t(info.channels);
        // A header that claims endless data must not grow the samples without bound.
        if ((samples.pcm.size() + values) * sizeof(int16_t) > kMaxBufferBytes)
            ok = false;
        else
            samples.pcm.insert(samples.pcm.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(values));
    }
    ok = ok && sf_error(sound) == SF_ERR_NO_ERROR && !samples.pcm.empty();
    sf_close(sound);
    if (!ok)
        return std::nullopt;
    return samples;
}

// The 16-bit OpenAL format for a channel count; 0 when OpenAL has none.
ALenum FormatFor(int32_t channels)
{
    switch (channels)
    {
    case 1:
        return AL_FORMAT_MONO16;
    case 2:
        return AL_FORMAT_STEREO16;
    default:
        break;
    }
    if (!alIsExtensionPresent("AL_EXT_MCFORMATS"))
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
    const std::wstring& path = stream.filepath().filepath_from_krw_top();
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
    if (get_importer_name(*stream).empty())
        return false;
    std::optional<Samples> samples = DecodeSamples(stream->data());
    if (!samples)
        return false;
    const ALenum format = FormatFor(samples->channels);
    if (format == 0)
        return false;
    std::shared_ptr<AudioContext> context = AudioContext::Current();
    if (!context)
        return false;

    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    const size_t bytes = samples->pcm.size() * sizeof(int16_t);
    alBufferData(buffer, format, samples->pcm.data(), ALsizei(bytes), ALsizei(samples->rate));
    if (alGetError() != AL_NO_ERROR)
    {
        alDeleteBuffers(1, &buffer);
        return false;
    }

    _context = std::move(context);
    _stream = stream;
    _al_buffer = buffer;
    _format = format;
    _frequency = samples->rate;
    _channels = samples->channels;
    _data_size = bytes;
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    releaseUnusedMemoryAutoBound(uint64_t(std::max(size, 0)));
    return true;
}

} // namespace krw
