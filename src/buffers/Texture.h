#pragma once
// Texture: the engine's image resource. Its two halves run on different threads:
// loadFromStream decodes an image file into a CPU copy on any thread (the loader's worker
// for background fetches), and GetGLTexture, on the core thread only, turns that copy into
// the OpenGL ES texture and drops the copy. A texture can thus be made, decoded and
// destroyed where no GL context exists.
//
// The CPU copy keeps its rows bottom-up, the way GL reads uploads, so row 0 is the bottom
// row of the picture.

#include "foundation/Vector.h"
#include "resources/NFilepath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace krw {

class NStream;
namespace GL {
class Image2D;
class Texture2D;
} // namespace GL

class Texture
{
public:
    Texture();
    // A texture of that pixel size standing for the image at the source path, without
    // pixels: what a picture needs of an image (its size and source) where no image is
    // decoded and no GL context exists. Nothing is uploaded for it.
    Texture(CoreMath::Vector2<int> size, NFilepath source);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Decodes an image file (the format is read from the bytes, not the name). Any
    // thread. False, and the texture unchanged, when the stream is empty or does not
    // decode.
    bool loadFromStream(const std::shared_ptr<NStream>& stream);
    // Takes pixels made in memory or read back from a framebuffer: RGBA8Unorm, rows
    // bottom-up. False, and the texture unchanged, for another format or an empty image.
    bool loadFromData(GL::Image2D image);

    // The GL texture, made from the decoded pixels on the first call after a decode.
    // Core thread only, with a current GL context; otherwise nothing is made and the
    // answer is null.
    GL::Texture2D* GetGLTexture();

    // True once the GL texture exists. Any thread.
    bool IsLoaded() const { return _glReady.load(std::memory_order_acquire); }
    // Decoded pixels are waiting for GetGLTexture.
    bool NeedsUpload() const { return _needsUpload; }
    // Bytes the texture holds: the GPU part plus a CPU copy still held.
    uint64_t GetFootprint() const { return _gpuBytes + _cpuBytes; }
    CoreMath::Vector2<int> GetSize() const { return _size; }
    // The path of the file it was decoded from; the default path without one.
    NFilepath GetFilepath() const;
    bool IsSmooth() const { return _smooth; }
    // Switches the sampling between linear (true) and nearest, for every holder of the
    // texture. The picture queries call it on every draw: an unchanged flag does nothing.
    void setSmooth(bool smooth);

private:
    struct CpuImage
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba; // rows bottom-up, 4 bytes per pixel
    };

    // Decodes the stream into a CPU image; nothing when it does not decode.
    static std::optional<CpuImage> Decode(const NStream& stream);
    void setImageData(CpuImage image);
    void releaseImageData();
    void ApplyFilters() const;

    bool _smooth = true;
    // The sampling changed while the GL texture could not be touched.
    bool _filtersPending = false;
    std::optional<CpuImage> _data;
    CoreMath::Vector2<int> _size{0, 0};
    std::shared_ptr<GL::Texture2D> _glTexture;
    std::atomic<bool> _glReady{false};
    std::shared_ptr<NStream> _stream;
    NFilepath _source;
    bool _needsUpload = true;
    uint64_t _cpuBytes = 0;
    uint64_t _gpuBytes = 0;
};

} // namespace krw
