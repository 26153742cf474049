#include "audio/video/MpegDecoder.h"

#include "foundation/LibraryOutput.h"
#include "foundation/OptionalLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libavutil/version.h>
#include <libavcodec/version.h>
#include <libavformat/version.h>
}

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krw {

namespace {

// FFmpeg is opened the first time a movie is asked for, never at start: its libraries and
// the codec libraries they pull in would cost every start time and memory. The functions
// used here, by library.
#define KRW_MOVIE_FFMPEG_FUNCTIONS(X) \
    X(avutil, av_frame_alloc) \
    X(avutil, av_frame_free) \
    X(avutil, av_frame_unref) \
    X(avutil, av_frame_move_ref) \
    X(avutil, av_channel_layout_uninit) \
    X(avutil, av_channel_layout_default) \
    X(avutil, av_channel_layout_copy) \
    X(avutil, av_malloc) \
    X(avutil, av_free) \
    X(avutil, av_freep) \
    X(avutil, av_log_set_callback) \
    X(avutil, av_log_format_line2) \
    X(avcodec, av_packet_alloc) \
    X(avcodec, av_packet_free) \
    X(avcodec, av_packet_unref) \
    X(avcodec, av_packet_move_ref) \
    X(avcodec, avcodec_alloc_context3) \
    X(avcodec, avcodec_find_decoder) \
    X(avcodec, avcodec_open2) \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_send_packet) \
    X(avcodec, avcodec_receive_frame) \
    X(avcodec, avcodec_flush_buffers) \
    X(avcodec, avcodec_free_context) \
    X(avformat, avio_alloc_context) \
    X(avformat, avio_context_free) \
    X(avformat, avio_seek) \
    X(avformat, avformat_alloc_context) \
    X(avformat, avformat_open_input) \
    X(avformat, avformat_find_stream_info) \
    X(avformat, avformat_close_input) \
    X(avformat, avformat_flush) \
    X(avformat, av_find_input_format) \
    X(avformat, av_read_frame) \
    X(avformat, av_seek_frame) \
    X(swresample, swr_alloc_set_opts2) \
    X(swresample, swr_init) \
    X(swresample, swr_get_out_samples) \
    X(swresample, swr_convert) \
    X(swresample, swr_close) \
    X(swresample, swr_free)

struct MovieFfmpegApi
{
#define KRW_MOVIE_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    KRW_MOVIE_FFMPEG_FUNCTIONS(KRW_MOVIE_FFMPEG_MEMBER)
#undef KRW_MOVIE_FFMPEG_MEMBER
};

// Set by the first open that loaded the libraries; every decoder that exists has one.
const MovieFfmpegApi* g_movieFfmpeg = nullptr;

// The libraries by the major versions of the headers built against, loaded and resolved once
// per process (they are never unloaded). Null when one is missing or lacks a function: no
// decoder can then be made, and the movie object says that its file could not be opened.
const MovieFfmpegApi* LoadMovieFfmpeg()
{
    static OptionalLibrary s_avutil("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
    static OptionalLibrary s_swresample("libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
    static OptionalLibrary s_avcodec("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    static OptionalLibrary s_avformat("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
    static const MovieFfmpegApi* const s_api = []() -> const MovieFfmpegApi* {
        // Each library needs the ones before it.
        for (OptionalLibrary* library : {&s_avutil, &s_swresample, &s_avcodec, &s_avformat})
            if (!library->Open())
                return nullptr;
        static MovieFfmpegApi api;
#define KRW_MOVIE_FFMPEG_RESOLVE(library, name)                                                                         \
    if (!s_##library.Resolve(api.name, #name))                                                                          \
        return nullptr;
        KRW_MOVIE_FFMPEG_FUNCTIONS(KRW_MOVIE_FFMPEG_RESOLVE)
#undef KRW_MOVIE_FFMPEG_RESOLVE
        return &api;
    }();
    return s_api;
}

// Packets one stream may hold while the other is being read ahead. A well interleaved
// program stream needs a handful; past the bound the oldest packet is dropped.
constexpr size_t kMaxQueuedPackets = 256;
// The reading buffer of the in-memory input.
constexpr int kIoBufferSize = 32 * 1024;
// What the stream analysis at open reads at most: enough to see both streams of an
// interleaved file without decoding seconds of a large one. An audio stream the analysis
// saw but could not describe is described by its first frame (FirstAudioSampleRate).
constexpr int64_t kProbeBytes = 1 << 20;
constexpr int64_t kAnalyzeMicroseconds = 500'000;

void LogFromLibrary(void* context, int level, const char* format, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    thread_local int printPrefix = 1;
    va_list copy;
    va_copy(copy, args);
    g_movieFfmpeg->av_log_format_line2(context, level, format, copy, line, sizeof(line), &printPrefix);
    va_end(copy);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        LibraryOutput::PrintLine(LibraryOutput::Stream::Error, text);
}

void RouteLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { g_movieFfmpeg->av_log_set_callback(&LogFromLibrary); });
}

// The bytes the demuxer reads, in place.
struct MemoryInput
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int wanted)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    const size_t left = input->size - input->position;
    if (left == 0)
        return AVERROR_EOF;
    const size_t count = std::min(left, size_t(std::max(wanted, 0)));
    std::memcpy(buffer, input->bytes + input->position, count);
    input->position += count;
    return int(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    auto* input = static_cast<MemoryInput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(input->size);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(input->position); break;
    case SEEK_END: base = int64_t(input->size); break;
    default: return AVERROR(EINVAL);
    }
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(input->size))
        return AVERROR(EINVAL);
    input->position = size_t(target);
    return target;
}

