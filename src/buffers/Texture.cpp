#include "buffers/Texture.h"

#include "app/CoreHelper.h"
#include "buffers/ImageDecoder.h"
#include "foundation/FailedCheck.h"
#include "foundation/LogClock.h"
#include "render/gl/Context.h"
#include "render/gl/Texture2D.h"
#include "resources/NStream.h"

#include <cstring>

namespace krw {

Texture::Texture() = default;

Texture::Texture(CoreMath::Vector2<int> size, NFilepath source)
    : _size(size), _source(std::move(source)), _needsUpload(false)
{
}

// The GL texture goes with the last holder of the texture: on the core thread at once,
// elsewhere handed to the core thread (GL::Texture2D).
Texture::~Texture() = default;

NFilepath Texture::GetFilepath() const { return _stream ? _stream->filepath() : _source; }

void Texture::setSmooth(bool smooth)
{
    if (_smooth == smooth)
        return;
    _smooth = smooth;
    if (_glTexture && CoreHelper::IsCoreThread() && GL::HasCurrentContext())
        ApplyFilters();
    else
        _filtersPending = true;
}

std::optional<Texture::CpuImage> Texture::Decode(const NStream& stream)
{
    std::optional<RgbaImage> decoded = ImageDecoder::Decode(std::string_view(stream.data()));
    if (!decoded || decoded->width <= 0 || decoded->height <= 0)
        return std::nullopt;
    CpuImage image;
    image.width = decoded->width;
    image.height = decoded->height;
    // Top-down from the decoder, bottom-up for GL.
    const size_t rowBytes = size_t(image.width) * 4;
    image.rgba.resize(rowBytes * size_t(image.height));
    for (int row = 0; row < image.height; ++row)
        std::memcpy(image.rgba.data() + size_t(image.height - 1 - row) * rowBytes,
                    decoded->pixels.data() + size_t(row) * rowBytes, rowBytes);
    return image;
}

bool Texture::loadFromStream(const std::shared_ptr<NStream>& stream)
{
    if (!stream)
        return false;
    LogClock clock(fmt::format(L"Texture::loadFromStream: {}", stream->filepath().filepath_from_krw_top()), 1.0f);
    std::optional<CpuImage> image = Decode(*stream);
    if (!image)
        return false;
    if (stream != _stream)
    {
        _stream = stream;
        // The old GL texture shows a picture that is no more; only the core thread may
        // let it go. Elsewhere the next upload replaces it.
        if (CoreHelper::IsCoreThread())
        {
            _glReady.store(false, std::memory_order_release);
            _glTexture.reset();
        }
        _needsUpload = true;
    }
    setImageData(std::move(*image));
    return true;
}

bool Texture::loadFromData(GL::Image2D image)
{
    if (image.format() != GL::PixelFormat::RGBA8Unorm || image.empty())
        return false;
    CpuImage cpu;
    cpu.width = image.size().x;
    cpu.height = image.size().y;
    const size_t rowBytes = size_t(cpu.width) * 4;
    if (image.RowStride() == rowBytes)
        cpu.rgba = image.release();
    else
    {
        cpu.rgba.resize(rowBytes * size_t(cpu.height));
        for (int row = 0; row < cpu.height; ++row)
            std::memcpy(cpu.rgba.data() + size_t(row) * rowBytes, image.PixelAt(0, row), rowBytes);
    }
    _stream.reset();
    if (CoreHelper::IsCoreThread())
    {
        _glReady.store(false, std::memory_order_release);
        _glTexture.reset();
    }
    _needsUpload = true;
    setImageData(std::move(cpu));
    return true;
}

void Texture::setImageData(CpuImage image)
{
    _size = {image.width, image.height};
    _gpuBytes = image.rgba.size();
    _data = std::move(image);
    _cpuBytes = _data->rgba.size();
}

void Texture::releaseImageData()
{
    _data.reset();
    _cpuBytes = 0;
}

void Texture::ApplyFilters() const
{
    const GL::SamplerFilter filter = _smooth ? GL::SamplerFilter::Linear : GL::SamplerFilter::Nearest;
    _glTexture->setMagnificationFilter(filter);
    _glTexture->setMinificationFilter(filter, _smooth ? GL::SamplerMipmap::Linear : GL::SamplerMipmap::Nearest);
}

GL::Texture2D* Texture::GetGLTexture()
{
    if (!CoreHelper::IsCoreThread() || !GL::HasCurrentContext())
        return nullptr;
    if (!_needsUpload && _glTexture)
    {
        if (_filtersPending)
        {
            ApplyFilters();
            _filtersPending = false;
        }
        return _glTexture.get();
    }

    // The copy was dropped after an earlier upload: decode the file again.
    if (!_data && _stream)
        if (std::optional<CpuImage> image = Decode(*_stream))
            setImageData(std::move(*image));
    if (!_data)
        return _glTexture.get();

    auto texture = std::make_shared<GL::Texture2D>();
    if (texture->id() == 0)
        return _glTexture.get();
    const CoreMath::Vector2<int> size{_data->width, _data->height};
    texture->setStorage(GL::TextureFormat::RGBA8, size).setWrapping(GL::SamplerWrapping::ClampToEdge);
    texture->setSubImage({0, 0}, GL::Image2D(GL::PixelFormat::RGBA8Unorm, size, std::move(_data->rgba), 4));
    _glTexture = std::move(texture);
    ApplyFilters();
    _filtersPending = false;
    _glReady.store(true, std::memory_order_release);
    releaseImageData();
    _needsUpload = false;
    return _glTexture.get();
}

} // namespace krw
