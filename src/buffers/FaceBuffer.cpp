/*
 * Keeps one character's drawing settings and turns them into fill and outline draws. Setters that
 * affect which glyph is needed mark the buffer dirty; the next draw fetches glyphs and quads once,
 * and later draws reuse them. Render and RenderOutline are separate passes that both refresh first
 * and end in RenderGlyph, which does not refresh by itself.
 */
#include "buffers/FaceBuffer.h"

#include "buffers/BufferMgr.h"
#include "buffers/FaceBufferImpl.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "render/gl/Matrix.h"
#include "text/Font.h"
#include "text/Glyph.h"

namespace krw {

CFaceBuffer::CFaceBuffer() = default;
CFaceBuffer::CFaceBuffer(const CFaceBuffer&) = default;
CFaceBuffer& CFaceBuffer::operator=(const CFaceBuffer&) = default;
CFaceBuffer::~CFaceBuffer() = default;

const Glyph& CFaceBuffer::EmptyGlyph()
{
    static const Glyph s_empty;
    return s_empty;
}

void CFaceBuffer::setChar(char32_t c)
{
    if (_char == c)
        return;
    _char = c;
    _dirty = true;
}

void CFaceBuffer::setFont(const std::shared_ptr<Font>& font)
{
    if (_font == font)
        return;
    _font = font;
    // The glyphs live in the old font's cache, which may go with it.
    _fillGlyph = nullptr;
    _outlineGlyph = nullptr;
    _dirty = true;
}

void CFaceBuffer::setCharacterSize(int32_t size)
{
    // Tested before the comparison below, so a new buffer, whose size is already 0, reports the
    // error too. The earlier size and the dirty flag stay as they were.
    if (size == 0)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid char size: {}", size)));
        return;
    }
    if (_characterSize == size)
        return;
    _characterSize = size;
    _dirty = true;
}

void CFaceBuffer::setStyle(int32_t style)
{
    if (_style == style)
        return;
    _style = style;
    _dirty = true;
}

void CFaceBuffer::setOutlineThickness(float thickness)
{
    if (_outlineThickness == thickness)
        return;
    _outlineThickness = thickness;
    _dirty = true;
}

// Asks the font directly instead of returning the stored fill glyph, so text can be measured
// before its first draw, and the dirty flag is left for that draw to handle.
const Glyph* CFaceBuffer::getGlyph() const
{
    if (!_font)
    {
        KRW_FAILED_CHECK("font", "");
        return &EmptyGlyph();
    }
    if (_char == 0)
        return &EmptyGlyph();
    return &_font->getGlyph(_char, uint32_t(_characterSize), _style != 0, 0.f);
}

bool CFaceBuffer::isDrawableChar() const { return _char != U'\0' && _char != U'\t' && _char != U'\n'; }

void CFaceBuffer::ensureGeometryUpdate()
{
    if (!_font)
    {
        KRW_FAILED_CHECK("_font", "");
        return;
    }
    if (!_dirty || _char == 0)
        return;
    _dirty = false;
    const bool bold = (_style & kStyleBold) != 0;
    _fillGlyph = &_font->getGlyph(_char, uint32_t(_characterSize), bold, 0.f);
    if (CBufferMgr::Exists())
        _fillImpl = CBufferMgr::GetInstance().GetFaceBufferImpl();
    // At thickness 0 an earlier outline glyph is left in place; RenderOutline tests the thickness
    // before drawing, so that pass does not use it.
    if (_outlineThickness != 0.f)
    {
        _outlineGlyph = &_font->getGlyph(_char, uint32_t(_characterSize), bold, _outlineThickness);
        if (CBufferMgr::Exists())
            _outlineImpl = CBufferMgr::GetInstance().GetFaceBufferImpl();
    }
}

void CFaceBuffer::Render(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha)
{
    if (!isDrawableChar() || !_font)
        return;
    ensureGeometryUpdate();
    RenderGlyph(state, glyphObj, matrix, alpha, false);
}

void CFaceBuffer::RenderOutline(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha)
{
    if (!isDrawableChar() || !_font || !(_outlineThickness > 0.f))
        return;
    ensureGeometryUpdate();
    // The offset is applied before the glyph's matrix and so turns and scales with the glyph:
    // under a matrix that doubles sizes, an offset of 2 moves the outline by 4.
    const glm::mat4 moved =
        matrix * Matrix4::translation({float(_outlineOffset.x), float(_outlineOffset.y), 0.f});
    RenderGlyph(state, glyphObj, moved, alpha, true);
}

void CFaceBuffer::RenderGlyph(CComponentContainer& state, NObj& glyphObj, const glm::mat4& matrix, float alpha,
                              bool outline)
{
    if (alpha == 0.f)
        return;
    // The key names this draw for the render call count: a glyph object named "a" showing B gives
    // "a_B", and its outline pass "a_B_outline".
    std::wstring key = glyphObj.GetName() + L"_";
    key.push_back(wchar_t(_char));
    if (outline)
    {
        key += L"_outline";
        if (!_outlineImpl)
            return;
        // The fade is worked out on a copy, so the stored colour does not sink from frame to
        // frame: alpha 255 at factor 0.5 is drawn as 127.5 each time.
        CoreMath::Colour c = _outlineColour;
        c.a *= alpha;
        _outlineImpl->Render(key, state, _outlineGlyph, matrix, c, 1.0f, c, int32_t(_outlineThickness));
        return;
    }
    if (!_fillImpl)
        return;
    CoreMath::Colour c0 = _fillColour.colour0;
    CoreMath::Colour c1 = _fillColour.colour1;
    c0.a *= alpha;
    c1.a *= alpha;
    _fillImpl->Render(key, state, _fillGlyph, matrix, c0, _fillColour.colour0_stop, c1, 0);
}

void CFaceBuffer::ReleaseRenderBuffers()
{
    // Giving up these shares lets the buffer manager's release see when the cache is the quad's
    // last owner. The glyph pointers are only cleared, since the font owns the glyphs.
    _fillImpl.reset();
    _outlineImpl.reset();
    _fillGlyph = nullptr;
    _outlineGlyph = nullptr;
}

} // namespace krw
