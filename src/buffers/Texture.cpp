#include "buffers/Texture.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "buffers/ImageDecoder.h"
#include "buffers/PngWriter.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "gamestate/SysVars.h"
#include "render/gl/Context.h"
#include "render/gl/Texture2D.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace krw {

namespace {

// The sampling new textures start with and that following textures keep: linear when the
// game's imageDefaultQuality is 1. Only the core thread reads the system variables; a
// texture made elsewhere starts with nearest sampling and gets its filters on the core
// thread's first GetGLTexture.
bool DefaultQualityIsSmooth()
{
    if (!CoreHelper::IsCoreThread() || !CoreHelper::SysVars_Exists())
        return false;
    return CoreHelper::SysVars().imageDefaultQuality.getCurVal() == ImageQuality::high;
}

// A decode timed by the texture's own clock, so that a slow picture shows in the log with
// its path.
std::optional<GL::Image2D> DecodeStream(const NStream& stream, std::string* failureReason = nullptr)
{
    LogClock clock(fmt::format(L"Texture::loadFromStream: {}", stream.filepath().filepath_from_krw_top()), 1.0f);
    return ImageDecoder::DecodeImage(std::string_view(stream.data()), failureReason);
}

} // namespace

uint8_t ColourByte(float value)
{
    if (!std::isfinite(value))
        return 0;
    // Truncated towards zero, then taken modulo 256 (in double: exact for every float).
    double byte = std::fmod(std::trunc(static_cast<double>(value)), 256.0);
    if (byte < 0.0)
        byte += 256.0;
    return static_cast<uint8_t>(byte);
}

std::optional<std::vector<uint8_t>> get_pixels(const GL::Image2D& image)
{
    const GL::PixelFormat format = image.format();
    if (format != GL::PixelFormat::R8Unorm && format != GL::PixelFormat::RGB8Unorm &&
        format != GL::PixelFormat::RGBA8Unorm)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"cannot convert format: {}", static_cast<uint32_t>(format))));
        return std::nullopt;
    }
    const int width = image.size().x;
    const int height = image.size().y;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* in = image.PixelAt(0, y);
        uint8_t* out = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            switch (format)
            {
            case GL::PixelFormat::R8Unorm:
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
                in += 1;
                break;
            case GL::PixelFormat::RGB8Unorm:
                std::memcpy(out, in, 3);
                out[3] = 255;
                in += 3;
                break;
            default:
                std::memcpy(out, in, 4);
                in += 4;
                break;
            }
        }
    }
    return pixels;
}

Texture::Texture() : _smooth(DefaultQualityIsSmooth()) {}

Texture::Texture(CoreMath::Vector2<int> size, NFilepath source)
    : _smooth(DefaultQualityIsSmooth()), _size(size), _source(std::move(source)), _needsUpload(false)
{
}

Texture::Texture(const Texture& other) : _smooth(true)
{
    if (std::optional<GL::Image2D> image = const_cast<Texture&>(other).GetImageData())
    {
        std::lock_guard lock(_mutex);
        loadFromDataLocked(std::move(*image));
    }
}

// The removal goes out before anything is released, carrying what the counter holds for
// this texture. The GL texture may go with the last holder on the loader's worker: the GL
// layer hands its name to the core thread, which deletes it on its next tick.
Texture::~Texture()
{
    if (_countMemory)
        QueueMemoryEvent(false, _gpuBytes + _cpuBytes);
}

NFilepath Texture::FilepathLocked() const { return _stream ? _stream->filepath() : _source; }

NFilepath Texture::GetFilepath() const
{
    std::lock_guard lock(_mutex);
    return FilepathLocked();
}

CoreMath::Vector2<int> Texture::GetSize() const
{
    std::lock_guard lock(_mutex);
    return _size;
}

GL::PixelFormat Texture::GetFormat() const
{
    std::lock_guard lock(_mutex);
    return _format;
}

bool Texture::NeedsUpload() const
{
    std::lock_guard lock(_mutex);
    return _needsUpload;
}

bool Texture::IsSmooth() const
{
    std::lock_guard lock(_mutex);
    return _smooth;
}

uint64_t Texture::GetFootprint() const
{
    std::lock_guard lock(_mutex);
    return _gpuBytes + _cpuBytes;
}

// ---- Content -----------------------------------------------------------------------------

