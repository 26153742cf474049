/*
 * Gives the textbox tests a started engine, real fonts and small helpers for reading a layout
 * back. The constructor links the font files into the temporary game folder, SetUp sets the shared
 * variables before a test, and TearDown empties the current textarea name after it. Make builds a
 * textbox with a loaded font, MonoAdvance measures through Make, and the two free functions
 * flatten the laid-out lines into lists that a test can compare.
 */
#include "text/TextboxFixture.h"

#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "gamestate/SysVars.h"
#include "text/Font.h"
#include "text/FontFiles.h"
#include "text/Glyph.h"
#include "text/NFace.h"

#include <filesystem>

namespace texttest {

using namespace krw;

TextboxFixture::TextboxFixture()
{
    // create_symlink makes no parent folders and throws when one is missing, so a file is written
    // under Fonts before the links.
    _engine.Game().Data("Fonts/readme.txt", "fonts are linked in");
    const std::filesystem::path fonts = _engine.Game().ReadPath() / "Data" / "Fonts";
    std::filesystem::create_symlink(kDejaVuSans, fonts / "DejaVuSans.ttf");
    std::filesystem::create_symlink(kDejaVuSansMono, fonts / "DejaVuSansMono.ttf");
    std::filesystem::create_symlink(kNotoSansCjk, fonts / "NotoSansCJK-Regular.ttc");
}

void TextboxFixture::SetUp()
{
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an engine that
    // did not start.
    ASSERT_TRUE(_engine.Started());
    ForgetReportedDataChecks();
    // Cut text is reported in these tests unless a case asks for the next page.
    Vars().textOverflowAutoWait.setCurVal(false);
}

void TextboxFixture::TearDown() { Vars().curUseTextareaName.setCurVal(L""); }

SysVars& TextboxFixture::Vars() { return CoreHelper::SysVars(); }

std::shared_ptr<NTextbox> TextboxFixture::Make(int32_t width, int32_t height, int32_t size, const wchar_t* font,
                                               NType type, const std::wstring& name)
{
    auto textbox = std::make_shared<NTextbox>(type, name, width, height);
    sTextbox& state = textbox->GetState(NStateGetMethod::PUSH);
    // The ASSERT macros need a function returning void, so a failed load is recorded here and the
    // textbox is still returned.
    EXPECT_TRUE(state.loadFontFromFile(font)) << font;
    state.face_settings.setCharacterSize(size);
    return textbox;
}

float TextboxFixture::MonoAdvance(int32_t size)
{
    // The box needs no size, because the advance is read from the font's glyph and no text is laid
    // out.
    auto textbox = Make(0, 0, size);
    return textbox->GetState().face_settings.getFont()->getGlyph(U'a', uint32_t(size), false, 0.f).advance;
}

std::vector<std::shared_ptr<NFace>> Glyphs(NTextbox& textbox)
{
    std::vector<std::shared_ptr<NFace>> out;
    for (const auto& line : textbox.GetState().lines)
        out.insert(out.end(), line.begin(), line.end());
    return out;
}

std::vector<std::wstring> LineTexts(NTextbox& textbox)
{
    std::vector<std::wstring> out;
    for (const auto& line : textbox.GetState().lines)
    {
        std::wstring text;
        // One wchar_t is kept for each glyph; where wchar_t has 16 bits, a character above U+FFFF
        // would be cut.
        for (const std::shared_ptr<NFace>& glyph : line)
            text.push_back(wchar_t(glyph->GetFaceBuffer().getChar()));
        out.push_back(text);
    }
    return out;
}

} // namespace texttest
