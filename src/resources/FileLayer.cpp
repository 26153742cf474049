#include "resources/FileLayer.h"
#include "resources/FileLayerHold.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krw::FileLayer {

namespace {

std::atomic<long long> g_writeFaultAfter{-1};
std::atomic<long long> g_writeHoldAfter{-1};
std::atomic<WriteHold> g_writeHold{nullptr};
std::atomic<uint64_t> g_tempCounter{0};

// A table older than its folder's last change by less than this may have missed a second
// change within the same time-stamp tick (coarse kernel clocks, 2-second FAT stamps), so a
// name it does not know sends it back to the disk.
constexpr int64_t kRacyWindowNs = 2'000'000'000;
// Bounds the memory of the tables in a run that touches very many folders.
constexpr size_t kMaxFolderTables = 4096;

int64_t ToNs(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return ToNs(t);
}

struct FolderTable
{
    dev_t device = 0;
    ino_t inode = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool racy = true;
    // Lower-cased name -> the first name in byte order that lower-cases to it.
    std::unordered_map<std::string, std::string> names;
};

class FolderTables
{
public:
    // The name on disk in folder that equals name but for A-Z case, or empty.
    std::string Match(const std::string& folder, std::string_view name)
    {
        struct stat st{};
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};
        const std::string lower = LowerAscii(name);
        std::lock_guard lock(_mutex);
        FolderTable* table = Find(folder, st);
        if (!table)
            table = Scan(folder, st);
        if (!table)
            return {};
        auto found = table->names.find(lower);
        if (found != table->names.end() && Exists(folder, found->second))
            return found->second;
        // An unknown name, or one that is gone: only a table that may be out of date earns
        // a second look at the disk.
        if (found == table->names.end() && !table->racy)
            return {};
        table = Scan(folder, st);
        if (!table)
            return {};
        found = table->names.find(lower);
        return found != table->names.end() ? found->second : std::string{};
    }

    void Forget(const std::string& folder)
    {
        std::lock_guard lock(_mutex);
        _tables.erase(folder);
    }

private:
    static bool Exists(const std::string& folder, const std::string& name)
    {
        struct stat st{};
        return lstat((folder + '/' + name).c_str(), &st) == 0;
    }

    FolderTable* Find(const std::string& folder, const struct stat& st)
    {
        auto it = _tables.find(folder);
        if (it == _tables.end())
            return nullptr;
        const FolderTable& table = it->second;
        if (table.device != st.st_dev || table.inode != st.st_ino || table.modifiedNs != ToNs(st.st_mtim) ||
            table.changedNs != ToNs(st.st_ctim))
            return nullptr;
        return &it->second;
    }

    FolderTable* Scan(const std::string& folder, const struct stat& st)
    {
        const int64_t scannedAt = NowNs();
        DIR* dir = opendir(folder.c_str());
        if (!dir)
        {
            _tables.erase(folder);
            return nullptr;
        }
        FolderTable table;
        table.device = st.st_dev;
        table.inode = st.st_ino;
        table.modifiedNs = ToNs(st.st_mtim);
        table.changedNs = ToNs(st.st_ctim);
        table.racy = scannedAt - std::max(table.modifiedNs, table.changedNs) < kRacyWindowNs;
        while (const dirent* entry = readdir(dir))
        {
            std::string_view name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            auto [it, inserted] = table.names.try_emplace(LowerAscii(name), name);
            if (!inserted && name < std::string_view(it->second))
                it->second = name;
        }
        closedir(dir);
        if (_tables.size() >= kMaxFolderTables)
            _tables.clear();
        FolderTable& stored = _tables[folder];
        stored = std::move(table);
        return &stored;
    }

    std::mutex _mutex;
    std::unordered_map<std::string, FolderTable> _tables;
};

FolderTables& Tables()
{
    static FolderTables s_tables;
    return s_tables;
}

void LogRefused(std::string_view relative, std::string_view location)
{
    // The path comes from outside input: control characters are shown, not written.
    std::string shown(relative);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    Log(LogType::Error,
        AppendSourceLocation(fmt::format(L"refused path outside its folder: '{}'", NHelper::fromUtf8(shown)), location));
}