// One selected stream: its decoder, its queued packets and how far it got.
struct StreamState
{
    int index = -1;
    AVCodecContext* codec = nullptr;
    std::deque<AVPacket*> queue;
    // The time of the next picture, or the end of the audio decoded so far.
    double nextTime = 0.0;
    bool flushSent = false;
    bool drained = false;
    bool dropReported = false;

    bool Present() const { return index >= 0; }
    void ClearQueue()
    {
        for (AVPacket*& packet : queue)
            g_movieFfmpeg->av_packet_free(&packet);
        queue.clear();
    }
};

} // namespace

struct MpegDecoder::Impl
{
    ~Impl()
    {
        // Without the libraries nothing was made.
        if (!g_movieFfmpeg)
            return;
        video.ClearQueue();
        audio.ClearQueue();
        g_movieFfmpeg->avcodec_free_context(&video.codec);
        g_movieFfmpeg->avcodec_free_context(&audio.codec);
        g_movieFfmpeg->av_frame_free(&videoFrame);
        g_movieFfmpeg->av_frame_free(&shownFrame);
        g_movieFfmpeg->av_frame_free(&audioFrame);
        g_movieFfmpeg->av_packet_free(&packet);
        g_movieFfmpeg->swr_free(&resampler);
        g_movieFfmpeg->avformat_close_input(&format);
        if (io)
            g_movieFfmpeg->av_freep(&io->buffer);
        g_movieFfmpeg->avio_context_free(&io);
    }

    bool Open(const uint8_t* bytes, size_t size);
    bool OpenCodec(StreamState& stream);
    // The sample rate of the audio stream's first frame that decodes, read from the start
    // of the file; 0 when none does. The caller restarts the input afterwards.
    int32_t FirstAudioSampleRate();

    double TimeOf(const StreamState& stream, int64_t timestamp, double fallback) const
    {
        if (timestamp == AV_NOPTS_VALUE)
            return fallback;
        return double(timestamp) * av_q2d(format->streams[stream.index]->time_base) - startSeconds + offset;
    }

