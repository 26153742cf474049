#include "platform/CrashHandler.h"

#include "core/CoreVersion.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the signal handler reads is prepared beforehand and published through
// lock-free atomics: the handler may only make async-signal-safe calls, so it never
// allocates, locks or formats with the library. Replaced texts are not freed, since a
// handler on another thread may still be reading them; they are set a few times per run.
std::atomic<const char*> s_appName{"Kirrow"};
std::atomic<const char*> s_version{nullptr};
std::atomic<const char*> s_supportUrl{nullptr};
std::atomic<const char*> s_reportPath{nullptr};
std::atomic<bool> s_installed{false};
std::atomic<bool> s_handling{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxFrames = 64;

// Room for the handler, the unwinder and the writes, whatever the stack of the thread
// that crashed still has left.
alignas(16) char s_alternateStack[128 * 1024];

// Every published text, kept for the life of the process and reachable from here, so that
// leak checkers at exit do not take the replaced ones for lost memory.
struct PublishedCrashText
{
    const PublishedCrashText* next = nullptr;
    std::string text;
};
std::atomic<const PublishedCrashText*> s_publishedCrashTexts{nullptr};

const char* Publish(std::string_view text)
{
    auto* entry = new PublishedCrashText{nullptr, std::string(text)};
    const PublishedCrashText* head = s_publishedCrashTexts.load();
    do
        entry->next = head;
    while (!s_publishedCrashTexts.compare_exchange_weak(head, entry));
    return entry->text.c_str();
}

std::size_t Length(const char* text)
{
    std::size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void WriteText(int fd, const char* text)
{
    if (text)
        WriteAll(fd, text, Length(text));
}

void WriteDecimal(int fd, long long value)
{
    char digits[24];
    std::size_t n = 0;
    const bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    do
    {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[n++] = '-';
    char text[24];
    for (std::size_t i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    WriteAll(fd, text, n);
}

void WriteHex(int fd, std::uintptr_t value)
{
    char text[2 + sizeof(value) * 2];
    text[0] = '0';
    text[1] = 'x';
    for (std::size_t i = 0; i < sizeof(value) * 2; ++i)
    {
        const unsigned nibble = static_cast<unsigned>(value >> (4 * (sizeof(value) * 2 - 1 - i))) & 0xFu;
        text[2 + i] = "0123456789abcdef"[nibble];
    }
    WriteAll(fd, text, sizeof(text));
}

void WriteReport(int fd, int signal, const siginfo_t* info, void* const* frames, int frameCount)
{
    WriteText(fd, "\n");
    WriteText(fd, s_appName.load());
    WriteText(fd, " crashed: ");
    WriteText(fd, krw::CrashHandler::SignalName(signal));
    WriteText(fd, " (signal ");
    WriteDecimal(fd, signal);
    WriteText(fd, ")\nversion: ");
    WriteText(fd, s_version.load());
    WriteText(fd, "\nsupport: ");
    const char* support = s_supportUrl.load();
    WriteText(fd, support && *support ? support : "(none)");
    // Only faults the kernel raised carry an address; raise() and kill() do not.
    if (info && info->si_code > 0 && signal != SIGABRT)
    {
        WriteText(fd, "\nfault address: ");
        WriteHex(fd, reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    WriteText(fd, "\nbacktrace:\n");
    backtrace_symbols_fd(frames, frameCount, fd);
    WriteText(fd, "\n");
}

// The default action ends the process as the signal would have without us.
void ReraiseWithDefaultAction(int signal)
{
    struct sigaction defaultAction{};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    // A second thread crashing while the first one writes waits for the first one to
    // end the process, so the report is not cut short or interleaved.
    if (s_handling.exchange(true))
    {
        for (;;)
            pause();
    }

    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, static_cast<int>(kMaxFrames));

    WriteReport(STDERR_FILENO, signal, info, frames, frameCount);
    if (const char* path = s_reportPath.load())
    {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            WriteReport(fd, signal, info, frames, frameCount);
            ::close(fd);
            WriteText(STDERR_FILENO, "crash report written to ");
            WriteText(STDERR_FILENO, path);
            WriteText(STDERR_FILENO, "\n");
        }
    }
    errno = savedErrno;
    // The signal stays blocked until this handler returns, so the default action takes
    // effect right after; a fault returns to the faulting instruction and ends there too.
    ReraiseWithDefaultAction(signal);
}

} // namespace

void BT_InstallSehFilter()
{
    if (s_installed.exchange(true))
        return;
    if (!s_version.load())
        s_version.store(Publish(krw::GetCoreVersion()));

    // backtrace() loads the unwinder on first use, which allocates: do it now rather than
    // inside the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    stack_t alternateStack{};
    alternateStack.ss_sp = s_alternateStack;
    alternateStack.ss_size = sizeof(s_alternateStack);
    alternateStack.ss_flags = 0;
    sigaltstack(&alternateStack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A further fatal signal while the report is written ends the process at once instead
    // of entering the handler again.
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}

void BT_SetAppName(const char* name)
{
    s_appName.store(Publish(name ? name : ""));
}

// The start-up sets the report's options and the kind of memory dump; this handler writes
// one plain report and no dump, so both calls have nothing to set.
void BT_SetFlags(unsigned) {}

void BT_SetDumpType(unsigned) {}

void BT_SetSupportURL(const char* url)
{
    s_supportUrl.store(Publish(url ? url : ""));
}

namespace krw {

void CrashHandler::SetReportDirectory(std::string_view directory)
{
    if (directory.empty())
    {
        s_reportPath.store(nullptr);
        return;
    }
    std::string path(directory);
    if (path.back() != '/')
        path += '/';
    path += ReportFileName;
    s_reportPath.store(Publish(path));
}

bool CrashHandler::IsInstalled()
{
    return s_installed.load();
}

const char* CrashHandler::SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

} // namespace krw
