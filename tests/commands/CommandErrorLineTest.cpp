// The errors a command logs about its own line are their own text: a small game script read
// by the main parser, one failing command a line, and each error is its message, followed at
// most by the engine's place on a line of its own. Nothing names the script line.

#include "commands/media/MediaCommandsFixture.h"

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace krw;
using spritetest::Rgba;

class CommandErrorLineTest : public mediatest::MediaCommandsFixture
{
protected:
    // The message, then either nothing or one line "(path:line:function)" of the engine's place.
    static void ExpectMessageAlone(const std::wstring& logged, std::wstring_view message)
    {
        ASSERT_TRUE(logged.starts_with(message)) << NHelper::toUtf8(logged.substr(0, 300));
        const std::wstring_view rest = std::wstring_view(logged).substr(message.size());
        if (rest.empty())
            return;
        EXPECT_TRUE(rest.starts_with(L"\n(Kirrow/src/") && rest.ends_with(L")") &&
                    rest.find(L'\n', 1) == std::wstring_view::npos)
            << NHelper::toUtf8(logged.substr(0, 300));
    }

    // The lines that hold the text, whatever their type.
    std::vector<krwtest::LogCapture::Line> LinesWith(std::wstring_view text) const
    {
        std::vector<krwtest::LogCapture::Line> found;
        for (const krwtest::LogCapture::Line& line : _log.Lines())
            if (line.text.find(text) != std::wstring::npos)
                found.push_back(line);
        return found;
    }

    // Reads Scripts/<name> with the main parser until a line logs the marker, fetching the
    // files its lines wait for.
    void ReadScript(const std::string& name, const std::string& text, std::wstring_view marker)
    {
        Data("Scripts/" + name, text);
        Main().warp_to_script(NFilepath(L"Scripts/" + NHelper::fromUtf8(name)), L"");
        for (int tick = 0; tick < 400 && !_log.Contains(marker); ++tick)
        {
            Advance(20);
            ASSERT_TRUE(_engine.DrainWorker());
        }
        ASSERT_TRUE(_log.Contains(marker)) << "the script did not reach its end";
    }
};

// Every error a script line causes is logged exactly as its command words it: the same text
// whether the line comes from a script, an object or the engine itself.
TEST_F(CommandErrorLineTest, AnErrorOfAScriptLineIsItsOwnTextAlone)
{
    Image("box.png", 64, 32, Rgba(200, 100, 50, 255));
    for (const char* face : {"f1.png", "f2.png", "f4.png", "f5.png", "f6.png"})
        Image(face, 8, 8, Rgba(0, 0, 255, 255));
    Image("big.png", 16, 16, Rgba(0, 255, 0, 255));

    const struct
    {
        const char* line;
        const wchar_t* error;
    } cases[] = {
        {"applyMask nobody nomask", L"mask does not exist. name: 'nomask'"},
        {"cameraFollow nobody x y 0 -100 500", L"invalid follow target: nobody"},
        {"flow_cg_set nothere 5", L"flow_cg with name: 'nothere' does not exist"},
        {"flow_cg f box.png 0 0 0 0", L"movement cannot be 0"},
        {"ninecg n box.png 0 0 0 4 90 4 28 128 64", L"invalid input"},
        {"movieFinishType nobody 1", L"no movie exists with name: 'nobody'"},
        {"light l13 0 0 0", L"cannot create more than 12 lights"},
        {"sky f1.png f2.png big.png f4.png f5.png f6.png", L"[TextureCube] texture sizes are not equal"},
        // A known command whose word count the line misses: the unmatched line and no more.
        {"bg", L"unmatched line: 'bg'"},
        {"screen", L"unmatched line: 'screen'"},
    };
    // Twelve lights first, so that the thirteenth is one too many.
    std::string script;
    for (int i = 1; i <= 12; ++i)
        script += fmt::format("light l{} 0 0 0\n", i);
    for (const auto& c : cases)
        script += std::string(c.line) + "\n";
    script += "SystemLog \"errors done\"\n";
    _log.Clear();
    ReadScript("errors.txt", script, L"errors done");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::vector<krwtest::LogCapture::Line> lines = LinesWith(c.error);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, LogType::Error);
        ExpectMessageAlone(lines[0].text, c.error);
    }

    // The same failing command run by the engine, and as the line of an object.
    _log.Clear();
    EXPECT_EQ(Run(L"applyMask nobody nomask"), CMD_ERROR);
    ParseHandler::ParseInfo objectLine(L"door", L"applyMask nobody nomask");
    ParseHandler::ParseLine_Immediate(-1, objectLine);
    const std::vector<krwtest::LogCapture::Line> lines = LinesWith(L"mask does not exist. name: 'nomask'");
    ASSERT_EQ(lines.size(), 2u);
    for (const krwtest::LogCapture::Line& line : lines)
        ExpectMessageAlone(line.text, L"mask does not exist. name: 'nomask'");
}

// A script line of thousands of characters is quoted whole by the errors that quote it.
TEST_F(CommandErrorLineTest, ErrorsQuoteALongLineWhole)
{
    const std::string filler(3000, 'x');
    const struct
    {
        std::string line;
        std::wstring error;
    } cases[] = {
        {"nosuchcommand " + filler, L"unmatched line: 'nosuchcommand " + std::wstring(3000, L'x') + L"'"},
        {"screen " + filler, L"Command: screen error. invalid tokens: screen " + std::wstring(3000, L'x')},
        {"if " + filler + " SystemLog \"never\"",
         L"condition expression: '" + std::wstring(3000, L'x') + L"' is not a boolean."},
    };
    std::string script;
    for (const auto& c : cases)
        script += c.line + "\n";
    script += "SystemLog \"long lines done\"\n";
    _log.Clear();
    ReadScript("long.txt", script, L"long lines done");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.error.substr(0, 40)));
        const std::vector<krwtest::LogCapture::Line> lines = LinesWith(c.error);
        ASSERT_EQ(lines.size(), 1u);
        ExpectMessageAlone(lines[0].text, c.error);
    }
}

} // namespace
