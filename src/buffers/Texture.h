#pragma once
// Texture: the engine's image resource. Its two halves run on different threads:
// loadFromStream decodes an image file into a CPU copy on any thread (the loader's worker
// for background fetches), and GetGLTexture, on the core thread only, turns that copy into
// the OpenGL ES texture and drops the copy. A texture can thus be made, decoded and
// destroyed where no GL context exists.
//
// The CPU copies keep their rows bottom-up, the way GL reads uploads, so row 0 is the
// bottom row of the picture; pixel positions given to GetPixel and SetPixel count from the
// top-left corner as the picture is shown.
//
// One mutex guards the CPU-side members: the worker may decode a new picture into a texture
// the core thread is drawing. Decoding itself runs outside the lock; only the installation
// of the result takes it. GL objects are touched on the core thread only.
//
// Every change of the CPU copies re-counts the texture's footprint, which reaches the
// engine's loaded-memory counter as deferred core events (see UpdateFootprint).

#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "render/gl/Image2D.h"
#include "resources/NFilepath.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace krw {

class NStream;
namespace GL {
class Texture2D;
} // namespace GL

// One image placed on a composed texture: a script path under Images/ and its offset in
// pixels from the top-left corner (y downwards).
struct OverlayImage
{
    std::wstring path;
    CoreMath::Vector2<int> offset{0, 0};
};

// RGBA8 pixels (4 bytes each, rows bottom-up, no row padding) of an R8, RGB8 or RGBA8
// image: grey goes to r, g and b, a missing alpha is 255. Any other format logs
// "cannot convert format: {}" and gives nothing.
std::optional<std::vector<uint8_t>> get_pixels(const GL::Image2D& image);

// A colour component (0-255 scale) as an integer stored in one byte: out of 0 to 255 it
// wraps (300 gives 44, -5 gives 251). Any float is taken: one past the range of an int
// wraps the same way, and an infinity or NaN gives 0.
uint8_t ColourByte(float value);

class Texture
{
public:
    Texture();
    // A texture of that pixel size standing for the image at the source path, without
    // pixels: what a picture needs of an image (its size and source) where no image is
    // decoded and no GL context exists. Nothing is uploaded for it.
    Texture(CoreMath::Vector2<int> size, NFilepath source);
    // A deep copy of the other texture's picture (pending pixel writes included), without
    // stream or GPU texture; smooth and following the default quality. Empty when the
    // other has no picture to give.
    Texture(const Texture& other);
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    // Decodes an image file; the format is read from the bytes, never the name. Any
    // thread. False, and the texture unchanged, when the stream is empty or does not
    // decode. A stream that does not decode is marked so (NStream::MarkUndecodable) and
    // never decoded again: failureReason (when given) gets the decoder's reason when this
    // call found it, and stays empty for a stream marked before.
    bool loadFromStream(const std::shared_ptr<NStream>& stream, std::string* failureReason = nullptr);
    // Takes an image made in memory or read back from a framebuffer (any of the four
    // formats, rows bottom-up) as the new content; the texture loses its stream. False, and
    // the texture unchanged, for an image without pixels. Core thread, or a texture that
    // has no GPU texture yet.
    bool loadFromData(GL::Image2D image);
    // A copy of the picture: the CPU copy, or the file decoded again when the copy was
    // dropped after the upload. Nothing, with one error line naming the texture, when
    // there is neither (a texture made from an image has only its GPU copy once uploaded).
    std::optional<GL::Image2D> GetImageData();

    // The GL texture: uploaded when the content changed, with its filters kept in line
    // with imageDefaultQuality (a filter change alone does not upload). Core thread only,
    // with a current GL context; otherwise null.
    GL::Texture2D* GetGLTexture();
    // Fixes the sampling (linear when true) and stops following imageDefaultQuality.
    void setSmooth(bool on);

    CoreMath::Vector2<int> GetSize() const;
    GL::PixelFormat GetFormat() const;
    // True once the GL texture exists. Any thread.
    bool IsLoaded() const { return _glReady.load(std::memory_order_acquire); }
    // The content changed since the last upload.
    bool NeedsUpload() const;
    bool IsSmooth() const;
    // The path of the file it was decoded from; the default path without one.
    NFilepath GetFilepath() const;
    // Bytes held: the GPU part plus the CPU copies.
    uint64_t GetFootprint() const;
    // Whether the footprint counts in the engine's loaded memory (it does by default).
    // Textures whose content is streamed in place, such as a movie's planes, are left out:
    // turning the count off takes back what was counted.
    void SetCountMemory(bool count);
    bool GetCountMemory() const;

    // The colour (0 to 255 per channel) of the pixel at the position, (0, 0) being the
    // top-left corner as shown; nothing outside the picture or when its pixels cannot be
    // read.
    std::optional<CoreMath::Colour> GetPixel(CoreMath::Vector2<int> position);
    // Writes one pixel; the change shows after the next upload, and the texture then no
    // longer has a file behind it. False outside the picture or when its pixels cannot be
    // read.
    bool SetPixel(CoreMath::Vector2<int> position, const CoreMath::Colour& colour);
    // Nearest-neighbour resample to the new size. The same size, or a width or height of 0
    // or less, changes nothing (true); a picture that cannot be read leaves the texture as it
    // is (false).
    bool ResizeTo(CoreMath::Vector2<int> newSize);
    // Writes the picture as a PNG file at the path in the write directory (a temporary file
    // renamed over the old one). False, with an error line, when it cannot.
    bool saveAsPng(const std::wstring& filepath);
    // Composes the images, the first copied and the others blended over it, into this
    // texture. Core thread.
    bool overlayTexture(const std::vector<OverlayImage>& images);

private:
    // Callers hold _mutex.
    bool loadFromDataLocked(GL::Image2D image);
    // Installs a picture decoded from the stream (the same stream again: a re-decode that
    // neither drops the GPU texture nor asks for an upload).
    void InstallDecodedLocked(const std::shared_ptr<NStream>& stream, GL::Image2D image);
    void setImageData(GL::Image2D image);
    void releaseImageData();
    // The picture in _data, decoded again from _stream when it was dropped; pending pixel
    // writes are made its content first. Null, after one error line, when there is none.
    const GL::Image2D* EnsureImageLocked();
    // Fills _pixels from the picture when empty; false when it cannot.
    bool EnsurePixelsLocked();
    void ApplyFilters() const;
    NFilepath FilepathLocked() const;
    // Queues the removal of the last amount added and the addition of the new footprint.
    void UpdateFootprint();
    void QueueMemoryEvent(bool add, uint64_t amount) const;

    mutable std::mutex _mutex;
    bool _smooth = false;
    bool _followDefaultQuality = true;
    std::optional<GL::Image2D> _data;
    std::optional<std::vector<uint8_t>> _pixels;
    CoreMath::Vector2<int> _size{0, 0};
    GL::PixelFormat _format = GL::PixelFormat::RGBA8Unorm;
    std::shared_ptr<GL::Texture2D> _glTexture;
    std::atomic<bool> _glReady{false};
    std::shared_ptr<NStream> _stream;
    // The source a size-only texture stands for.
    NFilepath _source;
    bool _needsUpload = true;
    bool _pixelsChanged = false;
    // setSmooth changed the sampling away from the core thread; GetGLTexture applies it.
    bool _filtersPending = false;
    bool _countMemory = true;
    bool _memoryCounted = false;
    uint64_t _countedAmount = 0;
    uint64_t _cpuBytes = 0;
    uint64_t _gpuBytes = 0;
};

} // namespace krw
