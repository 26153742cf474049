/*
 * Feeds one OpenAL source from a decoder through a small ring of buffers. Between calls a buffer
 * is either in _free or in _queued: Rewind frees them all, seeks and fills, Service takes finished
 * ones back and refills them, both through FillAndQueue. _queued mirrors the source's queue in the
 * same order, so PlayFrame can translate the source's offset into a file frame. Loop settings
 * affect frames read afterwards, so set them before the Rewind that should use them.
 */
#include "audio/SourceStream.h"

#include "audio/AudioData.h"
#include "audio/SoundFile.h"

#include <AL/al.h>

#include <algorithm>
#include <limits>

namespace krw {

SourceStream::SourceStream(uint32_t source, const AudioData& audio) : _source(source)
{
    _decoder = audio.OpenStreamDecoder();
    if (!_decoder)
        return;
    _format = _decoder->GetAlFormat();
    _rate = _decoder->GetRate();
    _bytesPerFrame = _decoder->BytesPerFrame();
    _length = _decoder->GetDeclaredFrames();
    // At 44100 Hz this is 11025 frames, so the four buffers together hold one second of sound.
    _framesPerBuffer = std::max<int64_t>(int64_t(_rate) * kBufferMs / 1000, 1);
    _scratch.resize(size_t(_framesPerBuffer) * _bytesPerFrame);
    ALuint names[kBufferCount] = {};
    // Clears an older error, so the check below sees the result of alGenBuffers; returning there
    // leaves IsReady false.
    alGetError();
    alGenBuffers(kBufferCount, names);
    if (alGetError() != AL_NO_ERROR)
        return;
    _buffers.assign(std::begin(names), std::end(names));
    _free = _buffers;
}

SourceStream::~SourceStream()
{
    if (_source != 0)
    {
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
    }
    if (!_buffers.empty())
        alDeleteBuffers(ALsizei(_buffers.size()), _buffers.data());
}

bool SourceStream::SetLoopFrames(int64_t start, int64_t end)
{
    start = std::max<int64_t>(start, 0);
    if (_length > 0)
        end = std::min(end, _length);
    // With a length of 1000, -5 to 2000 becomes 0 to 1000, while 1000 to 2000 is refused.
    if (start >= end)
        return false;
    _loopStart = start;
    _loopEnd = end;
    return true;
}

bool SourceStream::SeekTo(int64_t frame)
{
    _position = frame;
    return _decoder->Seek(frame);
}

void SourceStream::Rewind(int64_t frame)
{
    alSourceStop(_source);
    // Setting buffer 0 on a stopped source also empties its queue, which is why all the buffers
    // count as free again.
    alSourcei(_source, AL_BUFFER, 0);
    _queued.clear();
    _free = _buffers;
    if (!IsReady())
        return;
    frame = std::max<int64_t>(frame, 0);
    // A start past the loop end lands where a looping buffer would: inside the region.
    const int64_t loopEnd = _loopEnd > 0 ? _loopEnd : _length;
    // With a region of 100 to 400, frame 950 becomes 100 + 850 % 300 = 350.
    if (_looping && loopEnd > _loopStart && frame >= loopEnd)
        frame = _loopStart + (frame - _loopStart) % (loopEnd - _loopStart);
    _exhausted = !SeekTo(frame);
    while (!_free.empty() && !_exhausted)
    {
        if (!FillAndQueue(_free.back()))
            break;
        _free.pop_back();
    }
}

bool SourceStream::FillAndQueue(uint32_t buffer)
{
    Queued queued{buffer, 0, {}};
    int emptyPasses = 0;
    while (queued.frames < _framesPerBuffer)
    {
        const int64_t limit = _looping && _loopEnd > 0 ? _loopEnd : std::numeric_limits<int64_t>::max();
        int64_t got = 0;
        if (_position < limit)
        {
            const int64_t wanted = std::min(_framesPerBuffer - queued.frames, limit - _position);
            got = _decoder->Read(_scratch.data() + size_t(queued.frames) * _bytesPerFrame, wanted);
        }
        if (got > 0)
        {
            // A new stretch begins where the file frame jumps. With 1000 frames per buffer, a loop
            // of 100 to 400 and a start at 200, the stretches are (0, 200), (200, 100), (500, 100)
            // and (800, 100).
            const bool continues = !queued.stretches.empty() &&
                                   queued.stretches.back().second + (queued.frames - queued.stretches.back().first) ==
                                       _position;
            if (!continues)
                queued.stretches.emplace_back(queued.frames, _position);
            queued.frames += got;
            _position += got;
            emptyPasses = 0;
            continue;
        }
        // The end of the data, or of the loop region: a looping stream goes on at the loop
        // start; a region that gives nothing twice in a row ends it.
        if (!_looping || ++emptyPasses > 1 || !SeekTo(_loopStart))
        {
            _exhausted = true;
            break;
        }
    }
    if (queued.frames == 0)
        return false;
    alBufferData(buffer, _format, _scratch.data(), ALsizei(size_t(queued.frames) * _bytesPerFrame), ALsizei(_rate));
    alSourceQueueBuffers(_source, 1, &buffer);
    _queued.push_back(std::move(queued));
    return true;
}

void SourceStream::Service(bool wantPlaying)
{
    if (!IsReady())
        return;
    ALint state = AL_INITIAL;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    // A source stopped on request keeps its queue for the next start.
    if (state == AL_INITIAL || (state == AL_STOPPED && !wantPlaying))
        return;
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !_queued.empty(); --processed)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _queued.pop_front();
        _free.push_back(buffer);
    }
    while (!_free.empty() && !_exhausted)
    {
        if (!FillAndQueue(_free.back()))
            break;
        _free.pop_back();
    }
    // After the last data has played the queue is empty, so the source stays stopped instead of
    // starting again.
    if (state == AL_STOPPED && !_queued.empty())
        alSourcePlay(_source);
}

int64_t SourceStream::PlayFrame() const
{
    ALint offset = 0;
    alGetSourcei(_source, AL_SAMPLE_OFFSET, &offset);
    int64_t left = offset;
    for (const Queued& queued : _queued)
    {
        if (left < queued.frames)
        {
            // Finds the last stretch that starts at or before the offset. The first starts at 0,
            // so there is one to step back to: with (0, 200) and (200, 100), offset 250 is file
            // frame 150.
            auto stretch = std::prev(std::upper_bound(
                queued.stretches.begin(), queued.stretches.end(), left,
                [](int64_t at, const std::pair<int64_t, int64_t>& s) { return at < s.first; }));
            return stretch->second + (left - stretch->first);
        }
        left -= queued.frames;
    }
    return _position;
}

} // namespace krw
