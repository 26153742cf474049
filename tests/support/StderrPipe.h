#pragma once
// Captures what the process writes to stderr (file descriptor 2) while it lives, through a
// pipe: unlike a capture file, a pipe takes the text on a full disk and under a file size
// limit.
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

} // namespace krwtest
