#pragma once
// Textboxes drawn offscreen: the face scene with DejaVu Sans Mono linked in too, an opaque
// red 12 x 12 wait icon in Data/Images/icon.png, textboxes under the root, the engine's
// fake clock, and the main parser's state.

#include "buffers/FaceScene.h"
#include "script/Parser.h"
#include "text/NTextbox.h"

#include <memory>
#include <string>

namespace spritetest {

class TextboxScene : public FaceScene
{
protected:
    TextboxScene();
    void SetUp() override;
    void TearDown() override;

    // A textbox under the root at (x, y) with the font at the size, white on the black
    // scene, without shadow, revealing at its own speed (0: its speed is not set).
    std::shared_ptr<krw::NTextbox> AddTextbox(const std::wstring& name, float x, float y, int32_t width,
                                              int32_t height, int32_t size,
                                              const wchar_t* font = L"DejaVuSansMono.ttf", int32_t speed = 0);
    void AdvanceMs(double ms);
    // Moves the clock on and counts an update frame of that length (the read fades of
    // glyphs advance by it at every draw).
    void UpdateFrameOfMs(double ms);
    // Sets the main parser's state (through PARSE_CONT first, as a script would get there).
    void SetMainParserState(krw::ParserState state);
    krw::ParserState MainParserState();
    // The brightest red channel inside the glyph's drawn box (scene pixels, row 0 on top).
    int Ink(krw::NTextbox& textbox, const std::shared_ptr<krw::NFace>& glyph);
    CoreMath::RectI GlyphBox(krw::NTextbox& textbox, const std::shared_ptr<krw::NFace>& glyph);
};

} // namespace spritetest
