#include "support/FullStderrPipe.h"

#include "support/StderrPipe.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace krwtest {

FullStderrPipe::FullStderrPipe()
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    // Filled while its own descriptors do not wait; then written to as stderr is.
    const std::string piece(4096, 'x');
    while (write(ends[1], piece.data(), piece.size()) > 0)
    {
    }
    fcntl(ends[1], F_SETFL, 0);
    fcntl(ends[0], F_SETFL, 0);
    WaitForStderrCopy();
    std::fflush(stderr);
    _saved = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    _readEnd = ends[0];
}

FullStderrPipe::~FullStderrPipe()
{
    if (_saved < 0)
        return;
    dup2(_saved, STDERR_FILENO);
    close(_saved);
    close(_readEnd);
}

void FullStderrPipe::Drain()
{
    // Without waiting: an empty pipe answers at once.
    fcntl(_readEnd, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    while (read(_readEnd, buffer, sizeof buffer) > 0)
    {
    }
}

} // namespace krwtest
