#include "platform/BlockingBoxHelper.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace krwtest {

namespace {

std::string StandInPath(const TempDir& folder)
{
    // The exec keeps the shell's process id, so the id recorded is that of the process that
    // blocks.
    const std::filesystem::path script = folder.WriteFile(
        "bin/zenity", "#!/bin/sh\n"
                      "echo $$ >> \"$(dirname \"$0\")/../started\"\n"
                      "exec sleep 300\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    return script.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

} // namespace

// The folder is declared before the two variables, so it exists when StandInPath writes into it.
BlockingBoxHelper::BlockingBoxHelper()
    : _path("PATH", StandInPath(_folder)), _display("WAYLAND_DISPLAY", "kirrow-test-display")
{
}

std::vector<pid_t> BlockingBoxHelper::Started() const
{
    std::vector<pid_t> started;
    if (!std::filesystem::exists(_folder.Path() / "started"))
        return started;
    std::istringstream lines(_folder.ReadFile("started"));
    pid_t process = 0;
    while (lines >> process)
        started.push_back(process);
    return started;
}

bool BlockingBoxHelper::WaitForStarted(std::size_t count) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Started().size() < count)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool BlockingBoxHelper::IsRunning(pid_t process)
{
    // Signal 0 delivers nothing; an error other than ESRCH still means that the process exists.
    return ::kill(process, 0) == 0 || errno != ESRCH;
}

} // namespace krwtest
