/*
 * Opening a movie builds a chain that each drawn frame then walks: a decoder over the stream's
 * bytes, a set of OpenAL buffers, two plane textures and the quad that draws them. During a frame
 * the decoder calls back with a picture pointer and with sound values, which wait in members until
 * the same frame uploads the picture and queues the sound. Opening has to succeed first, because
 * the decoder exists only then, and both drawing and sound rely on what was made beside it. Sound
 * runs through three one-way flags: preloaded, queued and started.
 */
#include "audio/video/VideoBuffer.h"

#include "audio/AudioMgr.h"
#include "audio/video/VideoBufferImpl.h"
#include "audio/video/sMovie.h"
#include "buffers/Texture.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "gamestate/SysVars.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"
#include "render/gl/Texture2D.h"
#include "resources/NStream.h"

#include <AL/al.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <limits>

namespace krw {

namespace {

constexpr int32_t kOnCamera = 1;

bool UseDepthTest()
{
    // Without system variables the depth test counts as on.
    return !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().use_depth_test.getCurVal();
}

ALint SourceState(uint32_t source)
{
    // The zero stays when the query fails; it equals neither AL_PLAYING nor AL_STOPPED, so callers
    // see no known state.
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

int64_t NowNs() { return CTimeMgr::Exists() ? CTimeMgr::GetInstance().NowNs() : 0; }

// The plane upload's checks name the plane upload, also for the shared chroma texture. It
// runs at every drawn frame, so each cause is logged once.
constexpr const char* kPlaneUpload = "update_byte_texture";

// Whether the plane covers the texture (the top-left part the texture's size covers is
// uploaded); a failed check when it does not.
bool PlaneCoversTexture(CoreMath::Vector2<int> dimensions, uint32_t width, uint32_t height)
{
    // The plane may be larger than the texture, not smaller: 1080 texture rows accept a plane of
    // 1088. A negative size would turn into a huge unsigned value and fail here too.
    if (uint32_t(dimensions.x) > width)
    {
        ReportFrameDataCheck("texture_dimensions.x() <= plane.width", __FILE__, __LINE__, kPlaneUpload);
        return false;
    }
    if (uint32_t(dimensions.y) > height)
    {
        ReportFrameDataCheck("texture_dimensions.y() <= plane.height", __FILE__, __LINE__, kPlaneUpload);
        return false;
    }
    return true;
}

// Whether the texture's storage can take the rows; the upload's failed check when it
// cannot (no GPU texture, no size, no rows): the texture keeps its previous picture.
bool CanUpload(const GL::Texture2D* gl, CoreMath::Vector2<int> dimensions, bool hasRows)
{
    if (gl != nullptr && gl->id() != 0 && dimensions.x > 0 && dimensions.y > 0 && hasRows)
        return true;
    ReportFrameDataCheck("texture.loadFromData(Magnum::Image2D(pixel_storage, pixel_format, texture_dimensions, "
                         "std::move(_pixelBuffer)))",
                         __FILE__, __LINE__, kPlaneUpload);
    return false;
}

// A zero-filled texture of the size, outside the memory count, sampled linearly (the
// chroma planes are stretched over twice their size).
std::shared_ptr<Texture> MakePlaneTexture(CoreMath::Vector2<int> size, GL::PixelFormat format)
{
    auto texture = std::make_shared<Texture>();
    texture->SetCountMemory(false);
    texture->setSmooth(true);
    if (!texture->loadFromData(GL::Image2D(format, size, 1)))
        return nullptr;
    return texture;
}

} // namespace

VideoBuffer::VideoBuffer() : _play_state(PlayState::unknown)
{
    // Starting from 0 lets a failed generation leave _source at 0, which the destructor takes as
    // having no source to release.
    ALuint source = 0;
    alGenSources(1, &source);
    _source = source;
}

VideoBuffer::~VideoBuffer()
{
    if (_source != 0)
    {
        // OpenAL refuses to delete a buffer that is still attached to a source. Stopping the
        // source and setting its buffer to 0 empties the queue, so the deletions below can
        // succeed.
        alSourceStop(_source);
        alSourcei(_source, AL_BUFFER, 0);
    }
    // The decoder goes before the stream whose bytes it was given, and the current picture, which
    // came from the decoder, is forgotten with it.
    _decoder.reset();
    _current_frame = nullptr;
    _free_buffer_ids.clear();
    _pending_samples.clear();
    for (const auto& [id, name] : _sample_buffers)
    {
        const ALuint buffer = name;
        alDeleteBuffers(1, &buffer);
    }
    _sample_buffers.clear();
    if (_source != 0)
    {
        const ALuint source = _source;
        alDeleteSources(1, &source);
    }
    _texture_y.reset();
    _texture_chroma.reset();
    _buffer_impl.reset();
    _stream.reset();
}

bool VideoBuffer::openFromStream(const std::shared_ptr<NStream>& stream, bool repeat)
{
    if (Open(stream, repeat))
        return true;
    // A buffer that could not open keeps no decoder: it neither plays nor draws.
    _decoder.reset();
    _current_frame = nullptr;
    return false;
}

bool VideoBuffer::Open(const std::shared_ptr<NStream>& stream, bool repeat)
{
    // Holding the stream keeps alive the bytes whose address the decoder receives below.
    _stream = stream;
    if (!_stream)
        return false;
    const std::string& bytes = _stream->data();
    _decoder = MpegDecoder::CreateWithMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!_decoder)
        return false;
    // The callbacks are static, so the object travels as the user pointer and they cast it back.
    _decoder->SetVideoDecodeCallback(&VideoBuffer::on_video, this);
    _decoder->SetAudioDecodeCallback(&VideoBuffer::on_audio, this);
    _decoder->SetLoop(repeat);
    _decoder->SetVideoEnabled(true);
    _has_video = _decoder->GetNumVideoStreams() > 0;