    // The next packet of the stream, reading ahead and queueing the other stream's packets;
    // null once the input is exhausted.
    AVPacket* NextPacket(StreamState& wanted);
    void Enqueue(StreamState& stream, AVPacket* source);
    // The stream's next decoded frame, received into `frame` (true), or the stream drained
    // (false).
    bool ReceiveFrame(StreamState& stream, AVFrame* frame);
    // What the stream's decoder asked for: its next packet, or once the input has none left,
    // the empty packet after which it gives up the frames it still holds.
    void FeedDecoder(StreamState& stream);
    // Hands over, the stream furthest behind first, every picture whose time lies below
    // pictureLimit (the first one after the open or a rewind in any case) and the sound
    // below soundLimit. True when every played stream is drained and the input read to its
    // end.
    bool CatchUp(MpegDecoder* self, double pictureLimit, double soundLimit);
    // Where the times go on after a loop: the end of the stream that reached furthest.
    double LoopOffset() const { return std::max({video.nextTime, audio.nextTime, offset}); }
    // One picture handed to the callback (true), or the stream drained (false).
    bool DecodeVideo(MpegDecoder* self);
    void ShowPicture(MpegDecoder* self, double at);
    // One disabled picture read past (true), or nothing left (false).
    bool SkipVideo();
    // One audio chunk handed to the callback (true), or the stream drained (false).
    bool DecodeAudio(MpegDecoder* self);
    void HandOverSamples(MpegDecoder* self);
    // Stereo frames resampled and not yet handed over.
    size_t PendingFrames() const { return (pendingAudio.size() - pendingStart) / 2; }
    bool Resample(const AVFrame& decoded);
    // Back to the first byte with empty decoders; the times then start at `newOffset`.
    void Restart(double newOffset);

    MemoryInput input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // Pictures are received into videoFrame and moved to shownFrame, which holds the
    // planes of the current picture until a newer one replaces it.
    AVFrame* videoFrame = nullptr;
    AVFrame* shownFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    SwrContext* resampler = nullptr;
    // The input layout the resampler was made for.
    int resamplerFormat = -1;
    int resamplerRate = 0;
    int resamplerChannels = 0;

    StreamState video;
    StreamState audio;
    int32_t videoStreams = 0;
    int32_t audioStreams = 0;
    int32_t width = 0;
    int32_t height = 0;
    double framerate = 0.0;
    int32_t sampleRate = 0;
    double startSeconds = 0.0;

    bool loop = false;
    bool videoEnabled = true;
    bool audioEnabled = true;
    double audioLead = 0.0;
    double time = 0.0;
    // Added to every time after the stream looped.
    double offset = 0.0;
    bool demuxEnded = false;
    bool ended = false;
    bool pictureDecoded = false;

    VideoCallback videoCallback = nullptr;
    void* videoUser = nullptr;
    AudioCallback audioCallback = nullptr;
    void* audioUser = nullptr;

    Frame picture;
    Samples samples;
    // Resampled stereo frames not yet handed out, and the time of the first of them.
    std::vector<float> pendingAudio;
    size_t pendingStart = 0;
    double pendingTime = 0.0;
    std::vector<float> resampled;
};

bool MpegDecoder::Impl::Open(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0 || !g_movieFfmpeg)
        return false;
    input = {bytes, size, 0};
    auto* buffer = static_cast<uint8_t*>(g_movieFfmpeg->av_malloc(kIoBufferSize));
    if (!buffer)
        return false;
    io = g_movieFfmpeg->avio_alloc_context(buffer, kIoBufferSize, 0, &input, &ReadMemory, nullptr, &SeekMemory);
    if (!io)
    {
        g_movieFfmpeg->av_free(buffer);
        return false;
    }
    format = g_movieFfmpeg->avformat_alloc_context();
    if (!format)
        return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = kProbeBytes;
    format->max_analyze_duration = kAnalyzeMicroseconds;
    // Program streams only: nothing is probed, so another container finds no stream.
    const AVInputFormat* programStream = g_movieFfmpeg->av_find_input_format("mpeg");
    if (!programStream || g_movieFfmpeg->avformat_open_input(&format, nullptr, programStream, nullptr) < 0)
        return false; // avformat_open_input freed the context
    if (g_movieFfmpeg->avformat_find_stream_info(format, nullptr) < 0)
        return false;

    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVCodecParameters& parameters = *format->streams[i]->codecpar;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO)
        {
            if (parameters.codec_id != AV_CODEC_ID_MPEG1VIDEO)
                return false;
            ++videoStreams;
            if (!video.Present())
                video.index = int(i);
        }
        else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO)
        {
            if (parameters.codec_id != AV_CODEC_ID_MP2 && parameters.codec_id != AV_CODEC_ID_MP1)
                return false;
            ++audioStreams;
            if (!audio.Present())
                audio.index = int(i);
        }
    }
    if (!video.Present() && !audio.Present())
        return false;
    if (video.Present())
    {
        if (!OpenCodec(video))
            return false;
        const AVStream& stream = *format->streams[video.index];
        width = stream.codecpar->width;
        height = stream.codecpar->height;
        AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
        framerate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        if (width <= 0 || height <= 0 || framerate <= 0.0)
            return false;
    }
    if (audio.Present())
    {
        if (!OpenCodec(audio))
            return false;
        sampleRate = format->streams[audio.index]->codecpar->sample_rate;
    }
    startSeconds = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0.0;
    packet = g_movieFfmpeg->av_packet_alloc();
    videoFrame = g_movieFfmpeg->av_frame_alloc();
    shownFrame = g_movieFfmpeg->av_frame_alloc();
    audioFrame = g_movieFfmpeg->av_frame_alloc();
    if (!packet || !videoFrame || !shownFrame || !audioFrame)
        return false;
    if (audio.Present() && sampleRate <= 0)
    {
        // The analysis stops after a bounded stretch of the stream. Still pictures are a few
        // bytes each, so the muxer's first audio packet can lie beyond that stretch and the
        // audio stream is known but not yet described; its first frame says what it is.
        sampleRate = FirstAudioSampleRate();
        Restart(0.0);
        if (sampleRate <= 0)
            return false;
    }
    return true;
}

