#include "buffers/Texture.h"

#include "app/CoreHelper.h"
#include "buffers/GLTexture2D.h"
#include "buffers/ImageDecoder.h"
#include "foundation/FailedCheck.h"
#include "foundation/LogClock.h"
#include "resources/NStream.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace krw {

Texture::Texture() = default;

// The GL texture goes with the last holder of the texture: on the core thread at once,
// elsewhere handed to the core thread (GLTexture2D).
Texture::~Texture() = default;

NFilepath Texture::GetFilepath() const { return _stream ? _stream->filepath() : NFilepath(); }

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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _smooth ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
}

GLTexture2D* Texture::GetGLTexture()
{
    if (!CoreHelper::IsCoreThread() || !GLTexture2D::HasCurrentContext())
        return nullptr;
    if (!_needsUpload && _glTexture)
        return _glTexture.get();

    // The copy was dropped after an earlier upload: decode the file again.
    if (!_data && _stream)
        if (std::optional<CpuImage> image = Decode(*_stream))
            setImageData(std::move(*image));
    if (!_data)
        return _glTexture.get();

    auto texture = std::make_shared<GLTexture2D>();
    if (texture->id() == 0)
        return _glTexture.get();
    glBindTexture(GL_TEXTURE_2D, texture->id());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, _data->width, _data->height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _data->width, _data->height, GL_RGBA, GL_UNSIGNED_BYTE,
                    _data->rgba.data());
    ApplyFilters();
    glBindTexture(GL_TEXTURE_2D, 0);

    _glTexture = std::move(texture);
    _glReady.store(true, std::memory_order_release);
    releaseImageData();
    _needsUpload = false;
    return _glTexture.get();
}

} // namespace krw
