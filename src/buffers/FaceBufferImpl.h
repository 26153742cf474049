#pragma once
// CFaceBufferImpl: the glyph quad every character of every textbox is drawn through. The
// unit square as a four-vertex strip in the sprite quad's vertex layout (position at
// location 0, texture coordinates at location 1), except that v grows with y here: the
// glyph's top row (y = 0) samples v = 0. Shared through CBufferMgr. Core thread.

#include "foundation/Colour.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class CComponentContainer;
struct Glyph;

namespace GL {
class Mesh;
}

class CFaceBufferImpl
{
public:
    CFaceBufferImpl();
    ~CFaceBufferImpl();
    CFaceBufferImpl(const CFaceBufferImpl&) = delete;
    CFaceBufferImpl& operator=(const CFaceBufferImpl&) = delete;

    // x, y, z, u, v of the four strip vertices.
    static const std::array<float, 20>& Vertices();

    GL::Mesh& GetMesh() { return *_mesh; }

    // Whether glyphs are drawn from their font's atlas page where they can be (the default);
    // off, every glyph is drawn from its own texture (tests compare the two).
    static void SetAtlasDrawing(bool on);
    static bool AtlasDrawing();

    // Draws the glyph's texture with the glyph program, its bitmap's top-left corner at the
    // matrix's origin moved back by the thickness (an outline bitmap grows by it on every
    // side), colour0 down to the stop and a blend to colour1 below, masked by the state's
    // mask reference. In the object pass, a glyph
    // without mask reference and with a plain fill (a stop of 1 or more) is drawn from its
    // atlas page with the quads around it, so that a text's glyphs go to GL together; the
    // gradient needs the glyph's own texture coordinates. A glyph without texture draws nothing; colour0 of alpha 0 skips the
    // draw but not the debug outline. The draw is counted under the key.
    void Render(const std::wstring& key, CComponentContainer& state, const Glyph* glyph, const glm::mat4& matrix,
                const CoreMath::Colour& colour0, float colour0_stop, const CoreMath::Colour& colour1,
                int32_t thickness);

private:
    std::shared_ptr<GL::Mesh> _mesh;
};

} // namespace krw
