#include "foundation/Debugger.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <mutex>
#include <string>

#include <poll.h>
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
// The writers of the debugger output take turns: two of them that both found room for one
// more piece in a pipe would otherwise both write it, and the second would wait.
std::timed_mutex g_debuggerOutputTurn;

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

// Through stdio before: a pipe nobody read (stderr into a program that stopped reading)
// filled, the write waited for good, and with it the log's writer, debug.txt and the close
// that waited for the writer.
void DebuggerOutput(std::string_view text)
{
    const std::lock_guard turn(g_debuggerOutputTurn);
    WriteWithoutWaiting(STDERR_FILENO, text);
}

bool DebuggerOutputWithin(std::string_view text, std::chrono::milliseconds turn)
{
    std::unique_lock lock(g_debuggerOutputTurn, turn);
    if (!lock.owns_lock())
        return false;
    WriteWithoutWaiting(STDERR_FILENO, text);
    return true;
}

} // namespace krw