    const bool audioReady = CAudioMgr::Exists() && CAudioMgr::GetInstance().IsContextReady();
    _decoder->SetAudioEnabled(audioReady);
    _has_audio = _decoder->GetNumAudioStreams() > 0;
    // A movie with sound still opens when audio is not ready. Clearing _has_audio makes Render
    // pass over its whole sound branch, so the movie plays silently.
    if (_has_audio && !audioReady)
    {
        Log(LogType::Error, AppendSourceLocation(L"audio manager not ready. cannot load audio",
                                                 MakeSourceLocation(__FILE__, __LINE__, "openFromStream")));
        _has_audio = false;
    }
    _sample_rate = _decoder->GetSamplerate();
    Logf(LogType::Info, L"opening new video. fps: {}", _decoder->GetFramerate());
    _audio_lead_time = kInitialLead;
    _decoder->SetAudioLeadTime(_audio_lead_time);

    // A name that could not be generated stays 0 and is not kept, so the rotation may hold fewer
    // buffers than kBufferCount. Without ready audio the loop does not run at all.
    for (size_t i = 0; i < kBufferCount && audioReady; ++i)
    {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (buffer != 0)
            _sample_buffers.emplace(buffer, buffer);
    }
    for (const auto& [id, name] : _sample_buffers)
        _free_buffer_ids.push_back(id);

    // Clamping at 0 comes before the unsigned cast, which would make a negative size enormous. A
    // movie with no width or height is refused.
    _size = {uint32_t(std::max(_decoder->GetWidth(), 0)), uint32_t(std::max(_decoder->GetHeight(), 0))};
    if (_size.x == 0 || _size.y == 0)
        return false;

