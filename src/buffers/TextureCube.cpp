/*
 * Decodes six image files into CPU pictures and turns them into one GL cube map on request. The
 * load fills a stream and a picture per slot without touching GL; the first slot sets the size and
 * pixel format the others have to share. The GL step later reads those pictures and keeps its
 * result until the quality setting differs from the one last seen. Both steps and the path query
 * depend on the same slot order, so a change to it has to be made in all three.
 */
#include "buffers/TextureCube.h"

#include "buffers/ImageDecoder.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "render/gl/CubeMapTexture.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The picture in another pixel format, each pixel read as GL shows it (missing colour
// channels 0, missing alpha 1) and written with the target's channels.
GL::Image2D ConvertFormat(const GL::Image2D& image, GL::PixelFormat target)
{
    const CoreMath::Vector2<int> size = image.size();
    const int from = GL::PixelSize(image.format());
    const int to = GL::PixelSize(target);
    // Rows are packed without padding. For a 2x2 picture going to three channels this is 12 bytes,
    // and pixel (1, 1) starts at (1 * 2 + 1) * 3 = 9.
    std::vector<uint8_t> pixels(size_t(size.x) * size_t(size.y) * size_t(to));
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const uint8_t* p = image.PixelAt(x, y);
            // The pixel size serves as the channel count, so this holds for one to four channels
            // of one byte each. A one-channel 200 becomes 200, 0, 0, 255, and a three-channel
            // target takes the first three.
            const uint8_t rgba[4] = {p[0], from > 1 ? p[1] : uint8_t(0), from > 2 ? p[2] : uint8_t(0),
                                     from > 3 ? p[3] : uint8_t(255)};
            uint8_t* out = pixels.data() + (size_t(y) * size_t(size.x) + size_t(x)) * size_t(to);
            for (int c = 0; c < to; ++c)
                out[c] = rgba[c];
        }
    // The alignment has to match the packed rows: three pixels of three bytes make 9 bytes, which
    // a four-byte row alignment would read as 12.
    return GL::Image2D(target, size, std::move(pixels), GL::Image2D::TightAlignment(target, size.x));
}

} // namespace

TextureCube::TextureCube() = default;

TextureCube::~TextureCube() = default;

bool TextureCube::loadFromFilepaths(const std::wstring& p1, const std::wstring& p2, const std::wstring& p3,
                                    const std::wstring& p4, const std::wstring& p5, const std::wstring& p6)
{
    const std::array<const std::wstring*, kFaces> slots{&p1, &p2, &p3, &p4, &p6, &p5};
    for (size_t s = 0; s < kFaces; ++s)
    {
        const NFilepath path = NFilepath::EvalKrwPath(L"Images/", *slots[s]);
        std::shared_ptr<NStream> stream =
            CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().get_stream_overwriteIfExists(
                                           path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR, true)
                                     : nullptr;
        if (!stream)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"could not get stream: {}", path.filepath_from_krw_top())));
            return false;
        }
        // Stored before decoding, so GetFilepaths also names a file whose picture could not be
        // decoded.
        _streams[s] = stream;
        std::optional<GL::Image2D> image = ImageDecoder::DecodeImage(stream->data());
        if (!image)
        {
            Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"[TextureCube] could not open data for: {}",
                                                              path.filepath_from_krw_top())));
            return false;
        }
        // The upload reads every face in the first face's format.
        if (s > 0 && image->format() != _data[0]->format())
            image = ConvertFormat(*image, _data[0]->format());
        // Stored before the size check, so slot 0 is compared with itself and passes, and each
        // later slot finds it filled.
        _data[s] = std::move(image);
        if (_data[s]->size() != _data[0]->size())
        {
            Log(LogType::Error, L"[TextureCube] texture sizes are not equal");
            return false;
        }
    }
    return true;
}

std::shared_ptr<GL::CubeMapTexture> TextureCube::GetGLTexture()
{
    const bool smooth = CoreHelper::SysVars().imageDefaultQuality.getCurVal() == ImageQuality::high;
    if (smooth != _smooth)
    {
        // This uses up the difference in quality, so the dirty flag has to carry the pending
        // rebuild if a missing face ends this call early.
        _smooth = smooth;
        _dirty = true;
    }
    else if (!_dirty && _cubemap)
    {
        return _cubemap;
    }
    // With a face missing, the caller gets the earlier cube map, or null if none was built; the
    // dirty flag stays as it is.
    for (const std::optional<GL::Image2D>& face : _data)
        if (!face)
            return _cubemap;

    auto cubemap = std::make_shared<GL::CubeMapTexture>();
    const GL::SamplerFilter filter = _smooth ? GL::SamplerFilter::Linear : GL::SamplerFilter::Nearest;
    cubemap->setWrapping(GL::SamplerWrapping::ClampToEdge)
        .setMagnificationFilter(filter)
        .setMinificationFilter(filter, _smooth ? GL::SamplerMipmap::Linear : GL::SamplerMipmap::Nearest)
        .setStorage(1, GL::TextureFormatFor(_data[0]->format()), _data[0]->size())
        .setSubImage(GL::CubeMapFace::PositiveY, {0, 0}, *_data[1])
        .setSubImage(GL::CubeMapFace::NegativeY, {0, 0}, *_data[0])
        .setSubImage(GL::CubeMapFace::PositiveZ, {0, 0}, *_data[2])
        .setSubImage(GL::CubeMapFace::NegativeZ, {0, 0}, *_data[3])
        .setSubImage(GL::CubeMapFace::PositiveX, {0, 0}, *_data[4])
        .setSubImage(GL::CubeMapFace::NegativeX, {0, 0}, *_data[5]);
    _cubemap = std::move(cubemap);
    _dirty = false;
    return _cubemap;
}

std::array<NFilepath, TextureCube::kFaces> TextureCube::GetFilepaths() const
{
    // Slots 4 and 5 hold p6 and p5.
    static constexpr std::array<size_t, kFaces> kSlotOfParameter{0, 1, 2, 3, 5, 4};
    std::array<NFilepath, kFaces> paths;
    // The swap undoes itself: index 4 (p5) reads slot 5. A slot without a stream leaves its path
    // default-constructed.
    for (size_t p = 0; p < kFaces; ++p)
        if (const std::shared_ptr<NStream>& stream = _streams[kSlotOfParameter[p]])
            paths[p] = stream->filepath();
    return paths;
}

CoreMath::Vector2<int> TextureCube::GetSize() const
{
    // Asked before a load, the first face is not there to be read: no size.
    if (!_data[0])
        return {0, 0};
    return _data[0]->size();
}

} // namespace krw
