// The errors a command logs about its own line name the script and the line, as the line
// handler's errors do: a small game script read by the main parser, one failing command a
// line, and each error's first line ends with "(script /scripts/errors.txt, line N)".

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

TEST_F(CommandErrorLineTest, EachCommandErrorEndsItsFirstLineWithTheScriptAndLine)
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
        // The line handler's own error, which named its line before: once, not twice.
        {"bg", L"unmatched line: 'bg'"},
    };
    // Twelve lights first, so that the thirteenth is one too many.
    std::string script;
    for (int i = 1; i <= 12; ++i)
        script += fmt::format("light l{} 0 0 0\n", i);
    const int firstCaseLine = 13;
    for (const auto& c : cases)
        script += std::string(c.line) + "\n";
    script += "SystemLog \"errors done\"\n";
    _log.Clear();
    ReadScript("errors.txt", script, L"errors done");

    int lineNumber = firstCaseLine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::wstring origin = fmt::format(L"(script /scripts/errors.txt, line {})", lineNumber++);
        const std::vector<krwtest::LogCapture::Line> lines = LinesWith(c.error);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].type, LogType::Error);
        const std::wstring& text = lines[0].text;
        const std::wstring firstLine = text.substr(0, text.find(L'\n'));
        EXPECT_TRUE(firstLine.ends_with(L" " + origin)) << NHelper::toUtf8(text);
        // Once: the origin is not repeated anywhere in the line.
        EXPECT_EQ(text.find(origin), text.rfind(origin)) << NHelper::toUtf8(text);
    }
}

// A script line of thousands of characters is quoted by its first 1,024 and a count of the
// rest, whichever error quotes it: the log stays readable and its boxes small.
TEST_F(CommandErrorLineTest, ErrorsQuoteAtMostTheFirst1024CharactersOfALine)
{
    const std::string filler(3000, 'x');
    const struct
    {
        std::string line;
        const wchar_t* error;
    } cases[] = {
        {"nosuchcommand " + filler, L"unmatched line: 'nosuchcommand xxx"},
        {"screen " + filler, L"Command: screen error. invalid tokens: screen xxx"},
        {"if " + filler + " SystemLog \"never\"", L"condition expression: 'xxx"},
    };
    std::string script;
    for (const auto& c : cases)
        script += c.line + "\n";
    script += "SystemLog \"long lines done\"\n";
    _log.Clear();
    ReadScript("long.txt", script, L"long lines done");

    for (const auto& c : cases)
    {
        SCOPED_TRACE(NHelper::toUtf8(c.error));
        const std::vector<krwtest::LogCapture::Line> lines = LinesWith(c.error);
        ASSERT_EQ(lines.size(), 1u);
        const std::wstring& text = lines[0].text;
        const size_t clipped = text.find(L"... (");
        ASSERT_NE(clipped, std::wstring::npos) << NHelper::toUtf8(text.substr(0, 200));
        EXPECT_EQ(text.find(std::wstring(1025, L'x')), std::wstring::npos) << "more than the first 1,024 quoted";
        EXPECT_NE(text.find(L" more characters)", clipped), std::wstring::npos);
        EXPECT_LT(text.size(), 1024u + 200u) << NHelper::toUtf8(text.substr(0, 200));
    }
}

TEST_F(CommandErrorLineTest, ALineOfAnotherSourceNamesItsSourceAndWorkOutsideALineNamesNothing)
{
    // The same failing command outside any script line (called by the engine itself): no origin.
    _log.Clear();
    EXPECT_EQ(Run(L"applyMask nobody nomask"), CMD_ERROR);
    std::vector<krwtest::LogCapture::Line> lines = LinesWith(L"mask does not exist. name: 'nomask'");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.find(L"(script "), std::wstring::npos) << NHelper::toUtf8(lines[0].text);
    EXPECT_EQ(lines[0].text.find(L"(source "), std::wstring::npos) << NHelper::toUtf8(lines[0].text);

    Log(LogType::Error, L"an error of the engine's own");
    lines = LinesWith(L"an error of the engine's own");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, L"an error of the engine's own");

    // A line an object runs names the object.
    _log.Clear();
    ParseHandler::ParseInfo objectLine(L"door", L"applyMask nobody nomask");
    ParseHandler::ParseLine_Immediate(-1, objectLine);
    lines = LinesWith(L"mask does not exist. name: 'nomask'");
    ASSERT_EQ(lines.size(), 1u);
    const std::wstring firstLine = lines[0].text.substr(0, lines[0].text.find(L'\n'));
    EXPECT_TRUE(firstLine.ends_with(L" (source obj: 'door')")) << NHelper::toUtf8(lines[0].text);
}

TEST_F(CommandErrorLineTest, WarningsOfALineNameItToo)
{
    // A block comment the script never closes: the warning names the line that opened it.
    _log.Clear();
    ReadScript("warned.txt", "SystemLog \"warned done\"\n/* notes\nnever closed\n", L"warned done");
    for (int tick = 0; tick < 5; ++tick)
        Advance(20);
    const std::vector<krwtest::LogCapture::Line> lines = LinesWith(L"block comment is never closed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].type, LogType::Warning);
    EXPECT_TRUE(lines[0].text.ends_with(L" (script /scripts/warned.txt, line 2)")) << NHelper::toUtf8(lines[0].text);
}

} // namespace
