// A picture that is not there, asked for by a script line, in the whole engine: the log's
// errors and the error boxes' stacks name that script and line, although the file fails on
// the loader's worker while the parser waits with the line half-read.

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/LogMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using krw::LogType;

TEST(FetchErrorLineTest, AMissingPictureNamesTheLineThatAskedForIt)
{
    krwtest::EngineHarness engine;
    engine.game.Data("Scripts/main.txt", "// the picture on line 4 is not there\n"
                                         "SystemLog \"one\"\n"
                                         "SystemLog \"two\"\n"
                                         "bg back missing_picture.png\n"
                                         "SystemLog \"after the picture\"\n");
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    // The file fails on the loader's worker: real time passes between the ticks, until the
    // script has gone on or a long while has passed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!log.Contains(L"after the picture") && std::chrono::steady_clock::now() < until)
    {
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(log.Contains(L"after the picture"));
    // A worker's error reaches its box in the next tick.
    engine.clock.AdvanceMs(21);
    engine.Core().Update();

    std::vector<std::wstring> errors;
    for (const krwtest::LogCapture::Line& line : log.Lines())
        if (line.type == LogType::Error && line.text.find(L"missing_picture.png") != std::wstring::npos)
            errors.push_back(line.text);
    // The worker's failure, then the line's second run finding the file failed.
    ASSERT_EQ(errors.size(), 2u);
    for (const std::wstring& error : errors)
        EXPECT_NE(error.find(L"(script /scripts/main.txt, line 4)"), std::wstring::npos) << NHelper::toUtf8(error);

    std::vector<std::string> boxes;
    for (const std::string& box : engine.app.ErrorBoxes())
        if (box.find("missing_picture.png") != std::string::npos)
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    for (const std::string& box : boxes)
        EXPECT_NE(box.find("/scripts/main.txt (id: 0, source id: -1) line: 4\ncmd: bg back missing_picture.png\n"),
                  std::string::npos)
            << box;
}

} // namespace
