#include "resources/LogMgr.h"

#include "core/CoreHelper.h"
#include "core/ReleaseVersion.h"
#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "resources/XmlFile.h"
#include "support/GameFolder.h"
#include "support/FullStderrPipe.h"
#include "support/StderrPipe.h"
#include "support/RecordingApp.h"
#include "support/ScopedCoreVars.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <chrono>
#include <thread>

#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

using namespace krw;

namespace {

constexpr std::string_view kClosingLine = "destroying CLogMgr\n";

class LogMgrTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        log.reset();
        session.reset();
        // Opening a log sends later fallback output to stdout for the rest of the process.
        ResetLogOpenedOnceForTest();
    }

    // Starts the loader on the game folder (settings.xml with the given Settings
    // attributes) and opens a log of type LogMgr on it.
    template <typename LogMgr = CLogMgr>
    LogMgr& Start(std::string_view settingsAttributes = {})
    {
        game.Settings(settingsAttributes);
        session = std::make_unique<krwtest::LoaderSession>(game);
        EXPECT_TRUE(session->Started());
        auto created = std::make_unique<LogMgr>(session->Loader());
        LogMgr& result = *created;
        log = std::move(created);
        // A line logged with wait drops the lines queued before it: the header is let out
        // first, so that every case starts after it.
        const std::string headerEnd =
            "Engine Usage: " + std::to_string(CoreHelper::CoreVars().runMode.load()) + "\n";
        for (int i = 0; i < 10000 && result.IsOpen() && LogText().find(headerEnd) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return result;
    }

    std::string LogText() const { return game.ReadWritten("debug.txt"); }

    // What follows the header.
    std::string Body() const
    {
        const std::string text = LogText();
        const std::string headerEnd = "Engine Usage: " + std::to_string(CoreHelper::CoreVars().runMode.load()) + "\n";
        const size_t at = text.find(headerEnd);
        return at == std::string::npos ? "<no header>" : text.substr(at + headerEnd.size());
    }

    krwtest::ScopedCoreVars coreVars{krwtest::AsCoreThread{1}};
    krwtest::GameFolder game;
    std::unique_ptr<krwtest::LoaderSession> session;
    std::unique_ptr<CLogMgr> log;
};

