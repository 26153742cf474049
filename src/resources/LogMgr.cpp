#include "resources/LogMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/CoreVersion.h"
#include "platform/MyAppAbstract.h"
#include "foundation/Debugger.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "resources/FileLayer.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace krw {

namespace {

constexpr std::wstring_view kSupportAddress = L"support@tarnworks.example";
constexpr std::wstring_view kDefaultFileName = L"debug.txt";
// How long the writing job waits for more lines after a batch before it ends.
constexpr std::chrono::microseconds kBatchLinger{500};

std::wstring DefaultPath(CStreamLoadMgr& loader)
{
    return loader.GetWriteDirectory() + std::wstring(kDefaultFileName);
}

std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    const size_t length = std::strftime(buffer, sizeof buffer, "%d-%m-%Y %H:%M:%S", &local);
    return std::string(buffer, length);
}

std::string_view Prefix(LogType type)
{
    switch (type)
    {
    case LogType::Warning: return "(warning) ";
    case LogType::Error: return "(error) ";
    default: return {};
    }
}

// Captures whose redirection could not be undone (the log closed on another thread than
// the one it captured): the redirected thread may still print into them, so they stay
// alive until the process ends.
void KeepAliveForever(std::shared_ptr<std::ostringstream> stream)
{
    static std::mutex s_mutex;
    static auto* s_kept = new std::vector<std::shared_ptr<std::ostringstream>>();
    std::lock_guard lock(s_mutex);
    s_kept->push_back(std::move(stream));
}

std::atomic<CLogMgr::StackDumpSource> g_stackDumpSource{nullptr};

// The writing of debug.txt: held by a worker while it writes a batch, and taken without
// waiting by WriteLineAtOnce, which writes to the log manager named here.
std::mutex g_fileTurn;
CLogMgr* g_lineAtOnceLog = nullptr;

std::wstring StackDump()
{
    const CLogMgr::StackDumpSource source = g_stackDumpSource.load();
    return source ? source() : std::wstring();
}

} // namespace

// debug.txt as the worker writes it. Lines gather in a batch that one write puts out. Once
// the file system refuses a write (a full disk, a file size limit), the file keeps that
// failure: later lines skip it without any report, while the debugger output and the memory
// log go on.
class CLogMgr::File
{
public:
    explicit File(int fd) : _fd(fd) {}
    ~File() { close(_fd); }
    int Descriptor() const { return _fd; }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void Add(std::string_view bytes)
    {
        if (!_failed)
            _batch.append(bytes);
    }

