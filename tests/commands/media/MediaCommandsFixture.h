#pragma once
// Fixture of the picture command tests: the sprite scene (offscreen GL, the engine started
// on a temporary game folder) with helpers that put small images in the game folder, run
// a command line as the dispatcher or as the main script's line handler does, and run a
// line again while it waits for a background fetch, as the parser does.

#include "buffers/SpriteScene.h"

#include "foundation/CommandResult.h"

#include <memory>
#include <string>

namespace krw {
class NObj;
class Parser;
} // namespace krw

namespace mediatest {

class MediaCommandsFixture : public spritetest::SpriteScene
{
protected:
    void SetUp() override;

    // A PNG of one colour under Data/Images/ (name relative to it); pooled when asked, as a
    // command would find it the second time.
    void Image(const std::string& name, int width, int height, const spritetest::Rgba& colour, bool pooled = true);
    // Any file under Data/ (name relative to it).
    void Data(const std::string& name, const std::string& bytes);

    // The line through the dispatcher, once.
    static krw::CommandResult Run(const std::wstring& line);
    // The line through the dispatcher, again after each background fetch it waits for.
    krw::CommandResult RunFetched(const std::wstring& line);
    // The line as a line of the main script (its "." prefix asks to wait for the command).
    static krw::CommandResult RunScriptLine(const std::wstring& line);

    static krw::Parser& Main();
    static std::shared_ptr<krw::NObj> Find(const std::wstring& name);
    // A picture object made by the bg command at the screen's centre.
    std::shared_ptr<krw::NObj> Background(const std::wstring& name, const std::string& image);
    // One update of the engine after the clock moved on.
    void Advance(double ms);
    void ClearTree();
};

} // namespace mediatest
