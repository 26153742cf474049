// The open command: a web page or a file of the game's data folder handed to the desktop's
// opener (xdg-open), unless the settings forbid it.

#include "commands/script/CmdHandlerSystem.h"

#include "commands/ParseInfo.h"
#include "core/CoreHelper.h"
#include "core/VNLayerMgr.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/FileLayer.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace krw {

namespace {

// The texts handed to the opener as they are (lower case only); anything else, another
// scheme included, names a file.
constexpr std::wstring_view kUrlPrefixes[] = {L"http://", L"https://"};

// Starts the program (looked up in PATH) with the argument as its only one, never through
// a shell. The program runs in a grandchild that the system reaps, so nothing here waits
// for it to end; the short-lived child in between is reaped at once. An exec that fails
// sends its errno back through a close-on-exec pipe, which an exec that succeeds closes
// empty. False when the program could not be started.
bool StartDetached(const char* program, const std::string& argument)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // Everything the children need is made before the fork: a child of a process with
    // threads may only make async-signal-safe calls.
    std::string programName(program);
    std::string argumentCopy(argument);
    char* argv[] = {programName.data(), argumentCopy.data(), nullptr};

    const pid_t child = fork();
    if (child < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0)
    {
        close(fds[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            setsid();
            // The signals this process ignores stay ignored across exec: the program
            // started gets the default actions its tools expect (a pipeline's writer ends
            // when its reader has).
            signal(SIGPIPE, SIG_DFL);
            signal(SIGXFSZ, SIG_DFL);
            execvp(argv[0], argv);
        }
        if (grandchild <= 0)
        {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = write(fds[1], &error, sizeof error);
            _exit(127);
        }
        _exit(0);
    }

    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got = 0;
    do
        got = read(fds[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(fds[0]);
    return got == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool IsUrl(const std::wstring& text)
{
    for (std::wstring_view prefix : kUrlPrefixes)
        if (text.starts_with(prefix))
            return true;
    return false;
}

} // namespace

CommandResult NCommands::Execute_open(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;

    const NHelperXML::ConfigNode settings = NHelperXML::getConfigSettings();
    if (settings.node.attribute("disallowOpen").as_bool(false))
    {
        if (!CVNLayerMgr::Exists() || !CVNLayerMgr::GetInstance().TriggerEvent(L"disallow_open", 1))
            Log(LogType::Error, L"open disallowed on this platform");
        return CMD_OK;
    }

    const std::wstring text = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1));
    std::string target;
    std::wstring shown = text;
    if (IsUrl(text))
        target = NHelper::toUtf8(text);
    else
    {
        // Only a file that is there, inside the data folder: the file layer refuses (with its
        // line) a path that is absolute or climbs out with "..".
        const std::wstring dataDirectory = CStreamLoadMgr::GetInstance().GetDataDirectory();
        shown = dataDirectory + text;
        const std::string base = NHelper::toUtf8(dataDirectory);
        const std::string relative = NHelper::toUtf8(text);
        if (const std::optional<std::string> resolved = FileLayer::ResolveExisting(base, relative);
            resolved && FileLayer::Stat(base, relative) == FileLayer::EntryKind::File)
            target = *resolved;
    }
    if (target.empty() || !StartDetached("xdg-open", target))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not execute: '{}'", shown)));
        return CMD_ERROR;
    }
    return CMD_OK;
}

} // namespace krw
