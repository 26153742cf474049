#pragma once
// CStreamLoadMgr: the process-wide file and stream loader.
//
// Every file the engine reads or writes lies relative to one of three base directories:
// the read directory (the game folder), the data directory (its "Data/" folder) and the
// write directory (saves, screenshots, the settings copy, the log). Reads, writes,
// removes and existence tests all go through the file layer (resources/FileLayer.h),
// which matches names on disk without regard to A-Z case, refuses paths that leave
// their folder and replaces files atomically.
//
// Loaded files are kept as NStream objects in a stream cache keyed by their path text.
// The background fetch on the loader's worker uses the same cache, bookkeeping sets and
// locks declared here.

#include "foundation/CommandResult.h"
#include "foundation/ConcurrentJobQueue.h"
#include "foundation/Singleton.h"
#include "resources/NFilepath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace krw {

class NStream;

// How long a stream (or a resource) stays cached.
enum StreamLifetime : int32_t
{
    LIFETIME_DEFAULT = 0,    // dropped by the next release once only the cache holds it
    LIFETIME_PERSISTENT = 1, // dropped only by a full release
    LIFETIME_NO_CACHE = 2,   // get_stream does not cache it
};

// Answer of the fetch trigger.
enum TriggerResult : int32_t
{
    TRIGGER_FAILED = 0,
    TRIGGER_STARTED = 1,
    TRIGGER_READY = 2,
    TRIGGER_SKIPPED = 3,
};

class CStreamLoadMgr : public CoreUtility::Singleton<CStreamLoadMgr>
{
public:
    // The base directory a path is relative to.
    enum GetPath : int32_t
    {
        PATH_READ_DIR = 0,
        PATH_DATA_DIR = 1,
        PATH_WRITE_DIR = 2,
    };

    // How the game folder stores its resources, detected on the first read- or
    // data-directory load.
    enum DataLayout : uint8_t
    {
        DATA_LAYOUT_UNDETECTED = 0,
        DATA_LAYOUT_MARKER = 1,   // "data001.vndat" in the data directory: plain files
        DATA_LAYOUT_CIPHERED = 2, // "_/" in the data directory: path map and ciphered files
        DATA_LAYOUT_PLAIN = 3,
    };

    // Name of the start-up write-test file (relative to the write directory).
    static constexpr std::wstring_view kWriteCheckFile = L"krw_write_check.png";

    // The job queue "CStreamLoadMgr" gets that many workers (the engine uses 1).
    explicit CStreamLoadMgr(uint8_t workerCount = 1);
    // Stops the worker at once (pending jobs are dropped), then releases everything.
    virtual ~CStreamLoadMgr();

    // ---- Directories and start-up --------------------------------------------------

    // Sets the directories (an empty text means "find it": the executable's folder for
    // reading, the settings' choice for writing), creates "SaveData/", "Screenshots/" and
    // "Config/" in the write directory and proves it writable. False when the write
    // directory is unusable, a folder's path is not UTF-8 or a directory was already set;
    // the error line of a write directory that failed is then StartFault().
    bool Init(const std::wstring& readDirectory, const std::wstring& writeDirectory);
    // What made the last Init fail, in words naming the path and the cause; empty after a
    // start that succeeded.
    const std::string& StartFault() const { return _startFault; }
    // The read directory with a trailing "/", resolved on first use.
    std::wstring GetReadDirectory();
    // The read directory followed by "Data/", fixed by its first use.
    std::wstring GetDataDirectory();
    // The write directory with a trailing "/", resolved on first use.
    std::wstring GetWriteDirectory();
    // The folder of the running executable with a trailing "/"; empty when it cannot be found
    // or its path is not UTF-8.
    static std::wstring base_executable_location();
    // The read directory's own name ("/games/Demo/" gives "Demo") as one safe path
    // component: the per-user folder of a game whose settings name none usable.
    std::wstring GetGameFolderName();

    // ---- File operations -----------------------------------------------------------

