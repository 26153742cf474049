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

// The entry point: CLogMgr when it exists, otherwise LogFallback. Errors and warnings get
// the origin of the running work (LogOriginScope).
void Log(LogType type, const std::wstring& text, bool wait = false);
// The same for a text built for the line: the route may keep it instead of copying it.
void Log(LogType type, std::wstring&& text, bool wait = false);
void LogNarrow(LogType type, std::string_view utf8, bool wait = false);

// ---- Where the running work comes from ---------------------------------------------------
//
// Error and warning lines name the script line (or other source) whose work logged them.
// The code that runs a line opens a LogOriginScope on its thread around the run, and work
// done later on behalf of a line (on another thread, say) opens one with the origin it took
// along. The entry point adds " (" origin ")" at the end of the first line of every error
// and warning logged on the thread meanwhile; a line that holds that text already gets no
// second one. The text is built only when such a line is logged. The innermost scope that
// gives a text wins; one that gives none leaves the word to the scope around it.
class LogOriginScope
{
public:
    using Describe = std::wstring (*)(const void* context);
    // describe(context) gives the origin text when a line needs it; context outlives the scope.
    LogOriginScope(Describe describe, const void* context);
    // An origin fixed beforehand (CurrentLogOrigin of the thread that handed the work on);
    // the text outlives the scope.
    explicit LogOriginScope(const std::wstring& origin);
    ~LogOriginScope();
    LogOriginScope(const LogOriginScope&) = delete;
    LogOriginScope& operator=(const LogOriginScope&) = delete;

private:
    friend std::wstring CurrentLogOrigin();
    Describe _describe;
    const void* _context;
    LogOriginScope* _outer;
};

// The origin error lines logged now on this thread get; empty outside every scope.
std::wstring CurrentLogOrigin();
// The message with " (" origin ")" at the end of its first line that is not empty, before the
// blanks that line ends with; unchanged when the origin is empty or the message holds
// "(" origin ")" already.
std::wstring WithLogOrigin(std::wstring message, std::wstring_view origin);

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
bool WasLogOpenedOnce();
// Tests only: forgets that a log was opened, so LogFallback prints to the library streams again.
void ResetLogOpenedOnceForTest();

// Doubles every "{" and "}" so the text can serve as a format string.
std::wstring EscapeFormatBraces(std::wstring_view text);
std::string EscapeFormatBraces(std::string_view text);

} // namespace krw
