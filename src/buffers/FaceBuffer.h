#pragma once
// CFaceBuffer: how one character is drawn: the character, its font, pixel size and style,
// a two-colour fill gradient, and an outline (or drop shadow) with its own colour,
// thickness and offset. Every glyph object holds one; a textbox keeps one more as its
// current face settings, and the inline markup uses one as a tag's style.
//
// The glyphs come from the font's cache and are fetched again only after a setter changed
// the character, font, size, style or outline thickness (the dirty flag); colours and the
// outline offset apply at draw time. The font is shared, so the glyphs the buffer points
// at stay alive as long as it holds the font; a new font drops both glyph pointers.
//
// Both passes draw through the one glyph quad of CBufferMgr. Core thread.

#include "foundation/Colour.h"
#include "foundation/Vector.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CComponentContainer;
class CFaceBufferImpl;
class Font;
class NObj;
struct Glyph;

// The fill gradient: colour0 from the top of the glyph down to colour0_stop (a fraction of
// its height), then a blend to colour1 at its bottom.
struct FaceFillColour
{
    CoreMath::Colour colour0{255.f, 255.f, 255.f, 255.f};
    float colour0_stop = 1.0f;
    CoreMath::Colour colour1{255.f, 255.f, 255.f, 255.f};

    friend bool operator==(const FaceFillColour&, const FaceFillColour&) = default;

    // Child "colour0", attribute "colour0_stop", child "colour1", in that order.
    void SaveToData(pugi::xml_node node) const;
    // Starts from white, 1.0, white; reads both colours (a missing one is an error line
    // and stays white) and the stop (0 when missing).
    static FaceFillColour LoadFromData(const pugi::xml_node& node);
};

class CFaceBuffer
{
public:
    // The style bit of bold, the only one in use.
    static constexpr int32_t kStyleBold = 1;

    CFaceBuffer();
    CFaceBuffer(const CFaceBuffer&);
    CFaceBuffer& operator=(const CFaceBuffer&);
    ~CFaceBuffer();

    char32_t getChar() const { return _char; }
    void setChar(char32_t c);
    const CoreMath::Vector2<float>& getBasePos() const { return _basePos; }
    void setBasePos(const CoreMath::Vector2<float>& pos) { _basePos = pos; }
    const std::shared_ptr<Font>& getFont() const { return _font; }
    void setFont(const std::shared_ptr<Font>& font);
    int32_t getCharacterSize() const { return _characterSize; }
    // 0 is refused with the error line "invalid char size: 0"; any other value is kept.
    void setCharacterSize(int32_t size);
    int32_t getStyle() const { return _style; }
    void setStyle(int32_t style);
    const FaceFillColour& getFillColor() const { return _fillColour; }
    void setFillColor(const FaceFillColour& colour) { _fillColour = colour; }
    const CoreMath::Colour& getOutlineColor() const { return _outlineColour; }
    void setOutlineColor(const CoreMath::Colour& colour) { _outlineColour = colour; }
    float getOutlineThickness() const { return _outlineThickness; }
    void setOutlineThickness(float thickness);
    const CoreMath::Vector2<int>& getOutlineOffset() const { return _outlineOffset; }
    void setOutlineOffset(const CoreMath::Vector2<int>& offset) { _outlineOffset = offset; }
    int32_t getAutoIndentOffset() const { return _autoIndentOffset; }
    void setAutoIndentOffset(int32_t offset) { _autoIndentOffset = offset; }

    bool isDirty() const { return _dirty; }

    // The fill glyph of the character for measuring: the shared empty glyph for character
    // 0, and without a font (after the failed check "font").
    const Glyph* getGlyph() const;
    // False for U+0000, tab and line feed.
    bool isDrawableChar() const;
    // Fetches the glyphs and the quad when dirty.
    void ensureGeometryUpdate();

    // The fill pass and the outline pass (the latter only with a thickness above 0, moved
    // by the outline offset), for the glyph object drawn with the matrix inside the
    // textbox state, at an alpha factor from 0 to 1.
    void Render(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha);
    void RenderOutline(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha);
    void RenderGlyph(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha, bool outline);

    const std::shared_ptr<CFaceBufferImpl>& GetFillImpl() const { return _fillImpl; }
    const std::shared_ptr<CFaceBufferImpl>& GetOutlineImpl() const { return _outlineImpl; }
    const Glyph* GetFillGlyph() const { return _fillGlyph; }
    const Glyph* GetOutlineGlyph() const { return _outlineGlyph; }
    // Drops the quads and glyph pointers (the glyph object's destruction).
    void ReleaseRenderBuffers();

    // The glyph every character 0 shares: no texture, all sizes 0.
    static const Glyph& EmptyGlyph();

private:
    char32_t _char = 0;
    CoreMath::Vector2<float> _basePos{0.f, 0.f};
    std::shared_ptr<Font> _font;
    int32_t _characterSize = 0;
    int32_t _style = 0;
    FaceFillColour _fillColour;
    CoreMath::Vector2<int> _outlineOffset{0, 0};
    CoreMath::Colour _outlineColour{0.f, 0.f, 0.f, 255.f};
    float _outlineThickness = 0.f;
    bool _dirty = false;
    int32_t _autoIndentOffset = 0;
    std::shared_ptr<CFaceBufferImpl> _fillImpl;
    std::shared_ptr<CFaceBufferImpl> _outlineImpl;
    const Glyph* _fillGlyph = nullptr;
    const Glyph* _outlineGlyph = nullptr;
};

} // namespace krw
