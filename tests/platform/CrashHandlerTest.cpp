#include "platform/CrashHandler.h"

#include "core/CoreVersion.h"
#include "support/FullStderrPipe.h"
#include "support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using krw::CrashHandler;

constexpr const char* kSupportUrl = "https://support.kirrow.example/help";

// Kept out of line and non-tail-recursive so that it really uses up the stack.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth < 0) // never: keeps the compiler from treating the recursion as endless
        return pad[0];
    return Recurse(depth + 1) + pad[0];
}

// A page the process may not touch: writing to it is a fault the kernel raises, with the
// page's address, while the program itself stays well defined (unlike a write through a
// null or made-up pointer). Mapped before the death tests fork, so child and parent agree
// on the address.
volatile int* ForbiddenPage()
{
    static void* const page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : static_cast<volatile int*>(page);
}

std::string FaultAddressText(const volatile void* address)
{
    return fmt::format("fault address: 0x{:016x}", reinterpret_cast<std::uintptr_t>(address));
}

// What the application does at start, then the fault. Runs in the death test's child.
void InstallAndCrash(const std::string& reportDirectory, const std::function<void()>& fault)
{
    // The test wants the report, not a core file in the build folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    BT_InstallSehFilter();
    BT_SetAppName("Kirrow");
    BT_SetFlags(1);
    BT_SetDumpType(0x41);
    BT_SetSupportURL(kSupportUrl);
    if (!reportDirectory.empty())
        CrashHandler::SetReportDirectory(reportDirectory);
    fault();
}

struct CrashCase
{
    const char* name;
    int signal;
    std::function<void()> fault;
};

// Death tests run before every other test of the program, while it has no threads yet.
class CrashHandlerDeathTest : public testing::Test
{
protected:
    krwtest::TempDir folder;
};

TEST_F(CrashHandlerDeathTest, RaisedSegmentationFaultIsReportedInTheWriteDirectory)
{
    const std::string directory = folder.Path().string();
    EXPECT_EXIT(InstallAndCrash(directory, [] { std::raise(SIGSEGV); }), testing::KilledBySignal(SIGSEGV),
                "Kirrow crashed: SIGSEGV");

    ASSERT_TRUE(std::filesystem::exists(folder.Path() / "crash_report.txt"));
    const std::string report = folder.ReadFile("crash_report.txt");
    EXPECT_NE(report.find("Kirrow crashed: SIGSEGV (signal 11)"), std::string::npos) << report;
    EXPECT_NE(report.find("version: " + krw::GetCoreVersion()), std::string::npos) << report;
    EXPECT_NE(report.find("support: https://support.kirrow.example/help"), std::string::npos) << report;
    // Frames as backtrace_symbols_fd writes them, "object(function+offset)[address]", with
    // function names: the program exports its symbols.
    const auto frames = report.find("backtrace:\n");
    ASSERT_NE(frames, std::string::npos) << report;
    EXPECT_NE(report.find(")[0x", frames), std::string::npos) << report;
    EXPECT_NE(report.find("(main+0x", frames), std::string::npos) << report;
}

// With stderr a pipe that nobody reads, full, the process still ends with its signal, and
// the report file is whole. The report's copy on stderr waited for a reader for good.
TEST_F(CrashHandlerDeathTest, AFullStderrPipeHoldsUpNoCrash)
{
    const std::string directory = folder.Path().string();
    EXPECT_EXIT(
        {
            const krwtest::FullStderrPipe full;
            // The process ends within the bound, or says that it did not by its exit code.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(60));
                _exit(7);
            }).detach();
            InstallAndCrash(directory, [] { std::raise(SIGSEGV); });
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(folder.ReadFile("crash_report.txt").find("Kirrow crashed: SIGSEGV (signal 11)"), std::string::npos);
}

// A symbolic link named as the report is replaced by the report; its target stays as it was.
TEST_F(CrashHandlerDeathTest, ALinkNamedAsTheReportIsReplacedNotWrittenThrough)
{
    krwtest::TempDir outside;
    const std::filesystem::path target = outside.WriteFile("precious.txt", "precious");
    std::filesystem::create_symlink(target, folder.Path() / "crash_report.txt");
    const std::string directory = folder.Path().string();
    EXPECT_EXIT(InstallAndCrash(directory, [] { std::raise(SIGSEGV); }), testing::KilledBySignal(SIGSEGV),
                "crash report written to ");

    EXPECT_EQ(outside.ReadFile("precious.txt"), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder.Path() / "crash_report.txt")));
    EXPECT_NE(folder.ReadFile("crash_report.txt").find("Kirrow crashed: SIGSEGV (signal 11)"), std::string::npos);
}

