#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>

using namespace krw;

TEST(LogEntry, FallbackGoesToLibraryStreamsByType)
{
    std::ostringstream debug, warning, error;
    LibraryOutput::ScopedRedirect d(LibraryOutput::Stream::Debug, &debug);
    LibraryOutput::ScopedRedirect w(LibraryOutput::Stream::Warning, &warning);
    LibraryOutput::ScopedRedirect e(LibraryOutput::Stream::Error, &error);
    krwtest::LogCapture capture;

    Log(LogType::Info, L"info line");
    Log(LogType::Warning, L"warn line");
    Log(LogType::Error, L"err line");
    Log(LogType::Verbose, L"verbose line");

    EXPECT_EQ(debug.str(), "info line\nverbose line\n");
    EXPECT_EQ(warning.str(), "warn line\n");
    EXPECT_EQ(error.str(), "err line\n");
    ASSERT_EQ(capture.Lines().size(), 4u);
    EXPECT_EQ(capture.Lines()[2].type, LogType::Error);
}

TEST(LogEntry, EscapeFormatBracesDoublesBraces)
{
    EXPECT_EQ(EscapeFormatBraces(std::wstring_view(L"a{b}c{{")), L"a{{b}}c{{{{");
    EXPECT_EQ(EscapeFormatBraces(std::string_view("{}")), "{{}}");
}

namespace {

// An origin built when asked, counting how often it was.
struct CountedOrigin
{
    std::wstring text;
    int asked = 0;
};

std::wstring DescribeCounted(const void* context)
{
    auto& origin = *static_cast<CountedOrigin*>(const_cast<void*>(context));
    ++origin.asked;
    return origin.text;
}

} // namespace

TEST(LogOrigin, ErrorsAndWarningsInAScopeEndTheirFirstLineWithIt)
{
    krwtest::LogCapture capture;
    CountedOrigin origin{L"script /scripts/start.txt, line 3"};
    {
        const LogOriginScope scope(&DescribeCounted, &origin);
        // Nothing is built until a line needs it.
        EXPECT_EQ(origin.asked, 0);
        Log(LogType::Info, L"info line");
        Log(LogType::Verbose, L"verbose line");
        EXPECT_EQ(origin.asked, 0);

        const struct
        {
            LogType type;
            std::wstring text;
            std::wstring logged;
        } cases[] = {
            {LogType::Error, L"mask does not exist. name: 'nomask'",
             L"mask does not exist. name: 'nomask' (script /scripts/start.txt, line 3)"},
            {LogType::Warning, L"a warning", L"a warning (script /scripts/start.txt, line 3)"},
            {LogType::Error, L"first\nsecond\n(Kirrow/src/a.cpp:3:Load)",
             L"first (script /scripts/start.txt, line 3)\nsecond\n(Kirrow/src/a.cpp:3:Load)"},
            {LogType::Error, L"\n[Fetch] FAILED. filepath:'/images/a.png' \n\n",
             L"\n[Fetch] FAILED. filepath:'/images/a.png' (script /scripts/start.txt, line 3) \n\n"},
            // Named already (an origin carried along): not a second time.
            {LogType::Error, L"unmatched line: 'bg' (script /scripts/start.txt, line 3)\nbg takes 3 to 7 words",
             L"unmatched line: 'bg' (script /scripts/start.txt, line 3)\nbg takes 3 to 7 words"},
        };
        for (const auto& c : cases)
        {
            capture.Clear();
            Log(c.type, c.text);
            ASSERT_EQ(capture.Lines().size(), 1u);
            EXPECT_EQ(capture.Lines()[0].text, c.logged);
            // The text handed over whole takes the same way.
            capture.Clear();
            Logf(c.type, L"{}", c.text);
            ASSERT_EQ(capture.Lines().size(), 1u);
            EXPECT_EQ(capture.Lines()[0].text, c.logged);
        }
        capture.Clear();
        Log(LogType::Error, std::wstring());
        EXPECT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].text, L"") << "an empty text stays empty";
    }
    capture.Clear();
    Log(LogType::Error, L"after the scope");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, L"after the scope");
    EXPECT_EQ(CurrentLogOrigin(), L"");
}

TEST(LogOrigin, TheInnermostScopeThatNamesSomethingWins)
{
    krwtest::LogCapture capture;
    CountedOrigin outer{L"script /scripts/start.txt, line 7"};
    CountedOrigin silent{L""};
    const std::wstring fixed = L"source obj: 'door'";
    const LogOriginScope outerScope(&DescribeCounted, &outer);
    {
        // A scope that names nothing (a line from nowhere) leaves the word to the one around it.
        const LogOriginScope silentScope(&DescribeCounted, &silent);
        EXPECT_EQ(CurrentLogOrigin(), L"script /scripts/start.txt, line 7");
        {
            const LogOriginScope inner(fixed);
            EXPECT_EQ(CurrentLogOrigin(), L"source obj: 'door'");
            Log(LogType::Error, L"inner");
        }
        EXPECT_EQ(CurrentLogOrigin(), L"script /scripts/start.txt, line 7");
    }
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].text, L"inner (source obj: 'door')");

    // Another thread is outside every scope of this one; an origin taken along names it there.
    const std::wstring taken = CurrentLogOrigin();
    capture.Clear();
    std::thread([&taken] {
        Log(LogType::Error, L"worker alone");
        const LogOriginScope carried(taken);
        Log(LogType::Error, L"worker for the line");
    }).join();
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].text, L"worker alone");
    EXPECT_EQ(capture.Lines()[1].text, L"worker for the line (script /scripts/start.txt, line 7)");
}

TEST(LogOrigin, ALineLoggedWhileTheOriginIsBuiltGetsNone)
{
    krwtest::LogCapture capture;
    const LogOriginScope scope(
        [](const void*) {
            Log(LogType::Error, L"logged by the describing code");
            return std::wstring(L"script /scripts/a.txt, line 1");
        },
        nullptr);
    Log(LogType::Error, L"outer");
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].text, L"logged by the describing code");
    EXPECT_EQ(capture.Lines()[1].text, L"outer (script /scripts/a.txt, line 1)");
}

TEST(FailedCheck, TextHasFixedLayoutAndStableFilePrefix)
{
    EXPECT_EQ(BuildFailedCheckText("x > 0", "/home/u/Kirrow/src/a.cpp", 12, "Run", ""),
              "FAILED CHECK: x > 0 \n\nFILE: Kirrow/src/a.cpp \nLINE: 12 \nFUNCTION:Run\n");
    EXPECT_EQ(BuildFailedCheckText("false", "Kirrow/src/b.cpp", 7, "Go", "more"),
              "FAILED CHECK: false \n\nFILE: Kirrow/src/b.cpp \nLINE: 7 \nFUNCTION:Go\nINFO: more\n");
    // The compiled-in path of this very file starts at the product folder.
    EXPECT_EQ(StripSourcePathPrefix(__FILE__).rfind("Kirrow/tests/", 0), 0u);
}

TEST(FailedCheck, AppendSourceLocationAddsParenthesisedLine)
{
    EXPECT_EQ(AppendSourceLocation(L"failed to load: 'x'", "Kirrow/src/a.cpp:3:Load"),
              L"failed to load: 'x'\n(Kirrow/src/a.cpp:3:Load)");
}