TEST_F(LogMgrTest, FileStartsWithHeaderAndEndsWithClosingLine)
{
    Start();
    log->Close();

    const std::string text = LogText();
    const std::string path = NHelper::toUtf8(game.WriteDirectory()) + "debug.txt";
    const std::regex header(R"(log created \(d-m-y\): \d\d-\d\d-\d{4} \d\d:\d\d:\d\d\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, header, std::regex_constants::match_continuous)) << text;
    EXPECT_EQ(text.substr(match.length()),
              "filepath: " + path + " \n\nCore Version: " + std::string(kReleaseVersion) + "\nEngine Usage: 1\n" + std::string(kClosingLine));
}

// A link named debug.txt (planted to make the log overwrite another file) is replaced by the
// log; the file it pointed at stays as it was.
TEST_F(LogMgrTest, ALinkNamedAsTheLogIsReplacedNotWrittenThrough)
{
    krwtest::TempDir outside;
    const std::filesystem::path target = outside.WriteFile("precious.txt", "precious");
    game.Settings();
    std::filesystem::create_directories(game.WritePath());
    std::filesystem::create_symlink(target, game.WritePath() / "debug.txt");
    Start();
    log->LogActual(L"a line", LogType::Info, true);
    log->Close();

    EXPECT_EQ(outside.ReadFile("precious.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(game.WritePath() / "debug.txt")));
    EXPECT_NE(LogText().find("a line\n"), std::string::npos) << LogText();
}

TEST_F(LogMgrTest, LinesAreWrittenWithTheirPrefixAndOneLineFeed)
{
    struct Case
    {
        LogType type;
        std::wstring text;
        std::string inFile;
    };
    const Case cases[] = {
        {LogType::Info, L"plain", "plain\n"},
        {LogType::Warning, L"careful", "(warning) careful\n"},
        {LogType::Error, L"broken\n", "(error) broken\n"},
        // The prefix goes in front of the whole text, line breaks it begins with included.
        {LogType::Error, L"\n[GetResource] failed \n\n", "(error) \n[GetResource] failed \n\n"},
        {LogType::Warning, L"\n\nlate", "(warning) \n\nlate\n"},
        // Only an empty text is left out: blanks and line breaks alone are a line.
        {LogType::Error, L"\n", "(error) \n"},
        {LogType::Error, L" \n\n ", "(error)  \n\n \n"},
        {LogType::Warning, L"\t", "(warning) \t\n"},
        {LogType::Info, L" ", " \n"},
        {LogType::Info, L"\n\nseparated", "\n\nseparated\n"},
        {LogType::Info, L"", ""},
        {LogType::Verbose, L"chatty", ""},
        {LogType::Info, L"two\nlines", "two\nlines\n"},
        {LogType::Info, L"caf\u00e9 \u3042", "caf\xc3\xa9 \xe3\x81\x82\n"},
    };
    Start();
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    std::string expected;
    for (const Case& c : cases)
    {
        log->LogActual(c.text, c.type, false);
        expected += c.inFile;
    }
    log->Close();
    krwtest::WaitForStderrCopy();
    const std::string debuggerOutput = testing::internal::GetCapturedStderr();

    EXPECT_EQ(Body(), expected + std::string(kClosingLine));
    // Every line, verbose ones too, reaches the debugger output.
    EXPECT_NE(debuggerOutput.find("chatty\n"), std::string::npos);
    EXPECT_NE(debuggerOutput.find("(warning) careful\n"), std::string::npos);
}

TEST_F(LogMgrTest, CoreThreadLibraryOutputBecomesExternBlocksBeforeTheNextLine)
{
    using LibraryOutput::Stream;
    Start();
    log->LogActual(L"first", LogType::Info, false);
    LibraryOutput::PrintLine(Stream::Debug, "library says");
    LibraryOutput::PrintLine(Stream::Error, "library fails");
    std::thread([&] {
        // A worker's own library output is not captured, and its lines carry none of the
        // core thread's.
        testing::internal::CaptureStdout();
        LibraryOutput::PrintLine(Stream::Debug, "worker library output");
        testing::internal::GetCapturedStdout();
        log->LogActual(L"from a worker", LogType::Info, false);
    }).join();
    log->LogActual(L"second", LogType::Info, false);
    log->Close();

    EXPECT_EQ(Body(), "first\nfrom a worker\n"
                      "\n<<extern>>\nlibrary says\n\n"
                      "(error) \n<<extern>>\nlibrary fails\n\n"
                      "second\n" +
                          std::string(kClosingLine));
}

TEST_F(LogMgrTest, LibraryOutputWaitsForTheCoreThreadToBeRecorded)
{
    CoreHelper::CoreVars().core_thread_id = std::thread::id();
    Start();
    LibraryOutput::PrintLine(LibraryOutput::Stream::Warning, "early");
    log->LogActual(L"before the core starts", LogType::Info, false);
    CoreHelper::CoreVars().core_thread_id = std::this_thread::get_id();
    log->LogActual(L"after", LogType::Info, false);
    log->Close();

    EXPECT_EQ(Body(), "before the core starts\n\n<<extern>>\nearly\n\nafter\n" + std::string(kClosingLine));
}

TEST_F(LogMgrTest, DisabledDebugLogLeavesOlderFileButKeepsPopups)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    game.Temp().WriteFile("write/debug.txt", "older run");
    Start(R"(disableDebugLog="true")");
    log->LogActual(L"bad thing", LogType::Error, true);
    EXPECT_FALSE(CLogMgr::WriteLineAtOnce("a line of the exit watchdog\n"));
    log->Close();

    EXPECT_EQ(LogText(), "older run");
    EXPECT_EQ(app.ErrorBoxes().size(), 1u);
}

TEST_F(LogMgrTest, SkipFlagLeavesOutInfoAndWarningUnlessLogDuringSkip)
{
    struct Case
    {
        const char* settings;
        std::string body;
    };
    const Case cases[] = {
        {"", "header written\n(error) e\n"},
        {R"(logDuringSkip="false")", "header written\n(error) e\n"},
        {R"(logDuringSkip="true")", "header written\ni\n(warning) w\n(error) e\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        log.reset();
        session.reset();
        // Open saved the settings to the write directory; that copy would shadow this case's.
        std::filesystem::remove(game.WritePath() / "settings.xml");
        Start(c.settings);
        // Logged before skipping starts: written whatever the settings.
        log->LogActual(L"header written", LogType::Info, true);
        log->SetTextSkipActive(true);
        log->LogActual(L"i", LogType::Info, false);
        log->LogActual(L"w", LogType::Warning, false);
        log->LogActual(L"e", LogType::Error, false);
        log->SetTextSkipActive(false);
        log->Close();
        EXPECT_EQ(Body(), c.body + std::string(kClosingLine));
    }
}

// A log whose worker a test can hold, so lines wait in the queue while flags change.
class HoldableLogMgr : public CLogMgr
{
public:
    using CLogMgr::CLogMgr;
    using CLogMgr::SetWriterSilenceBound;
    // Jobs queued from now on wait until the returned function is called (once). Returns
    // once the worker holds: a writing job still lingering for more lines takes none after it.
    std::function<void()> HoldWorker()
    {
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        auto held = std::make_shared<std::promise<void>>();
        std::future<void> holding = held->get_future();
        EXPECT_TRUE(QueueWorkerJob([opened, held] {
            held->set_value();
            opened.wait();
        }));
        holding.wait();
        return [gate] { gate->set_value(); };
    }
};

TEST_F(LogMgrTest, ALineIsJudgedByTheSkipFlagOfTheMomentItWasLogged)
{
    HoldableLogMgr& holdable = Start<HoldableLogMgr>();
    std::function<void()> release = holdable.HoldWorker();
    holdable.SetTextSkipActive(true);
    holdable.LogActual(L"during skip", LogType::Info, false);
    holdable.SetTextSkipActive(false);
    holdable.LogActual(L"after skip", LogType::Info, false);
    release();

    release = holdable.HoldWorker();
    holdable.LogActual(L"before skip", LogType::Warning, false);
    holdable.SetTextSkipActive(true);
    release();
    holdable.LogActual(L"skipping", LogType::Info, false);
    holdable.SetTextSkipActive(false);
    holdable.Close();

    EXPECT_EQ(Body(), "after skip\n(warning) before skip\n" + std::string(kClosingLine));
}

TEST_F(LogMgrTest, WaitReturnsOnceItsLineIsWritten)
{
    Start();
    log->LogActual(L"last", LogType::Warning, true);
    EXPECT_EQ(Body(), "(warning) last\n");
}

// A wait on the log ends once the lines queued before it are written, while another thread
// goes on logging. The other thread keeps a few lines ahead of the worker, so every pass of
// the worker finds more lines; the lines it logs are bounded, so the case ends either way.
TEST_F(LogMgrTest, AWaitEndsWhileAnotherThreadKeepsLogging)
{
    struct Case
    {
        const char* name;
        std::function<void(CLogMgr&)> wait;
        std::string written;
    };
    const Case cases[] = {
        {"a line that waits", [](CLogMgr& log) { log.LogActual(L"waited", LogType::Warning, true); },
         "(warning) waited\n"},
        {"a wait for the lines before",
         [](CLogMgr& log) {
             log.LogActual(L"queued before", LogType::Warning, false);
             log.WaitUntilWritten();
         },
         "(warning) queued before\n"},
        {"a failed check", [](CLogMgr& log) { log.LogFailedCheck(L"FAILED CHECK: checked"); },
         "FAILED CHECK: checked\n"},
    };
    constexpr int kLines = 40000;
    constexpr int kLinesAhead = 50;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLogMgr& started = Start();
        const std::filesystem::path file = NHelper::toUtf8(game.WriteDirectory()) + "debug.txt";
        const auto fileSize = [&] {
            std::error_code error;
            const std::uintmax_t size = std::filesystem::file_size(file, error);
            return error ? std::uintmax_t(0) : size;
        };
        std::atomic<bool> stop{false};
        std::atomic<int> logged{0};
        std::atomic<bool> ranOut{false};
        std::thread logger([&] {
            std::uintmax_t seen = fileSize();
            for (int i = 0; i < kLines && !stop.load(); ++i)
            {
                // Every few lines, on only once the worker wrote more.
                if (i > 0 && i % kLinesAhead == 0)
                {
                    while (!stop.load() && fileSize() <= seen)
                        std::this_thread::yield();
                    seen = fileSize();
                }
                started.LogActual(L"busy", LogType::Info, false);
                logged = i + 1;
            }
            ranOut = !stop.load();
        });
        while (logged.load() < 4 * kLinesAhead && !ranOut.load())
            std::this_thread::yield();

        c.wait(started);
        const bool loggerRanOut = ranOut.load();
        const std::string text = LogText();
        stop = true;
        logger.join();

        EXPECT_FALSE(loggerRanOut) << "the wait ended only once the other thread stopped logging; lines logged: "
                                   << logged.load();
        EXPECT_NE(text.find(c.written), std::string::npos);
        log.reset();
        session.reset();
    }
}

// A pipe nobody reads as stderr, full: every line still reaches debug.txt, and the wait for
// them and the close end. The writer's copy to stderr waited for a reader, and the file, the
// wait and the close with it.
TEST_F(LogMgrTest, AStderrNobodyReadsHoldsUpNoLineNorTheClose)
{
    Start();
    std::string expected;
    {
        krwtest::FullStderrPipe full;
        ASSERT_TRUE(full.Made());
        std::future<void> done = std::async(std::launch::async, [this, &expected] {
            for (int i = 0; i < 200; ++i)
            {
                log->LogActual(fmt::format(L"line {} of those stderr does not take", i), LogType::Info, false);
                expected += fmt::format("line {} of those stderr does not take\n", i);
            }
            log->WaitUntilWritten();
            log->Close();
        });
        // A bound on a hang, not on speed: a writer held by the pipe is let go before the case fails.
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        {
            while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                full.Drain();
            FAIL() << "the log waited for a reader of stderr";
        }
    }
    EXPECT_EQ(Body(), expected + std::string(kClosingLine));
}

// A writer that writes nothing (held here) ends a wait for it, and the close, after the
// writer's bound, with a line that names the wait on debug.txt and on stderr; the log it
// closes gives up the instance and the entry point and lives on.
TEST_F(LogMgrTest, AWriterThatWritesNothingEndsTheWaitForItWithALineNamingIt)
{
    struct Case
    {
        const char* name;
        bool instance;
        std::function<void(CLogMgr&)> wait;
        std::string line;
    };
    const Case cases[] = {
        {"a wait", false, [](CLogMgr& log) { log.WaitUntilWritten(); },
         "(warning) CLogMgr::WaitUntilWritten: the log's writer wrote nothing for 0.2 s (lines not written: 1); the "
         "wait ends without them\n"},
        {"the close", false, [](CLogMgr& log) { log.Close(); },
         "(warning) CLogMgr::Close: the log's writer wrote nothing for 0.2 s (lines not written: 2); the close goes "
         "on without them\n"},
        {"the close of the instance", true, [](CLogMgr& log) { log.Close(); },
         "(warning) CLogMgr::Close: the log's writer wrote nothing for 0.2 s (lines not written: 2); the close goes "
         "on without them\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HoldableLogMgr& holdable = Start<HoldableLogMgr>();
        CLogMgr* instance = nullptr;
        if (c.instance)
        {
            instance = log.release();
            CLogMgr::InstallInstance(std::unique_ptr<CLogMgr>(instance));
        }
        holdable.SetWriterSilenceBound(std::chrono::milliseconds(200));
        std::function<void()> release = holdable.HoldWorker();
        holdable.LogActual(L"held", LogType::Info, false);
        krwtest::StderrPipe stderrText;
        c.wait(holdable);
        const std::string err = stderrText.Take();

        EXPECT_EQ(Body(), c.line);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        if (c.instance)
        {
            EXPECT_FALSE(CLogMgr::Exists());
            EXPECT_EQ(GetLogRoute(), nullptr);
        }
        release();
        // The writer is let go: the log may go now.
        if (c.instance)
            delete instance;
        log.reset();
        session.reset();
    }
}

TEST_F(LogMgrTest, ClearRemainingLogsDropsQueuedLinesOnly)
{
    Start();
    log->LogActual(L"written", LogType::Info, true);
    log->ClearRemainingLogs();
    log->Close();

    const std::string body = Body();
    EXPECT_EQ(body.rfind("written\n", 0), 0u);
    EXPECT_NE(body.find("ClearRemainingLogs\n"), std::string::npos);
}

// A text the caller gives up is written as a copied one would be, and as one through the
// entry point: the same prefix, a line feed where the text does not end with one, nothing
// for an empty or verbose line.
TEST_F(LogMgrTest, ATextGivenUpIsWrittenAsACopiedTextIs)
{
    const struct
    {
        LogType type;
        const wchar_t* text;
        std::string inFile;
    } cases[] = {
        {LogType::Info, L"plain", "plain\n"},
        {LogType::Error, L"broken\n", "(error) broken\n"},
        {LogType::Error, L"\n[GetResource] failed \n\n", "(error) \n[GetResource] failed \n\n"},
        {LogType::Error, L" \n\n ", "(error)  \n\n \n"},
        {LogType::Info, L"", ""},
        {LogType::Verbose, L"chatty", ""},
        {LogType::Warning, L"two\nlines", "(warning) two\nlines\n"},
    };
    Start();
    std::string expected;
    for (const auto& c : cases)
    {
        log->LogActual(c.text, c.type, false);
        log->LogActualOwned(std::wstring(c.text), c.type, false);
        Log(c.type, std::wstring(c.text));
        expected += c.inFile + c.inFile + c.inFile;
    }
    log->Close();
    EXPECT_EQ(Body(), expected + std::string(kClosingLine));
}

// A closed log writes nothing, wherever the line comes from; once the log manager is gone,
// lines go to the fallback output, standard output after a log was opened.
TEST_F(LogMgrTest, LinesAfterCloseAreDroppedUntilTheLogManagerIsGone)
{
    Start();
    log->Close();
    testing::internal::CaptureStdout();
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    Log(LogType::Warning, L"late through the entry point");
    log->LogActual(L"late to the manager", LogType::Info, false);
    log->LogActualOwned(L"late and given up", LogType::Info, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    krwtest::WaitForStderrCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LogText().find("late"), std::string::npos);

    log.reset();
    testing::internal::CaptureStdout();
    Log(LogType::Info, L"after the log manager");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after the log manager\n");
}

// A line of a thread that must not wait on the log (the exit watchdog) goes into the file at
// once, past the lines queued for a writer that is busy elsewhere, and after the closing line
// once the log is closed; not once the log manager is gone.
TEST_F(LogMgrTest, ALineWrittenAtOnceReachesTheFileWithoutTheWriter)
{
    HoldableLogMgr& holdable = Start<HoldableLogMgr>();
    std::function<void()> release = holdable.HoldWorker();
    holdable.LogActual(L"queued", LogType::Info, false);
    EXPECT_TRUE(CLogMgr::WriteLineAtOnce("at once\n"));
    EXPECT_EQ(Body(), "at once\n");
    release();
    holdable.Close();
    EXPECT_TRUE(CLogMgr::WriteLineAtOnce("after the close\n"));
    EXPECT_EQ(Body(), "at once\nqueued\n" + std::string(kClosingLine) + "after the close\n");

    log.reset();
    EXPECT_FALSE(CLogMgr::WriteLineAtOnce("after the log manager\n"));
    EXPECT_EQ(LogText().find("after the log manager"), std::string::npos);
}

TEST_F(LogMgrTest, EntryPointReachesTheLogUntilItIsDestroyed)
{
    Start();
    EXPECT_EQ(GetLogRoute(), log.get());
    Logf(LogType::Warning, L"through {}", L"Log");
    log->Close();
    EXPECT_EQ(GetLogRoute(), log.get());
    EXPECT_EQ(Body(), "(warning) through Log\n" + std::string(kClosingLine));
    log.reset();
    EXPECT_EQ(GetLogRoute(), nullptr);
}

TEST_F(LogMgrTest, MemoryLogKeepsLinesOutsideApplicationMode)
{
    struct Case
    {
        int runMode;
        std::wstring memory;
    };
    const Case cases[] = {
        {0, L"(warning) kept\n"},
        {1, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.runMode);
        log.reset();
        session.reset();
        CoreHelper::CoreVars().runMode = c.runMode;
        Start();
        log->LogActual(L"header written", LogType::Info, true);
        log->GetMemoryLog(true);
        log->LogActual(L"kept", LogType::Warning, true);
        EXPECT_EQ(log->GetMemoryLog(false), c.memory);
        EXPECT_EQ(log->GetMemoryLog(true), c.memory);
        EXPECT_EQ(log->GetMemoryLog(false), L"");
    }
}

TEST_F(LogMgrTest, UpdateOffTheCoreThreadIsAFailedCheck)
{
    Start();
    std::thread([&] { log->Update(); }).join();
    log->Close();

    EXPECT_NE(Body().find("FAILED CHECK: CoreHelper::CoreVars().core_thread_id == std::this_thread::get_id() \n\n"
                          "FILE: Kirrow/src/resources/LogMgr.cpp \n"),
              std::string::npos);
}

// Settings that cannot be loaded open no log: the lines it is given are dropped.
TEST_F(LogMgrTest, UnloadableSettingsOpenNothingAndLinesAreDropped)
{
    session = std::make_unique<krwtest::LoaderSession>(game);
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    log = std::make_unique<CLogMgr>(session->Loader());
    krwtest::WaitForStderrCopy();
    testing::internal::GetCapturedStderr();

    EXPECT_FALSE(log->IsOpen());
    EXPECT_FALSE(game.WrittenExists("debug.txt"));
    testing::internal::CaptureStdout();
    krwtest::WaitForStderrCopy();
    testing::internal::CaptureStderr();
    Log(LogType::Error, L"nowhere");
    log->LogActual(L"nowhere either", LogType::Info, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    krwtest::WaitForStderrCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogMgrTest, UnwritableFileIsReportedAndTheLogGoesOn)
{
    CoreHelper::CoreVars().runMode = 0;
    game.Settings();
    session = std::make_unique<krwtest::LoaderSession>(game);
    std::ostringstream libraryDebug;
    {
        LibraryOutput::ScopedRedirect redirect(LibraryOutput::Stream::Debug, &libraryDebug);
        // The write directory itself is a folder, not a file that can be opened.
        log = std::make_unique<CLogMgr>(session->Loader(), game.WriteDirectory());
        log->LogActual(L"still logged", LogType::Info, true);
        log->Close();
    }
    EXPECT_EQ(libraryDebug.str(), "Cannot write debug file. filepath:" + NHelper::toUtf8(game.WriteDirectory()) + "\n");
    EXPECT_NE(log->GetMemoryLog(false).find(L"still logged\n"), std::wstring::npos);
}

// Holds the process's file size limit at a number of bytes while it lives, as a full disk
// would stop the log (EFBIG instead of ENOSPC); the signal such a write raises is ignored
// meanwhile.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &_old);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &_oldAction);
        rlimit limited = _old;
        limited.rlim_cur = bytes;
        _set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &_old);
        sigaction(SIGXFSZ, &_oldAction, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool Set() const { return _set; }

private:
    rlimit _old{};
    struct sigaction _oldAction{};
    bool _set = false;
};

// Once the file refuses a write, later lines skip the file without any report, also after
// the file system takes bytes again; the memory log goes on.
TEST_F(LogMgrTest, AFileThatRefusesAWriteIsSkippedFromThenOnWithoutAReport)
{
    CoreHelper::CoreVars().runMode = 0;
    Start();
    log->LogActual(L"before the limit", LogType::Info, true);
    const std::string before = LogText();

    krwtest::StderrPipe stderrText;
    {
        ScopedFileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.Set());
        log->LogActual(L"this line goes in only in part", LogType::Info, true);
        log->LogActual(L"a lost error", LogType::Error, true);
    }
    log->LogActual(L"after the limit", LogType::Info, true);
    const std::string err = stderrText.Take();

    const std::string text = LogText();
    ASSERT_EQ(text.rfind(before, 0), 0u);
    EXPECT_LE(text.size(), before.size() + 10);
    EXPECT_EQ(text.find("after the limit"), std::string::npos);
    EXPECT_EQ(text.find("lost"), std::string::npos);
    // stderr carries the lines as the debugger output does, and nothing about the file.
    EXPECT_NE(err.find("after the limit"), std::string::npos) << err;
    EXPECT_EQ(err.find("debug.txt"), std::string::npos) << err;
    EXPECT_NE(log->GetMemoryLog(false).find(L"after the limit\n"), std::wstring::npos);
}

// ---- Error pop-ups -------------------------------------------------------------------

std::string PopupText(std::string_view line)
{
    return fmt::format("[Kirrow] \n{}\n\n\nSupport: support@tarnworks.example", line);
}

TEST_F(LogMgrTest, ErrorPopupsFollowRunModeAndGameplayMode)
{
    struct Case
    {
        const char* name;
        int runMode;
        bool gameplaymode;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"application", 1, true, {PopupText("boom")}},
        {"run mode 0 queues none", 0, true, {}},
        {"outside gameplay discarded", 1, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.reset();
        session.reset();
        krwtest::RecordingApp app;
        krwtest::ScopedCore core(app);
        CoreVars& vars = CoreHelper::CoreVars();
        vars.runMode = c.runMode;
        vars.gameplaymode = c.gameplaymode;
        Start();
        log->LogActual(L"boom", LogType::Error, false);
        log->Update();
        vars.gameplaymode = true;
        log->Update();
        EXPECT_EQ(app.ErrorBoxes(), c.boxes);
        log->Close();
    }
}

TEST_F(LogMgrTest, ErrorsFromOtherThreadsWaitForTheCoreThread)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    Start();
    std::thread([&] { log->LogActual(L"worker trouble", LogType::Error, false); }).join();
    EXPECT_TRUE(app.ErrorBoxes().empty());
    log->Update();
    EXPECT_EQ(app.ErrorBoxes(), std::vector<std::string>{PopupText("worker trouble")});
}

class RefusingLogMgr : public CLogMgr
{
public:
    using CLogMgr::CLogMgr;
    bool ShowErrorPopup(const std::wstring& text) override
    {
        ++offers;
        return refuse ? false : CLogMgr::ShowErrorPopup(text);
    }
    bool refuse = true;
    int offers = 0;
};

TEST_F(LogMgrTest, RefusedPopupStaysPendingAndIsRetriedInOrder)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    RefusingLogMgr& refusing = Start<RefusingLogMgr>();
    refusing.LogActual(L"first", LogType::Error, false);
    refusing.LogActual(L"second", LogType::Error, false);
    EXPECT_EQ(refusing.offers, 2); // "first" offered twice, "second" never
    EXPECT_TRUE(app.ErrorBoxes().empty());

    refusing.refuse = false;
    refusing.Update();
    EXPECT_EQ(app.ErrorBoxes(), (std::vector<std::string>{PopupText("first"), PopupText("second")}));
    refusing.Update();
    EXPECT_EQ(app.ErrorBoxes().size(), 2u);
}

