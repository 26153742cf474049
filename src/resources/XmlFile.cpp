#include "resources/XmlFile.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "platform/MyAppAbstract.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "foundation/StopRequest.h"
#include "resources/Cipher.h"
#include "resources/NStream.h"

#include <fmt/format.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace krw::NHelperXML {

namespace {

constexpr const char* kRoot = "Wendmark";
constexpr const char* kSettings = "Settings";
constexpr const char* kGameSettings = "GameSettings";
constexpr const char* kEditorSettings = "EditorSettings";
constexpr std::wstring_view kConfigFileName = L"settings.xml";
constexpr std::wstring_view kConfigDevFileName = L"settings_dev.xml";
constexpr std::wstring_view kConfigFolder = L"Config/";
constexpr std::wstring_view kEncryptedExtension = L".mcdat";

// The settings files, in the root of the read directory or in Config/.
bool IsSettingsFile(const NFilepath& path)
{
    for (const std::wstring_view name : {kConfigFileName, kConfigDevFileName})
        if (path == NFilepath(name) || path == NFilepath(std::wstring(kConfigFolder) + std::wstring(name)))
            return true;
    return false;
}

// What these functions find once, kept for the life of one stream loader.
struct LoaderState
{
    uint64_t loaderSerial = 0;
    std::unordered_map<std::wstring, NFilepath> resolvedPaths;
    bool writeDirectoryLineLogged = false;
    std::optional<bool> developmentMode;
};

std::mutex g_stateMutex;
LoaderState g_state;

// The state of the current loader, started afresh when a new loader took over. Callers
// hold g_stateMutex.
LoaderState& CurrentState()
{
    const uint64_t serial = CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().GetLoaderSerial() : 0;
    if (g_state.loaderSerial != serial)
    {
        g_state = LoaderState{};
        g_state.loaderSerial = serial;
    }
    return g_state;
}

std::optional<NFilepath> CachedResolution(const std::wstring& name)
{
    std::lock_guard lock(g_stateMutex);
    LoaderState& state = CurrentState();
    auto it = state.resolvedPaths.find(name);
    if (it == state.resolvedPaths.end())
        return std::nullopt;
    return it->second;
}

void RememberResolution(const std::wstring& name, const NFilepath& path)
{
    std::lock_guard lock(g_stateMutex);
    CurrentState().resolvedPaths.insert_or_assign(name, path);
}

std::string Utf8(const NFilepath& path) { return NHelper::toUtf8(path.filepath_from_krw_top()); }

// The largest document read or written at the path: a save may come from another machine,
// and is bounded; the game's own documents (settings, the command file) are not. A save is
// a save in development mode too, where it is only written without the cipher.
size_t LargestDocument(const NFilepath& path)
{
    return IsInSaveDataFolder(path) ? kMaxSaveXmlBytes : kUnboundedXmlBytes;
}

// An error line for a file that is there but did not load, at every failed load. An empty
// file and one that does not parse give the same line; a file refused by its size or its
// depth names the bound it passed.
void ReportLoadFailure(const XmlLoadResult& result, const NFilepath& path)
{
    if (result || result.status == XmlLoadStatus::Missing)
        return;
    const std::string file = fmt::format("Xml file ({})", Utf8(path));
    LogNarrow(LogType::Error, result.status == XmlLoadStatus::Empty || result.status == XmlLoadStatus::Unparsable
                                  ? file + " not found."
                                  : result.Describe(file));
}

// pugixml's writer interface, collecting the printed bytes.
struct StringWriter : pugi::xml_writer
{
    explicit StringWriter(std::string& into) : bytes(into) { bytes.clear(); }
    std::string& bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), size);
    }
};

// Loads a settings file and hands out one section of it; a file that cannot be loaded is
// reported with the expression text and the getter's name.
template <typename Loader>
ConfigNode LoadSection(Loader&& load, const char* section, const char* expression, const char* function)
{
    ConfigNode result;
    if (!load(result.doc))
    {
        ReportFailedCheck(expression, __FILE__, __LINE__, function, {});
        DebugBreakIfAttached();
    }
    result.node = result.doc.child(kRoot).child(section);
    return result;
}

std::wstring GetOrAddConfigKey(const char* section, std::wstring_view key, const char* function)
{
    pugi::xml_document doc;
    if (!LoadConfigFile(doc))
    {
        ReportFailedCheck("LoadConfigFile(config)", __FILE__, __LINE__, function, {});
        DebugBreakIfAttached();
        return {};
    }
    pugi::xml_node node = doc.child(kRoot).child(section);
    auto [attribute, added] = getOrAddAttribute(node, NHelper::toUtf8(key));
    if (added && !SaveConfigFile(doc))
        Logf(LogType::Warning, L"{} update failed. potential write-failure to read-only directory", kConfigFileName);
    return NHelper::fromUtf8(attribute.value());
}

} // namespace

