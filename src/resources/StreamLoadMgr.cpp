#include "resources/StreamLoadMgr.h"

#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "resources/Cipher.h"
#include "resources/FileLayer.h"
#include "resources/NStream.h"
#include "resources/XmlFile.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <unistd.h>

namespace krw {

namespace {

std::atomic<uint64_t> g_nextLoaderSerial{1};

constexpr std::wstring_view kStartupFolders[] = {L"SaveData/", L"Screenshots/", L"Config/"};
constexpr std::string_view kWriteCheckContent = "test string";

std::wstring WithTrailingSlash(std::wstring directory)
{
    if (!directory.empty() && directory.back() != L'/')
        directory += L'/';
    return directory;
}

// The last component of a folder path ("/games/Demo/" gives "Demo").
std::wstring LastFolderName(std::wstring_view directory)
{
    while (!directory.empty() && directory.back() == L'/')
        directory.remove_suffix(1);
    size_t slash = directory.rfind(L'/');
    return std::wstring(slash == std::wstring_view::npos ? directory : directory.substr(slash + 1));
}

} // namespace

CStreamLoadMgr::CStreamLoadMgr(uint8_t workerCount)
    : _concurrent_queue("CStreamLoadMgr", workerCount)
    , _loaderSerial(g_nextLoaderSerial.fetch_add(1))
{
}

CStreamLoadMgr::~CStreamLoadMgr()
{
    // A fetch still running would otherwise reach into members that are going away.
    _concurrent_queue.Finish_Immediate();
}

std::wstring CStreamLoadMgr::base_executable_location()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return {};
    const std::string executable(buffer, size_t(length));
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return {};
    LogNarrow(LogType::Info, fmt::format("base_executable_location filepath: {}", executable));
    return NHelper::fromUtf8(executable.substr(0, slash + 1));
}

std::wstring CStreamLoadMgr::GetReadDirectory()
{
    if (!_read_directory.empty())
        return _read_directory;
    _read_directory = base_executable_location();
    Logf(LogType::Info, L"GetReadDirectory: {}", _read_directory);
    return _read_directory;
}

std::wstring CStreamLoadMgr::GetDataDirectory()
{
    std::call_once(_data_directory_once, [this] { _data_directory = GetReadDirectory() + L"Data/"; });
    return _data_directory;
}

std::wstring CStreamLoadMgr::GetWriteDirectory()
{
    if (!_write_directory.empty())
        return _write_directory;
    _write_directory = ResolveWriteDirectory();
    Logf(LogType::Info, L"GetWriteDirectory: {}", _write_directory);
    return _write_directory;
}

std::wstring CStreamLoadMgr::GetGameFolderName()
{
    return FileLayer::SafeFolderName(LastFolderName(GetReadDirectory()));
}

std::wstring CStreamLoadMgr::ResolveWriteDirectory()
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return base_executable_location();

    NHelperXML::ConfigNode settings = NHelperXML::getConfigSettings_FromReadDirectory();
    // Only the low 8 bits count: 256 is 0.
    const uint8_t type =
        static_cast<uint8_t>(NHelperXML::getOrAddAttribute(settings.node, "writeDirectoryType").first.as_int(0));
    // A value that is not UTF-8 (a title in another encoding) names no folder: its failed
    // conversion would be one folder shared by every such game.
    const auto folderNamed = [](const char* value) -> std::optional<std::wstring> {
        std::wstring text;
        if (!NHelper::tryFromUtf8(value, text))
            return std::nullopt;
        return FileLayer::SafeFolderName(text);
    };
    std::optional<std::wstring> folder =
        folderNamed(NHelperXML::getOrAddAttribute(settings.node, "sysProjectFolder").first.as_string());
    // Without a project folder every such game would share one per-user folder; the title,
    // then the game folder's own name, keep them apart.
    if (folder && folder->empty())
        folder = folderNamed(settings.node.attribute("NovelTitle").as_string());
    if (!folder || folder->empty())
        folder = GetGameFolderName();
    if (folder->empty())
        folder = L"Game";

    std::wstring preferences = L"./";
    if (char* path = SDL_GetPrefPath("Kirrow", NHelper::toUtf8(*folder).c_str()))
    {
        preferences = NHelper::fromUtf8(path);
        SDL_free(path);
    }
    return type == 0 ? base_executable_location() : preferences;
}

void CStreamLoadMgr::ApplyCipherKeySetting()
{
    // A game folder without settings (tests, tools) keeps the default key.
    std::string key(kDefaultCipherKey);
    if (NHelperXML::ConfigFileExists())
    {
        NHelperXML::ConfigNode settings = NHelperXML::getConfigSettings_FromReadDirectory();
        if (pugi::xml_attribute attribute = settings.node.attribute("fileCipherKey"))
        {
            if (IsValidCipherKey(attribute.as_string()))
                key = attribute.as_string();
            else
                Log(LogType::Error, L"fileCipherKey invalid, using the default key");
        }
    }
    SetCipherKey(key);
}

bool CStreamLoadMgr::Init(const std::wstring& readDirectory, const std::wstring& writeDirectory)
{
    if (!readDirectory.empty())
    {
        if (!_read_directory.empty())
        {
            KRW_FAILED_CHECK("_read_directory.empty()", "");
            return false;
        }
        _read_directory = WithTrailingSlash(readDirectory);
    }
    if (GetReadDirectory().empty())
    {
        KRW_FAILED_CHECK("!directory_read.empty()", "");
        return false;
    }
    if (!writeDirectory.empty())
    {
        if (!_write_directory.empty())
        {
            KRW_FAILED_CHECK("_write_directory.empty()", "");
            return false;
        }
        _write_directory = WithTrailingSlash(writeDirectory);
    }
    const std::string write = NHelper::toUtf8(GetWriteDirectory());
    ApplyCipherKeySetting();

    for (std::wstring_view folder : kStartupFolders)
    {
        if (!FileLayer::CreateFolders(write, NHelper::toUtf8(folder)))
        {
            LogNarrow(LogType::Error,
                      fmt::format("CStreamLoadMgr init. could not make folder: {}{}", write, NHelper::toUtf8(folder)));
            return false;
        }
    }

    const NFilepath check{kWriteCheckFile};
    if (!write_file(check, PATH_WRITE_DIR, std::string(kWriteCheckContent)))
    {
        Log(LogType::Error, L"CStreamLoadMgr init. write test failed");
        return false;
    }
    if (!remove_file(check, PATH_WRITE_DIR))
    {
        Log(LogType::Error, L"CStreamLoadMgr init. write test delete failed");
        return false;
    }
    Logf(LogType::Info, L"CStreamLoadMgr::Init complete. write success at: {}", kWriteCheckFile);
    return true;
}

} // namespace krw