bool Texture::loadFromStream(const std::shared_ptr<NStream>& stream, std::string* failureReason)
{
    if (!stream)
        return false;
    // A damaged file can cost seconds (a header claiming the largest picture allowed, cut
    // off): its cached stream is decoded once, however many users ask for it.
    if (stream->UndecodableReason())
        return false;
    // Outside the lock: the core thread may draw this texture meanwhile.
    std::string reason;
    std::optional<GL::Image2D> image = DecodeStream(*stream, &reason);
    if (!image)
    {
        if (reason.empty())
            reason = "image does not decode";
        stream->MarkUndecodable(reason);
        if (failureReason)
            *failureReason = std::move(reason);
        return false;
    }
    std::lock_guard lock(_mutex);
    InstallDecodedLocked(stream, std::move(*image));
    return true;
}

void Texture::InstallDecodedLocked(const std::shared_ptr<NStream>& stream, GL::Image2D image)
{
    if (stream != _stream)
    {
        _stream = stream;
        // The old GL texture shows a picture that is no more; only the core thread may let
        // it go. Elsewhere the next upload replaces it.
        if (CoreHelper::IsCoreThread())
        {
            _glReady.store(false, std::memory_order_release);
            _glTexture.reset();
        }
        _needsUpload = true;
        // Pixels read or written for the old picture belong to it alone.
        _pixels.reset();
        _pixelsChanged = false;
    }
    setImageData(std::move(image));
}

bool Texture::loadFromData(GL::Image2D image)
{
    std::lock_guard lock(_mutex);
    return loadFromDataLocked(std::move(image));
}

bool Texture::loadFromDataLocked(GL::Image2D image)
{
    if (image.empty())
        return false;
    _needsUpload = true;
    _pixels.reset();
    _pixelsChanged = false;
    if (CoreHelper::IsCoreThread())
    {
        _glReady.store(false, std::memory_order_release);
        _glTexture.reset();
    }
    _stream.reset();
    setImageData(std::move(image));
    return true;
}

void Texture::setImageData(GL::Image2D image)
{
    _gpuBytes = image.data().size();
    _size = image.size();
    _format = image.format();
    _data = std::move(image);
    UpdateFootprint();
}

void Texture::releaseImageData()
{
    _data.reset();
    UpdateFootprint();
}

const GL::Image2D* Texture::EnsureImageLocked()
{
    // Pixel writes not yet uploaded are the newest content.
    if (_pixels && _pixelsChanged)
        loadFromDataLocked(GL::Image2D(GL::PixelFormat::RGBA8Unorm, _size, std::move(*_pixels), 4));
    if (_data)
        return &*_data;
    // Every texture made from an image keeps only its GPU copy once uploaded: all three
    // checks fail for it. A button's hit test reads the pixels of its picture at every
    // update, so they are logged once per cause: a script's picture under the pointer wrote
    // three error lines a frame.
    if (!_stream)
        ReportFrameDataCheck("_stream", __FILE__, __LINE__, "GetImageData");
    std::optional<GL::Image2D> image;
    if (_stream)
        image = DecodeStream(*_stream);
    if (!image)
        ReportFrameDataCheck("loadFromStream(_stream)", __FILE__, __LINE__, "GetImageData");
    else
        InstallDecodedLocked(_stream, std::move(*image));
    if (!_data)
    {
        ReportFrameDataCheck("_data", __FILE__, __LINE__, "GetImageData");
        return nullptr;
    }
    return &*_data;
}

std::optional<GL::Image2D> Texture::GetImageData()
{
    std::lock_guard lock(_mutex);
    const GL::Image2D* image = EnsureImageLocked();
    if (!image)
        return std::nullopt;
    return *image;
}

// ---- Pixels ------------------------------------------------------------------------------

bool Texture::EnsurePixelsLocked()
{
    if (_pixels)
        return true;
    const GL::Image2D* image = EnsureImageLocked();
    if (!image)
        return false;
    std::optional<std::vector<uint8_t>> pixels = get_pixels(*image);
    if (!pixels)
        return false;
    _pixels = std::move(pixels);
    // The pixel copy takes the image copy's place when the file can give the image again;
    // a picture given in memory keeps its only copy until the upload.
    if (_stream)
        releaseImageData();
    return true;
}

