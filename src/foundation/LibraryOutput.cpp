/*
 * Keeps one optional target per stream and thread, which Get looks up on each use, falling back to
 * the standard streams when it is null.
 */
#include "foundation/LibraryOutput.h"

#include <iostream>

namespace krw::LibraryOutput {

namespace {
thread_local std::ostream* t_targets[3] = {nullptr, nullptr, nullptr};

std::ostream& DefaultTarget(Stream stream)
{
    return stream == Stream::Error ? std::cerr : std::cout;
}
} // namespace

std::ostream& Get(Stream stream)
{
    std::ostream* target = t_targets[static_cast<int>(stream)];
    return target ? *target : DefaultTarget(stream);
}

void Redirect(Stream stream, std::ostream* target)
{
    t_targets[static_cast<int>(stream)] = target;
}

void PrintLine(Stream stream, std::string_view text)
{
    std::ostream& out = Get(stream);
    out << text << '\n';
    out.flush();
}

ScopedRedirect::ScopedRedirect(Stream stream, std::ostream* target)
    : _stream(stream), _previous(t_targets[static_cast<int>(stream)])
{
    Redirect(stream, target);
}

// Has to run on the thread that made the redirection, and nested ones must end in reverse order,
// or the wrong target comes back.
ScopedRedirect::~ScopedRedirect()
{
    Redirect(_stream, _previous);
}

} // namespace krw::LibraryOutput
