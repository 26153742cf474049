#pragma once
// Captures what the process writes to stderr (file descriptor 2) while it lives, through a
// pipe: unlike a capture file, a pipe takes the text on a full disk and under a file size
// limit. The engine's copy to stderr is written by a thread of its own: what it was handed
// before the capture starts goes out first, and Take waits for what it was handed since.
//
//   krwtest::StderrPipe stderrText;
//   ...                                   // anything that writes to stderr, any thread
//   const std::string text = stderrText.Take();

#include <string>
#include <thread>

namespace krwtest {

class StderrPipe
{
public:
    StderrPipe();
    ~StderrPipe();
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    // Puts stderr back and answers what came; later calls answer the same.
    std::string Take();

private:
    int _saved = -1;
    std::string _text;
    std::thread _reader;
};

// Waits until the text the engine handed its copy to stderr (krw::DebuggerOutput) so far is
// written to stderr, for a test that captures stderr by other means (gtest's CaptureStderr):
// before the capture, and before reading what it caught.
void WaitForStderrCopy();

} // namespace krwtest