int32_t MpegDecoder::Impl::FirstAudioSampleRate()
{
    int32_t rate = 0;
    while (rate <= 0 && g_movieFfmpeg->av_read_frame(format, packet) >= 0)
    {
        if (packet->stream_index == audio.index && g_movieFfmpeg->avcodec_send_packet(audio.codec, packet) >= 0)
        {
            while (rate <= 0 && g_movieFfmpeg->avcodec_receive_frame(audio.codec, audioFrame) == 0)
            {
                rate = audioFrame->sample_rate;
                g_movieFfmpeg->av_frame_unref(audioFrame);
            }
        }
        g_movieFfmpeg->av_packet_unref(packet);
    }
    return rate;
}

bool MpegDecoder::Impl::OpenCodec(StreamState& stream)
{
    const AVStream& source = *format->streams[stream.index];
    const AVCodec* codec = g_movieFfmpeg->avcodec_find_decoder(source.codecpar->codec_id);
    if (!codec)
        return false;
    stream.codec = g_movieFfmpeg->avcodec_alloc_context3(codec);
    if (!stream.codec || g_movieFfmpeg->avcodec_parameters_to_context(stream.codec, source.codecpar) < 0)
        return false;
    stream.codec->pkt_timebase = source.time_base;
    // One core: decoding follows the frame, it does not run beside it.
    stream.codec->thread_count = 1;
    return g_movieFfmpeg->avcodec_open2(stream.codec, codec, nullptr) >= 0;
}

void MpegDecoder::Impl::Enqueue(StreamState& stream, AVPacket* source)
{
    if (stream.queue.size() >= kMaxQueuedPackets)
    {
        if (!stream.dropReported)
        {
            stream.dropReported = true;
            LibraryOutput::PrintLine(LibraryOutput::Stream::Error,
                                     "movie stream badly interleaved: dropping queued packets");
        }
        g_movieFfmpeg->av_packet_free(&stream.queue.front());
        stream.queue.pop_front();
    }
    AVPacket* kept = g_movieFfmpeg->av_packet_alloc();
    if (!kept)
        return;
    g_movieFfmpeg->av_packet_move_ref(kept, source);
    stream.queue.push_back(kept);
}

AVPacket* MpegDecoder::Impl::NextPacket(StreamState& wanted)
{
    if (!wanted.queue.empty())
    {
        AVPacket* next = wanted.queue.front();
        wanted.queue.pop_front();
        return next;
    }
    while (!demuxEnded)
    {
        if (g_movieFfmpeg->av_read_frame(format, packet) < 0)
        {
            demuxEnded = true;
            break;
        }
        StreamState* owner = packet->stream_index == video.index   ? &video
                             : packet->stream_index == audio.index ? &audio
                                                                   : nullptr;
        // A disabled audio stream is not kept; a disabled video stream is kept for
        // SkipVideo, which only looks at its timestamps.
        if (!owner || (owner == &audio && !audioEnabled))
        {
            g_movieFfmpeg->av_packet_unref(packet);
            continue;
        }
        if (owner == &wanted)
        {
            AVPacket* next = g_movieFfmpeg->av_packet_alloc();
            if (next)
                g_movieFfmpeg->av_packet_move_ref(next, packet);
            else
                g_movieFfmpeg->av_packet_unref(packet);
            return next;
        }
        Enqueue(*owner, packet);
    }
    return nullptr;
}

