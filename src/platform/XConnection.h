#pragma once
// The process's connections to X servers on this machine, looked at once something failed
// in a way a lost connection would explain. A local X connection is a Unix socket whose peer
// is bound to "/tmp/.X11-unix/X<number>" (or to the abstract name of that path); when its
// server ends, the kernel closes the server's end and the socket reports the hang-up.

#include <cstddef>
#include <optional>

namespace krw {

// Whether the socket is a local X connection whose server has closed it; nothing for a
// descriptor that is no local X connection. Makes only calls a signal handler may make.
std::optional<bool> XConnectionDropped(int fd);

// Writes the descriptors of the process's local X connections to fds (at most max of them)
// and answers how many it wrote. Reads /proc/self/fd: not for a signal handler.
std::size_t FindLocalXConnections(int* fds, std::size_t max);

} // namespace krw
