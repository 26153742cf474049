// Where a resource's bytes come from: the ciphered layout's path map, the patch overlay
// or the folder itself.

#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperJson.h"
#include "foundation/Log.h"
#include "foundation/LogClock.h"
#include "resources/Cipher.h"
#include "resources/FileLayer.h"
#include "resources/NStream.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace krw {

namespace {

// Stored files of the ciphered layout are ciphered at both ends only.
constexpr int64_t kStoredFileCipherCount = 100;
constexpr std::wstring_view kMarkerFile = L"data001.vndat";
constexpr std::wstring_view kCipheredFolder = L"_/";
// Relative to the read directory, unlike the two names above, so "Data/" is spelled out.
constexpr std::wstring_view kMainMapFile = L"Data/_/0.mcdat";
constexpr std::wstring_view kPatchFolder = L"Patch/";
constexpr std::wstring_view kPatchMapFile = L"Patch/0.mcdat";

constexpr int32_t kLoadTestRunMode = 3;

} // namespace

// Maps a resource's path, relative to the data directory, to the name its ciphered file is stored
// under, relative to the read directory. It is null until a load fills it.
struct CStreamLoadMgr::EncryptedPaths
{
    nlohmann::json map;
};

CStreamLoadMgr::DataLayout CStreamLoadMgr::GetDataLayout() const
{
    std::lock_guard lock(_layout_mutex);
    return _data_layout;
}

void CStreamLoadMgr::detect_data_layout()
{
    // Recursive, because is_ciphered_layout calls this method with the lock already held.
    std::lock_guard lock(_layout_mutex);
    // The marker is tested first, so a folder that has both the marker and "_/" is treated as
    // plain files and its path map is not consulted.
    if (path_exists(NFilepath(kMarkerFile), PATH_DATA_DIR))
        _data_layout = DATA_LAYOUT_MARKER;
    else if (path_exists(NFilepath(kCipheredFolder), PATH_DATA_DIR))
        _data_layout = DATA_LAYOUT_CIPHERED;
    else
        _data_layout = DATA_LAYOUT_PLAIN;
}

// Reads the main map, then lays the patch map over it. Either folder may be absent, and with
// neither the map stays null and the answer is false. A folder that is there but whose map cannot
// be read ends the load at once with false.
bool CStreamLoadMgr::load_encrypted_paths()
{
    std::lock_guard lock(_layout_mutex);
    if (!_encrypted_paths)
        _encrypted_paths = std::make_shared<EncryptedPaths>();
    nlohmann::json& map = _encrypted_paths->map;
    // Emptied first, so a reload keeps no entries of the previous map. A null value also counts as
    // empty, which makes mapped_stored_name try the load again.
    map = nullptr;
    bool result = false;

    // The map file deciphered and parsed; nothing (and one error line) when it is missing,
    // empty or not JSON. A value that is no object of names is kept: a lookup in it finds
    // nothing, as it finds nothing for an entry whose value is not a text.
    auto readMap = [this](std::wstring_view file, std::string_view location) -> std::optional<nlohmann::json> {
        const NFilepath path(file);
        std::string text = read_file(path, PATH_READ_DIR);
        if (text.empty())
        {
            Log(LogType::Error, AppendSourceLocation(fmt::format(L"file: '{}' does not exist", file), location));
            return std::nullopt;
        }
        // The count is the whole length here, while a stored file is passed
        // kStoredFileCipherCount. The text is deciphered in place, so it must come before the
        // nesting check and the parse.
        crypt_buffer(text, static_cast<int64_t>(text.size()));
        // Runs before the parser, so a text refused for its nesting is never parsed.
        if (const std::optional<std::string> deep =
                NHelperJson::NestingError(text, fmt::format("path map '{}'", NHelper::toUtf8(file))))
        {
            Log(LogType::Error, AppendSourceLocation(NHelper::fromUtf8(*deep), location));
            return std::nullopt;
        }
        nlohmann::json parsed;
        try
        {
            // The flags keep exceptions on, which the catch below relies on, and refuse comments
            // in the JSON.
            parsed = nlohmann::json::parse(text, nullptr, true, false);
        }
        catch (const nlohmann::json::exception& error)
        {
            Log(LogType::Error, AppendSourceLocation(fmt::format(L"data parse failed. file: '{}'. error: '{}'", file,
                                                                 NHelper::fromUtf8(error.what())),
                                                     location));
            return std::nullopt;
        }
        return parsed;
    };

    if (folder_exists(NFilepath(L"Data/_/"), PATH_READ_DIR))
    {
        std::optional<nlohmann::json> parsed = readMap(kMainMapFile, KRW_LOCATION);
        if (!parsed)
            return false;
        map = std::move(*parsed);
        result = true;
    }

    if (folder_exists(NFilepath(kPatchFolder), PATH_READ_DIR))
    {
        std::optional<nlohmann::json> patch = readMap(kPatchMapFile, KRW_LOCATION);
        if (!patch)
            return false;
        // With no main map the patch map stands alone, and a null value has to become an object
        // before it can take entries. Where both maps name a path the patch wins: a main entry
        // "a.png" to "_/1" and a patch entry "a.png" to "_/7" leave "_/7".
        if (map.is_null())
            map = nlohmann::json::object();
        // Entries go into an object from an object only: a patch map or a main map of any
        // other kind adds nothing.
        if (map.is_object() && patch->is_object())
            for (auto& [key, value] : patch->items())
                map[key] = std::move(value);
        result = true;
    }
    return result;
}

