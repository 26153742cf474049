#pragma once
// Fixture of the text command tests: the sprite scene (offscreen GL, the engine started
// in-process on a temporary game folder) with DejaVu Sans and DejaVu Sans Mono under
// Data/Fonts, three 16 x 16 button images and a 64 x 32 picture under Images/, the main
// parser reading, and helpers to make textboxes, attach the backlog and read what it holds.
//
// DejaVu Sans Mono has one advance for every character, so how much text fits a textbox
// can be counted in characters.

#include "buffers/SpriteScene.h"

#include "foundation/CommandResult.h"
#include "text/NTextbox.h"

#include <memory>
#include <string>
#include <vector>

namespace krw {
class NBacklog;
class Parser;
} // namespace krw

namespace texttest {

class TextCommandsFixture : public spritetest::SpriteScene
{
protected:
    TextCommandsFixture();
    void SetUp() override;
    void TearDown() override;

    static krw::Parser& Main();
    static krw::NBacklog& Backlog();

    // The line run as one command segment of the main parser.
    static krw::CommandResult Run(const std::wstring& line);

    // A textbox of that type under the root with the font at the size, made the current
    // textbox when asked.
    std::shared_ptr<krw::NTextbox> MakeTextbox(const std::wstring& name, int32_t width, int32_t height,
                                               int32_t size = 20, const wchar_t* font = L"DejaVuSansMono.ttf",
                                               krw::NType type = krw::NType::textbox, bool current = true);
    // A 2000 x 300 textbox "log" of the mono font adopted by the backlog, whose pages are
    // separated by a line feed.
    void AttachBacklog();
    // The backlog's lines joined by line feeds.
    static std::wstring BacklogText();

    static std::shared_ptr<krw::NTextbox> Textbox(const std::wstring& name);
    static std::wstring ShownText(const std::wstring& name);

    // The texts offered to the clipboard so far.
    std::vector<std::string>& Clipboard();
    size_t ErrorLines() const;
    // The main parser stopped by a text line.
    static bool Stopped();
    // The main parser reading again, its blank-line memory forgotten.
    static void Resume();
};

} // namespace texttest
