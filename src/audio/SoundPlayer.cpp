/*
 * Drives one OpenAL source for one AudioData. The functions play, pause and stop write _state and
 * then the source; UpdateState reads the source back and settles _state from both, which is how a
 * sound that ran out is told from one that was stopped. Gain, loop flag and position live in the
 * source alone, while the amplitude is computed from the decoded samples of the AudioData at the
 * source's position.
 */
#include "audio/SoundPlayer.h"

#include "audio/AudioData.h"
#include "components/Playable.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"

#include <AL/al.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cmath>
#include <cstring>

namespace krw {

SoundPlayer::SoundPlayer() : _state(PlayState::not_started) {}

SoundPlayer::SoundPlayer(std::shared_ptr<AudioData> buffer) : _state(PlayState::not_started)
{
    // Starts at 0 because a failed alGenSources writes no name; the 0 then marks a player without
    // a source in the checks below.
    ALuint source = 0;
    alGenSources(1, &source);
    _source = source;
    if (buffer)
    {
        _buffer = std::move(buffer);
        alSourcei(_source, AL_BUFFER, ALint(_buffer->GetBuffer()));
    }
    else
        KRW_FAILED_CHECK("buffer", "");
    alSourceStop(_source);
    // OpenAL caps the gain at 1.0 by default, so without this a percent above 100 would sound no
    // louder than 100.
    alSourcef(_source, AL_MAX_GAIN, 10.0f);
}

SoundPlayer::~SoundPlayer()
{
    if (_source == 0)
        return;
    alSourceStop(_source);
    // The source lets go of the buffer before _buffer is released, since OpenAL refuses to delete
    // a buffer that a source still uses.
    alSourcei(_source, AL_BUFFER, 0);
    _buffer.reset();
    const ALuint source = _source;
    alDeleteSources(1, &source);
}

void SoundPlayer::play()
{
    _state = PlayState::playing;
    alSourcePlay(_source);
}

void SoundPlayer::playLooped(bool loop)
{
    // The flag before the start: a mixer catching up after a stall can play a short sound
    // to its end before a flag set afterwards reaches the source.
    alSourcei(_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(_source);
}

void SoundPlayer::pause()
{
    if (cur_source_status(_source) != PlayState::playing)
        return;
    _state = PlayState::paused;
    alSourcePause(_source);
}

void SoundPlayer::stop()
{
    _state = PlayState::stopped;
    alSourceStop(_source);
}

PlayState SoundPlayer::cur_source_status(uint32_t source)
{
    // A player whose source could not be made (more sounds than the device has sources)
    // has no state either. The state is asked every frame: a box every frame would leave
    // the game unusable, so each source and state is one error line.
    ALint state = 0;
    if (source != 0)
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    switch (state)
    {
    case AL_INITIAL:
        return PlayState::not_started;
    case AL_PLAYING:
        return PlayState::playing;
    case AL_PAUSED:
        return PlayState::paused;
    case AL_STOPPED:
        return PlayState::stopped;
    default:
        KRW_FRAME_DATA_CHECK_FAILED("false", fmt::format("source: {} AL_SOURCE_STATE: {:#x}", source, state));
        return PlayState::unknown;
    }
}

PlayState SoundPlayer::UpdateState()
{
    PlayState state = cur_source_status(_source);
    // Accepting ended as well as playing keeps the answer stable: the first refresh after the
    // sound runs out turns playing into ended, and later ones find ended with a stopped source and
    // stay there.
    if (state == PlayState::stopped && (_state == PlayState::ended || _state == PlayState::playing))
        state = PlayState::ended;
    _state = state;
    return state;
}

void SoundPlayer::SetVolume(float percent)
{
    alSourcef(_source, AL_GAIN, percent / 100.0f);
}

float SoundPlayer::GetVolume() const
{
    if (_source == 0)
        return 0.0f;
    ALfloat gain = 0.0f;
    alGetSourcef(_source, AL_GAIN, &gain);
    return gain * 100.0f;
}

bool SoundPlayer::isLooping() const
{
    if (_source == 0)
        return false;
    ALint looping = AL_FALSE;
    alGetSourcei(_source, AL_LOOPING, &looping);
    return looping == AL_TRUE;
}

float SoundPlayer::GetPlayingOffsetMs() const
{
    if (_source == 0)
        return 0.0f;
    ALfloat seconds = 0.0f;
    alGetSourcef(_source, AL_SEC_OFFSET, &seconds);
    return seconds * 1000.0f;
}

void SoundPlayer::SetPlayingOffsetMs(float ms)
{
    alSourcef(_source, AL_SEC_OFFSET, ms / 1000.0f);
}

void SoundPlayer::setLoopPoints(int32_t start_ms, int32_t end_ms)
{
    if (!_buffer)
    {
        KRW_FAILED_CHECK("_buffer", "");
        return;
    }
    // Read before stop changes it. OpenAL refuses a new AL_BUFFER on a playing or paused source,
    // so the stop has to come before the detach; a source that was paused ends up stopped.
    const PlayState before = cur_source_status(_source);
    stop();
    alSourcei(_source, AL_BUFFER, 0);
    _buffer->setLoopPoints(start_ms, end_ms);
    alSourcei(_source, AL_BUFFER, ALint(_buffer->GetBuffer()));
    if (before == PlayState::playing)
        play();
}

// Scales the level to 255 and drops the fraction: a 16-bit sample of -16384 gives 0.5 x 255 =
// 127.5, so 127. The 16-bit and 8-bit cases take the loudest channel, the 32-bit case the first
// sample as a float. The caller has to check _buffer and the range first.
int SoundPlayer::AmplitudeOfFrame(const uint8_t* at) const
{
    const int64_t channels = _buffer->GetChannels();
    const int32_t bits = _buffer->GetBits();
    float amplitude = 0.0f;
    switch (bits)
    {
    case 16:
        for (int64_t c = 0; c < channels; ++c)
        {
            int16_t sample = 0;
            std::memcpy(&sample, at + c * 2, sizeof(sample));
            amplitude = std::max(amplitude, std::abs(float(sample) / 32768.0f) * 255.0f);
        }
        break;
    case 8:
        // Unsigned samples are silent at 128; 192 gives 127.
        for (int64_t c = 0; c < channels; ++c)
            amplitude = std::max(amplitude, std::abs(float(at[c]) / 128.0f - 1.0f) * 255.0f);
        break;
    case 32:
    {
        float sample = 0.0f;
        std::memcpy(&sample, at, sizeof(sample));
        amplitude = std::abs(sample) * 255.0f;
        break;
    }
    default:
        Log(LogType::Error,
            AppendSourceLocation(fmt::format(L"attempting to get amplitude for unsupported bit depth: {}", bits),
                                 MakeSourceLocation(__FILE__, __LINE__, "getCurAmplitude")));
        return 0;
    }
    if (CoreHelper::SysVars_Exists() && CoreHelper::SysVars().logAmplitude.getCurVal())
        Logf(LogType::Info, L"amplitude: {}", amplitude);
    return int(amplitude);
}

int SoundPlayer::getCurAmplitude(int32_t offset_ms)
{
    if (!_buffer)
        return 0;
    const int64_t channels = _buffer->GetChannels();
    const int32_t bits = _buffer->GetBits();
    const float factor = float(_buffer->GetFrequency()) / 1000.0f;
    ALint frame = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &frame);
    // The audio knows its layout: the same channel count and width OpenAL reports.
    const int64_t position = int64_t(frame) + int64_t(float(offset_ms) * factor);
    const std::vector<uint8_t>& pcm = _buffer->getBufferData().GetPcm();
    // Frames to bytes: at 48000 Hz an offset of 10 ms is 480 frames, in 16-bit stereo 480 x 2 x 2
    // = 1920 bytes. A negative offset can reach before the start, so the sign is tested ahead of
    // the unsigned comparisons.
    const int64_t byte = position * channels * (bits / 8);
    if (byte < 0 || uint64_t(byte) >= _buffer->GetDataSize() || pcm.empty() || uint64_t(byte) >= pcm.size())
        return 0;
    return AmplitudeOfFrame(pcm.data() + byte);
}

const std::shared_ptr<AudioData>& SoundPlayer::getAudioData() const
{
    if (!_buffer)
        KRW_FAILED_CHECK("_buffer", "");
    return _buffer;
}

} // namespace krw
