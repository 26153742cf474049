#pragma once
// CLogMgr: the engine's log. Lines come from any thread through the log entry point
// (foundation/Log.h), which the log manager takes over while it is open. Its one worker,
// the job queue "logmgr", writes them in the order they came to debug.txt in the write
// directory (UTF-8, flushed after every line), to the debugger output (stderr, written by a
// thread of its own that the log never waits for, see DebuggerOutput) and, outside
// application mode, to an in-memory copy.
//
// Once the file system refuses a write (a full disk), later lines skip the file without any
// report; the debugger output (stderr) and the memory log still get them.
//
// On the thread that opened it, the log also captures the library output streams and
// writes what they printed between two lines as "<<extern>>" blocks. Error lines become
// error pop-ups, which only the core thread shows.

#include "foundation/ConcurrentJobQueue.h"
#include "foundation/LibraryOutput.h"
#include "foundation/Log.h"
#include "foundation/Singleton.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace krw {

class CStreamLoadMgr;

class CLogMgr : public CoreUtility::Singleton<CLogMgr>, public ILogRoute
{
public:
    using LogType = krw::LogType;

    // Opens debug.txt in the loader's write directory.
    explicit CLogMgr(CStreamLoadMgr& loader);
    // Opens the given file; an empty path means debug.txt in the write directory.
    CLogMgr(CStreamLoadMgr& loader, const std::wstring& path);
    // Builds the members only: nothing is opened and the lines it is given are dropped.
    CLogMgr();
    // Closes (every queued line is written first).
    ~CLogMgr() override;

    CLogMgr(const CLogMgr&) = delete;
    CLogMgr& operator=(const CLogMgr&) = delete;

    // Reads the log switches from the settings, opens the file, writes the header, takes
    // over the log entry point and captures the calling thread's library output. When the
    // settings cannot be loaded nothing opens, and the lines it takes are dropped.
    void Open(const std::wstring& path);
    // Writes every queued line; later lines are dropped until the log manager is destroyed,
    // which gives the entry point back and closes the file (WriteLineAtOnce still reaches it
    // until then). A closed log is not opened again.
    // The wait for the writer ends once it has written nothing for the writer's bound: the
    // close then says so in a line of its own (on debug.txt and stderr) and goes on without
    // the lines not written; the instance, which the writer still uses, lives on until the
    // process ends and the entry point goes back to the fallback output.
    void Close();

    // Queues one line. With wait, the lines queued before it that the worker has not started
    // are dropped, and the call returns once its own line is written. Any thread.
    void LogActual(const std::wstring& text, LogType type, bool wait) override;
    void LogActualOwned(std::wstring&& text, LogType type, bool wait) override;
    void LogActualNarrow(std::string_view utf8, LogType type, bool wait);
    // Mutes (false) or unmutes the log without stopping anything.
    void SetEnabled(bool enabled);

    // Info and warning lines logged while the script skips text in gameplay mode are left
    // out of file and memory unless the settings ask to log during skip. A line is judged
    // when it is logged, not when the worker writes it: a line of the core thread by the read
    // method at that moment, a line of another thread by what the core thread saw last (at
    // its last line, or at the start of the tick, where it publishes this).
    void SetTextSkipActive(bool skipping);

    // Once per core tick: shows the pending error pop-ups.
    void Update();
    // Shows one pop-up; true when it is done with (shown or discarded), false to keep it
    // pending for a later Update.
    virtual bool ShowErrorPopup(const std::wstring& text);
    // Any thread; pop-ups wait until the core thread shows them.
    void QueueErrorPopup(const std::wstring& text);
    // Core thread; shows the pending pop-ups in order, without holding the log's lock.
    void ShowPendingErrors();

    // The failed-check line: the fatal box, then the line written before returning.
    void LogFailedCheck(const std::wstring& text) override;
    // Returns once every line queued so far is written or dropped, however long other
    // threads go on logging (at once on the log's own worker), or once the writer has
    // written nothing for the writer's bound (then with a line naming the wait, on debug.txt
    // and stderr; later waits return at once until the writer writes again).
    void WaitUntilWritten();
    // Drops every queued line not written yet, then logs "ClearRemainingLogs".
    void ClearRemainingLogs();
    // Every line written outside application mode; take moves it out.
    std::wstring GetMemoryLog(bool take);

    // The script subsystem's description of the running scripts, appended to the error
    // pop-ups and the fatal box; it answers empty while no script runs. Installed by the
    // parser manager (the log knows nothing of scripts); nullptr removes it.
    using StackDumpSource = std::wstring (*)();
    static void SetStackDumpSource(StackDumpSource source);

    // A line of a thread that must not wait on the log (the exit watchdog, whose process ends
    // next): written to debug.txt of the log manager alive now, at once and past the queue,
    // when no batch is being written there; false, and nothing written, when one is (the
    // writer may stand still in it), or there is no file, or the file refused a write. It
    // reaches the file after the log's close too, until the log manager is destroyed.
    static bool WriteLineAtOnce(std::string_view utf8Line);