    const CoreMath::Vector2<int> luma(int(_size.x), int(_size.y));
    // The chroma planes have half the size each way, rounded down: a 641 by 481 picture gets a 320
    // by 240 chroma texture.
    const CoreMath::Vector2<int> chroma(int(_size.x / 2), int(_size.y / 2));
    _texture_y = MakePlaneTexture(luma, GL::PixelFormat::R8Unorm);
    if (!_texture_y)
    {
        ReportFailedCheck("_texture_y->loadFromData(Magnum::Image2D(pixel_storage, pixel_format, "
                          "Magnum::Vector2i(_size.x, _size.y), std::move(_pixelBuffer)))",
                          __FILE__, __LINE__, "openFromStream");
        DebugBreakIfAttached();
        return false;
    }
    _texture_chroma = MakePlaneTexture(chroma, GL::PixelFormat::RG8Unorm);
    if (!_texture_chroma)
    {
        // Both chroma planes live in one texture, made where the Cb plane's is: its failure
        // is the Cb plane's.
        ReportFailedCheck("_texture_cb->loadFromData(Magnum::Image2D(pixel_storage, pixel_format, "
                          "Magnum::Vector2i(_size.x / 2, _size.y / 2), std::move(_pixelBuffer)))",
                          __FILE__, __LINE__, "openFromStream");
        DebugBreakIfAttached();
        return false;
    }
    _buffer_impl = std::make_shared<BufferImpl>(float(_size.x), float(_size.y), false, true);
    return true;
}

void VideoBuffer::play() { _play_state = PlayState::playing; }

void VideoBuffer::pause() { _play_state = PlayState::paused; }

void VideoBuffer::stop()
{
    _play_state = PlayState::stopped;
    if (_decoder)
        _decoder->Rewind();
}

// Looping has to be off, or the movie would start over instead of ending. The steps double from
// one second, so after n calls 2^n - 1 seconds have been asked for: ten calls cover 1023 seconds.
// A stop request can leave the decoder short of its end, yet the state still becomes ended.
void VideoBuffer::SkipToEnd(bool lastPicture)
{
    if (!_decoder)
        return;
    const bool loop = _decoder->GetLoop();
    const bool audio = _decoder->GetAudioEnabled();
    _decoder->SetLoop(false);
    _decoder->SetAudioEnabled(false);
    _decoder->SetVideoEnabled(lastPicture);
    // Growing steps: a few calls cover any length, and a program that is ending stops the
    // reading between two of them.
    for (double seconds = 1.0; !_decoder->HasEnded() && !StopRequested(); seconds *= 2.0)
        _decoder->Decode(seconds);
    _decoder->SetLoop(loop);
    _decoder->SetAudioEnabled(audio);
    _decoder->SetVideoEnabled(true);
    // Samples decoded earlier but not yet queued are dropped, so a later Render cannot send them
    // to the source.
    _pending_samples.clear();
    _play_state = PlayState::ended;
}

// Percent maps linearly to gain, so 50 becomes 0.5, and GetVolume turns it back into 50.
void VideoBuffer::SetVolume(float percent) { alSourcef(_source, AL_GAIN, percent / 100.0f); }

float VideoBuffer::GetVolume() const
{
    ALfloat gain = 0.0f;
    alGetSourcef(_source, AL_GAIN, &gain);
    return gain * 100.0f;
}

PlayState VideoBuffer::GetPlayState() const { return _play_state; }

NFilepath VideoBuffer::getFilepath() const
{
    if (!_stream)
    {
        KRW_FAILED_CHECK("_stream", "");
        static const NFilepath s_none;
        return s_none;
    }
    return _stream->filepath();
}

uint64_t VideoBuffer::SingleBufferFloats() const
{
    // Counts values, not stereo pairs: at 44100 Hz, 2 * 44100 * 0.1 gives 8820 floats, or 4410
    // pairs. A sample rate of 0 gives 0, which UpdateAudio tests before it queues.
    return uint64_t(float(2 * _sample_rate) * kBufferSeconds);
}

std::vector<uint32_t> VideoBuffer::GetBufferIds() const
{
    std::vector<uint32_t> ids;
    for (const auto& [id, name] : _sample_buffers)
        ids.push_back(id);
    return ids;
}

void VideoBuffer::on_video(MpegDecoder*, const MpegDecoder::Frame* frame, void* user)
{
    if (!user)
    {
        KRW_FAILED_CHECK("user", "");
        return;
    }
    // Only the pointer is stored. When one decode step delivers several pictures, the last one
    // wins and the earlier ones are never uploaded.
    static_cast<VideoBuffer*>(user)->_current_frame = frame;
}

void VideoBuffer::on_audio(MpegDecoder*, const MpegDecoder::Samples* samples, void* user)
{
    if (!user)
    {
        KRW_FAILED_CHECK("user", "");
        return;
    }
    // The count is per channel, and the two channels are interleaved: 1152 samples make 2304
    // values.
    const uint64_t feed = uint64_t(samples->count) * 2;
    // A frame larger than the array would be read past the array's end: it is left out
    // rather than appended.
    if (feed > kMaxAudioFrameValues)
    {
        KRW_FRAME_DATA_CHECK_FAILED("feed_samples <= sizeof(samples->interleaved)", "");
        return;
    }
    std::vector<float>& pending = static_cast<VideoBuffer*>(user)->_pending_samples;
    // New values go to the back while UpdateAudio takes from the front, which keeps the sound in
    // order.
    pending.insert(pending.end(), samples->interleaved.begin(), samples->interleaved.begin() + std::ptrdiff_t(feed));
}

void VideoBuffer::ReclaimProcessedBuffers()
{
    // A failed query leaves 0, and nothing is unqueued. Buffers come off the source oldest first
    // and join the back of the free list, so they are reused in rotation. They must be off the
    // queue before they can be refilled, since OpenAL rejects new data for a queued buffer.
    ALint processed = 0;
    alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(_source, 1, &buffer);
        _free_buffer_ids.push_back(buffer);
    }
}