// ---- Settings files --------------------------------------------------------------------

bool ConfigFileExists() { return static_cast<bool>(CheckConfigFile()); }

XmlLoadResult CheckConfigFile(std::string* file)
{
    pugi::xml_document doc;
    const NFilepath rootPath(kConfigFileName);
    const NFilepath configPath(std::wstring(kConfigFolder) + std::wstring(kConfigFileName));
    const auto about = [file](const NFilepath& path, const XmlLoadResult& result) {
        if (file)
            *file = NHelper::toUtf8(path.GetRelativePath());
        return result;
    };
    const XmlLoadResult inRoot = ReadDocument(doc, rootPath, CStreamLoadMgr::PATH_READ_DIR);
    if (inRoot)
        return about(rootPath, inRoot);
    const XmlLoadResult inConfig = ReadDocument(doc, configPath, CStreamLoadMgr::PATH_READ_DIR);
    // Neither loads: the fault of a file that is there is the one to tell.
    if (inConfig || inRoot.status == XmlLoadStatus::Missing)
        return about(configPath, inConfig);
    return about(rootPath, inRoot);
}

NFilepath getConfigFile_filepath() { return getConfigFile_filepath_actual(NFilepath(kConfigFileName)); }

NFilepath getConfigDevFile_filepath() { return getConfigFile_filepath_actual(NFilepath(kConfigDevFileName)); }

NFilepath getConfigFile_filepath_actual(const NFilepath& name)
{
    const std::wstring& key = name.filepath_from_krw_top();
    if (std::optional<NFilepath> cached = CachedResolution(key))
        return *cached;

    pugi::xml_document scratch;
    if (ReadDocument(scratch, name, CStreamLoadMgr::PATH_READ_DIR))
    {
        RememberResolution(key, name);
        return name;
    }
    const NFilepath inConfig(std::wstring(kConfigFolder) + name.GetRelativePath());
    if (ReadDocument(scratch, inConfig, CStreamLoadMgr::PATH_READ_DIR))
    {
        RememberResolution(key, inConfig);
        return inConfig;
    }
    KRW_FAILED_CHECK("false", fmt::format("file: '{}' does not exist.", Utf8(name)));
    // Not searched again: the default path names no file.
    RememberResolution(key, NFilepath());
    return NFilepath();
}

bool LoadConfigFile(pugi::xml_document& doc)
{
    const NFilepath path = getConfigFile_filepath();
    if (LoadFile_FromWriteDirectory(doc, path))
    {
        bool firstTime = false;
        {
            std::lock_guard lock(g_stateMutex);
            LoaderState& state = CurrentState();
            firstTime = !state.writeDirectoryLineLogged;
            state.writeDirectoryLineLogged = true;
        }
        if (firstTime)
        {
            const std::wstring full = CStreamLoadMgr::GetInstance().GetWriteDirectory() + path.GetRelativePath();
            LogNarrow(LogType::Info,
                      fmt::format("LoadConfigFile from write directory success. path: '{}'", NHelper::toUtf8(full)));
        }
        return true;
    }
    return LoadConfigFile_FromReadDirectory(doc);
}

bool LoadConfigFile_FromReadDirectory(pugi::xml_document& doc) { return LoadFile(doc, getConfigFile_filepath()); }

bool SaveConfigFile(const pugi::xml_document& doc) { return SaveFile(doc, getConfigFile_filepath()); }

bool LoadConfigDevFile(pugi::xml_document& doc) { return LoadFile(doc, getConfigDevFile_filepath()); }

bool SaveConfigDevFile(const pugi::xml_document& doc) { return SaveFile(doc, getConfigDevFile_filepath()); }

ConfigNode getConfigSettings()
{
    return LoadSection([](pugi::xml_document& doc) { return LoadConfigFile(doc); }, kSettings,
                       "LoadConfigFile(config)", "getConfigSettings");
}

ConfigNode getConfigGameSettings()
{
    return LoadSection([](pugi::xml_document& doc) { return LoadConfigFile(doc); }, kGameSettings,
                       "LoadConfigFile(config)", "getConfigGameSettings");
}

ConfigNode getConfigSettings_FromReadDirectory()
{
    return LoadSection([](pugi::xml_document& doc) { return LoadConfigFile_FromReadDirectory(doc); }, kSettings,
                       "LoadConfigFile_FromReadDirectory(config)", "getConfigSettings_FromReadDirectory");
}

