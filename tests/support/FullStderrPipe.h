#pragma once
// Makes stderr (file descriptor 2) a pipe that nobody reads, full, while it lives: a plain
// write to stderr then waits for a reader for good. Its read end stays here, for a test that
// must let a held writer go before it fails.
//
//   krwtest::FullStderrPipe full;
//   ASSERT_TRUE(full.Made());
//   ...                                   // anything that writes to stderr
//   full.Drain();                         // only when something waits on it

namespace krwtest {

class FullStderrPipe
{
public:
    FullStderrPipe();
    // Puts stderr back.
    ~FullStderrPipe();
    FullStderrPipe(const FullStderrPipe&) = delete;
    FullStderrPipe& operator=(const FullStderrPipe&) = delete;

    bool Made() const { return _saved >= 0; }
    // Reads what is in the pipe now: a writer that waited for room goes on.
    void Drain();

private:
    int _saved = -1;
    int _readEnd = -1;
};

} // namespace krwtest
