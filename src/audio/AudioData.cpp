#include "audio/AudioData.h"

#include "audio/AudioContext.h"
#include "audio/AudioMgr.h"
#include "audio/SoundFile.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "resources/NStream.h"
#include "resources/StreamMemory.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace krw {

namespace {

constexpr uint64_t kMaxBufferBytes = AudioData::kMaxDecodedBytes;
static_assert(kMaxBufferBytes <= INT_MAX, "OpenAL takes the buffer size as a signed int");
constexpr int64_t kFramesPerRead = 4096;

struct Samples
{
    std::vector<uint8_t> pcm; // interleaved
    int32_t channels = 0;
    int32_t bits = 16;
    uint32_t rate = 0;
    int32_t format = 0;
};

enum class DecodeResult
{
    ok,
    refused, // not the container of the extension, not decodable, or no OpenAL format
    bound,   // past the bound of decoded samples: see the reason
};

// The reason of a refusal by the bound goes to `why`, in words for the file's author; the
// decoder's own refusals are not told (the manager's failed-load line names the file).
DecodeResult DecodeSamples(const std::string& importer, const std::string& bytes, Samples& samples, std::wstring& why)
{
    SoundFile file;
    const SoundFile::OpenResult opened = file.OpenMemory(importer, bytes, why);
    samples.channels = file.GetChannels();
    samples.rate = file.GetRate();
    if (opened != SoundFile::OpenResult::ok)
        return DecodeResult::refused;
    const auto refuse = [&why](std::wstring text) {
        why = std::move(text);
        return DecodeResult::bound;
    };
    samples.bits = file.GetBits();
    samples.format = file.GetAlFormat();
    // The declared length, before anything is decoded, in the bytes the decoded format
    // takes (8-bit, 16-bit or 32-bit samples).
    const size_t bytesPerFrame = file.BytesPerFrame();
    const int64_t declared = file.GetDeclaredFrames();
    if (declared > 0 && uint64_t(declared) > kMaxBufferBytes / bytesPerFrame)
        return refuse(fmt::format(L"{} frames of {} channels of {}-bit samples exceed the bound of {} bytes of "
                                  L"decoded samples",
                                  declared, file.GetChannels(), file.GetBits(), kMaxBufferBytes));
    std::vector<uint8_t> chunk(size_t(kFramesPerRead) * bytesPerFrame);
    for (;;)
    {
        // A load that ends with the program gives up between chunks.
        if (StopRequested())
            return DecodeResult::refused;
        const int64_t frames = file.Read(chunk.data(), kFramesPerRead);
        if (frames <= 0)
            break;
        const size_t taken = size_t(frames) * bytesPerFrame;
        // A header that claims endless data must not grow the samples without bound.
        if (samples.pcm.size() + taken > kMaxBufferBytes)
            return refuse(fmt::format(L"decoded samples exceed the bound of {} bytes", kMaxBufferBytes));
        samples.pcm.insert(samples.pcm.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(taken));
    }
    if (!file.DataError().empty() || samples.pcm.empty())
        return DecodeResult::refused;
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
        Log(LogType::Error, KRW_WITH_LOCATION(L"audio manager not ready. cannot load audio"));
        return false;
    }
    const std::string importer = get_importer_name(*stream);
    if (importer.empty())
        return false;
    Samples samples;
    std::wstring why;
    const DecodeResult decoded = DecodeSamples(importer, stream->data(), samples, why);
    if (decoded == DecodeResult::bound)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"AudioData::loadFromStream. '{}': {}",
                                                          stream->filepath().filepath_from_krw_top(), why)));
    if (decoded != DecodeResult::ok)
        return false;
    const ALenum format = samples.format;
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
    // OpenAL refuses a range that is not one (start not below end) and any change while a
    // source holds the buffer; the loop points in force then stay, untold.
    alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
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