bool VideoBuffer::UpdateAudio()
{
    const uint64_t single = SingleBufferFloats();
    if (!_audio_preloaded)
    {
        // At 44100 Hz and the first lead of 0.2 this is 17639 rather than 17640, because the
        // single-precision 0.1 is slightly above a tenth and the cast truncates. Values arrive in
        // pairs, so 17640 is the first amount that passes.
        const uint64_t needed = uint64_t(_audio_lead_time / double(kBufferSeconds) * double(single));
        if (needed < single)
        {
            KRW_FRAME_DATA_CHECK_FAILED("sample_byte_size_needed_preloaded >= single_buffer_byte_size", "");
            return false;
        }
        if (_pending_samples.size() < needed)
            return false;
        // Set once and not cleared here: when the sound runs short later, streaming goes on
        // without waiting for a new preload.
        _audio_preloaded = true;
    }
    const size_t pending = _pending_samples.size();
    // A sample rate of 0 makes both needed and single 0 and so gets past the preload. The test for
    // a positive size then keeps empty buffers out of the queue and the source unstarted, so the
    // division by the rate below is not reached.
    if (single > 0 && pending >= single)
    {
        // Reclaiming first lets a buffer that has just finished be refilled in this same call. If
        // none is free, the samples stay pending for a later call.
        ReclaimProcessedBuffers();
        if (!_free_buffer_ids.empty())
        {
            const uint32_t id = _free_buffer_ids.front();
            _free_buffer_ids.pop_front();
            if (_sample_buffers.find(id) == _sample_buffers.end())
                KRW_FAILED_CHECK("_sample_buffers.find(buffer_id) != _sample_buffers.end()", "");
            // The size is in bytes: 8820 floats are 35280. OpenAL copies the data, so the values
            // can be erased right afterwards. Filling has to come before queueing.
            alBufferData(id, kSampleFormat, _pending_samples.data(), ALsizei(single * sizeof(float)), _sample_rate);
            _pending_samples.erase(_pending_samples.begin(), _pending_samples.begin() + std::ptrdiff_t(single));
            ALuint queued = id;
            alSourceQueueBuffers(_source, 1, &queued);
            _audio_queued = true;
        }
    }
    if (_audio_queued && !_audio_started)
    {
        alSourcePlay(_source);
        // The pending count was taken before the erase, so it includes the buffer just queued.
        // With 18432 values at 44100 Hz the lead becomes 18432 / 88200, about 0.209 seconds.
        _audio_lead_time = double(pending) / (2.0 * double(_sample_rate));
        _decoder->SetAudioLeadTime(_audio_lead_time);
        _audio_started = true;
    }
    return true;
}