ConfigNode getConfigDevEditorSettings()
{
    return LoadSection([](pugi::xml_document& doc) { return LoadFile(doc, getConfigDevFile_filepath()); },
                       kEditorSettings, "NHelperXML::LoadFile(config, filepath_from_krw_top)",
                       "getConfigDevEditorSettings");
}

std::wstring getOrAddAttribute_fromConfigSetting(std::wstring_view key)
{
    return GetOrAddConfigKey(kSettings, key, "getOrAddAttribute_fromConfigSetting");
}

std::wstring getOrAddAttribute_fromConfigGameSetting(std::wstring_view key)
{
    return GetOrAddConfigKey(kGameSettings, key, "getOrAddAttribute_fromConfigGameSetting");
}

// ---- XML files and save paths ----------------------------------------------------------

bool LoadFile(pugi::xml_document& doc, const NFilepath& path)
{
    return LoadFile_Actual(doc, path, CStreamLoadMgr::PATH_READ_DIR);
}

bool LoadFile_FromWriteDirectory(pugi::xml_document& doc, const NFilepath& path)
{
    if (!CStreamLoadMgr::Exists())
        return false;
    return LoadFile_Actual(doc, path, CStreamLoadMgr::PATH_WRITE_DIR);
}

XmlLoadResult ReadDocument(pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location)
{
    doc.reset();
    // A settings file is read whole, also once the program is asked to end: a read given up
    // half way made a whole file read as empty, which failed a start with a false cause and,
    // during a save, logged an error that stalled the close until the watchdog.
    std::optional<CloseWorkScope> wholeRead;
    if (IsSettingsFile(path))
        wholeRead.emplace();
    if (!CStreamLoadMgr::Exists())
    {
        Log(LogType::Error, L"NHelperXML requires CStreamLoadMgr");
        return {};
    }
    const int64_t start = NHelper::steadyClockNs();

    NFilepath stored = path;
    const bool ciphered = IsSaveDataPath(stored);
    if (ciphered)
        stored = ToEncryptedSavePath(stored);

    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    const size_t maxBytes = LargestDocument(path);
    if (const std::optional<uintmax_t> size = loader.file_size(stored, location); size && *size > maxBytes)
    {
        const XmlLoadResult result = TooLarge(*size, maxBytes);
        ReportLoadFailure(result, path);
        return result;
    }
    std::shared_ptr<NStream> stream = loader.get_stream_overwriteIfExists(stored, LIFETIME_DEFAULT, location, false);
    if (!stream)
    {
        // The loader gives no stream for a file without bytes either.
        XmlLoadResult result;
        result.status = loader.file_exists(stored, location) ? XmlLoadStatus::Empty : XmlLoadStatus::Missing;
        ReportLoadFailure(result, path);
        return result;
    }

    // The cached stream keeps the bytes as stored; deciphering works on a copy.
    std::string bytes = stream->data();
    stream.reset();
    if (ciphered)
        crypt_buffer(bytes, -1);

    const XmlLoadResult result = ParseDocument(doc, bytes, maxBytes);
    if (!result)
    {
        ReportLoadFailure(result, path);
        return result;
    }
    NHelper::CalcTimePassed(start, L"xml: LoadFile_Actual. " + stored.filepath_from_krw_top());
    return result;
}

bool LoadFile_Actual(pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location)
{
    return static_cast<bool>(ReadDocument(doc, path, location));
}

bool KeepUnreadableCopy(const NFilepath& path, CStreamLoadMgr::GetPath location, std::string_view what)
{
    if (!CStreamLoadMgr::Exists())
    {
        Log(LogType::Error, L"NHelperXML requires CStreamLoadMgr");
        return false;
    }
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
    const NFilepath stored = GetStoredFilepath(path);
    const NFilepath copy(stored.filepath_from_krw_top() + L".unreadable");
    // The bytes as stored, so the copy is the file itself.
    const std::string bytes = loader.read_file(stored, location);
    if (!loader.write_file(copy, location, bytes))
    {
        LogNarrow(LogType::Error, fmt::format("{} {} could not be read and could not be kept as {}; it is not replaced",
                                              what, Utf8(stored), Utf8(copy)));
        return false;
    }
    LogNarrow(LogType::Error,
              fmt::format("{} {} could not be read; it is kept as {}", what, Utf8(stored), Utf8(copy)));
    return true;
}

