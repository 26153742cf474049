#include "support/StderrPipe.h"

#include "foundation/Debugger.h"

#include <chrono>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace krwtest {

StderrPipe::StderrPipe()
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    WaitForStderrCopy();
    std::fflush(stderr);
    _saved = dup(2);
    dup2(ends[1], 2);
    close(ends[1]);
    _reader = std::thread([this, in = ends[0]] {
        char buffer[4096];
        for (;;)
        {
            const ssize_t got = read(in, buffer, sizeof buffer);
            if (got > 0)
                _text.append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        close(in);
    });
}

StderrPipe::~StderrPipe() { Take(); }

std::string StderrPipe::Take()
{
    if (_saved >= 0)
    {
        WaitForStderrCopy();
        std::fflush(stderr);
        // The pipe's last writer goes with this: the reader then sees its end.
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
        _reader.join();
    }
    return _text;
}

void WaitForStderrCopy()
{
    // Bounds on a hang only: the reader of a capture reads at once.
    krw::FlushDebuggerOutput(std::chrono::seconds(10), std::chrono::seconds(60));
}

} // namespace krwtest
