// File operations of the stream loader: the only place where a resource path and a
// location become a file on disk (through the file layer).

#include "resources/StreamLoadMgr.h"

#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "resources/FileLayer.h"

namespace krw {

std::wstring CStreamLoadMgr::get_filepath_prefix(GetPath location)
{
    switch (location)
    {
    case PATH_WRITE_DIR: return GetWriteDirectory();
    case PATH_DATA_DIR: return GetDataDirectory();
    case PATH_READ_DIR: return GetReadDirectory();
    }
    KRW_FAILED_CHECK("false", "");
    return {};
}

CStreamLoadMgr::FileLocation CStreamLoadMgr::ToFileLocation(const NFilepath& path, GetPath location)
{
    // The data directory's own "Data/" is matched on disk like any other component, so a
    // game folder with "data/" works too. An unknown location gives an empty base, which
    // the file layer refuses rather than reading relative to the process's current folder.
    const std::wstring relative = path.GetRelativePath();
    if (location == PATH_DATA_DIR)
        return {NHelper::toUtf8(GetReadDirectory()), "Data/" + NHelper::toUtf8(relative)};
    return {NHelper::toUtf8(get_filepath_prefix(location)), NHelper::toUtf8(relative)};
}

std::string CStreamLoadMgr::read_file(const NFilepath& path, GetPath location)
{
    std::string bytes;
    if (path.filepath_from_krw_top().empty())
        return bytes;
    const FileLocation file = ToFileLocation(path, location);
    FileLayer::ReadFile(file.base, file.relative, bytes);
    return bytes;
}

bool CStreamLoadMgr::write_file(const NFilepath& path, GetPath location, const std::string& bytes)
{
    const FileLocation file = ToFileLocation(path, location);
    return FileLayer::WriteFile(file.base, file.relative, bytes);
}

bool CStreamLoadMgr::remove_file(const NFilepath& path, GetPath location)
{
    if (path.IsEmpty())
        return false;
    const FileLocation file = ToFileLocation(path, location);
    return FileLayer::RemoveFile(file.base, file.relative);
}

bool CStreamLoadMgr::path_exists(const NFilepath& path, GetPath location)
{
    const FileLocation file = ToFileLocation(path, location);
    return FileLayer::Stat(file.base, file.relative) != FileLayer::EntryKind::Missing;
}

bool CStreamLoadMgr::folder_exists(const NFilepath& path, GetPath location)
{
    const FileLocation file = ToFileLocation(path, location);
    return FileLayer::Stat(file.base, file.relative) == FileLayer::EntryKind::Folder;
}

std::wstring CStreamLoadMgr::NormalizeSlashes(std::wstring text)
{
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

std::wstring CStreamLoadMgr::GetResourceRootFolder(std::wstring_view pathText)
{
    return std::wstring(ResourceRootFolderOf(NormalizeSlashes(std::wstring(pathText))));
}

} // namespace krw
