#include "foundation/Debugger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krw {

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("TracerPid:", 0) == 0)
        {
            for (char c : line.substr(10))
                if (c >= '1' && c <= '9')
                    return true;
            return false;
        }
    }
    return false;
}

void DebugBreakIfAttached()
{
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
}

void DebugBreakIfFalse(bool condition)
{
    if (!condition)
        DebugBreakIfAttached();
}

namespace {
enum class WriteKind
{
    Whole,
    Socket,
    Polled,
};

WriteKind KindOfDescriptor(int fd)
{
    struct stat info{};
    if (fstat(fd, &info) != 0)
        return WriteKind::Polled;
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))
        return WriteKind::Whole;
    return S_ISSOCK(info.st_mode) ? WriteKind::Socket : WriteKind::Polled;
}

// Room for a write is room for PIPE_BUF bytes at least: a piece of that size goes in whole,
// without waiting.
bool HasRoom(int fd)
{
    pollfd entry{fd, POLLOUT, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0;
}

// stderr's copy of the debugger output. Writers only append to a bounded buffer; a thread of
// its own writes the buffer to stderr and is the only one that waits for stderr's reader.
// Writing from each writer's own thread, every writer waited for as long as stderr was not
// read (the log's writer, and with it debug.txt and the close); writing only what stderr took
// at once, a reader that read slower than the lines came (a terminal, a pipe read late) lost
// them.
constexpr std::size_t kStderrBufferBytes = std::size_t(4) << 20;
// The writer reports its progress after each piece of this size at most.
constexpr std::size_t kStderrPieceBytes = 64 * 1024;
// At the process's end the buffer gets this long to drain, and less when stderr takes
// nothing for kStderrExitStill: the exit never waits for good on an unread stderr.
constexpr auto kStderrExitBound = std::chrono::seconds(2);
constexpr auto kStderrExitStill = std::chrono::milliseconds(250);

struct StderrCopy
{
    const pid_t process = getpid();
    std::mutex mutex;
    std::condition_variable textCame;
    std::condition_variable textWritten;
    std::string pending;
    // Bytes taken into the buffer, and bytes the writer is done with, since the start.
    std::uint64_t handedIn = 0;
    std::uint64_t writtenOut = 0;
    // Lines left out since the last that went in.
    std::uint64_t leftOut = 0;
    bool writerStarted = false;
    bool writerFailed = false;
};

// Never destroyed: the writer may be held in a write to stderr until the process ends. A
// child made by fork has no writer and may have copied a locked mutex: it starts afresh.
std::atomic<StderrCopy*> g_stderrCopy{nullptr};

StderrCopy& TheStderrCopy()
{
    StderrCopy* copy = g_stderrCopy.load();
    while (!copy || copy->process != getpid())
    {
        auto* fresh = new StderrCopy();
        if (g_stderrCopy.compare_exchange_strong(copy, fresh))
            return *fresh;
        delete fresh;
    }
    return *copy;
}

// Writes the whole text, waiting for stderr's reader as long as it takes. Text stderr
// refuses (closed, or its reader gone) is done with too.
void WritePieceToStderr(std::string_view text)
{
    while (!text.empty())
    {
        const ssize_t wrote = write(STDERR_FILENO, text.data(), text.size());
        if (wrote > 0)
        {
            text.remove_prefix(std::size_t(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            // Another process made the shared descriptor non-blocking: wait for room, and a
            // moment more where the room poll reports is less than a write takes (a terminal).
            pollfd entry{STDERR_FILENO, POLLOUT, 0};
            if (poll(&entry, 1, 100) == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        return;
    }
}

void RunStderrWriter(StderrCopy* copy)
{
    std::string taken;
    for (;;)
    {
        {
            std::unique_lock lock(copy->mutex);
            copy->textCame.wait(lock, [copy] { return !copy->pending.empty(); });
            taken.swap(copy->pending);
        }
        for (std::size_t at = 0; at < taken.size(); at += kStderrPieceBytes)
        {
            const std::size_t size = std::min(kStderrPieceBytes, taken.size() - at);
            WritePieceToStderr(std::string_view(taken).substr(at, size));
            {
                const std::lock_guard lock(copy->mutex);
                copy->writtenOut += size;
            }
            copy->textWritten.notify_all();
        }
        taken.clear();
    }
}

void DrainStderrCopyAtExit()
{
    FlushDebuggerOutput(kStderrExitStill, kStderrExitBound);
}

// Caller holds the copy's mutex.
void StartStderrWriter(StderrCopy& copy)
{
    if (copy.writerStarted || copy.writerFailed)
        return;
    // Every signal blocked on the writer: a process signal goes to a thread that can take
    // it, and a reader that went away gives the write EPIPE instead of SIGPIPE.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try
    {
        std::thread(RunStderrWriter, &copy).detach();
        copy.writerStarted = true;
    }
    catch (const std::system_error&)
    {
        copy.writerFailed = true;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    static std::once_flag s_atExit;
    if (copy.writerStarted)
        std::call_once(s_atExit, [] { std::atexit(DrainStderrCopyAtExit); });
}

std::uint64_t LineCount(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto feeds = std::uint64_t(std::count(text.begin(), text.end(), '\n'));
    return text.back() == '\n' ? feeds : feeds + 1;
}
} // namespace

bool TakesPieceWithoutWaiting(int fd)
{
    return KindOfDescriptor(fd) == WriteKind::Whole || HasRoom(fd);
}

std::size_t WriteWithoutWaiting(int fd, std::string_view text)
{
    const WriteKind kind = KindOfDescriptor(fd);
    std::size_t done = 0;
    while (done < text.size())
    {
        std::size_t piece = text.size() - done;
        ssize_t wrote = 0;
        if (kind == WriteKind::Socket)
            wrote = send(fd, text.data() + done, piece, MSG_DONTWAIT | MSG_NOSIGNAL);
        else
        {
            if (kind == WriteKind::Polled)
            {
                if (!HasRoom(fd))
                    break;
                piece = std::min<std::size_t>(piece, PIPE_BUF);
            }
            wrote = write(fd, text.data() + done, piece);
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    return done;
}

void DebuggerOutput(std::string_view text)
{
    if (text.empty())
        return;
    StderrCopy& copy = TheStderrCopy();
    std::unique_lock lock(copy.mutex);
    StartStderrWriter(copy);
    if (!copy.writerStarted)
    {
        // No thread to write it: what stderr takes at once.
        lock.unlock();
        WriteWithoutWaiting(STDERR_FILENO, text);
        return;
    }
    const std::string note = copy.leftOut == 0
                                 ? std::string()
                                 : "(warning) stderr was not read in time: " + std::to_string(copy.leftOut) +
                                       " lines left out here\n";
    const std::size_t queued = std::size_t(copy.handedIn - copy.writtenOut);
    const std::size_t room = kStderrBufferBytes - std::min(kStderrBufferBytes, queued);
    // The whole lines that fit, after the note on those left out before them.
    std::string_view taken = text;
    if (note.size() + text.size() > room)
    {
        const std::size_t cut = room > note.size() ? text.rfind('\n', room - note.size() - 1) : std::string_view::npos;
        taken = cut == std::string_view::npos ? std::string_view() : text.substr(0, cut + 1);
    }
    if (!taken.empty())
    {
        copy.pending += note;
        copy.pending += taken;
        copy.handedIn += note.size() + taken.size();
        copy.leftOut = 0;
    }
    copy.leftOut += LineCount(text.substr(taken.size()));
    lock.unlock();
    if (!taken.empty())
        copy.textCame.notify_one();
}

bool FlushDebuggerOutput(std::chrono::milliseconds still, std::chrono::milliseconds bound)
{
    StderrCopy& copy = TheStderrCopy();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::unique_lock lock(copy.mutex);
    const std::uint64_t target = copy.handedIn;
    while (copy.writtenOut < target)
    {
        const std::uint64_t seen = copy.writtenOut;
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + still);
        if (!copy.textWritten.wait_until(lock, until, [&] { return copy.writtenOut != seen; }))
            return false;
    }
    return true;
}

} // namespace krw
