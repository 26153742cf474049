#pragma once
// SourceStream: a long file played through a few short OpenAL buffers queued on one source,
// refilled from the file's own decoder as the source finishes them. Memory stays at the
// ring's few hundred milliseconds whatever the file's length.
//
// It does in the queue what a whole buffer does in OpenAL: a looping stream goes on at the
// loop start when it reaches the loop end (the end of the data unless loop points were
// set) inside the same buffer, so the wrap is seamless; the first pass starts at the frame
// asked for and plays up to the loop end. The file frame under the play position is known
// from the queue, so position and seeking work as on a whole buffer.
//
// Service must run often (every frame, from the player's state refresh on the core thread):
// the ring lasts kBufferCount x kBufferMs. A source that ran dry because the refills came
// too late starts again where it stopped. Every call is on the core thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace krw {

class AudioData;
class SoundFile;

class SourceStream
{
public:
    static constexpr int kBufferCount = 4;
    static constexpr int kBufferMs = 250;

    // The buffers and a decoder of its own; nothing queued yet. IsReady tells whether both
    // could be had.
    SourceStream(uint32_t source, const AudioData& audio);
    // Stops the source and takes the queue off it before the buffers go.
    ~SourceStream();
    SourceStream(const SourceStream&) = delete;
    SourceStream& operator=(const SourceStream&) = delete;

    bool IsReady() const { return _decoder != nullptr && !_buffers.empty(); }

    // Stops the source, empties its queue and queues the file from the frame (inside the
    // loop region while looping); the source stays stopped with the queue ready to play.
    void Rewind(int64_t frame);
    // Takes finished buffers off the queue and fills them again. With `wantPlaying`, a source
    // found stopped while the data goes on is started again.
    void Service(bool wantPlaying);

    void SetLooping(bool looping) { _looping = looping; }
    bool IsLooping() const { return _looping; }
    // The loop region in frames, clamped to the file; false (the region unchanged) when the
    // start is not below the end.
    bool SetLoopFrames(int64_t start, int64_t end);
    // The file's length in frames as its header declares it; 0 when unknown.
    int64_t LengthFrames() const { return _length; }
    // The file frame at the play position.
    int64_t PlayFrame() const;

private:
    struct Queued
    {
        uint32_t buffer = 0;
        int64_t frames = 0;
        // (first frame in the buffer, file frame it holds), one per contiguous stretch.
        std::vector<std::pair<int64_t, int64_t>> stretches;
    };
    // Fills the buffer from the decoder and queues it; false when no frame was left.
    bool FillAndQueue(uint32_t buffer);
    bool SeekTo(int64_t frame);

    uint32_t _source;
    std::unique_ptr<SoundFile> _decoder;
    int32_t _format = 0;
    uint32_t _rate = 0;
    size_t _bytesPerFrame = 0;
    int64_t _framesPerBuffer = 0;
    int64_t _length = 0;
    std::vector<uint32_t> _buffers;
    std::vector<uint32_t> _free;
    std::deque<Queued> _queued;
    std::vector<uint8_t> _scratch;
    bool _looping = false;
    int64_t _loopStart = 0;
    int64_t _loopEnd = 0; // 0: the end of the data
    int64_t _position = 0;  // the next frame the decoder gives
    bool _exhausted = false;
};

} // namespace krw