    void Flush()
    {
        size_t done = 0;
        while (!_failed && done < _batch.size())
        {
            const ssize_t wrote = write(_fd, _batch.data() + done, _batch.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                _failed = true;
            else
                done += size_t(wrote);
        }
        _batch.clear();
    }

    // Between batches (the batch is empty then): the text on its own, now.
    bool WriteNow(std::string_view bytes)
    {
        Add(bytes);
        Flush();
        return !_failed;
    }

private:
    const int _fd;
    bool _failed = false;
    std::string _batch;
};

void CLogMgr::SetStackDumpSource(StackDumpSource source) { g_stackDumpSource.store(source); }

CLogMgr::CLogMgr(CStreamLoadMgr& loader) : CLogMgr()
{
    Open(DefaultPath(loader));
}

CLogMgr::CLogMgr(CStreamLoadMgr& loader, const std::wstring& path) : CLogMgr()
{
    Open(path.empty() ? DefaultPath(loader) : path);
}

CLogMgr::CLogMgr() : _queue("logmgr", 1) {}

CLogMgr::~CLogMgr()
{
    _destroying = true;
    Close();
    // A log whose writer was given up on waits for it here: only one that is not the
    // instance gets here (the instance lives on, see Close).
    _queue.Finish_Wait();
    {
        const std::lock_guard turn(g_fileTurn);
        if (g_lineAtOnceLog == this)
            g_lineAtOnceLog = nullptr;
    }
    // Lines logged once the log manager is gone go to the fallback output.
    if (GetLogRoute() == this)
        SetLogRoute(nullptr);
}

void CLogMgr::Open(const std::wstring& path)
{
    if (_state.load() != State::Constructed)
        return;
    MarkLogOpenedOnce();

    pugi::xml_document settings;
    const bool loaded = NHelperXML::LoadConfigFile(settings);
    // From here on the log takes the entry point's lines, also when it did not open: then
    // they are dropped.
    SetLogRoute(this);
    if (!loaded)
        return;
    pugi::xml_node section = settings.child("Wendmark").child("Settings");
    const bool disableDebugLog = NHelperXML::getOrAddAttribute(section, "disableDebugLog").first.as_bool();
    _logDuringSkip = NHelperXML::getOrAddAttribute(section, "logDuringSkip").first.as_bool();
    NHelperXML::SaveConfigFile(settings);

    const std::string pathUtf8 = NHelper::toUtf8(path);
    if (!disableDebugLog)
    {
        // A link named as the log is replaced by the log, never written through.
        const int fd = FileLayer::OpenForRewriting(pathUtf8);
        if (fd >= 0)
        {
            _file = std::make_unique<File>(fd);
            const std::lock_guard turn(g_fileTurn);
            g_lineAtOnceLog = this;
        }
        else
            LibraryOutput::PrintLine(LibraryOutput::Stream::Debug, "Cannot write debug file. filepath:" + pathUtf8);
    }

    _enabled = true;
    _state = State::Open;

    LogActual(NHelper::fromUtf8(fmt::format("log created (d-m-y): {}", LocalTimeText())), LogType::Info, false);
    LogActual(fmt::format(L"filepath: {} \n\n", path), LogType::Info, false);
    StartCapture();
    LogActual(NHelper::fromUtf8(fmt::format("Core Version: {}", GetCoreVersion())),
              IsTestBuild() ? LogType::Warning : LogType::Info, false);
    LogActual(fmt::format(L"Engine Usage: {}", CoreHelper::CoreVars().runMode.load()), LogType::Info, false);
}

bool CLogMgr::WriteLineAtOnce(std::string_view utf8Line)
{
    const std::unique_lock turn(g_fileTurn, std::try_to_lock);
    if (!turn.owns_lock() || !g_lineAtOnceLog || !g_lineAtOnceLog->_file)
        return false;
    return g_lineAtOnceLog->_file->WriteNow(utf8Line);
}

int CLogMgr::FileDescriptor() const
{
    return _file ? _file->Descriptor() : -1;
}

void CLogMgr::Close()
{
    const State previous = _state.exchange(State::Closed);
    if (previous == State::Closed)
        return;
    // From here on lines reach the closed log, which writes nothing.
    if (previous == State::Open)
        QueueLine(LogType::Info, L"destroying CLogMgr\n", false);
    uint64_t queued = 0;
    {
        std::lock_guard lock(_pendingMutex);
        queued = _queuedLineCount;
    }
    // Bounded: the close waited for the writer for as long as it stood still.
    const bool written = WaitForLines(queued, "CLogMgr::Close", "the close goes on without them");
    // The file stays open for WriteLineAtOnce until the destructor.
    if (written)
        _queue.Finish_Wait();
    EndCapture();
    _enabled = false;
    // Every line queued so far is written or dropped: no one waits for them any longer.
    MarkQueuedLinesDone();
    if (written || _destroying)
        return;
    // The writer still runs and uses this log and its file: the instance lives on until the
    // process ends, and later lines go to the fallback output.
    if (CLogMgr::AbandonInstance(this) && GetLogRoute() == this)
        SetLogRoute(nullptr);
}

void CLogMgr::LogActual(const std::wstring& text, LogType type, bool wait)
{
    // Only an empty text is no line; a text of blanks is written as it is.
    if (text.empty())
        return;
    // Room for the line feed up front: appending it must not reallocate the copy.
    std::wstring line;
    line.reserve(text.size() + 1);
    line = text;
    if (line.back() != L'\n')
        line.push_back(L'\n');
    if (type == LogType::Error)
        QueueErrorPopup(line);

    // A log that never opened or has closed writes nothing.
    if (_state.load() != State::Open || !_enabled.load())
        return;
    QueueLine(type, std::move(line), wait);
}

void CLogMgr::LogActualOwned(std::wstring&& text, LogType type, bool wait)
{
    if (text.empty())
        return;
    if (text.back() != L'\n')
        text.push_back(L'\n');
    if (type == LogType::Error)
        QueueErrorPopup(text);
    if (_state.load() != State::Open || !_enabled.load())
        return;
    QueueLine(type, std::move(text), wait);
}

void CLogMgr::QueueLine(LogType type, std::wstring line, bool wait)
{
    PendingLine pending{type, std::move(line), {}, {}, false};
    TakeCaptures(pending.libraryOutput, pending.libraryErrorOutput);
    // Skipping may end (or start) before the worker reaches this line: the flag of the
    // moment the line was logged travels with it. The core thread, which changes the read
    // method, reads it at the line: the flag of the tick's start lost the lines logged after
    // skipping ended within the tick (the close of a game ended from a skip), and kept those
    // logged after it began.
    if (CoreHelper::IsCoreThread() && CoreMgr::Exists())
    {
        pending.textSkipped = CoreHelper::TextSkipActive();
        _textSkipActive = pending.textSkipped;
    }
    else
        pending.textSkipped = _textSkipActive.load();

    bool queueJob = false;
    {
        std::lock_guard lock(_pendingMutex);
        // A line that waits drops the lines queued before it that the worker has not
        // started: they are lost, not written.
        if (wait)
            _pendingLines.clear();
        _pendingLines.push_back(std::move(pending));
        ++_queuedLineCount;
        queueJob = !std::exchange(_pendingJobQueued, true);
    }
    // The job takes whatever batch is there when it runs, so a line never waits behind a
    // job queued after it.
    if (queueJob && !QueueWritingJob())
        return;
    if (wait)
        WaitUntilWritten();
}

bool CLogMgr::QueueWritingJob()
{
    if (_queue.PushJobWithoutHandle([this] { WritePendingLines(); }))
        return true;
    {
        std::lock_guard lock(_pendingMutex);
        _pendingLines.clear();
        _pendingJobQueued = false;
    }
    MarkQueuedLinesDone();
    return false;
}

void CLogMgr::WaitUntilWritten()
{
    if (_workerThread.load() == std::this_thread::get_id())
        return;
    // Waits for the lines queued before this call only, counted as the worker writes them.
    // An empty job queued behind the writing job waited for that job to end, and it goes on
    // for as long as other threads keep logging: a failed check on the core thread stood the
    // game still for as long as a busy worker thread went on logging.
    uint64_t target = 0;
    {
        std::lock_guard lock(_pendingMutex);
        target = _queuedLineCount;
    }
    WaitForLines(target, "CLogMgr::WaitUntilWritten", "the wait ends without them");
}

bool CLogMgr::WaitForLines(uint64_t target, std::string_view where, std::string_view then)
{
    std::unique_lock lock(_pendingMutex);
    while (_writtenLineCount < target)
    {
        if (_writerSilent)
            return false;
        const uint64_t seen = _writtenLineCount;
        if (_linesWritten.wait_for(lock, _writerSilenceBound, [&] { return _writtenLineCount != seen; }))
            continue;
        _writerSilent = true;
        lock.unlock();
        const std::string line =
            fmt::format("(warning) {}: the log's writer wrote nothing for {:.1f} s (lines not written: {}); {}\n",
                        where, std::chrono::duration<double>(_writerSilenceBound).count(), target - seen, then);
        // Past the writer, which stands still: straight to the file (the descriptor takes
        // writes from any thread) and to stderr.
        if (_file)
            WriteWithoutWaiting(_file->Descriptor(), line);
        DebuggerOutput(line);
        return false;
    }
    return true;
}

void CLogMgr::MarkQueuedLinesDone()
{
    {
        std::lock_guard lock(_pendingMutex);
        _writtenLineCount = _queuedLineCount;
    }
    _linesWritten.notify_all();
}

void CLogMgr::WritePendingLines()
{
    std::vector<PendingLine> batch;
    for (;;)
    {
        // Every line queued up to here is in this batch, written before, or dropped.
        uint64_t batchEnd = 0;
        {
            std::lock_guard lock(_pendingMutex);
            batch.swap(_pendingLines);
            batchEnd = _queuedLineCount;
            if (batch.empty())
            {
                _pendingJobQueued = false;
                _writerSilent = false;
                _writtenLineCount = std::max(_writtenLineCount, batchEnd);
                _linesWritten.notify_all();
                return;
            }
        }
        {
            const std::lock_guard turn(g_fileTurn);
            for (const PendingLine& line : batch)
                WriteJob(line);
            batch.clear();
            // The debugger output gets the whole batch in one write too.
            if (!_debuggerBatch.empty())
            {
                DebuggerOutput(_debuggerBatch);
                _debuggerBatch.clear();
            }
            if (_file)
                _file->Flush();
        }
        {
            std::lock_guard lock(_pendingMutex);
            _writerSilent = false;
            _writtenLineCount = std::max(_writtenLineCount, batchEnd);
        }
        _linesWritten.notify_all();
        // The job stays queued a moment longer and takes the lines logged meanwhile: a
        // script that logs a line per command wakes this thread once per pause, not once
        // per line, which would cost the logging thread a system call each time.
        std::this_thread::sleep_for(kBatchLinger);
    }
}

bool CLogMgr::QueueWorkerJob(std::function<void()> job) { return _queue.PushJob(std::move(job)).has_value(); }

void CLogMgr::LogActualNarrow(std::string_view utf8, LogType type, bool wait)
{
    LogActual(NHelper::fromUtf8(utf8), type, wait);
}

void CLogMgr::SetEnabled(bool enabled) { _enabled = enabled; }

void CLogMgr::SetTextSkipActive(bool skipping) { _textSkipActive = skipping; }

void CLogMgr::Update()
{
    if (!CoreHelper::IsCoreThread())
    {
        KRW_FAILED_CHECK("CoreHelper::CoreVars().core_thread_id == std::this_thread::get_id()", "");
        return;
    }
    ShowPendingErrors();
}

bool CLogMgr::ShowErrorPopup(const std::wstring& text)
{
    if (!CoreHelper::CoreVars().gameplaymode || text.empty())
        return true;
    std::wstring box = text;
    box += StackDump();
    box += L"Support: ";
    box += kSupportAddress;
    if (CoreMgr::Exists())
        if (CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp())
            app->ShowNativeMessageBoxError(NHelper::toUtf8(box));
    // The application either showed the box or queued it; either way it is done with here.
    return true;
}

void CLogMgr::QueueErrorPopup(const std::wstring& text)
{
    if (CoreHelper::CoreVars().runMode == 0)
        return;
    // An error raised while the core thread shows the error boxes (showing one reads the
    // settings, and settings that do not load are an error) gets its line but no box: its
    // box would read the settings again and raise the same error without end.
    if (CoreHelper::IsCoreThread() && _showingPopups)
        return;
    {
        std::lock_guard lock(_mutex);
        _pendingPopups.push_back(text);
    }
    ShowPendingErrors();
}

void CLogMgr::ShowPendingErrors()
{
    if (!CoreHelper::IsCoreThread() || _showingPopups)
        return;
    // The boxes are shown without the log's lock: showing one reads a file and may log,
    // which comes back here on this thread, and under the lock (not recursive) that froze
    // the core thread for good.
    _showingPopups = true;
    for (;;)
    {
        std::wstring text;
        {
            std::lock_guard lock(_mutex);
            if (_pendingPopups.empty())
                break;
            text = L"[Kirrow] \n" + _pendingPopups.front() + L"\n\n";
        }
        if (!ShowErrorPopup(text))
        {
            _showingPopups = false;
            return;
        }
        // Only this thread takes boxes out: the front is still the one just shown.
        std::lock_guard lock(_mutex);
        _pendingPopups.pop_front();
    }
    // What the libraries reported on the error stream since the last line.
    if (_capturing.load() && _captureThread == std::this_thread::get_id() && _libraryErrorOutput &&
        _libraryErrorOutput->tellp() > 0)
        ShowErrorPopup(L"\n<<extern>>\n" + NHelper::fromUtf8(_libraryErrorOutput->str()) + L"\n");
    _showingPopups = false;
}

void CLogMgr::LogFailedCheck(const std::wstring& text)
{
    if (CoreMgr::Exists())
    {
        std::wstring box = text;
        if (const std::wstring dump = StackDump(); !dump.empty())
            box += L"\n" + dump;
        if (CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp())
            app->ShowFatalMessageBox(NHelper::toUtf8(box));
    }
    LogActual(text, LogType::Info, true);
}

void CLogMgr::ClearRemainingLogs()
{
    _queue.ClearJobs();
    {
        std::lock_guard lock(_pendingMutex);
        _pendingLines.clear();
        _pendingJobQueued = true;
    }
    // The job that was to write the dropped lines went with them. One queued now counts them
    // as done once the batch the worker may be writing is written, so no wait for them is
    // left without an end.
    QueueWritingJob();
    LogActual(L"ClearRemainingLogs", LogType::Info, false);
}

std::wstring CLogMgr::GetMemoryLog(bool take)
{
    std::lock_guard lock(_mutex);
    if (take)
        return std::exchange(_memoryLog, std::wstring());
    return _memoryLog;
}

void CLogMgr::WriteJob(const PendingLine& line)
{
    _workerThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    WriteExternBlock(line.libraryOutput, false, line.textSkipped);
    WriteExternBlock(line.libraryErrorOutput, true, line.textSkipped);
    WriteLine(line.type, line.text, line.textSkipped);
}

void CLogMgr::WriteExternBlock(const std::string& captured, bool error, bool textSkipped)
{
    if (captured.empty())
        return;
    const std::wstring block = L"\n<<extern>>\n" + NHelper::fromUtf8(captured) + L"\n";
    WriteLine(error ? LogType::Error : LogType::Info, block, textSkipped);
    if (error)
        QueueErrorPopup(block);
}

void CLogMgr::WriteLine(LogType type, const std::wstring& text, bool textSkipped)
{
    // The prefix stands in front of the whole text, line breaks it starts with included.
    // Converted once, straight into the debugger batch; the file gets the same bytes.
    const size_t begin = _debuggerBatch.size();
    _debuggerBatch += Prefix(type);
    NHelper::appendUtf8(_debuggerBatch, text);
    const std::string_view utf8 = std::string_view(_debuggerBatch).substr(begin);

    if (!_enabled.load())
        return;
    const int32_t runMode = CoreHelper::CoreVars().runMode;
    if (runMode == 3 || type == LogType::Verbose)
        return;
    if (!_logDuringSkip.load() && textSkipped && type != LogType::Error)
        return;

    if (_file)
        _file->Add(utf8);
    if (runMode != 1)
    {
        std::lock_guard lock(_mutex);
        const std::string_view prefix = Prefix(type);
        _memoryLog.append(prefix.begin(), prefix.end());
        _memoryLog += text;
    }
}

void CLogMgr::TakeCaptures(std::string& output, std::string& errorOutput)
{
    if (!_capturing.load() || _captureThread != std::this_thread::get_id() || !CoreHelper::IsCoreThread())
        return;
    if (_libraryOutput->tellp() > 0)
    {
        output = _libraryOutput->str();
        _libraryOutput->str({});
    }
    if (_libraryErrorOutput->tellp() > 0)
    {
        errorOutput = _libraryErrorOutput->str();
        _libraryErrorOutput->str({});
    }
}

void CLogMgr::StartCapture()
{
    using LibraryOutput::Stream;
    _libraryOutput = std::make_shared<std::ostringstream>();
    _libraryErrorOutput = std::make_shared<std::ostringstream>();
    _redirects[0] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Debug, _libraryOutput.get());
    _redirects[1] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Warning, _libraryOutput.get());
    _redirects[2] = std::make_unique<LibraryOutput::ScopedRedirect>(Stream::Error, _libraryErrorOutput.get());
    _captureThread = std::this_thread::get_id();
    _capturing = true;
}

void CLogMgr::EndCapture()
{
    if (!_capturing.exchange(false))
        return;
    if (_captureThread == std::this_thread::get_id())
    {
        // Restored in reverse order of the redirection.
        for (int i = 2; i >= 0; --i)
            _redirects[i].reset();
        return;
    }
    // A thread-local redirection can only be undone on its own thread.
    for (auto& redirect : _redirects)
        (void)redirect.release();
    KeepAliveForever(_libraryOutput);
    KeepAliveForever(_libraryErrorOutput);
}

} // namespace krw