    bool IsOpen() const { return _state.load() == State::Open; }
    // The descriptor debug.txt is written through; -1 when no file is open. For a signal
    // handler that must write a line without the worker, to a file it noted beforehand.
    int FileDescriptor() const;

protected:
    // Runs a job on the log's worker after every line queued so far; false when the queue
    // refused it. For subclasses that must act in line order.
    bool QueueWorkerJob(std::function<void()> job);
    // How long a wait for the writer goes on while it writes nothing. A writer that writes is
    // waited for however long its lines take; one that stood still (its stderr a pipe nobody
    // read, once) held the close, and every failed check, for good.
    static constexpr std::chrono::milliseconds kWriterSilenceBound{10000};
    // Changes that bound. For subclasses whose writer is held on purpose.
    void SetWriterSilenceBound(std::chrono::milliseconds bound) { _writerSilenceBound = bound; }

private:
    enum class State
    {
        Constructed,
        Open,
        Closed,
    };

    // A line logged and not yet written, with what travels with it.
    struct PendingLine
    {
        LogType type;
        std::wstring text;
        std::string libraryOutput;
        std::string libraryErrorOutput;
        bool textSkipped;
    };

    // Queues the line (the text already ends with its line feed), with the skip flag as
    // the calling thread sees it now. Lines gather in a batch; the first line of a batch
    // queues the one worker job that writes the whole batch, so a burst of lines costs
    // one wake-up and one flush of the file.
    void QueueLine(LogType type, std::wstring line, bool wait);
    // Runs on the worker: writes the batch gathered so far, in order, then flushes.
    void WritePendingLines();
    // Queues the job that writes the pending batch; when the queue refuses it, the batch is
    // dropped and false returned.
    bool QueueWritingJob();
    // Counts every line queued so far as written (they were, or they were dropped) and wakes
    // the callers waiting for them.
    void MarkQueuedLinesDone();
    // Waits until the first target lines are written; false once the writer has written
    // nothing for the bound (or had so at an earlier wait and has written nothing since),
    // after the line that names the wait (where) and what goes on (then).
    bool WaitForLines(uint64_t target, std::string_view where, std::string_view then);
    // Runs on the worker: the captured library output, then the line. textSkipped: text
    // was being skipped when the line was logged.
    void WriteJob(const PendingLine& line);
    void WriteExternBlock(const std::string& captured, bool error, bool textSkipped);
    // Writes to the file without flushing it and adds the line to the debugger output; the
    // batch flushes the file and writes the debugger output once at its end.
    void WriteLine(LogType type, const std::wstring& text, bool textSkipped);
    // The calling thread's captured library output, emptied; empty on other threads.
    void TakeCaptures(std::string& output, std::string& errorOutput);
    void StartCapture();
    void EndCapture();

    std::deque<std::wstring> _pendingPopups;
    // The core thread is showing the pending pop-ups (read and written on it only).
    bool _showingPopups = false;
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _logDuringSkip{false};
    std::atomic<bool> _textSkipActive{false};
    std::atomic<State> _state{State::Constructed};
    // debug.txt, written by the worker; null when it did not open.
    class File;
    std::unique_ptr<File> _file;
    CoreUtility::ConcurrentJobQueue _queue;
    // The library output of the thread that opened the log. Shared, so a redirection that
    // cannot be undone (Close on another thread) never points at a freed stream.
    std::shared_ptr<std::ostringstream> _libraryOutput;
    std::shared_ptr<std::ostringstream> _libraryErrorOutput;
    std::unique_ptr<LibraryOutput::ScopedRedirect> _redirects[3];
    std::thread::id _captureThread;
    std::atomic<bool> _capturing{false};
    // The worker's thread: a line logged with wait from the worker itself must not wait.
    std::atomic<std::thread::id> _workerThread{};
    std::wstring _memoryLog;
    std::mutex _mutex;
    // The batch of lines waiting for the worker, and whether a job to write it is queued.
    std::vector<PendingLine> _pendingLines;
    bool _pendingJobQueued = false;
    // Lines queued since the log was made, and how many of the first of them are written
    // (or dropped); guarded by _pendingMutex. _linesWritten tells of every step of the latter.
    uint64_t _queuedLineCount = 0;
    uint64_t _writtenLineCount = 0;
    std::condition_variable _linesWritten;
    std::mutex _pendingMutex;
    // A wait gave up on the writer, which has written nothing since (guarded by _pendingMutex).
    bool _writerSilent = false;
    std::chrono::milliseconds _writerSilenceBound = kWriterSilenceBound;
    // The destructor runs: the instance can no longer be left to live on.
    bool _destroying = false;
    // The debugger output of the batch being written (worker only).
    std::string _debuggerBatch;
};

} // namespace krw
