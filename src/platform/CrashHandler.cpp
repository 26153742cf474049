#include "platform/CrashHandler.h"

#include "core/CoreVersion.h"
#include "foundation/Debugger.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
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

// What the descriptor takes without waiting (a report file takes it whole): into a stderr
// pipe that nobody read, the report waited for a reader, and the crashed process never ended.
// Not through the debugger output: its buffer takes a lock, which the crashed thread may hold.
void WriteAll(int fd, const char* data, std::size_t size)
{
    krw::WriteWithoutWaiting(fd, std::string_view(data, size));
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

// Hexadecimal without leading zeros, as backtrace_symbols_fd writes offsets and addresses.
void WriteShortHex(int fd, std::uintptr_t value)
{
    char digits[sizeof(value) * 2];
    std::size_t n = 0;
    do
    {
        digits[n++] = "0123456789abcdef"[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    char text[2 + sizeof(digits)] = {'0', 'x'};
    for (std::size_t i = 0; i < n; ++i)
        text[2 + i] = digits[n - 1 - i];
    WriteAll(fd, text, 2 + n);
}

// The program exports no symbols of its own (a dynamic symbol table that size would be
// paged in at every start), so the dynamic loader names none of its functions. Their names
// are read from its symbol table in the file, which is never loaded, when a report is
// written. Found at install: the program's load bias and the base dladdr gives for it.
std::atomic<std::uintptr_t> s_programBias{0};
std::atomic<const void*> s_programBase{nullptr};

void FindCrashProgramMapping()
{
    dl_iterate_phdr(
        [](dl_phdr_info* program, std::size_t, void*) -> int {
            // The first object is the program itself.
            s_programBias.store(program->dlpi_addr);
            return 1;
        },
        nullptr);
    Dl_info entry{};
    if (dladdr(reinterpret_cast<void*>(getauxval(AT_ENTRY)), &entry))
        s_programBase.store(entry.dli_fbase);
}

// A frame of the program named from its symbol table: the symbol's name in the string
// table and the frame's offset from the symbol's start.
struct CrashFrameSymbol
{
    bool found = false;
    std::uint32_t name = 0;
    std::uintptr_t offset = 0;
};

bool ReadCrashFileAt(int fd, void* into, std::size_t size, off_t at)
{
    auto* bytes = static_cast<char*>(into);
    while (size > 0)
    {
        const ssize_t got = ::pread(fd, bytes, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        at += got;
    }
    return true;
}

// Names the frames marked wanted from the function symbols of the program file (fd), in
// one pass over its symbol table; the string table's file offset goes to stringsAt.
// Reads only, with a buffer on the stack: safe inside the signal handler.
bool NameCrashFramesFromSymtab(int fd, void* const* frames, const bool* wanted, int frameCount,
                               CrashFrameSymbol* symbols, off_t& stringsAt)
{
    Elf64_Ehdr header;
    if (!ReadCrashFileAt(fd, &header, sizeof(header), 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    Elf64_Shdr symtab{};
    bool haveSymtab = false;
    for (unsigned i = 0; i < header.e_shnum && !haveSymtab; ++i)
        haveSymtab = ReadCrashFileAt(fd, &symtab, sizeof(symtab), off_t(header.e_shoff + i * sizeof(Elf64_Shdr))) &&
                     symtab.sh_type == SHT_SYMTAB;
    Elf64_Shdr strings{};
    if (!haveSymtab || symtab.sh_entsize != sizeof(Elf64_Sym) || symtab.sh_link >= header.e_shnum ||
        !ReadCrashFileAt(fd, &strings, sizeof(strings), off_t(header.e_shoff + symtab.sh_link * sizeof(Elf64_Shdr))))
        return false;
    stringsAt = off_t(strings.sh_offset);

    const std::uintptr_t bias = s_programBias.load();
    Elf64_Sym chunk[128];
    const std::size_t total = symtab.sh_size / sizeof(Elf64_Sym);
    for (std::size_t first = 0; first < total; first += std::size(chunk))
    {
        const std::size_t count = std::min(std::size(chunk), total - first);
        if (!ReadCrashFileAt(fd, chunk, count * sizeof(Elf64_Sym), off_t(symtab.sh_offset + first * sizeof(Elf64_Sym))))
            return false;
        for (std::size_t k = 0; k < count; ++k)
        {
            const Elf64_Sym& symbol = chunk[k];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0)
                continue;
            for (int f = 0; f < frameCount; ++f)
            {
                const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(frames[f]) - bias;
                if (wanted[f] && !symbols[f].found && address >= symbol.st_value &&
                    address < symbol.st_value + symbol.st_size)
                    symbols[f] = {true, symbol.st_name, address - symbol.st_value};
            }
        }
    }
    return true;
}

// The frames of the report, each with the file it is in and, for the program's own
// functions, the name from its symbol table. Worked out once, before any write.
struct CrashFrames
{
    void* const* frames = nullptr;
    int count = 0;
    Dl_info objects[kMaxFrames] = {};
    CrashFrameSymbol symbols[kMaxFrames] = {};
    int programFile = -1;
    off_t stringsAt = 0;
};

// The handler's frames: one handler runs at a time.
CrashFrames s_crashFrames;

void NameCrashFrames(CrashFrames& report)
{
    bool wanted[kMaxFrames] = {};
    bool any = false;
    const void* programBase = s_programBase.load();
    for (int f = 0; f < report.count; ++f)
    {
        Dl_info& object = report.objects[f];
        wanted[f] = programBase && dladdr(report.frames[f], &object) && object.dli_fbase == programBase &&
                    !object.dli_sname && object.dli_fname && object.dli_fname[0] != '\0';
        any = any || wanted[f];
    }
    if (!any)
        return;
    report.programFile = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (report.programFile >= 0 &&
        !NameCrashFramesFromSymtab(report.programFile, report.frames, wanted, report.count, report.symbols,
                                   report.stringsAt))
        for (CrashFrameSymbol& symbol : report.symbols)
            symbol.found = false;
}

// One frame as backtrace_symbols_fd writes it: "file(function+0xoffset)[0xaddress]".
void WriteCrashFrame(int fd, const CrashFrames& report, int f)
{
    const CrashFrameSymbol& symbol = report.symbols[f];
    if (!symbol.found || report.programFile < 0)
    {
        // One line, written at once: only where it goes in without waiting (see WriteAll).
        if (krw::TakesPieceWithoutWaiting(fd))
            backtrace_symbols_fd(&report.frames[f], 1, fd);
        return;
    }
    // Up to the name's end, or the file's.
    char name[512];
    ssize_t got = -1;
    do
        got = ::pread(report.programFile, name, sizeof(name) - 1, report.stringsAt + off_t(symbol.name));
    while (got < 0 && errno == EINTR);
    name[got > 0 ? got : 0] = '\0';
    WriteText(fd, report.objects[f].dli_fname);
    WriteText(fd, "(");
    WriteText(fd, name);
    WriteText(fd, "+");
    WriteShortHex(fd, symbol.offset);
    WriteText(fd, ")[");
    WriteShortHex(fd, reinterpret_cast<std::uintptr_t>(report.frames[f]));
    WriteText(fd, "]\n");
}

void WriteReport(int fd, int signal, const siginfo_t* info, const CrashFrames& frames)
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
    for (int f = 0; f < frames.count; ++f)
        WriteCrashFrame(fd, frames, f);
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
    s_crashFrames.frames = frames;
    s_crashFrames.count = backtrace(frames, static_cast<int>(kMaxFrames));
    NameCrashFrames(s_crashFrames);

    WriteReport(STDERR_FILENO, signal, info, s_crashFrames);
    if (const char* path = s_reportPath.load())
    {
        // A symbolic link named as the report is removed, never written through.
        int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == ELOOP && ::unlink(path) == 0)
            fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            WriteReport(fd, signal, info, s_crashFrames);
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
    FindCrashProgramMapping();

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
