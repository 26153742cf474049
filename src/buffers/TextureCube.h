#pragma once
// TextureCube: the six pictures of a skybox and the GL cube map made from them. Each
// skybox owns its own; it is not a pooled resource and its memory is not counted.
//
// Loading reads and decodes the six files at once on the calling thread and keeps the
// decoded pictures, so that the cube map, built on the core thread at the first draw, can
// be built again whenever the default image quality changes.
//
// The six paths p1 ... p6 are kept in the slot order p1, p2, p3, p4, p6, p5, and land on
// the faces -Y, +Y, +Z, -Z, -X (p5) and +X (p6). Every face must be of the first face's
// size; a face of another pixel format is converted to the first face's.

#include "render/gl/Image2D.h"
#include "resources/NFilepath.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace krw {

class NStream;

namespace GL {
class CubeMapTexture;
}

class TextureCube
{
public:
    static constexpr size_t kFaces = 6;

    TextureCube();
    ~TextureCube();
    TextureCube(const TextureCube&) = delete;
    TextureCube& operator=(const TextureCube&) = delete;

    // Reads the six faces (script paths under Images/), stopping at the first that cannot
    // be read, decoded or used, with its error line. True when all six are there.
    bool loadFromFilepaths(const std::wstring& p1, const std::wstring& p2, const std::wstring& p3,
                           const std::wstring& p4, const std::wstring& p5, const std::wstring& p6);

    // The cube map, built first when there is none yet or the default image quality has
    // changed since it was built. Core thread only.
    std::shared_ptr<GL::CubeMapTexture> GetGLTexture();

    // The resolved paths in parameter order p1 ... p6 (after a successful load).
    std::array<NFilepath, kFaces> GetFilepaths() const;
    // The first face's size.
    CoreMath::Vector2<int> GetSize() const;
    // The decoded picture of a slot (slot order above).
    const std::optional<GL::Image2D>& GetFace(size_t slot) const { return _data[slot]; }

private:
    bool _smooth = true;
    std::array<std::optional<GL::Image2D>, kFaces> _data;
    std::array<std::shared_ptr<NStream>, kFaces> _streams;
    std::shared_ptr<GL::CubeMapTexture> _cubemap;
    bool _dirty = true;
};

} // namespace krw
