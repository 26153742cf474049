#pragma once
// The engine started on a temporary game folder with the DejaVu Sans, DejaVu Sans Mono and
// Noto Sans CJK files linked into Data/Fonts, for textboxes laid out without drawing.
// DejaVu Sans Mono has one advance for every character and no kerning, so positions can
// be counted in advances.

#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "support/LogCapture.h"
#include "support/ResourceEngine.h"
#include "text/NTextbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace texttest {

class TextboxFixture : public ::testing::Test
{
protected:
    TextboxFixture();
    void SetUp() override;
    void TearDown() override;

    // A textbox (type textbox, named "tb" unless given) of that size with the font under
    // Fonts/ at the character size.
    std::shared_ptr<krw::NTextbox> Make(int32_t width, int32_t height, int32_t size = 20,
                                        const wchar_t* font = L"DejaVuSansMono.ttf",
                                        krw::NType type = krw::NType::textbox, const std::wstring& name = L"tb");
    // The advance of one character of the mono font at the size.
    float MonoAdvance(int32_t size);
    krw::SysVars& Vars();

    krwtest::ResourceEngine _engine;
    krwtest::LogCapture _log;
};

// The glyph objects of the textbox in line order.
std::vector<std::shared_ptr<krw::NFace>> Glyphs(krw::NTextbox& textbox);
// The characters of each line, one text per line.
std::vector<std::wstring> LineTexts(krw::NTextbox& textbox);

} // namespace texttest