bool MpegDecoder::Impl::ReceiveFrame(StreamState& stream, AVFrame* frame)
{
    while (!stream.drained)
    {
        const int status = g_movieFfmpeg->avcodec_receive_frame(stream.codec, frame);
        if (status == 0)
            return true;
        // EAGAIN: the decoder wants input first. Anything else is the end of what it held
        // after the empty packet, or a decoder that failed; either way nothing more comes.
        if (status == AVERROR(EAGAIN))
            FeedDecoder(stream);
        else
            stream.drained = true;
    }
    return false;
}

void MpegDecoder::Impl::FeedDecoder(StreamState& stream)
{
    if (AVPacket* next = NextPacket(stream))
    {
        // A damaged packet is refused and thereby skipped; the decoder reports it on the
        // library output.
        g_movieFfmpeg->avcodec_send_packet(stream.codec, next);
        g_movieFfmpeg->av_packet_free(&next);
        return;
    }
    // The empty packet goes once; a decoder that still wants input after it gets none.
    if (stream.flushSent)
    {
        stream.drained = true;
        return;
    }
    stream.flushSent = true;
    g_movieFfmpeg->avcodec_send_packet(stream.codec, nullptr);
}

bool MpegDecoder::Impl::CatchUp(MpegDecoder* self, double pictureLimit, double soundLimit)
{
    // Disabled pictures are still read past for their times; disabled sound is not read.
    bool picturesDry = !video.Present();
    bool soundDry = !audio.Present() || !audioEnabled;
    while (true)
    {
        const bool pictureDue =
            !picturesDry && (video.nextTime < pictureLimit || (videoEnabled && !pictureDecoded));
        const bool soundDue = !soundDry && audio.nextTime < soundLimit;
        // The stream that is behind goes first, so neither reads far ahead of the other and
        // the packets queued for the other stay few.
        if (pictureDue && (!soundDue || video.nextTime <= audio.nextTime))
            picturesDry = !(videoEnabled ? DecodeVideo(self) : SkipVideo());
        else if (soundDue)
            soundDry = !DecodeAudio(self);
        else
            break;
    }
    return picturesDry && soundDry && demuxEnded;
}

bool MpegDecoder::Impl::DecodeVideo(MpegDecoder* self)
{
    while (ReceiveFrame(video, videoFrame))
    {
        const double at = TimeOf(video, videoFrame->best_effort_timestamp, video.nextTime);
        video.nextTime = at + 1.0 / framerate;
        // Only planar 4:2:0 can be shown; a picture in another layout just takes its time.
        if (videoFrame->format == AV_PIX_FMT_YUV420P)
        {
            ShowPicture(self, at);
            return true;
        }
        g_movieFfmpeg->av_frame_unref(videoFrame);
    }
    return false;
}

void MpegDecoder::Impl::ShowPicture(MpegDecoder* self, double at)
{
    g_movieFfmpeg->av_frame_unref(shownFrame);
    g_movieFfmpeg->av_frame_move_ref(shownFrame, videoFrame);
    const AVFrame& shown = *shownFrame;
    picture.time = at;
    picture.width = uint32_t(shown.width);
    picture.height = uint32_t(shown.height);
    const uint32_t chromaWidth = (picture.width + 1) / 2;
    const uint32_t chromaHeight = (picture.height + 1) / 2;
    picture.y = {picture.width, picture.height, uint32_t(shown.linesize[0]), shown.data[0]};
    picture.cb = {chromaWidth, chromaHeight, uint32_t(shown.linesize[1]), shown.data[1]};
    picture.cr = {chromaWidth, chromaHeight, uint32_t(shown.linesize[2]), shown.data[2]};
    pictureDecoded = true;
    if (videoCallback)
        videoCallback(self, &picture, videoUser);
}

bool MpegDecoder::Impl::SkipVideo()
{
    AVPacket* next = NextPacket(video);
    if (!next)
        return false;
    const int64_t stamp = next->pts != AV_NOPTS_VALUE ? next->pts : next->dts;
    video.nextTime = TimeOf(video, stamp, video.nextTime) + 1.0 / framerate;
    g_movieFfmpeg->av_packet_free(&next);
    return true;
}