// The components of a relative path; empty and "." components are dropped. Nothing when
// the path may not be joined to a base directory.
std::optional<std::vector<std::string>> SplitConfined(std::string_view relative)
{
    if (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        return std::nullopt;
    if (relative.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size())
    {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = relative.size();
        std::string_view part = relative.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string FolderOf(const std::string& base)
{
    // The base without its trailing separators, so it can be joined with "/" + name.
    std::string folder = base;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

struct Resolved
{
    std::string path;  // the full path, existing components matched on disk
    bool exists = false;
    size_t missingFrom = 0; // index of the first component that does not exist
    std::vector<std::string> names; // the components as matched or given
};

// Resolves the components one by one; stops matching at the first missing one (the rest
// are taken as given).
Resolved ResolveParts(const std::string& base, const std::vector<std::string>& parts)
{
    Resolved resolved;
    resolved.path = FolderOf(base);
    resolved.names = parts;
    size_t i = 0;
    for (; i < parts.size(); ++i)
    {
        const std::string exact = resolved.path + '/' + parts[i];
        struct stat st{};
        if (lstat(exact.c_str(), &st) == 0)
        {
            resolved.path = exact;
            continue;
        }
        std::string onDisk = Tables().Match(resolved.path, parts[i]);
        if (onDisk.empty())
            break;
        resolved.names[i] = onDisk;
        resolved.path += '/' + onDisk;
    }
    resolved.missingFrom = i;
    resolved.exists = i == parts.size();
    for (; i < parts.size(); ++i)
        resolved.path += '/' + parts[i];
    return resolved;
}

// Splits and checks the path; logs the refusal with the caller's location.
std::optional<std::vector<std::string>> Prepare(const std::string& base, std::string_view relative,
                                                std::string_view location)
{
    auto parts = SplitConfined(relative);
    if (!parts || base.empty())
    {
        LogRefused(relative, location);
        return std::nullopt;
    }
    return parts;
}

std::string JoinAsGiven(const std::string& base, const std::vector<std::string>& parts)
{
    std::string path = FolderOf(base);
    for (const std::string& part : parts)
        path += '/' + part;
    return path;
}

constexpr size_t kFileReadPieceBytes = size_t(1) << 20;

bool ReadAll(int fd, std::string& out)
{
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const size_t size = size_t(st.st_size);
    // The room is taken at once but filled piece by piece: a long read gives up between
    // pieces once the program is ending, unless the close itself reads (StopRequested is
    // false in its scope: the settings it rewrites are read whole, however large).
    out.clear();
    out.reserve(size);
    size_t done = 0;
    for (;;)
    {
        if (done >= size)
        {
            // The file may have grown since fstat; read on until its end.
            char probe[4096];
            ssize_t more = read(fd, probe, sizeof probe);
            if (more < 0 && errno == EINTR)
                continue;
            if (more < 0)
                return false;
            if (more == 0)
                return true;
            out.append(probe, size_t(more));
            done = out.size();
            continue;
        }
        if (done > 0 && krw::StopRequested())
        {
            krw::NoteGivenUpForStop();
            return false;
        }
        const size_t piece = std::min(size - done, kFileReadPieceBytes);
        out.resize(done + piece);
        ssize_t got = read(fd, out.data() + done, piece);
        if (got < 0 && errno == EINTR)
        {
            out.resize(done);
            continue;
        }
        if (got < 0)
            return false;
        out.resize(done + size_t(got));
        if (got == 0)
            return true;
        done += size_t(got);
    }
}

enum class ReadResult
{
    Ok,
    Missing, // some component of the path as given does not exist
    Failed,
};

ReadResult ReadPath(const std::string& path, std::string& out)
{
    // Without waiting: the open of a FIFO that no one writes into waited for a writer for
    // good, and with it the loader's worker, the script that waited for the file and the
    // close that waited for the worker. What is not a file is refused once it is open.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    bool ok = ReadAll(fd, out);
    close(fd);
    if (!ok)
        out.clear();
    return ok ? ReadResult::Ok : ReadResult::Failed;
}

EntryKind KindOf(const std::string& path)
{
    struct stat st{};
    if (stat(path.c_str(), &st) != 0)
        return EntryKind::Missing;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// A failure for something that is not a folder standing where one must be, with the error
// the system gives such a path.
bool FailNotAFolder()
{
    errno = ENOTDIR;
    return false;
}

// A failure for a path the layer refuses (it has logged why).
bool FailRefused()
{
    errno = EINVAL;
    return false;
}

// mkdir -p of an absolute (or base) folder path, taken exactly as given. A failure leaves
// its cause in errno.
bool MakeFoldersExact(const std::string& folder)
{
    if (folder.empty())
        return FailRefused();
    if (KindOf(folder) == EntryKind::Folder)
        return true;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        pos = folder.find('/', pos + 1);
        std::string prefix = folder.substr(0, pos);
        if (prefix.empty())
            continue;
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return KindOf(folder) == EntryKind::Folder || FailNotAFolder();
}

// Creates the folders parts[from..count) below resolved (which exists up to from).
bool MakeMissingFolders(const std::string& base, const Resolved& resolved, size_t count)
{
    std::string path = FolderOf(base);
    for (size_t i = 0; i < count; ++i)
    {
        path += '/' + resolved.names[i];
        if (i < resolved.missingFrom)
        {
            if (KindOf(path) != EntryKind::Folder)
                return FailNotAFolder();
            continue;
        }
        if (mkdir(path.c_str(), 0777) != 0)
        {
            if (errno != EEXIST)
                return false;
            if (KindOf(path) != EntryKind::Folder)
                return FailNotAFolder();
        }
        Tables().Forget(path.substr(0, path.rfind('/')));
    }
    return true;
}

bool WriteAllFd(int fd, std::string_view bytes)
{
    const long long faultAfter = g_writeFaultAfter.load();
    size_t limit = bytes.size();
    if (faultAfter >= 0 && size_t(faultAfter) < limit)
        limit = size_t(faultAfter);
    const long long holdAfter = g_writeHoldAfter.load();
    const WriteHold hold = g_writeHold.load();
    const size_t holdAt = holdAfter >= 0 && hold ? std::min(size_t(holdAfter), limit) : limit + 1;
    size_t done = 0;
    while (done < limit)
    {
        const size_t chunkEnd = done < holdAt && holdAt <= limit ? holdAt : limit;
        ssize_t wrote = write(fd, bytes.data() + done, chunkEnd - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
        if (done == holdAt)
        {
            fsync(fd);
            hold();
        }
    }
    if (faultAfter >= 0)
    {
        errno = ENOSPC;
        return false;
    }
    return true;
}

// A temporary file is named ".krw-write-PID-N.tmp": the writing process and a counter.
constexpr std::string_view kTemporaryPrefix = ".krw-write-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// The process id in a temporary file's name; nothing for any other name.
std::optional<pid_t> TemporaryWriter(std::string_view name)
{
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return std::nullopt;
    name = name.substr(kTemporaryPrefix.size(), name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size())
        return std::nullopt;
    const auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)) || dash > 9)
        return std::nullopt;
    pid_t pid = 0;
    for (char c : name.substr(0, dash))
        pid = pid * 10 + (c - '0');
    if (pid <= 0)
        return std::nullopt;
    return pid;
}

bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

int OpenTemporary(const std::string& folder, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        tempPath = fmt::format("{}/{}{}-{}{}", folder, kTemporaryPrefix, getpid(), g_tempCounter.fetch_add(1),
                               kTemporarySuffix);
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncFolder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

} // namespace

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

std::wstring SafeFolderName(std::wstring_view name)
{
    const auto isControl = [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    std::wstring result;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring_view::npos)
            end = name.size();
        std::wstring piece;
        for (wchar_t c : name.substr(start, end - start))
            if (!isControl(c))
                piece += c;
        if (!piece.empty() && piece != L"." && piece != L"..")
        {
            if (!result.empty())
                result += L'_';
            result += piece;
        }
        start = end + 1;
    }
    return result;
}

std::optional<std::string> ResolveExisting(const std::string& base, std::string_view relative)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts)
        return std::nullopt;
    Resolved resolved = ResolveParts(base, *parts);
    if (!resolved.exists)
        return std::nullopt;
    return resolved.path;
}

