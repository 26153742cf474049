#include "platform/MyApp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // A write past the file-size limit (ulimit -f) then fails with EFBIG like any other
    // refused write, and goes the same way: the log and the saves report it, the program
    // runs on. By default the signal would end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write into a pipe or socket whose other end has gone (stderr into a pager that was
    // quit, the connection of an X server that ended) then fails with EPIPE: the box's
    // text is left out, and a lost display reaches the handler that ends the game in order.
    // By default the signal ended the process at once, with nothing logged.
    std::signal(SIGPIPE, SIG_IGN);
    // Application mode; the object's construction starts the engine (or shows why it
    // could not), the loop runs until the engine has closed.
    CoreApp::MyApp app({argc, argv}, 1);
    const int code = app.exec();
    // After SIGINT, SIGTERM or SIGHUP the engine has closed and written what it keeps: the process
    // ends now. Taking down the window, the audio device and the worker threads waits for
    // each of those threads in turn, and on a busy machine that alone can outlast the time
    // a signal gives.
    if (CoreApp::Sdl2Application::signalReceived())
    {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