bool SaveFile(const pugi::xml_document& doc, const NFilepath& path)
{
    if (!CStreamLoadMgr::Exists())
    {
        Log(LogType::Error, L"NHelperXML requires CStreamLoadMgr");
        return false;
    }
    return SaveFile_Actual(doc, path, CStreamLoadMgr::PATH_WRITE_DIR);
}

bool SaveFile_Actual(const pugi::xml_document& doc, const NFilepath& path, CStreamLoadMgr::GetPath location)
{
    if (!CStreamLoadMgr::Exists())
    {
        Log(LogType::Error, L"NHelperXML requires CStreamLoadMgr");
        return false;
    }
    // The text of a document is built in a buffer the thread keeps: a save of some hundred
    // kilobytes would otherwise map and fault in fresh pages each time it grows.
    thread_local std::string s_bytes;
    StringWriter writer(s_bytes);
    doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);

    const int64_t outStart = NHelper::steadyClockNs();
    NFilepath stored = path;
    if (IsSaveDataPath(stored))
    {
        const int64_t encryptStart = NHelper::steadyClockNs();
        crypt_buffer(writer.bytes, -1);
        stored = ToEncryptedSavePath(stored);
        NHelper::CalcTimePassed(encryptStart, L"xml: encrypt. " + stored.filepath_from_krw_top());
    }
    NHelper::CalcTimePassed(outStart, L"xml: encrypt-out. " + stored.filepath_from_krw_top());
    // Kept for lost data: a save larger than the reader accepts would replace a readable
    // file with one that never loads. It fails as a write that failed does, and the file
    // on disk stays.
    if (writer.bytes.size() > LargestDocument(path))
    {
        LogNarrow(LogType::Error, fmt::format("xml file: {} could not be saved", Utf8(stored)));
        errno = EFBIG;
        return false;
    }

    const int64_t writeStart = NHelper::steadyClockNs();
    errno = 0;
    if (!CStreamLoadMgr::GetInstance().write_file(stored, location, writer.bytes))
    {
        // The caller may name the cause too: errno is as the write left it.
        const int error = errno;
        LogNarrow(LogType::Error, fmt::format("xml file: {} could not be saved", Utf8(stored)));
        errno = error;
        return false;
    }
    NHelper::CalcTimePassed(writeStart, L"xml: write_string. " + stored.filepath_from_krw_top());
    return true;
}

bool ConfigDevFileExists()
{
    {
        std::lock_guard lock(g_stateMutex);
        if (std::optional<bool> known = CurrentState().developmentMode)
            return *known;
    }
    bool exists = false;
    if (CStreamLoadMgr::Exists())
    {
        CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();
        exists = loader.get_stream_overwriteIfExists(NFilepath(kConfigDevFileName), LIFETIME_DEFAULT,
                                                     CStreamLoadMgr::PATH_READ_DIR, false) != nullptr ||
                 loader.get_stream_overwriteIfExists(
                     NFilepath(std::wstring(kConfigFolder) + std::wstring(kConfigDevFileName)), LIFETIME_DEFAULT,
                     CStreamLoadMgr::PATH_READ_DIR, false) != nullptr;
    }
    std::lock_guard lock(g_stateMutex);
    CurrentState().developmentMode = exists;
    return exists;
}

bool IsInSaveDataFolder(const NFilepath& path)
{
    static const std::wstring s_saveFolder = NFilepath(L"SaveData/").filepath_from_krw_top();
    return path.filepath_from_krw_top().find(s_saveFolder) != std::wstring::npos;
}

bool IsSaveDataPath(const NFilepath& path) { return !ConfigDevFileExists() && IsInSaveDataFolder(path); }

NFilepath ToEncryptedSavePath(const NFilepath& path)
{
    const std::wstring& text = path.filepath_from_krw_top();
    // Only a dot in the file name starts an extension; one in a folder name does not.
    const size_t slash = text.rfind(L'/');
    const size_t dot = text.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
    std::wstring stored = hasExtension ? text.substr(0, dot) : text;
    stored += kEncryptedExtension;
    return NFilepath(stored);
}

NFilepath GetStoredFilepath(const NFilepath& path)
{
    return IsSaveDataPath(path) ? ToEncryptedSavePath(path) : path;
}

NFilepath GetGlobalSaveFilepath()
{
    // The application holds the run mode; before the core exists the record has it.
    int runMode = CoreHelper::CoreVars().runMode;
    if (CoreMgr::Exists())
        if (CoreApp::MyAppAbstract* app = CoreMgr::GetInstance().GetApp())
            runMode = app->runMode;
    return NFilepath(runMode == 3 ? L"SaveData/test_global0.xml" : L"SaveData/global0.xml");
}

} // namespace krw::NHelperXML
