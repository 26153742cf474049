/*
 * Recognises a Unix socket connected to a local X server by its peer's address, then asks the
 * kernel whether the other end has gone. FindLocalXConnections walks the process's descriptors and
 * keeps those for which XConnectionDropped has an answer, dropped or not.
 */
#include "platform/XConnection.h"

#include <cstddef>
#include <cstdlib>
#include <string_view>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace krw {

std::optional<bool> XConnectionDropped(int fd)
{
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX)
        return std::nullopt;
    constexpr std::size_t pathOffset = offsetof(sockaddr_un, sun_path);
    // The view is cut to the length the kernel reported: for an unnamed peer that covers just the
    // family, so the path is empty and the prefix test fails.
    std::string_view path(peer.sun_path, length > pathOffset ? length - pathOffset : 0);
    // An abstract name begins with a zero byte.
    if (!path.empty() && path.front() == '\0')
        path.remove_prefix(1);
    constexpr std::string_view xSocketPrefix = "/tmp/.X11-unix/X";
    if (path.substr(0, xSocketPrefix.size()) != xSocketPrefix)
        return std::nullopt;
    // POLLHUP and POLLERR are reported unasked, but POLLRDHUP must be requested; the zero timeout
    // below keeps poll from waiting.
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&entry, 1, 0) < 0)
        return std::nullopt;
    return (entry.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

std::size_t FindLocalXConnections(int* fds, std::size_t max)
{
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return 0;
    std::size_t found = 0;
    while (found < max)
    {
        const dirent* entry = readdir(descriptors);
        if (!entry)
            break;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." hold no digits, so end stays at the name's start. The listing also contains
        // its own descriptor, which is closed below.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors))
            continue;
        if (XConnectionDropped(static_cast<int>(fd)).has_value())
            fds[found++] = static_cast<int>(fd);
    }
    closedir(descriptors);
    return found;
}

} // namespace krw