    // The base directory of a location; an unknown value is a failed check and empty.
    std::wstring get_filepath_prefix(GetPath location);
    // The whole file, or empty when it is missing, unreadable or refused.
    std::string read_file(const NFilepath& path, GetPath location);
    // Replaces the whole file atomically (missing folders are created); false on failure,
    // leaving any earlier file whole.
    bool write_file(const NFilepath& path, GetPath location, const std::string& bytes);
    // Deletes the file; false for an empty path (nothing touched) or when nothing was deleted.
    bool remove_file(const NFilepath& path, GetPath location);
    // True when the path names a file or a folder at the location.
    bool path_exists(const NFilepath& path, GetPath location);
    // True when the path names a folder at the location.
    bool folder_exists(const NFilepath& path, GetPath location);
    // True when a regular file of any size lies at the path in one of the places
    // load_stream_plain reads (for the data directory, the patch overlay too). Tells an
    // empty file from a missing one after a load gave nothing.
    bool file_exists(const NFilepath& path, GetPath location);
    // The size of the file file_exists finds, without reading it; empty when there is none.
    std::optional<uintmax_t> file_size(const NFilepath& path, GetPath location);
    // False, after an error line naming the file, its size and the bound ("file '…' of N
    // bytes exceeds the bound of M bytes for a WHAT"), when the file file_size finds is
    // larger than the bound; true otherwise, a missing file included (its load reports it).
    bool file_within_bound(const NFilepath& path, GetPath location, uintmax_t bound, std::wstring_view what);
    // True when load_stream would find something for the path (the path map of a ciphered
    // layout, the patch overlay, the location), without reading it and without a log line.
    bool resource_exists(const NFilepath& path, GetPath location);
    // The files under a folder of the data directory (relative to it, "Scripts/" say), in
    // every place load_stream reads: the path map of a ciphered layout, the patch overlay
    // and the folder itself, sub-folders included; each path once, in name order.
    std::vector<NFilepath> list_data_files(std::wstring_view folder);

    // Every "\" replaced by "/".
    static std::wstring NormalizeSlashes(std::wstring text);
    // The resource root folder a path starts with, lower case without a leading "/"
    // ("images/"), or empty.
    static std::wstring GetResourceRootFolder(std::wstring_view pathText);

    // ---- Loading -------------------------------------------------------------------

    // Reads one file for a resource path: path map (ciphered layout), patch overlay, then
    // the location itself. Empty when nothing was found. Never caches.
    virtual std::shared_ptr<NStream> load_stream(const NFilepath& path, GetPath location);
    void detect_data_layout();
    std::shared_ptr<NStream> load_stream_mapped(const NFilepath& path, GetPath location);
    // The stored name of the path in the path map; empty when the map does not name it.
    std::string mapped_stored_name(const NFilepath& path, GetPath location);
    bool is_ciphered_layout();
    std::shared_ptr<NStream> load_stream_plain(const NFilepath& path, GetPath location);
    // (Re)loads the path map and merges the patch map into it; true when a map loaded.
    bool load_encrypted_paths();
    DataLayout GetDataLayout() const;

    // ---- Stream cache --------------------------------------------------------------

    // The cached stream, else loads it on the calling thread (and caches it unless the
    // lifetime is LIFETIME_NO_CACHE). Paths that bypass the cache are read every time.
    std::shared_ptr<NStream> get_stream(const NFilepath& path, StreamLifetime lifetime, GetPath location);
    // Always reads the file again and replaces the cached entry, whatever the lifetime.
    std::shared_ptr<NStream> get_stream_overwriteIfExists(const NFilepath& path, StreamLifetime lifetime,
                                                          GetPath location, bool logError);
    // Caches the stream for the path (replacing the entry when overwrite is set, else an
    // existing entry wins); answers the stream cached afterwards.
    std::shared_ptr<NStream> cache_stream_immediate(StreamLifetime lifetime, std::shared_ptr<NStream> stream,
                                                    const NFilepath& path, bool overwrite);
    // The cached stream or null; never loads.
    std::shared_ptr<NStream> get_cached_stream(const NFilepath& path);
    // True for paths outside the resource root folders: never fetched in the background
    // nor served from the cache.
    bool ShouldBypassStreamCache(std::wstring_view pathText) const;
    // Drops every stream only the cache holds; persistent ones only on a full release.
    // Also forgets failed background fetches.
    void ReleaseUnusedStreams(bool fullRelease);
    // Sum of the byte sizes of all cached streams.
    uint64_t GetCachedStreamBytes();
    // Logs one line per cached stream (a diagnostic).
    void DumpStreamContent();