std::optional<CoreMath::Colour> Texture::GetPixel(CoreMath::Vector2<int> position)
{
    std::lock_guard lock(_mutex);
    if (position.x < 0 || position.y < 0 || position.x >= _size.x || position.y >= _size.y)
        return std::nullopt;
    if (!EnsurePixelsLocked())
        return std::nullopt;
    const size_t index = size_t(position.x) + size_t(_size.x) * size_t(_size.y - 1 - position.y);
    const uint8_t* pixel = _pixels->data() + index * 4;
    return CoreMath::Colour(pixel[0], pixel[1], pixel[2], pixel[3]);
}

bool Texture::SetPixel(CoreMath::Vector2<int> position, const CoreMath::Colour& colour)
{
    std::lock_guard lock(_mutex);
    if (position.x < 0 || position.y < 0 || position.x >= _size.x || position.y >= _size.y)
        return false;
    if (!EnsurePixelsLocked())
        return false;
    const size_t index = size_t(position.x) + size_t(_size.x) * size_t(_size.y - 1 - position.y);
    uint8_t* pixel = _pixels->data() + index * 4;
    pixel[0] = ColourByte(colour.r);
    pixel[1] = ColourByte(colour.g);
    pixel[2] = ColourByte(colour.b);
    pixel[3] = ColourByte(colour.a);
    _needsUpload = true;
    _pixelsChanged = true;
    return true;
}

bool Texture::ResizeTo(CoreMath::Vector2<int> newSize)
{
    std::lock_guard lock(_mutex);
    // No picture of no pixels: the texture stays as it is.
    if (newSize.x <= 0 || newSize.y <= 0 || newSize == _size)
        return true;
    const GL::Image2D* source = EnsureImageLocked();
    if (!source)
        return false;
    const GL::PixelFormat format = source->format();
    const size_t pixelSize = size_t(GL::PixelSize(format));
    const int oldWidth = source->size().x;
    const int oldHeight = source->size().y;
    std::vector<uint8_t> resized(size_t(newSize.x) * size_t(newSize.y) * pixelSize, 0);
    for (int y = 0; y < newSize.y; ++y)
    {
        // The source position comes from 32-bit float arithmetic, truncated; rounding can
        // reach the far edge on huge sizes, so it is held inside.
        const int sy = std::min(static_cast<int>(float(y) / float(newSize.y) * float(oldHeight)), oldHeight - 1);
        uint8_t* out = resized.data() + size_t(y) * size_t(newSize.x) * pixelSize;
        for (int x = 0; x < newSize.x; ++x, out += pixelSize)
        {
            const int sx = std::min(static_cast<int>(float(x) / float(newSize.x) * float(oldWidth)), oldWidth - 1);
            // Rows are read through the image's own stride, padded or not.
            std::memcpy(out, source->PixelAt(sx, sy), pixelSize);
        }
    }
    loadFromDataLocked(GL::Image2D(format, newSize, std::move(resized), 1));
    return true;
}

// ---- PNG ---------------------------------------------------------------------------------

bool Texture::saveAsPng(const std::wstring& filepath)
{
    std::string png;
    {
        std::lock_guard lock(_mutex);
        if (const GL::Image2D* image = EnsureImageLocked())
        {
            // PNG rows run from the top; the image's from the bottom.
            const int height = image->size().y;
            EncodePng(image->size().x, height, GL::PixelSize(image->format()),
                      [image, height](int row) { return image->PixelAt(0, height - 1 - row); }, png);
        }
    }
    const bool written = !png.empty() && CStreamLoadMgr::Exists() &&
                         CStreamLoadMgr::GetInstance().write_file(NFilepath(filepath), CStreamLoadMgr::PATH_WRITE_DIR, png);
    if (!written)
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"Texture::saveAsPng failed. filepath: '{}'", filepath)));
    return written;
}

// ---- GPU ---------------------------------------------------------------------------------

void Texture::ApplyFilters() const
{
    const GL::SamplerFilter filter = _smooth ? GL::SamplerFilter::Linear : GL::SamplerFilter::Nearest;
    _glTexture->setMagnificationFilter(filter);
    _glTexture->setMinificationFilter(filter, _smooth ? GL::SamplerMipmap::Linear : GL::SamplerMipmap::Nearest);
}

void Texture::setSmooth(bool on)
{
    std::lock_guard lock(_mutex);
    _followDefaultQuality = false;
    if (on == _smooth)
        return;
    _smooth = on;
    if (!_pixelsChanged && _glTexture)
    {
        // Only the core thread touches GL; elsewhere the next GetGLTexture sets the filters.
        if (CoreHelper::IsCoreThread() && GL::HasCurrentContext())
            ApplyFilters();
        else
            _filtersPending = true;
    }
    else
        _needsUpload = true;
}

