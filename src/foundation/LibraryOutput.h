#pragma once
// The library output: three text streams (debug, warning, error) through which the
// engine's libraries and low-level helpers report. Each thread may redirect each stream
// to a target of its own (the log manager captures the core thread's output this way);
// without a redirection debug and warning print to stdout and error to stderr.

#include <ostream>
#include <string_view>

namespace krw::LibraryOutput {

enum class Stream
{
    Debug = 0,
    Warning = 1,
    Error = 2,
};

// The calling thread's current target of the stream.
std::ostream& Get(Stream stream);
// Redirects the stream for the calling thread; nullptr restores the default.
void Redirect(Stream stream, std::ostream* target);
// Writes the text followed by a line feed to the calling thread's target.
void PrintLine(Stream stream, std::string_view text);

// Keeps a redirection for as long as it lives; the previous target comes back after.
class ScopedRedirect
{
public:
    ScopedRedirect(Stream stream, std::ostream* target);
    ~ScopedRedirect();
    ScopedRedirect(const ScopedRedirect&) = delete;
    ScopedRedirect& operator=(const ScopedRedirect&) = delete;

private:
    Stream _stream;
    std::ostream* _previous;
};

} // namespace krw::LibraryOutput