    // ---- Background fetch ----------------------------------------------------------
    //
    // A command that needs a file calls the trigger on the core thread. An uncached path
    // is marked in flight and a fetch job is queued on the worker: it loads the file,
    // caches it, runs the callback, and only then clears the mark, so a parser resumed by
    // IsFetchIdle finds the stream and whatever the callback made from it. A load that
    // fails marks the path failed (until the next ReleaseUnusedStreams); the mark is
    // cleared all the same, so a waiting parser is always released.

    // TRIGGER_STARTED: a fetch is queued or in flight; TRIGGER_READY: cached (a callback
    // then runs later on the worker) or an empty path; TRIGGER_FAILED: no system variables
    // yet, or the path failed earlier; TRIGGER_SKIPPED: the path bypasses the cache, or
    // the worker does not take jobs. Core thread only.
    TriggerResult TriggerFetchResource_IfNeeded(const NFilepath& path, std::function<void()> callback,
                                                StreamLifetime lifetime, GetPath location);
    // True when no fetch of any requester is in flight.
    bool IsFetchIdle();
    bool HasFetchInFlight();
    // Forgets in-flight and failed paths; only outside gameplay mode.
    void ClearFetchBookkeeping();
    // Stops the worker: queued jobs are dropped (and their in-flight marks cleared, since
    // they will never run), a running job finishes first. Later triggers answer
    // TRIGGER_SKIPPED. Core thread only; the engine calls it at close before the resource
    // managers go.
    void StopFetchWorker();

    // A number unique to this loader object, so per-loader state kept elsewhere (settings
    // paths, the development-mode flag) can tell that a new loader started.
    uint64_t GetLoaderSerial() const { return _loaderSerial; }

private:
    struct CacheEntry
    {
        std::shared_ptr<NStream> stream;
        StreamLifetime lifetime = LIFETIME_DEFAULT;
    };
    // The path map and its JSON value live in the loading source only.
    struct EncryptedPaths;

    // A path as the file layer takes it: a trusted base directory and a relative path.
    struct FileLocation
    {
        std::string base;
        std::string relative;
    };
    FileLocation ToFileLocation(const NFilepath& path, GetPath location);
    // The settings' choice of write directory; empty, with _startFault, when the folder's
    // path is not UTF-8. The per-user folder ("./" when it cannot be had) is made whatever
    // the choice.
    std::wstring ResolveWriteDirectory();
    // Logs the fault as an error line and keeps it as StartFault(); false.
    bool FailStart(std::string fault);
    // Sets the file cipher's key from the game folder's settings ("fileCipherKey"); the
    // default key when it is missing or invalid.
    void ApplyCipherKeySetting();

    std::wstring _read_directory;
    std::wstring _write_directory;
    std::string _startFault;
    std::unordered_map<std::wstring, CacheEntry> _stream_cache;
    std::shared_ptr<EncryptedPaths> _encrypted_paths;
    CoreUtility::ConcurrentJobQueue _concurrent_queue;
    std::recursive_mutex _cache_mutex;
    // Always taken after the cache mutex when both are held.
    std::mutex _fetch_mutex;
    std::unordered_set<std::wstring> _in_flight_paths;
    std::unordered_set<std::wstring> _failed_paths;

    // Fixed by its first use, for the life of this loader.
    std::once_flag _data_directory_once;
    std::wstring _data_directory;
    // Guards the data layout, the path map's load and its lookups, which the core thread
    // and the worker reach at the same time. Recursive: a lookup loads the map under it.
    mutable std::recursive_mutex _layout_mutex;
    DataLayout _data_layout = DATA_LAYOUT_UNDETECTED;
    uint64_t _loaderSerial;
};

// TRIGGER_STARTED -> CMD_WAIT_FETCH, TRIGGER_FAILED -> CMD_ERROR, otherwise no result
// (the handler goes on).
std::optional<CommandResult> TriggerResultToCommandResult(TriggerResult result);
// Triggers a fetch of one file without a callback and maps the answer. A handler returns
// a present result at once.
std::optional<CommandResult> CommandTriggerFetchStream_IfNeeded(const NFilepath& path, StreamLifetime lifetime,
                                                                CStreamLoadMgr::GetPath location);
// Triggers the paths in order: a skipped path ends the walk with no result, a failed one
// with CMD_ERROR; otherwise CMD_WAIT_FETCH when any fetch started, else no result.
std::optional<CommandResult> CommandTriggerFetchStreams_IfNeeded(const std::vector<NFilepath>& paths,
                                                                 StreamLifetime lifetime,
                                                                 CStreamLoadMgr::GetPath location);

} // namespace krw