bool MpegDecoder::Impl::Resample(const AVFrame& decoded)
{
    const int channels = decoded.ch_layout.nb_channels;
    if (channels <= 0 || decoded.sample_rate <= 0)
        return false;
    if (!resampler || resamplerFormat != decoded.format || resamplerRate != decoded.sample_rate ||
        resamplerChannels != channels)
    {
        g_movieFfmpeg->swr_free(&resampler);
        AVChannelLayout in{};
        if (decoded.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            g_movieFfmpeg->av_channel_layout_default(&in, channels);
        else if (g_movieFfmpeg->av_channel_layout_copy(&in, &decoded.ch_layout) < 0)
            return false;
        // Mono stays mono here and is doubled below, at full level on both channels.
        AVChannelLayout out{};
        g_movieFfmpeg->av_channel_layout_default(&out, channels == 1 ? 1 : 2);
        const int made = g_movieFfmpeg->swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, sampleRate, &in,
                                             AVSampleFormat(decoded.format), decoded.sample_rate, 0, nullptr);
        g_movieFfmpeg->av_channel_layout_uninit(&in);
        g_movieFfmpeg->av_channel_layout_uninit(&out);
        if (made < 0 || g_movieFfmpeg->swr_init(resampler) < 0)
        {
            g_movieFfmpeg->swr_free(&resampler);
            return false;
        }
        resamplerFormat = decoded.format;
        resamplerRate = decoded.sample_rate;
        resamplerChannels = channels;
    }
    const int outChannels = resamplerChannels == 1 ? 1 : 2;
    const int capacity = g_movieFfmpeg->swr_get_out_samples(resampler, decoded.nb_samples);
    if (capacity <= 0)
        return true;
    resampled.resize(size_t(capacity) * size_t(outChannels));
    auto* out = reinterpret_cast<uint8_t*>(resampled.data());
    const int count = g_movieFfmpeg->swr_convert(resampler, &out, capacity, const_cast<const uint8_t**>(decoded.extended_data),
                                  decoded.nb_samples);
    if (count <= 0)
        return count == 0;
    // Handed-out frames are dropped before more are appended.
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + std::ptrdiff_t(pendingStart));
    pendingStart = 0;
    for (int i = 0; i < count; ++i)
    {
        const float left = resampled[size_t(i) * size_t(outChannels)];
        const float right = outChannels == 1 ? left : resampled[size_t(i) * 2 + 1];
        pendingAudio.push_back(left);
        pendingAudio.push_back(right);
    }
    return true;
}

bool MpegDecoder::Impl::DecodeAudio(MpegDecoder* self)
{
    // Frames resampled earlier go out first; a new frame is decoded only when none are left
    // (one that resamples to nothing leaves none).
    while (PendingFrames() == 0)
    {
        if (!ReceiveFrame(audio, audioFrame))
            return false;
        pendingTime = TimeOf(audio, audioFrame->best_effort_timestamp, audio.nextTime);
        const bool converted = Resample(*audioFrame);
        g_movieFfmpeg->av_frame_unref(audioFrame);
        if (!converted)
        {
            audio.drained = true;
            return false;
        }
    }
    HandOverSamples(self);
    return true;
}

void MpegDecoder::Impl::HandOverSamples(MpegDecoder* self)
{
    const uint32_t count = uint32_t(std::min<size_t>(PendingFrames(), kSamplesPerFrame));
    samples.time = pendingTime;
    samples.count = count;
    std::copy_n(pendingAudio.begin() + std::ptrdiff_t(pendingStart), size_t(count) * 2, samples.interleaved.begin());
    pendingStart += size_t(count) * 2;
    pendingTime += double(count) / sampleRate;
    audio.nextTime = pendingTime;
    if (audioCallback)
        audioCallback(self, &samples, audioUser);
}

