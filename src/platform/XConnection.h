#pragma once
// The process's connections to X servers on this machine, looked at once something failed
// in a way a lost connection would explain. A local X connection is a Unix socket whose peer
// is bound to "/tmp/.X11-unix/X<number>" (or to the abstract name of that path); when its
// server ends, the kernel closes the server's end and the socket reports the hang-up.

#include <optional>

namespace krw {

// Whether the socket is a local X connection whose server has closed it; nothing for a
// descriptor that is no local X connection.
std::optional<bool> XConnectionDropped(int fd);

enum class LocalXConnections
{
    None,      // the process has no local X connection
    AllOpen,   // it has some, and no server has closed one
    OneDropped // a server has closed one of them
};

LocalXConnections CheckLocalXConnections();

} // namespace krw