bool CStreamLoadMgr::is_ciphered_layout()
{
    std::lock_guard lock(_layout_mutex);
    // Detection normally runs once and its answer is kept. In this run mode it runs on every call,
    // so a layout that changes between loads is noticed.
    if (_data_layout == DATA_LAYOUT_UNDETECTED || CoreHelper::CoreVars().runMode == kLoadTestRunMode)
        detect_data_layout();
    return _data_layout == DATA_LAYOUT_CIPHERED;
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream(const NFilepath& path, GetPath location)
{
    LogClock clock(fmt::format(L"load_stream. filepath: {}", path.filepath_from_krw_top()), 0.f);
    // A write-directory path skips the test, so loading one never sets off layout detection. When
    // the map gives no stream, the plain places are still tried.
    if ((location == PATH_READ_DIR || location == PATH_DATA_DIR) && is_ciphered_layout())
        if (std::shared_ptr<NStream> stream = load_stream_mapped(path, location))
            return stream;
    return load_stream_plain(path, location);
}

bool CStreamLoadMgr::resource_exists(const NFilepath& path, GetPath location)
{
    // A name in the map is enough for a yes; the stored file itself is not looked up.
    if ((location == PATH_READ_DIR || location == PATH_DATA_DIR) && is_ciphered_layout() &&
        !mapped_stored_name(path, location).empty())
        return true;
    return file_exists(path, location);
}

std::string CStreamLoadMgr::mapped_stored_name(const NFilepath& path, GetPath location)
{
    // The map's keys are relative to the data directory, so a path at another location cannot be
    // looked up in it.
    if (path.IsEmpty() || location != PATH_DATA_DIR)
        return {};
    std::lock_guard lock(_layout_mutex);
    // An empty map (never loaded, or its load failed) is loaded again on every lookup.
    if (!_encrypted_paths || _encrypted_paths->map.empty())
        if (!load_encrypted_paths())
            return {};
    const nlohmann::json& map = _encrypted_paths->map;
    if (!map.is_object())
        return {};
    auto found = map.find(NHelper::toUtf8(path.GetRelativePath()));
    if (found == map.end() || !found->is_string())
        return {};
    // Copied out while the lock is held: a reload on the other thread replaces the map, and a
    // reference into it would dangle.
    return found->get_ref<const std::string&>();
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream_mapped(const NFilepath& path, GetPath location)
{
    const std::string storedName = mapped_stored_name(path, location);
    if (storedName.empty())
        return {};
    // The stored name is a path of the engine's own form: a leading "/" or "\" names the
    // root of the read directory, and a ".." component is refused by the file layer.
    std::string bytes = read_file(NFilepath(NHelper::fromUtf8(storedName)), PATH_READ_DIR);
    if (bytes.empty())
        return {};
    crypt_buffer(bytes, kStoredFileCipherCount);
    // The stream carries the path that was asked for, not the stored name, so callers do not see
    // where the bytes lay.
    return NStream::Create(path, std::move(bytes), L"");
}

std::shared_ptr<NStream> CStreamLoadMgr::load_stream_plain(const NFilepath& path, GetPath location)
{
    if (path.IsEmpty())
        return {};
    std::string bytes;
    std::wstring sourcePrefix;
    // With the overlay on, "images/a.png" is sought as "Patch/images/a.png" and
    // "Data/Patch/images/a.png" before "Data/images/a.png". read_file answers empty for a missing
    // file, so each step runs only while no bytes have been found.
    if (location == PATH_DATA_DIR && CoreHelper::CoreVars().patchOverlay)
    {
        const NFilepath patched(std::wstring(kPatchFolder) + path.GetRelativePath());
        bytes = read_file(patched, PATH_READ_DIR);
        if (bytes.empty())
            bytes = read_file(patched, PATH_DATA_DIR);
        // Both patch places are recorded with the same prefix; a file from the location itself
        // keeps an empty one.
        if (!bytes.empty())
            sourcePrefix = kPatchFolder;
    }
    if (bytes.empty())
        bytes = read_file(path, location);
    if (bytes.empty())
        return {};
    return NStream::Create(path, std::move(bytes), std::move(sourcePrefix));
}

// A file of 0 bytes still has a size, so it counts as existing.
bool CStreamLoadMgr::file_exists(const NFilepath& path, GetPath location) { return file_size(path, location).has_value(); }

bool CStreamLoadMgr::file_within_bound(const NFilepath& path, GetPath location, uintmax_t bound, std::wstring_view what)
{
    const std::optional<uintmax_t> size = file_size(path, location);
    // The bound itself is allowed: with a bound of 100, a file of 100 bytes passes and one of 101
    // is refused.
    if (!size || *size <= bound)
        return true;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"file '{}' of {} bytes exceeds the bound of {} bytes for a {}",
                                                      path.filepath_from_krw_top(), *size, bound, what)));
    return false;
}