TEST_F(CrashHandlerDeathTest, EveryFatalSignalIsReportedAndEndsTheProcessWithIt)
{
    const CrashCase cases[] = {
        {"raised SIGBUS", SIGBUS, [] { std::raise(SIGBUS); }},
        {"raised SIGFPE", SIGFPE, [] { std::raise(SIGFPE); }},
        {"raised SIGILL", SIGILL, [] { std::raise(SIGILL); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"write to a forbidden page", SIGSEGV, [] { *ForbiddenPage() = 1; }},
        {"trapped division by zero", SIGFPE,
         [] {
             // A floating-point division by zero is defined (infinity); with its trap
             // enabled the processor raises SIGFPE for it. Both operands unknown to the
             // compiler, so it cannot dodge the division.
             feenableexcept(FE_DIVBYZERO);
             volatile double numerator = 7;
             volatile double zero = 0;
             volatile double result = numerator / zero;
             (void)result;
         }},
        {"stack overflow", SIGSEGV, [] { Recurse(0); }},
    };
    for (const auto& c : cases)
    {
        const std::string directory = folder.Path().string();
        std::filesystem::remove(folder.Path() / "crash_report.txt");
        EXPECT_EXIT(InstallAndCrash(directory, c.fault), testing::KilledBySignal(c.signal),
                    std::string("crashed: ") + CrashHandler::SignalName(c.signal))
            << c.name;
        const std::string report = folder.ReadFile("crash_report.txt");
        EXPECT_NE(report.find(std::string("crashed: ") + CrashHandler::SignalName(c.signal)), std::string::npos)
            << c.name << "\n"
            << report;
    }
}

TEST_F(CrashHandlerDeathTest, KernelFaultsCarryTheirAddress)
{
    const std::string directory = folder.Path().string();
    volatile int* const page = ForbiddenPage();
    ASSERT_NE(page, nullptr);
    volatile int* const address = page + 4;
    EXPECT_EXIT(InstallAndCrash(directory, [address] { *address = 1; }), testing::KilledBySignal(SIGSEGV),
                FaultAddressText(address));
}

// A function of the program that the dynamic loader cannot name (file-local symbols are
// never exported), as none of the game program's are: the report names it from the
// program's symbol table. Not a tail call, so its frame stays on the stack.
__attribute__((noinline)) void CrashInAFileLocalFunction()
{
    std::raise(SIGSEGV);
    asm volatile("");
}

TEST_F(CrashHandlerDeathTest, FramesOfFunctionsTheLoaderCannotNameAreNamedFromTheSymbolTable)
{
    const std::string directory = folder.Path().string();
    EXPECT_EXIT(InstallAndCrash(directory, [] { CrashInAFileLocalFunction(); }), testing::KilledBySignal(SIGSEGV),
                "Kirrow crashed: SIGSEGV");
    const std::string report = folder.ReadFile("crash_report.txt");
    const auto frames = report.find("backtrace:\n");
    ASSERT_NE(frames, std::string::npos) << report;
    // "object(function+offset)[address]", as backtrace_symbols_fd writes the others.
    const auto named = report.find("CrashInAFileLocalFunctionEv+0x", frames);
    ASSERT_NE(named, std::string::npos) << report;
    const auto lineStart = report.rfind('\n', named) + 1;
    const std::string line = report.substr(lineStart, report.find('\n', named) - lineStart);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(.*kirrow_tests_platform\(_Z.*CrashInAFileLocalFunctionEv\+0x[0-9a-f]+\)\[0x[0-9a-f]+\])")))
        << line;
    EXPECT_NE(report.find("(main+0x", frames), std::string::npos) << report;
}

TEST_F(CrashHandlerDeathTest, BeforeTheWriteDirectoryIsKnownTheReportGoesToStderrOnly)
{
    EXPECT_EXIT(InstallAndCrash("", [] { std::raise(SIGSEGV); }), testing::KilledBySignal(SIGSEGV),
                "Kirrow crashed: SIGSEGV.*support: https://support.kirrow.example/help.*backtrace:");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

} // namespace
