// A picture that is not there, asked for by a script line, in the whole engine: the log's
// errors are their own texts, and the error boxes' stacks name that script and line, although
// the file fails on the loader's worker while the parser waits with the line half-read.

#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/LogMgr.h"
#include "support/EngineHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using krw::LogType;

TEST(FetchErrorLineTest, AMissingPictureIsItsOwnTextAndTheBoxesNameTheLine)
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
    const std::wstring expected[] = {
        L"\n[TriggerFetchResource_IfNeeded] FAILED. filepath:'/images/missing_picture.png' \n\n\n(Kirrow/src/",
        L"failed to load: '/images/missing_picture.png'\n(Kirrow/src/",
    };
    for (size_t i = 0; i < errors.size(); ++i)
    {
        EXPECT_TRUE(errors[i].starts_with(expected[i])) << NHelper::toUtf8(errors[i]);
        EXPECT_EQ(errors[i].find(L"/scripts/main.txt"), std::wstring::npos) << NHelper::toUtf8(errors[i]);
    }

    std::vector<std::string> boxes;
    for (const std::string& box : engine.app.ErrorBoxes())
        if (box.find("missing_picture.png") != std::string::npos)
            boxes.push_back(box);
    // The stack names the read position: line 3 while the line waits for its file (it is not
    // finished), line 4 while it runs again.
    ASSERT_EQ(boxes.size(), 2u);
    const char* const positions[] = {"line: 3", "line: 4"};
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_NE(boxes[i].find(std::string("/scripts/main.txt (id: 0, source id: -1) ") + positions[i] +
                                "\ncmd: bg back missing_picture.png\n"),
                  std::string::npos)
            << boxes[i];
}

// A line of many failing segments: each segment's error quotes its own segment whole, and
// each error's box lists the line the script is on by its first 1,024 characters. Quoted
// whole, every box would hold the whole line, and the boxes together the line times the
// number of its segments (a script line of 400 KB with 100,000 failing segments: 40 GB).
TEST(FetchErrorLineTest, EachBoxOfALongLineOfFailingSegmentsQuotesItsBeginning)
{
    constexpr int kSegments = 300;
    std::string line;
    for (int i = 0; i < kSegments; ++i)
        line += (i ? " | " : "") + ("zz" + std::to_string(i) + "_" + std::string(300, 'q'));
    krwtest::EngineHarness engine;
    engine.game.Data("Scripts/main.txt", "// many errors on line 2\n" + line + "\nSystemLog \"after the line\"\n");
    krwtest::LogCapture log;
    ASSERT_TRUE(engine.Init());
    for (int tick = 0; tick < 200 && !log.Contains(L"after the line"); ++tick)
    {
        engine.clock.AdvanceMs(21);
        engine.Core().Update();
    }
    ASSERT_TRUE(log.Contains(L"after the line"));
    engine.clock.AdvanceMs(21);
    engine.Core().Update();

    const std::wstring lastSegment = L"zz" + std::to_wstring(kSegments - 1) + L"_" + std::wstring(300, L'q');
    EXPECT_EQ(log.Count(L"unmatched line: '" + lastSegment + L"'\n("), 1u);
    const std::string quoted = "line: 2\ncmd: " + line.substr(0, 1024) + "... (" +
                               std::to_string(line.size() - 1024) + " more characters)\n";
    size_t boxes = 0;
    size_t largest = 0;
    for (const std::string& box : engine.app.ErrorBoxes())
        if (box.find("unmatched line: 'zz") != std::string::npos)
        {
            ++boxes;
            largest = std::max(largest, box.size());
            EXPECT_NE(box.find(quoted), std::string::npos) << box.substr(0, 2000);
        }
    EXPECT_EQ(boxes, size_t{kSegments});
    EXPECT_LT(largest, size_t{4096}) << "a box holds the line whole, " << line.size() << " bytes";
}

} // namespace