GL::Texture2D* Texture::GetGLTexture()
{
    if (!CoreHelper::IsCoreThread() || !GL::HasCurrentContext())
        return nullptr;
    std::lock_guard lock(_mutex);

    const bool smooth = DefaultQualityIsSmooth();
    if (_followDefaultQuality && _smooth != smooth)
    {
        _smooth = smooth;
        // A filter change alone does not upload; a pending upload waits for the next call.
        if (!_pixelsChanged && _glTexture)
        {
            ApplyFilters();
            _filtersPending = false;
            return _glTexture.get();
        }
        _needsUpload = true;
    }
    else if (!_needsUpload && _glTexture && !_pixelsChanged)
    {
        if (std::exchange(_filtersPending, false))
            ApplyFilters();
        return _glTexture.get();
    }

    // Nothing to upload from (an empty or size-only texture, or one whose only copy is on
    // the GPU already): what exists stays.
    if (!_data && !_stream && !(_pixels && _pixelsChanged))
    {
        if (_glTexture)
        {
            ApplyFilters();
            _needsUpload = false;
        }
        return _glTexture.get();
    }
    const GL::Image2D* image = EnsureImageLocked();
    if (!image)
        return _glTexture.get();

    auto texture = std::make_shared<GL::Texture2D>();
    if (texture->id() == 0)
        return _glTexture.get();
    texture->setWrapping(GL::SamplerWrapping::ClampToEdge)
        .setStorage(GL::TextureFormatFor(image->format()), image->size())
        .setSubImage({0, 0}, *image);
    // One- and two-channel pictures are grey (with alpha): spread the grey over r, g and b.
    if (image->format() == GL::PixelFormat::R8Unorm)
        texture->setSwizzle(GL::SwizzleChannel::Red, GL::SwizzleChannel::Red, GL::SwizzleChannel::Red,
                            GL::SwizzleChannel::One);
    else if (image->format() == GL::PixelFormat::RG8Unorm)
        texture->setSwizzle(GL::SwizzleChannel::Red, GL::SwizzleChannel::Red, GL::SwizzleChannel::Red,
                            GL::SwizzleChannel::Green);
    _glTexture = std::move(texture);
    ApplyFilters();
    _filtersPending = false;
    _glReady.store(true, std::memory_order_release);
    releaseImageData();
    _needsUpload = false;
    _pixelsChanged = false;
    return _glTexture.get();
}

// ---- Footprint ---------------------------------------------------------------------------

void Texture::QueueMemoryEvent(bool add, uint64_t amount) const
{
    if (!CoreMgr::Exists())
        return;
    const NFilepath file = FilepathLocked();
    const std::wstring& path = file.filepath_from_krw_top();
    std::wstring name = add ? fmt::format(L"Texture::AddMemoryCount. filename{}", path)
                            : fmt::format(L"Texture::RemoveMemoryCount. filename{}", path);
    std::function<void()> callback;
    if (add)
        callback = [amount] { releaseUnusedMemoryAutoBound(amount); };
    else
        callback = [amount] { SubtractStreamMemory(amount); };
    CoreMgr::GetInstance().PushEventFunction_Lazy(EventFunction(EventFunctionType::Generic, std::move(name), std::move(callback)),
                                                  EventPushMode::AppendUnclearable);
}

void Texture::SetCountMemory(bool count)
{
    std::lock_guard lock(_mutex);
    if (count == _countMemory)
        return;
    _countMemory = count;
    if (!_memoryCounted)
        return;
    if (!count)
    {
        QueueMemoryEvent(false, _countedAmount);
        _countedAmount = 0;
        return;
    }
    _countedAmount = _gpuBytes + _cpuBytes;
    QueueMemoryEvent(true, _countedAmount);
}

bool Texture::GetCountMemory() const
{
    std::lock_guard lock(_mutex);
    return _countMemory;
}

void Texture::UpdateFootprint()
{
    if (_memoryCounted && _countMemory)
        QueueMemoryEvent(false, _countedAmount);
    _cpuBytes = (_data ? _data->data().size() : 0) + (_pixels ? _pixels->size() : 0);
    if (_countMemory)
    {
        _countedAmount = _gpuBytes + _cpuBytes;
        QueueMemoryEvent(true, _countedAmount);
    }
    _memoryCounted = true;
}

} // namespace krw
