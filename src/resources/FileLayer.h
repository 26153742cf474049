#pragma once
// The file layer: every read, write, remove, existence test and folder creation of the
// stream loader goes through here.
//
// - Names on disk are matched per path component: the exact name first, else a name that
//   differs only in A-Z case (the first in byte order when several do). Components that do
//   not exist are used, and created, as given. Each folder's lower-cased names are kept in
//   a table that is rebuilt only when the folder changes, so a miss-cased lookup does not
//   rescan the folder.
// - A relative path that is absolute, has a ".." segment or holds a NUL byte is refused
//   with an error line and the operation fails as for a missing file. The base directory
//   (the loader's read, data or write directory) is trusted; an empty one is refused too,
//   so nothing is ever read relative to the process's current folder.
// - Writes go to a temporary file in the target's folder, reach the disk, and are renamed
//   over the target: a failed write leaves the old file whole and no temporary behind.
//
// Paths are UTF-8. The base directory ends with "/" (one is added when it does not).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krw::FileLayer {

enum class EntryKind
{
    Missing,
    File,
    Folder,
    Other,
};

// The full path of the existing entry, each component matched as described above; empty
// when the entry does not exist or the path is refused.
std::optional<std::string> ResolveExisting(const std::string& base, std::string_view relative);

// The whole file into out. False when it is missing, not a regular file, unreadable or
// refused; out is then empty.
bool ReadFile(const std::string& base, std::string_view relative, std::string& out);
// Replaces the whole file atomically, creating missing folders on the way. A failure
// leaves its cause in errno (ENOSPC for a full disk, EINVAL for a refused path, EISDIR for a
// folder at the name, ENOTDIR for a file where a folder must be).
bool WriteFile(const std::string& base, std::string_view relative, std::string_view bytes);
// Opens the file at a full path (not one below a base directory: the log) for writing from
// its start, emptied, and creates it when it is missing. A link at the last component (a
// symbolic link, or a second name of a file) is removed and a new file made in its place, so
// nothing is written through it to another file; anything but a regular file there is
// refused. A descriptor the caller closes, or -1 with errno set.
int OpenForRewriting(const std::string& path);
// Removes the temporary files that writes of a process no longer running left in the folder
// (a write killed between its start and its rename): only regular files named as this layer
// names its temporaries, never a link, a folder or another name, and never one of a living
// process (another copy of the game may be writing). Answers how many went.
size_t RemoveStaleTemporaries(const std::string& base, std::string_view relativeFolder);
// Deletes a file (never a folder).
bool RemoveFile(const std::string& base, std::string_view relative);
EntryKind Stat(const std::string& base, std::string_view relative);
// The size in bytes of the regular file at the path, without reading it; empty when there is
// none or the path is refused.
std::optional<uintmax_t> FileSize(const std::string& base, std::string_view relative);
// Whether the relative path is one the layer takes (not absolute, no ".." segment, no NUL
// byte); answers without a line, for callers that already reported the path.
bool IsConfined(std::string_view relative);
// Creates the folder and any missing parents (the base directory included). True when the
// folder exists afterwards; false, with the cause in errno, when it cannot be made
// (ENOTDIR when something that is not a folder is in the way).
bool CreateFolders(const std::string& base, std::string_view relative);

// Lower-cases A-Z only.
std::string LowerAscii(std::string_view text);

// A folder name taken from the settings (or a game title), reduced to one harmless path
// component: slashes and backslashes split it, empty, "." and ".." pieces go, control characters
// (C0, DEL, C1) are dropped and the remaining pieces are joined with "_". Empty when
// nothing is left.
std::wstring SafeFolderName(std::wstring_view name);

// Test hook: while set, every write stops after that many bytes of the temporary file and
// fails as a full disk would.
void SetWriteFaultForTest(std::optional<size_t> failAfterBytes);

class ScopedWriteFault
{
public:
    explicit ScopedWriteFault(size_t failAfterBytes) { SetWriteFaultForTest(failAfterBytes); }
    ~ScopedWriteFault() { SetWriteFaultForTest(std::nullopt); }
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
};

} // namespace krw::FileLayer
