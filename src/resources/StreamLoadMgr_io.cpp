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

std::string CStreamLoadMgr::BaseDirectoryUtf8(GetPath location)
{
    // An unknown location gives an empty base, which the file layer refuses rather than
    // reading relative to the process's current folder.
    return NHelper::toUtf8(get_filepath_prefix(location));
}

std::string CStreamLoadMgr::read_file(const NFilepath& path, GetPath location)
{
    std::string bytes;
    if (path.filepath_from_krw_top().empty())
        return bytes;
    FileLayer::ReadFile(BaseDirectoryUtf8(location), NHelper::toUtf8(path.GetRelativePath()), bytes);
    return bytes;
}

bool CStreamLoadMgr::write_file(const NFilepath& path, GetPath location, const std::string& bytes)
{
    return FileLayer::WriteFile(BaseDirectoryUtf8(location), NHelper::toUtf8(path.GetRelativePath()), bytes);
}

bool CStreamLoadMgr::remove_file(const NFilepath& path, GetPath location)
{
    if (path.IsEmpty())
        return false;
    return FileLayer::RemoveFile(BaseDirectoryUtf8(location), NHelper::toUtf8(path.GetRelativePath()));
}

bool CStreamLoadMgr::path_exists(const NFilepath& path, GetPath location)
{
    return FileLayer::Stat(BaseDirectoryUtf8(location), NHelper::toUtf8(path.GetRelativePath())) !=
           FileLayer::EntryKind::Missing;
}

bool CStreamLoadMgr::folder_exists(const NFilepath& path, GetPath location)
{
    return FileLayer::Stat(BaseDirectoryUtf8(location), NHelper::toUtf8(path.GetRelativePath())) ==
           FileLayer::EntryKind::Folder;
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