std::optional<uintmax_t> CStreamLoadMgr::file_size(const NFilepath& path, GetPath location)
{
    if (path.IsEmpty())
        return std::nullopt;
    // A refused path was reported by the load that went before.
    const auto sizeOf = [this](const NFilepath& candidate, GetPath where) -> std::optional<uintmax_t> {
        const FileLocation file = ToFileLocation(candidate, where);
        if (!FileLayer::IsConfined(file.relative))
            return std::nullopt;
        return FileLayer::FileSize(file.base, file.relative);
    };
    if (location == PATH_DATA_DIR && CoreHelper::CoreVars().patchOverlay)
    {
        const NFilepath patched(std::wstring(kPatchFolder) + path.GetRelativePath());
        if (std::optional<uintmax_t> size = sizeOf(patched, PATH_READ_DIR))
            return size;
        if (std::optional<uintmax_t> size = sizeOf(patched, PATH_DATA_DIR))
            return size;
    }
    return sizeOf(path, location);
}

// Gathers names from the path map and the folders on disk into one ordered set, which both sorts
// them and drops a path found in several places.
std::vector<NFilepath> CStreamLoadMgr::list_data_files(std::wstring_view folder)
{
    // A game holds hundreds of files in a folder, not this many: the walk stops here.
    constexpr size_t kMaxListedFiles = 100000;
    std::wstring prefix = NormalizeSlashes(std::wstring(folder));
    // The closing slash keeps the prefix test below to whole folder names: "scripts/" does not
    // match "scripts2/a.txt", as "scripts" would.
    if (!prefix.empty() && prefix.back() != L'/')
        prefix += L'/';
    // Checked before the prefix is joined to the base folders below, since the walk goes through
    // std::filesystem and not through the file layer's own reads.
    if (!FileLayer::IsConfined(NHelper::toUtf8(prefix)))
        return {};
    // Paths are compared as the path map and NFilepath keep them: lower case.
    std::set<std::wstring> found;
    const std::wstring lowerPrefix = NHelper::fromUtf8(FileLayer::LowerAscii(NHelper::toUtf8(prefix)));
    if (is_ciphered_layout())
    {
        // Held for the whole walk over the map, because a reload on the other thread would
        // invalidate the iteration.
        std::lock_guard lock(_layout_mutex);
        if (!_encrypted_paths || _encrypted_paths->map.empty())
            load_encrypted_paths();
        if (_encrypted_paths && _encrypted_paths->map.is_object())
            for (const auto& [key, value] : _encrypted_paths->map.items())
            {
                const std::wstring name = NHelper::fromUtf8(FileLayer::LowerAscii(key));
                if (name.starts_with(lowerPrefix) && found.size() < kMaxListedFiles)
                    found.insert(name);
            }
    }
    const std::string readDirectory = NHelper::toUtf8(GetReadDirectory());
    // Roots are relative to the read directory. For "Scripts/" they are "Data/Scripts/" and, with
    // the overlay on, "Patch/Scripts/" and "Data/Patch/Scripts/".
    std::vector<std::string> roots{"Data/" + NHelper::toUtf8(prefix)};
    if (CoreHelper::CoreVars().patchOverlay)
    {
        roots.push_back(NHelper::toUtf8(std::wstring(kPatchFolder) + prefix));
        roots.push_back("Data/" + NHelper::toUtf8(std::wstring(kPatchFolder) + prefix));
    }
    for (const std::string& root : roots)
    {
        // Gives the folder as it is really spelled on disk, which the relative paths below are cut
        // from. A root that does not exist is skipped.
        const std::optional<std::string> resolved = FileLayer::ResolveExisting(readDirectory, root);
        if (!resolved)
            continue;
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(*resolved, error);
        // The error_code forms keep an unreadable folder from throwing. A failed step ends the
        // walk of this root only, and the next root starts with a fresh error.
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error))
        {
            // Leaves this root only, but the count stays at the limit, so each later root stops at
            // its first entry.
            if (found.size() >= kMaxListedFiles)
                break;
            if (!walk->is_regular_file(error))
                continue;
            const std::string relative = walk->path().lexically_relative(*resolved).generic_string();
            // The part below the root is put behind the requested folder, so a patch file is
            // listed under the path it replaces: "Patch/Scripts/Sub/A.txt" becomes
            // "scripts/sub/a.txt", the same entry as its counterpart in "Data/".
            found.insert(lowerPrefix + NHelper::fromUtf8(FileLayer::LowerAscii(relative)));
        }
    }
    std::vector<NFilepath> paths;
    paths.reserve(found.size());
    for (const std::wstring& name : found)
        paths.emplace_back(name);
    return paths;
}

} // namespace krw