// The application's error box reads the settings first (whether boxes are allowed); a
// settings file that no longer loads is then an error of its own, logged while the first
// error's box is being shown, on the same thread.
class SettingsReadingLogMgr : public CLogMgr
{
public:
    using CLogMgr::CLogMgr;
    bool ShowErrorPopup(const std::wstring& text) override
    {
        (void)NHelperXML::getConfigSettings();
        return CLogMgr::ShowErrorPopup(text);
    }
};

// It once froze the core thread for good: the log's lock was held while the box was shown,
// and the error raised by showing it waited for that lock.
TEST_F(LogMgrTest, AnErrorRaisedWhileItsBoxIsShownIsLoggedAndTheCoreThreadGoesOn)
{
    krwtest::RecordingApp app;
    krwtest::ScopedCore core(app);
    SettingsReadingLogMgr& reading = Start<SettingsReadingLogMgr>();
    for (const char* settings : {"game/settings.xml", "write/settings.xml"})
        game.Temp().WriteFile(settings, "<Wendmark><Sett");

    reading.LogActual(L"unmatched line", LogType::Error, false);
    reading.LogActual(L"next line", LogType::Error, false);
    reading.Update();
    reading.Close();

    // The settings' own error gets its line and its failed check, but no error box: that box
    // would read the settings again and raise the same error without end.
    EXPECT_EQ(app.ErrorBoxes(), (std::vector<std::string>{PopupText("unmatched line"), PopupText("next line")}));
    ASSERT_EQ(app.FatalBoxes().size(), 2u);
    EXPECT_EQ(app.FatalBoxes()[0].rfind("FAILED CHECK: LoadConfigFile(config) ", 0), 0u) << app.FatalBoxes()[0];
    // Each error's own line may be dropped by the failed check's waiting line, which drops
    // what the writer has not started yet; the failed check itself is always written.
    const std::string body = Body();
    EXPECT_NE(body.find("FAILED CHECK: LoadConfigFile(config) "), std::string::npos) << body;
}

} // namespace