bool ReadFile(const std::string& base, std::string_view relative, std::string& out)
{
    out.clear();
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts || parts->empty())
        return false;
    // Names as given are the common case: one open, no matching.
    ReadResult result = ReadPath(JoinAsGiven(base, *parts), out);
    if (result != ReadResult::Missing)
        return result == ReadResult::Ok;
    Resolved resolved = ResolveParts(base, *parts);
    return resolved.exists && ReadPath(resolved.path, out) == ReadResult::Ok;
}

bool WriteFile(const std::string& base, std::string_view relative, std::string_view bytes)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts || parts->empty())
        return FailRefused();
    if (!MakeFoldersExact(FolderOf(base)))
        return false;
    Resolved resolved = ResolveParts(base, *parts);
    if (!MakeMissingFolders(base, resolved, parts->size() - 1))
        return false;
    const std::string target = resolved.path;
    const std::string folder = target.substr(0, target.rfind('/'));

    // The new file takes the place of whatever name is there: a link is replaced, not
    // followed.
    struct stat old{};
    const bool replacing = lstat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode))
    {
        errno = EISDIR;
        return false;
    }

    std::string tempPath;
    int fd = OpenTemporary(folder, tempPath);
    if (fd < 0)
        return false;
    // The new file keeps the old one's permissions; a new one gets 0666 less the umask.
    if (replacing && S_ISREG(old.st_mode))
        (void)fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAllFd(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok)
        ok = rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        const int error = errno;
        unlink(tempPath.c_str());
        errno = error;
        return false;
    }
    SyncFolder(folder);
    Tables().Forget(folder);
    return true;
}