void VideoBuffer::update_byte_texture(Texture& texture, const MpegDecoder::Plane& plane)
{
    // The texture's size, fixed at the open, decides how much is read; the stride lets each plane
    // row be longer than the texture's.
    const CoreMath::Vector2<int> dimensions = texture.GetSize();
    if (!PlaneCoversTexture(dimensions, plane.width, plane.height))
        return;
    GL::Texture2D* gl = texture.GetGLTexture();
    if (!CanUpload(gl, dimensions, plane.bytes != nullptr))
        return;
    // The rows go up as they are: row 0 (the top of the picture) at v = 0, where the quad
    // puts it. The storage exists since the open; only its content changes.
    gl->setSubImageRows({0, 0}, dimensions, GL::PixelFormat::R8Unorm, plane.bytes, plane.stride);
}

void VideoBuffer::update_chroma_texture(Texture& texture, const MpegDecoder::Plane& cb, const MpegDecoder::Plane& cr)
{
    const CoreMath::Vector2<int> dimensions = texture.GetSize();
    // Both planes must cover the texture, so the smaller width and the smaller height are checked.
    if (!PlaneCoversTexture(dimensions, std::min(cb.width, cr.width), std::min(cb.height, cr.height)))
        return;
    GL::Texture2D* gl = texture.GetGLTexture();
    if (!CanUpload(gl, dimensions, cb.bytes != nullptr && cr.bytes != nullptr))
        return;
    const size_t width = size_t(dimensions.x);
    const size_t height = size_t(dimensions.y);
    // Two bytes for each texel: 320 by 240 needs 153600. The size stays the same from frame to
    // frame, so the memory is reused.
    _chroma_scratch.resize(width * height * 2);
    uint8_t* to = _chroma_scratch.data();
    for (size_t row = 0; row < height; ++row)
    {
        // Rows are found by each plane's own stride, which skips any bytes beyond the texture's
        // width.
        const uint8_t* fromCb = cb.bytes + row * cb.stride;
        const uint8_t* fromCr = cr.bytes + row * cr.stride;
        for (size_t x = 0; x < width; ++x)
        {
            *to++ = fromCb[x];
            *to++ = fromCr[x];
        }
    }
    // The scratch rows are packed without gaps, so their stride is exactly twice the width.
    gl->setSubImageRows({0, 0}, dimensions, GL::PixelFormat::RG8Unorm, _chroma_scratch.data(), width * 2);
}

