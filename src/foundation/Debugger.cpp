#include "foundation/Debugger.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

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

void DebuggerOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace krw
