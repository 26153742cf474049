/*
 * Passes each log line first to the sink, if one is set, and then to the installed route, or to
 * LogFallback when there is none. The route, the sink and the opened-once flag are process-wide
 * atomics. They hold plain pointers and own nothing, so whoever installs an object must remove it
 * before destroying it.
 */
#include "foundation/Log.h"

#include "foundation/Helper.h"
#include "foundation/LibraryOutput.h"

#include <atomic>
#include <iostream>

namespace krw {

namespace {
std::atomic<ILogRoute*> g_route{nullptr};
std::atomic<ILogSink*> g_sink{nullptr};
std::atomic<bool> g_openedOnce{false};

// Doubles braces one character at a time: "{a}" becomes "{{a}}". The 8 extra characters reserved
// spare a reallocation for up to 8 braces.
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

void Deliver(LogType type, const std::wstring& text, bool wait)
{
    // Loaded once into a local, so the test and the call use the same pointer even if another
    // thread changes the sink between them.
    if (ILogSink* sink = g_sink.load())
        sink->OnLog(type, text);
    if (ILogRoute* route = g_route.load())
        route->LogActual(text, type, wait);
    else
        LogFallback(type, NHelper::toUtf8(text));
}

// Differs from Deliver only in moving the text. The sink has to come first, since the route may
// take the contents.
void DeliverOwned(LogType type, std::wstring&& text, bool wait)
{
    if (ILogSink* sink = g_sink.load())
        sink->OnLog(type, text);
    if (ILogRoute* route = g_route.load())
        route->LogActualOwned(std::move(text), type, wait);
    else
        LogFallback(type, NHelper::toUtf8(text));
}

} // namespace

void SetLogRoute(ILogRoute* route) { g_route.store(route); }
ILogRoute* GetLogRoute() { return g_route.load(); }
void SetLogSink(ILogSink* sink) { g_sink.store(sink); }

void Log(LogType type, const std::wstring& text, bool wait) { Deliver(type, text, wait); }

void Log(LogType type, std::wstring&& text, bool wait) { DeliverOwned(type, std::move(text), wait); }

void LogNarrow(LogType type, std::string_view utf8, bool wait)
{
    Log(type, NHelper::fromUtf8(utf8), wait);
}

void MarkLogOpenedOnce() { g_openedOnce.store(true); }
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
    // Info and Verbose both end here, as would a value outside the enumerators.
    default: LibraryOutput::PrintLine(Stream::Debug, text); break;
    }
}

std::wstring EscapeFormatBraces(std::wstring_view text) { return EscapeBraces<std::wstring>(text); }
std::string EscapeFormatBraces(std::string_view text) { return EscapeBraces<std::string>(text); }

} // namespace krw