int OpenForRewriting(const std::string& path)
{
    // The second attempt follows the removal of a link; O_EXCL refuses whatever took its
    // place meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Non-blocking: a FIFO in the way must not hold the start.
        const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (attempt > 0 ? O_EXCL : 0);
        const int fd = open(path.c_str(), flags, 0666);
        if (fd < 0)
        {
            if (errno != ELOOP || attempt > 0 || unlink(path.c_str()) != 0)
                return -1;
            continue;
        }
        struct stat st{};
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular && st.st_nlink > 1 && attempt == 0)
        {
            close(fd);
            if (unlink(path.c_str()) != 0)
                return -1;
            continue;
        }
        if (!regular || st.st_nlink > 1 || ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0)
        {
            const int error = regular ? errno : EINVAL;
            close(fd);
            errno = error;
            return -1;
        }
        Tables().Forget(path.substr(0, path.rfind('/')));
        return fd;
    }
    return -1;
}

size_t RemoveStaleTemporaries(const std::string& base, std::string_view relativeFolder)
{
    const std::optional<std::string> folder = ResolveExisting(base, relativeFolder);
    if (!folder)
        return 0;
    const int dirFd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir)
    {
        close(dirFd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir))
    {
        const std::string_view name = entry->d_name;
        const std::optional<pid_t> writer = TemporaryWriter(name);
        // A file of this process may be a write in progress on another thread.
        if (!writer || *writer == getpid() || ProcessRuns(*writer))
            continue;
        struct stat st{};
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.emplace_back(name);
    }
    size_t removed = 0;
    for (const std::string& name : stale)
        if (unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
    closedir(dir);
    if (removed > 0)
        Tables().Forget(*folder);
    return removed;
}

bool RemoveFile(const std::string& base, std::string_view relative)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts || parts->empty())
        return false;
    Resolved resolved = ResolveParts(base, *parts);
    if (!resolved.exists || unlink(resolved.path.c_str()) != 0)
        return false;
    Tables().Forget(resolved.path.substr(0, resolved.path.rfind('/')));
    return true;
}

EntryKind Stat(const std::string& base, std::string_view relative)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts)
        return EntryKind::Missing;
    Resolved resolved = ResolveParts(base, *parts);
    return resolved.exists ? KindOf(resolved.path) : EntryKind::Missing;
}

std::optional<uintmax_t> FileSize(const std::string& base, std::string_view relative)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts)
        return std::nullopt;
    Resolved resolved = ResolveParts(base, *parts);
    struct stat info{};
    if (!resolved.exists || ::stat(resolved.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<uintmax_t>(info.st_size);
}

bool IsConfined(std::string_view relative) { return SplitConfined(relative).has_value(); }

bool CreateFolders(const std::string& base, std::string_view relative)
{
    auto parts = Prepare(base, relative, KRW_LOCATION);
    if (!parts)
        return FailRefused();
    if (!MakeFoldersExact(FolderOf(base)))
        return false;
    Resolved resolved = ResolveParts(base, *parts);
    if (!MakeMissingFolders(base, resolved, parts->size()))
        return false;
    return KindOf(resolved.path) == EntryKind::Folder || FailNotAFolder();
}

void SetWriteHoldForTest(std::optional<size_t> holdAfterBytes, WriteHold hold)
{
    g_writeHold.store(holdAfterBytes ? hold : nullptr);
    g_writeHoldAfter.store(holdAfterBytes ? static_cast<long long>(*holdAfterBytes) : -1);
}

void SetWriteFaultForTest(std::optional<size_t> failAfterBytes)
{
    g_writeFaultAfter.store(failAfterBytes ? static_cast<long long>(*failAfterBytes) : -1);
}

} // namespace krw::FileLayer
