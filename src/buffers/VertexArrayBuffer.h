#pragma once
// CVertexArrayBuffer: draws textured triangle lists made anew every frame, the render
// commands of a skeletal-animation sprite. Each command's vertices and indices are loaded
// into the buffer's one mesh and drawn at once with the sprite program, the command's blend
// mode and atlas page, the object's colour, camera space and alpha mask.
//
// The sprite owns one buffer through a shared pointer, made at its first draw. Core
// thread, inside the render pass.

#include "components/Component.h"
#include "render/BlendMode.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace krw {

class CVertexArrayBufferImpl;
class NObj;
class Texture;

// One vertex as the skeleton renderer hands it over: 32 bytes.
struct VertexArrayVertex
{
    // In the object's local space.
    float x = 0.0f;
    float y = 0.0f;
    // v already flipped to 1 - v.
    float u = 0.0f;
    float v = 0.0f;
    // 0 to 255; the command is tinted by the object's colour only, so this is not drawn.
    float r = 255.0f;
    float g = 255.0f;
    float b = 255.0f;
    float a = 255.0f;
};
static_assert(sizeof(VertexArrayVertex) == 32);

// What one render command draws with.
struct VertexArrayCommand
{
    // The command's atlas page; nothing is drawn without one.
    Texture* texture = nullptr;
    BlendMode blendMode = BlendModes::BlendAlpha;
    // Multiplies the object's colour (r, g, b, a, 0 to 1): the slot's colour.
    std::array<float, 4> tint{1.f, 1.f, 1.f, 1.f};
    // The colour the texture's dark parts take (tint black); alpha 0 for none.
    std::array<float, 4> dark{0.f, 0.f, 0.f, 0.f};
    // The page's colours are multiplied by their alpha.
    bool texturePremultiplied = false;
    // The colour is drawn multiplied by its alpha, for a blend mode that takes it so
    // (always with a premultiplied texture).
    bool drawPremultiplied = false;
};

class CVertexArrayBuffer : public CComponent
{
public:
    CVertexArrayBuffer();
    ~CVertexArrayBuffer() override;

    // A vertex-array buffer is never copied with an object.
    std::unique_ptr<CComponent> Clone() const override { return nullptr; }

    // Draws one command of the object. A command whose indices name a vertex it does not
    // have is not drawn (one error line for the object, however often it happens).
    void Render(NObj& obj, const std::vector<VertexArrayVertex>& vertices, const std::vector<uint16_t>& indices,
                const VertexArrayCommand& command);

    const std::shared_ptr<CVertexArrayBufferImpl>& GetImpl() const { return _impl; }

private:
    std::shared_ptr<CVertexArrayBufferImpl> _impl;
    bool _badIndexLogged = false;
};

} // namespace krw
