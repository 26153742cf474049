#pragma once
// VideoBuffer: plays one movie file held in memory. It decodes with MpegDecoder at the
// render clock, keeps the current picture in two textures (Y in R8, Cb and Cr side by
// side in RG8, so the conversion samples twice a pixel, not three times),
// streams the sound into one OpenAL source through eight rotating buffers and draws the
// picture through its quad (VideoBuffer::BufferImpl), which converts it to RGB on the GPU.
//
// The movie object drives it: the buffer decodes, feeds sound and draws only inside
// Render, which the object calls once per drawn frame, so a movie that is not drawn does
// not advance. play, pause and stop only change the state (stop also rewinds); the source
// is left alone, so the sound already queued plays out.
//
// Sound: decoded samples wait in _pending_samples until they reach the preload (the lead
// of 0.2 s); then one buffer of 0.1 s is queued per frame and the source starts, and the
// lead becomes what was pending at that moment. Pictures and sound keep step only through
// the shared movie clock.
//
// The slow-decoding check: after a warm-up of kWarmupFrames playing frames, a decode that
// took at least half the render delta (read through the engine's clock) turns video
// decoding off for good; the last picture stays, sound and the end detection go on.
//
// Core thread only; the decoder's callbacks run inside its Decode.

#include "audio/video/MpegDecoder.h"
#include "audio/video/VideoBufferAbstract.h"
#include "foundation/Vector.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace krw {

class Texture;

class VideoBuffer : public VideoBufferAbstract
{
public:
    class BufferImpl;

    static constexpr size_t kBufferCount = 8;
    // One buffer's length and the first lead, in seconds (single precision, as the buffer
    // size is computed).
    static constexpr float kBufferSeconds = 0.1f;
    static constexpr double kInitialLead = 0.2;
    // AL_FORMAT_STEREO_FLOAT32 of the float32 extension.
    static constexpr int32_t kSampleFormat = 0x10011;
    // The most values one audio callback may carry.
    static constexpr uint32_t kMaxAudioFrameValues = 2 * MpegDecoder::kSamplesPerFrame;
    // Playing frames before the slow-decoding check applies.
    static constexpr uint32_t kWarmupFrames = 60;

    VideoBuffer();
    ~VideoBuffer() override;
    VideoBuffer(const VideoBuffer&) = delete;
    VideoBuffer& operator=(const VideoBuffer&) = delete;

    bool openFromStream(const std::shared_ptr<NStream>& stream, bool repeat) override;
    void play() override;
    void pause() override;
    // Also rewinds the decoder: stop then play starts the movie again from its beginning
    // before its end; after the end the decoder keeps its end, so the buffer stays ended.
    void stop() override;
    // Brings an opened buffer to where its movie ends without playing any of it: the
    // decoder reads to the end with its sound off, so nothing is queued or heard, and the
    // buffer is ended. With lastPicture the pictures on the way are decoded and the last
    // one is current (drawn by an ended movie that keeps its last picture); without it they
    // are only read past. The decoder's loop flag and streams are as opened afterwards.
    void SkipToEnd(bool lastPicture);
    void SetVolume(float percent) override;
    float GetVolume() const override;
    PlayState GetPlayState() const override;
    void Render(sMovie& state) override;

    // The path of the stream; the default path (after a failed check) without one.
    NFilepath getFilepath() const;
    // One sound streaming step; true once past the preload.
    bool UpdateAudio();
    // Uploads the top-left part of the plane that the texture's size covers into the
    // texture's existing storage, straight from the decoder's rows.
    void update_byte_texture(Texture& texture, const MpegDecoder::Plane& plane);
    // Uploads Cb and Cr side by side into the chroma texture the same way.
    void update_chroma_texture(Texture& texture, const MpegDecoder::Plane& cb, const MpegDecoder::Plane& cr);

    static void on_video(MpegDecoder* decoder, const MpegDecoder::Frame* frame, void* user);
    static void on_audio(MpegDecoder* decoder, const MpegDecoder::Samples* samples, void* user);

    // What the tests and the movie object read.
    CoreMath::Vector2<uint32_t> GetSize() const { return _size; }
    bool HasVideo() const { return _has_video; }
    bool HasAudio() const { return _has_audio; }
    // Opened: a buffer whose open failed keeps no decoder.
    bool IsOpen() const { return _decoder != nullptr; }
    double GetAudioLeadTime() const { return _audio_lead_time; }
    int32_t GetSampleRate() const { return _sample_rate; }
    uint32_t GetSource() const { return _source; }
    size_t GetPendingSampleCount() const { return _pending_samples.size(); }
    bool IsAudioStarted() const { return _audio_started; }
    // The float count of one buffer (S).
    uint64_t SingleBufferFloats() const;
    std::vector<uint32_t> GetBufferIds() const;
    MpegDecoder* GetDecoder() const { return _decoder.get(); }
    const MpegDecoder::Frame* GetCurrentFrame() const { return _current_frame; }
    const std::shared_ptr<Texture>& GetTextureY() const { return _texture_y; }
    // Cb and Cr share one RG8 texture, Cb in its first channel and Cr in its second: both
    // return it.
    const std::shared_ptr<Texture>& GetTextureCb() const { return _texture_chroma; }
    const std::shared_ptr<Texture>& GetTextureCr() const { return _texture_chroma; }

private:
    bool Open(const std::shared_ptr<NStream>& stream, bool repeat);
    // Unqueues the buffers the source has played and frees their ids.
    void ReclaimProcessedBuffers();
    void Draw(sMovie& state);

    PlayState _play_state;
    std::shared_ptr<NStream> _stream;
    std::shared_ptr<BufferImpl> _buffer_impl;
    std::unique_ptr<MpegDecoder> _decoder;
    bool _has_video = false;
    bool _has_audio = false;
    uint32_t _playing_frames = 0;
    const MpegDecoder::Frame* _current_frame = nullptr;
    CoreMath::Vector2<uint32_t> _size{0, 0};
    std::shared_ptr<Texture> _texture_y;
    std::shared_ptr<Texture> _texture_chroma;
    double _audio_lead_time = 0.0;
    int32_t _sample_rate = 0;
    uint32_t _source = 0;
    std::vector<float> _pending_samples;
    // OpenAL buffer ids; the names are deleted with the buffer.
    std::unordered_map<uint32_t, uint32_t> _sample_buffers;
    std::deque<uint32_t> _free_buffer_ids;
    bool _audio_preloaded = false;
    bool _audio_queued = false;
    bool _audio_started = false;
    // The interleaved chroma rows on their way to their texture, kept between frames.
    std::vector<uint8_t> _chroma_scratch;
};

} // namespace krw
