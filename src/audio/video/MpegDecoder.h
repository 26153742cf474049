#pragma once
// MpegDecoder: plays an MPEG-1 program stream (MPEG-1 video, MPEG audio layer I or II) that
// lies in memory, decoding against a movie clock.
//
//   auto decoder = MpegDecoder::CreateWithMemory(bytes, size);   // bytes read in place
//   decoder->SetVideoDecodeCallback(&OnVideo, this);
//   decoder->SetAudioDecodeCallback(&OnAudio, this);
//   decoder->Decode(delta_seconds);                               // once per drawn frame
//
// Decode(seconds) decodes every picture whose time lies below clock + seconds and the
// audio whose time lies below clock + seconds + the audio lead time, handing each picture
// and each chunk of at most 1152 stereo frames to its callback synchronously; then the
// clock moves on by seconds unless the stream has ended. A long frame is thus caught up in
// one call, and only the last picture handed over stays current. Decode(0) decodes what is
// already due and tops the audio up to the lead without moving the clock. The first picture
// after the open or a rewind is always due.
//
// Times are seconds from the stream's first timestamp (program streams often start near
// 0.5 s). At the end a looping decoder goes back to the start and goes on with its times
// raised by the stream's length, so they keep rising; a decoder that does not loop reports
// the end once every enabled stream is drained. Rewind goes back to the start; a decoder
// that has reported the end keeps reporting it.
//
// Everything else (container, codecs, resampling) stays inside MpegDecoder.cpp. Any
// container but an MPEG program stream, and any video or audio codec but those above,
// fails the open. The per-stream packet queues are bounded, so a badly interleaved or
// broken file cannot grow them without limit. The library's messages at warning level and
// above go to the library error output.
//
// One thread at a time (the core thread in the engine).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace krw {

class MpegDecoder
{
public:
    // The most stereo frames one audio callback carries (one layer II frame).
    static constexpr uint32_t kSamplesPerFrame = 1152;

    // One plane of a picture: `stride` bytes from one row's start to the next (at least
    // `width`), the top row first.
    struct Plane
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t stride = 0;
        const uint8_t* bytes = nullptr;
    };
    // A decoded picture. The decoder keeps it, planes included, until a newer picture
    // replaces it (rewinding keeps it too). Cb and Cr have half the width and height of Y,
    // rounded up.
    struct Frame
    {
        double time = 0.0;
        uint32_t width = 0;
        uint32_t height = 0;
        Plane y;
        Plane cr;
        Plane cb;
    };
    // Decoded audio: `count` stereo frames interleaved (left, right, ...) at the stream's
    // rate; a mono stream comes doubled onto both channels.
    struct Samples
    {
        double time = 0.0;
        uint32_t count = 0;
        std::array<float, 2 * kSamplesPerFrame> interleaved{};
    };

    using VideoCallback = void (*)(MpegDecoder* decoder, const Frame* frame, void* user);
    using AudioCallback = void (*)(MpegDecoder* decoder, const Samples* samples, void* user);

    // A decoder over the bytes, which are neither copied nor freed and must outlive it; null
    // when they are no MPEG program stream with a stream this decoder can play.
    static std::unique_ptr<MpegDecoder> CreateWithMemory(const uint8_t* bytes, size_t size);
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    void SetVideoDecodeCallback(VideoCallback callback, void* user);
    void SetAudioDecodeCallback(AudioCallback callback, void* user);

    void SetLoop(bool loop);
    bool GetLoop() const;
    // A disabled stream is read past, not decoded: its time still follows the clock, so
    // the end is found as before.
    void SetVideoEnabled(bool enabled);
    bool GetVideoEnabled() const;
    void SetAudioEnabled(bool enabled);
    bool GetAudioEnabled() const;

    int32_t GetNumVideoStreams() const;
    int32_t GetNumAudioStreams() const;
    // Hz; 0 without audio.
    int32_t GetSamplerate() const;
    // Pictures per second; 0 without video.
    double GetFramerate() const;
    // The picture size; 0 without video.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Seconds of audio decoded ahead of the clock.
    void SetAudioLeadTime(double seconds);
    double GetAudioLeadTime() const;
    // The movie clock in seconds.
    double GetTime() const;

    bool HasEnded() const;
    // Back to the start: clock 0. The end, once reported, stays.
    void Rewind();
    void Decode(double seconds);

private:
    struct Impl;
    explicit MpegDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

} // namespace krw
