#include "foundation/Log.h"

#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"

#include <algorithm>
#include <atomic>
#include <iostream>

namespace krw {

namespace {
std::atomic<ILogRoute*> g_route{nullptr};
std::atomic<ILogSink*> g_sink{nullptr};
std::atomic<bool> g_openedOnce{false};

template <typename Text>
Text EscapeBraces(const auto& text)
{
    Text out;
    out.reserve(text.size() + 8);
    for (auto c : text)
    {
        out.push_back(c);
        if (c == '{' || c == '}')
            out.push_back(c);
    }
    return out;
}

// The innermost origin scope of this thread, and whether an origin text is being built
// (a line logged while it is gets none: the describing code may log).
thread_local LogOriginScope* t_innermostOrigin = nullptr;
thread_local bool t_describingOrigin = false;

bool NamesOrigin(LogType type) { return type == LogType::Error || type == LogType::Warning; }

void Deliver(LogType type, const std::wstring& text, bool wait)
{
    if (ILogSink* sink = g_sink.load())
        sink->OnLog(type, text);
    if (ILogRoute* route = g_route.load())
        route->LogActual(text, type, wait);
    else
        LogFallback(type, NHelper::toUtf8(text));
}

void DeliverOwned(LogType type, std::wstring&& text, bool wait)
{
    if (ILogSink* sink = g_sink.load())
        sink->OnLog(type, text);
    if (ILogRoute* route = g_route.load())
        route->LogActualOwned(std::move(text), type, wait);
    else
        LogFallback(type, NHelper::toUtf8(text));
}

// The origin the line gets: empty for other types, outside every scope and for an empty text.
std::wstring OriginFor(LogType type, const std::wstring& text)
{
    if (!t_innermostOrigin || !NamesOrigin(type) || text.empty())
        return {};
    return CurrentLogOrigin();
}

std::wstring FixedOrigin(const void* context) { return *static_cast<const std::wstring*>(context); }

} // namespace

LogOriginScope::LogOriginScope(Describe describe, const void* context)
    : _describe(describe), _context(context), _outer(t_innermostOrigin)
{
    t_innermostOrigin = this;
}

LogOriginScope::LogOriginScope(const std::wstring& origin) : LogOriginScope(&FixedOrigin, &origin) {}

LogOriginScope::~LogOriginScope() { t_innermostOrigin = _outer; }

std::wstring CurrentLogOrigin()
{
    if (t_describingOrigin)
        return {};
    struct Describing
    {
        Describing() { t_describingOrigin = true; }
        ~Describing() { t_describingOrigin = false; }
    } describing;
    std::wstring origin;
    for (const LogOriginScope* scope = t_innermostOrigin; scope && origin.empty(); scope = scope->_outer)
        origin = scope->_describe(scope->_context);
    return origin;
}

std::wstring WithLogOrigin(std::wstring message, std::wstring_view origin)
{
    if (origin.empty())
        return message;
    std::wstring suffix;
    suffix.reserve(origin.size() + 3);
    suffix.append(L" (").append(origin).append(L")");
    if (message.find(std::wstring_view(suffix).substr(1)) != std::wstring::npos)
        return message;
    // At the end of the first line that is not empty, before the blanks it may end with.
    const size_t lineStart = std::min(message.find_first_not_of(L'\n'), message.size());
    size_t at = std::min(message.find(L'\n', lineStart), message.size());
    while (at > lineStart && message[at - 1] == L' ')
        --at;
    message.insert(at, suffix);
    return message;
}

void SetLogRoute(ILogRoute* route) { g_route.store(route); }
ILogRoute* GetLogRoute() { return g_route.load(); }
void SetLogSink(ILogSink* sink) { g_sink.store(sink); }

void Log(LogType type, const std::wstring& text, bool wait)
{
    if (std::wstring origin = OriginFor(type, text); !origin.empty())
        DeliverOwned(type, WithLogOrigin(text, origin), wait);
    else
        Deliver(type, text, wait);
}

void Log(LogType type, std::wstring&& text, bool wait)
{
    if (std::wstring origin = OriginFor(type, text); !origin.empty())
        text = WithLogOrigin(std::move(text), origin);
    DeliverOwned(type, std::move(text), wait);
}

void LogNarrow(LogType type, std::string_view utf8, bool wait)
{
    Log(type, NHelper::fromUtf8(utf8), wait);
}

void MarkLogOpenedOnce() { g_openedOnce.store(true); }
bool WasLogOpenedOnce() { return g_openedOnce.load(); }
void ResetLogOpenedOnceForTest() { g_openedOnce.store(false); }

void LogFallback(LogType type, const std::string& text)
{
    if (g_openedOnce.load())
    {
        std::cout << text << std::endl;
        return;
    }
    using LibraryOutput::Stream;
    switch (type)
    {
    case LogType::Warning: LibraryOutput::PrintLine(Stream::Warning, text); break;
    case LogType::Error: LibraryOutput::PrintLine(Stream::Error, text); break;
    default: LibraryOutput::PrintLine(Stream::Debug, text); break;
    }
}

std::wstring EscapeFormatBraces(std::wstring_view text) { return EscapeBraces<std::wstring>(text); }
std::string EscapeFormatBraces(std::string_view text) { return EscapeBraces<std::string>(text); }

} // namespace krw
