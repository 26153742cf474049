#include "foundation/Singleton.h"

#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/LibraryOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <memory>
#include <string>

#include <fmt/format.h>

namespace CoreUtility::SingletonTrace {

namespace {

std::string TraceText(const char* expression, const char* file, int line)
{
    // The items "<expression>", " file:", path, " line:", number, each separated by one
    // space: the layout of the engine's debug streams.
    return fmt::format("{}  file: {}  line: {}", expression, krw::StripSourcePathPrefix(file), line);
}

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

} // namespace

void Write(const char* expression, const char* file, int line)
{
    krw::LibraryOutput::PrintLine(krw::LibraryOutput::Stream::Error, TraceText(expression, file, line));
}

void MissingInstance(const std::type_info& type, const char* file, int line)
{
    const std::string text = TraceText("false", file, line) + "   " + TypeName(type);
    std::ostream& error = krw::LibraryOutput::Get(krw::LibraryOutput::Stream::Error);
    error << text << '\n';
    error.flush();
    // A redirected stream (the log manager's capture) would never reach anyone now.
    if (&error != &std::cerr)
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    krw::DebugBreakIfAttached();
    // abort, not exit: exit-time deletion would run other managers' destructors while this
    // type's callers still expect an object.
    std::abort();
}

void AtExit(void (*deleter)())
{
    std::atexit(deleter);
}

} // namespace CoreUtility::SingletonTrace
