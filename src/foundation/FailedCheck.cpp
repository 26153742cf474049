/*
 * Builds one UTF-8 text for a failed check and hands it to exactly one receiver, falling back from
 * log to box to debugger output. Reporting returns to its caller; breaking into a debugger is left
 * to the macros. The helpers that shorten paths and format locations keep no state except one
 * cached prefix position.
 */
#include "foundation/FailedCheck.h"

#include "foundation/Debugger.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"

#include <atomic>
#include <fmt/format.h>

namespace krw {

namespace {
// Null means no box is installed; atomic because checks may fail on one thread while another
// changes the route.
std::atomic<FailedCheckBoxRoute> g_boxRoute{nullptr};
constexpr std::string_view kProductFolder = "Kirrow";
} // namespace

void SetFailedCheckBoxRoute(FailedCheckBoxRoute route) { g_boxRoute.store(route); }

std::string StripSourcePathPrefix(std::string_view file)
{
    // Every source path of the program shares one prefix, so the position found first
    // serves for all later calls.
    static const size_t s_position = [&] {
        // Runs on the first call only: "/b/Kirrow/src/a.cpp" caches 3, and a path without the
        // folder caches 0.
        size_t pos = file.find(kProductFolder);
        return pos == std::string_view::npos ? size_t{0} : pos;
    }();
    // The size test comes first because substr throws when the position lies past the end.
    if (s_position <= file.size() && file.substr(s_position, kProductFolder.size()) == kProductFolder)
        return std::string(file.substr(s_position));
    // A path from another root: cut at its own product folder, or keep it whole.
    size_t pos = file.find(kProductFolder);
    return std::string(pos == std::string_view::npos ? file : file.substr(pos));
}

std::string MakeSourceLocation(std::string_view file, int32_t line, std::string_view function)
{
    return fmt::format("{}:{}:{}", file, line, function);
}

std::wstring AppendSourceLocation(const std::wstring& message, std::string_view location)
{
    return message + NHelper::fromUtf8(fmt::format("\n({})", location));
}

std::string BuildFailedCheckText(std::string_view expression, std::string_view file, int32_t line,
                                 std::string_view function, std::string_view info)
{
    std::string text = fmt::format("FAILED CHECK: {} \n\nFILE: {} \nLINE: {} \nFUNCTION:{}",
                                   expression, StripSourcePathPrefix(file), line, function);
    if (!info.empty())
        text += fmt::format("\nINFO: {}", info);
    // Ends the last line, so whatever reaches stderr next starts on its own line.
    text += '\n';
    return text;
}

void ReportFailedCheck(std::string_view expression, std::string_view file, int32_t line,
                       std::string_view function, std::string_view info)
{
    const std::string text = BuildFailedCheckText(expression, file, line, function, info);
    if (ILogRoute* route = GetLogRoute())
    {
        route->LogFailedCheck(NHelper::fromUtf8(text));
        return;
    }
    // Loaded once, so the pointer tested is the pointer called.
    if (FailedCheckBoxRoute box = g_boxRoute.load())
    {
        box(text);
        return;
    }
    DebuggerOutput("(error) " + text);
}

void ReportFailedCheckW(std::string_view expression, std::string_view file, int32_t line,
                        std::string_view function, std::wstring_view info)
{
    ReportFailedCheck(expression, file, line, function, NHelper::toUtf8(info));
}

} // namespace krw