void MpegDecoder::Impl::Restart(double newOffset)
{
    video.ClearQueue();
    audio.ClearQueue();
    if (g_movieFfmpeg->av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_BACKWARD) < 0)
    {
        g_movieFfmpeg->avio_seek(format->pb, 0, SEEK_SET);
        g_movieFfmpeg->avformat_flush(format);
    }
    for (StreamState* stream : {&video, &audio})
    {
        if (stream->codec)
            g_movieFfmpeg->avcodec_flush_buffers(stream->codec);
        stream->flushSent = false;
        stream->drained = false;
        stream->nextTime = newOffset;
    }
    if (resampler)
        g_movieFfmpeg->swr_close(resampler);
    g_movieFfmpeg->swr_free(&resampler);
    resamplerFormat = -1;
    pendingAudio.clear();
    pendingStart = 0;
    pendingTime = newOffset;
    offset = newOffset;
    demuxEnded = false;
}

MpegDecoder::MpegDecoder(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

MpegDecoder::~MpegDecoder() = default;

std::unique_ptr<MpegDecoder> MpegDecoder::CreateWithMemory(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    if (!g_movieFfmpeg)
    {
        g_movieFfmpeg = LoadMovieFfmpeg();
        if (!g_movieFfmpeg)
            return nullptr;
    }
    RouteLibraryMessages();
    auto impl = std::make_unique<Impl>();
    if (!impl->Open(bytes, size))
        return nullptr;
    return std::unique_ptr<MpegDecoder>(new MpegDecoder(std::move(impl)));
}

void MpegDecoder::SetVideoDecodeCallback(VideoCallback callback, void* user)
{
    _impl->videoCallback = callback;
    _impl->videoUser = user;
}

void MpegDecoder::SetAudioDecodeCallback(AudioCallback callback, void* user)
{
    _impl->audioCallback = callback;
    _impl->audioUser = user;
}

void MpegDecoder::SetLoop(bool loop) { _impl->loop = loop; }
bool MpegDecoder::GetLoop() const { return _impl->loop; }

void MpegDecoder::SetVideoEnabled(bool enabled)
{
    if (enabled == _impl->videoEnabled)
        return;
    _impl->videoEnabled = enabled;
    // The decoder's queued packets are no longer wanted; from here on packets are only
    // read past. A re-enabled stream starts again at its next key picture.
    if (_impl->video.codec)
        g_movieFfmpeg->avcodec_flush_buffers(_impl->video.codec);
    _impl->video.flushSent = false;
}
bool MpegDecoder::GetVideoEnabled() const { return _impl->videoEnabled; }

void MpegDecoder::SetAudioEnabled(bool enabled)
{
    _impl->audioEnabled = enabled;
    if (!enabled)
        _impl->audio.ClearQueue();
}
bool MpegDecoder::GetAudioEnabled() const { return _impl->audioEnabled; }

int32_t MpegDecoder::GetNumVideoStreams() const { return _impl->videoStreams; }
int32_t MpegDecoder::GetNumAudioStreams() const { return _impl->audioStreams; }
int32_t MpegDecoder::GetSamplerate() const { return _impl->sampleRate; }
double MpegDecoder::GetFramerate() const { return _impl->framerate; }
int32_t MpegDecoder::GetWidth() const { return _impl->width; }
int32_t MpegDecoder::GetHeight() const { return _impl->height; }
void MpegDecoder::SetAudioLeadTime(double seconds) { _impl->audioLead = seconds; }
double MpegDecoder::GetAudioLeadTime() const { return _impl->audioLead; }
double MpegDecoder::GetTime() const { return _impl->time; }
bool MpegDecoder::HasEnded() const { return _impl->ended; }

void MpegDecoder::Rewind()
{
    _impl->pictureDecoded = false;
    _impl->Restart(0.0);
    _impl->time = 0.0;
}

void MpegDecoder::Decode(double seconds)
{
    Impl& d = *_impl;
    // An ended decoder stays ended, a rewind included: nothing more is decoded.
    if (d.ended)
        return;
    const double pictureLimit = d.time + seconds;
    const double soundLimit = pictureLimit + d.audioLead;
    // A looping movie that runs dry starts over and goes on to the same limits. Running dry
    // twice in one call only happens to a movie with nothing in it, which stops there
    // instead of spinning.
    for (int startsOver = 0; startsOver < 2; ++startsOver)
    {
        if (!d.CatchUp(this, pictureLimit, soundLimit))
            break;
        if (!d.loop)
        {
            d.ended = true;
            return;
        }
        d.Restart(d.LoopOffset());
    }
    d.time = pictureLimit;
}

} // namespace krw
