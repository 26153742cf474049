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

// The folder of the running program as the system names it (bytes, with the final "/");
// empty when it cannot be found.
std::string ExecutableFolderBytes()
{
    char buffer[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return {};
    const std::string executable(buffer, size_t(length));
    const size_t slash = executable.rfind('/');
    if (slash == std::string::npos)
        return {};
    LogNarrow(LogType::Info, "base_executable_location filepath: " + executable);
    return executable.substr(0, slash + 1);
}

// The text of a folder path the system gave, or the refusal naming it: the engine's paths
// are UTF-8 text from end to end, and a byte that is not would turn into a wrong folder.
std::optional<std::wstring> FolderText(std::string_view bytes, std::string_view what, std::string& fault)
{
    std::wstring text;
    if (NHelper::tryFromUtf8(bytes, text))
        return text;
    fault = fmt::format("the path of {} is not valid UTF-8: '{}' (each byte that is not is shown as \\xNN); "
                        "give the folder a name in UTF-8",
                        what, NHelper::escapeUnprintable(bytes));
    return std::nullopt;
}

// The folder of the running program as text, or empty after the fault.
std::wstring ExecutableFolderText(std::string& fault)
{
    const std::string folder = ExecutableFolderBytes();
    if (folder.empty())
    {
        fault = "the folder of the running program cannot be found (/proc/self/exe)";
        return {};
    }
    return FolderText(folder, "the game folder", fault).value_or(std::wstring());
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
    std::string fault;
    return ExecutableFolderText(fault);
}

std::wstring CStreamLoadMgr::GetReadDirectory()
{
    if (!_read_directory.empty())
        return _read_directory;
    _read_directory = ExecutableFolderText(_startFault);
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
        return ExecutableFolderText(_startFault);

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

    // The per-user folder is resolved, and so made, before the type is looked at; when the
    // query fails, "./" is used.
    std::string perUserFault;
    std::optional<std::wstring> perUser = L"./";
    if (char* path = SDL_GetPrefPath("Kirrow", NHelper::toUtf8(*folder).c_str()))
    {
        const std::string bytes = path;
        SDL_free(path);
        perUser = FolderText(bytes, "the per-user data folder", perUserFault);
    }
    if (type == 0)
        return ExecutableFolderText(_startFault);
    if (!perUser)
        _startFault = std::move(perUserFault);
    return perUser.value_or(std::wstring());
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
            if (const std::wstring fault = CipherKeyFault(attribute.as_string()); fault.empty())
                key = attribute.as_string();
            else
                Logf(LogType::Error, L"settings.xml: Settings fileCipherKey is not usable: {}; the default key is used",
                     fault);
        }
    }
    SetCipherKey(key);
}

bool CStreamLoadMgr::FailStart(std::string fault)
{
    if (fault.empty())
        fault = "CStreamLoadMgr init failed";
    LogNarrow(LogType::Error, fault);
    _startFault = std::move(fault);
    return false;
}

bool CStreamLoadMgr::Init(const std::wstring& readDirectory, const std::wstring& writeDirectory)
{
    _startFault.clear();
    if (!readDirectory.empty())
    {
        if (!_read_directory.empty())
        {
            KRW_FAILED_CHECK("_read_directory.empty()", "");
            return false;
        }
        _read_directory = WithTrailingSlash(readDirectory);
    }
    // A game folder whose path is not UTF-8 has no read directory either: its text would
    // be the failed conversion's, and every file would be looked for (and written) in a
    // folder of that name under the current directory.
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
    if (write.empty())
        return FailStart(_startFault);
    ApplyCipherKeySetting();

    // Writes killed before their rename leave their temporary files behind: the folders of
    // the settings, the saves and the screenshots are cleared of them at each start.
    FileLayer::RemoveStaleTemporaries(write, "");
    for (std::wstring_view folder : kStartupFolders)
    {
        const std::string folderUtf8 = NHelper::toUtf8(folder);
        if (!FileLayer::CreateFolders(write, folderUtf8))
            return FailStart(fmt::format("CStreamLoadMgr init. could not make folder: {}{}", write, folderUtf8));
        FileLayer::RemoveStaleTemporaries(write, folderUtf8);
    }

    const NFilepath check{kWriteCheckFile};
    if (!write_file(check, PATH_WRITE_DIR, std::string(kWriteCheckContent)))
        return FailStart("CStreamLoadMgr init. write test failed");
    if (!remove_file(check, PATH_WRITE_DIR))
        return FailStart("CStreamLoadMgr init. write test delete failed");
    Logf(LogType::Info, L"CStreamLoadMgr::Init complete. write success at: {}", kWriteCheckFile);
    return true;
}

} // namespace krw
