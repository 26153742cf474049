#pragma once
// The one entry point every log site uses.
//
// Callers hand a wide text and a LogType. When a log manager has installed its route
// (CLogMgr, once it exists), the line goes to it; otherwise LogFallback prints it.
// Tests install a capture sink to read the lines that were logged.

#include <cstdint>
#include <string>
#include <string_view>
#include "foundation/WideFormat.h"

namespace krw {

enum class LogType : int32_t
{
    Info = 0,
    Warning = 1,
    Error = 2,
    Verbose = 3,
};

// What a log manager offers the entry point. The log manager registers itself with
// SetLogRoute while it exists and removes itself (nullptr) before it goes away.
class ILogRoute
{
public:
    virtual ~ILogRoute() = default;
    virtual void LogActual(const std::wstring& text, LogType type, bool wait) = 0;
    // The same for a text the caller gives up, which a route may keep instead of copying.
    virtual void LogActualOwned(std::wstring&& text, LogType type, bool wait) { LogActual(text, type, wait); }
    virtual void LogFailedCheck(const std::wstring& text) = 0;
};

void SetLogRoute(ILogRoute* route);
ILogRoute* GetLogRoute();

// Receives every line handed to the entry point, before routing. Tests only.
class ILogSink
{
public:
    virtual ~ILogSink() = default;
    virtual void OnLog(LogType type, const std::wstring& text) = 0;
};
void SetLogSink(ILogSink* sink);

// The entry point: CLogMgr when it exists, otherwise LogFallback. The text goes on as it is.
void Log(LogType type, const std::wstring& text, bool wait = false);
// The same for a text built for the line: the route may keep it instead of copying it.
void Log(LogType type, std::wstring&& text, bool wait = false);
void LogNarrow(LogType type, std::string_view utf8, bool wait = false);

template <typename... Args>
void Logf(LogType type, fmt::wformat_string<Args...> format, Args&&... args)
{
    Log(type, fmt::format(format, std::forward<Args>(args)...));
}

// Output for callers that find no log manager: stdout once a log was ever opened,
// otherwise the library output streams (debug for Info/Verbose, warning, error).
void LogFallback(LogType type, const std::string& text);
// Marks that a log was opened once in this process (LogFallback then prints to stdout).
void MarkLogOpenedOnce();
// Tests only: forgets that a log was opened, so LogFallback prints to the library streams again.
void ResetLogOpenedOnceForTest();

// Doubles every "{" and "}" so the text can serve as a format string.
std::wstring EscapeFormatBraces(std::wstring_view text);
std::string EscapeFormatBraces(std::string_view text);

} // namespace krw