void VideoBuffer::Render(sMovie& state)
{
    // A decoder is present only after a successful open, so the textures dereferenced below exist.
    // The comparison depends on the order of the enumerators: states placed before ended neither
    // decode nor draw.
    if (!_decoder || _play_state < PlayState::ended)
        return;
    // The end is tested before this frame decodes. An end reached by the decode below therefore
    // shows at the next call, and the final picture gets its draw in this one.
    if (_decoder->HasEnded())
        _play_state = PlayState::ended;
    // With display type 0 an ended movie disappears; with other values it keeps drawing its
    // current picture.
    if (_play_state == PlayState::ended && state.on_finish_display_type == 0)
        return;
    // Only a playing movie moves its clock. A paused one skips this block but still uploads and
    // draws its picture.
    if (_play_state == PlayState::playing)
    {
        const double dt = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0;
        const int64_t start = NowNs();
        _decoder->Decode(dt / 1000.0);
        // The counter stops at its maximum, since wrapping to 0 would begin the warm-up again.
        if (_playing_frames < std::numeric_limits<uint32_t>::max())
            ++_playing_frames;
        if (_decoder->GetVideoEnabled())
        {
            // Whole milliseconds, rounded down. At a delta of 16 ms the limit is 8, so a decode of
            // 7.9 ms counts as 7 and passes. The check first applies at playing frame 61.
            const int64_t elapsed = (NowNs() - start) / 1'000'000;
            if (_playing_frames > kWarmupFrames && double(elapsed) >= 0.5 * dt)
            {
                Log(LogType::Error,
                    KRW_WITH_LOCATION(fmt::format(
                        L"video decoding too slow ({}ms). device cpu old or video quality too high. turning off video",
                        float(elapsed))));
                _decoder->SetVideoEnabled(false);
            }
        }
    }
    if (_has_audio)
    {
        // A source that ran dry would play its whole queue again, the buffers it has played
        // included: those go back to the free ids before anything new is queued.
        if (_audio_started && SourceState(_source) == AL_STOPPED)
            ReclaimProcessedBuffers();
        UpdateAudio();
        // Restarts a source that ran dry, provided something is queued again. The first start
        // belongs to UpdateAudio, which also measures the lead at that moment.
        if (_audio_started && _play_state == PlayState::playing && SourceState(_source) != AL_PLAYING)
        {
            ALint queued = 0;
            alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
            if (queued > 0)
                alSourcePlay(_source);
        }
    }
    // Adds no time, and also runs while paused or ended. It precedes the picture test, so a
    // picture delivered here is drawn in this frame.
    _decoder->Decode(0.0);
    // Null until the first picture arrives, and until then nothing is uploaded or drawn. Later the
    // current picture is uploaded at each call, even when it has not changed.
    if (_current_frame)
    {
        update_byte_texture(*_texture_y, _current_frame->y);
        update_chroma_texture(*_texture_chroma, _current_frame->cb, _current_frame->cr);
    }
    if (_has_video && _current_frame)
        Draw(state);
}

void VideoBuffer::Draw(sMovie& state)
{
    if (!_buffer_impl || !CCameraMgr::Exists())
        return;
    // A movie state holds a CTransform; GetComponent reports a missing one.
    CTransform* transform = state.GetComponent<CTransform>();
    if (!transform)
        return;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    const int32_t relationship = renderable ? renderable->_camera_relationship : 0;
    const glm::mat4 matrix = CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, relationship);
    // White leaves the picture as it is when the object has no colour component. Components of 0
    // to 255 become 0 to 1 for the shader.
    glm::vec4 colour(1.f);
    if (const CColour* colourComponent = state.FindComponent<CColour>())
    {
        const CoreMath::Colour world = colourComponent->GetColourWorld();
        colour = glm::vec4(world.r / 255.f, world.g / 255.f, world.b / 255.f, world.a / 255.f);
    }
    // The effects advance with their controller once per update tick, however often the
    // movie is drawn.
    std::vector<NShader*> effects;
    if (const CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>())
        effects = shaders->GetActiveShaders();
    CRenderMgr* render = CRenderMgr::Exists() ? &CRenderMgr::GetInstance() : nullptr;
    const bool onCamera = relationship == kOnCamera;
    // A movie tied to the camera is drawn without the depth test, so the scene's depth cannot hide
    // it.
    if (onCamera && render)
        render->SetDepthTest(false);
    _buffer_impl->Draw(state, matrix, _size, *_texture_y, *_texture_chroma, colour, effects);
    // Restores the configured setting, not the state found before the draw.
    if (onCamera && render)
        render->SetDepthTest(UseDepthTest());
}

} // namespace krw
