#include "core/VNLayerMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreVersion.h"
#include "platform/MyAppAbstract.h"
#include "core/ScriptTextHost.h"
#include "core/ThreadLogMute.h"
#include "core/TimeMgr.h"
#include "commands/ParseInfo.h"
#include "commands/script/CmdHandlerSystem.h"
#include "expr/VNVar.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperXML.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "input/InputMgr.h"
#include "resources/FileLayer.h"
#include "resources/StreamLoadMgr.h"
#include "resources/XmlFile.h"
#include "script/Dialog.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <pugixml.hpp>

#include <algorithm>
#include <vector>

namespace krw {

namespace {

// ---- Reading and writing settings keys ------------------------------------------------

// A key that is missing, or was added empty by an earlier reader, takes the default.
using NHelperXML::ReadBool;
using NHelperXML::ReadInt;

// A Settings key: read (added empty when missing), then written back with the value in
// effect, so that a saved file holds every key.
bool ApplyBoolKey(pugi::xml_node section, const char* key, bool fallback)
{
    pugi::xml_attribute attribute = NHelperXML::getOrAddAttribute(section, key).first;
    const bool value = ReadBool(attribute, fallback);
    attribute.set_value(value);
    return value;
}

int32_t ReadIntKey(pugi::xml_node section, const char* key, int32_t fallback)
{
    return ReadInt(NHelperXML::getOrAddAttribute(section, key).first, fallback);
}

int32_t ApplyIntKey(pugi::xml_node section, const char* key, int32_t fallback)
{
    const int32_t value = ReadIntKey(section, key, fallback);
    NHelperXML::getOrAddAttribute(section, key).first.set_value(value);
    return value;
}

void RemoveChildElements(pugi::xml_node node)
{
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            children.push_back(child);
    for (pugi::xml_node child : children)
        node.remove_child(child);
}

void SetVar(SysVars::UserVars& vars, const wchar_t* name, const VNVar& value)
{
    vars.insert_or_assign(name, value);
}

// ---- The system variables stored in GameSettings ----------------------------------------

using DefaultMaker = VNVar (*)();

// The first vnvar element of that name, when it holds a value; else the default. A broken
// element reads back as the undefined default record, which must not replace the default.
void load_system_var_from_settings(pugi::xml_node gameSettings, SysVars::UserVars& vars, const wchar_t* name,
                                   DefaultMaker makeDefault)
{
    const std::string utf8Name = NHelper::toUtf8(name);
    for (pugi::xml_node child : gameSettings.children("vnvar"))
    {
        if (utf8Name != child.attribute("name").as_string())
            continue;
        VNVar& stored = vars.insert_or_assign(name, VNVar::CreateFromData(child)).first->second;
        if (stored.value && stored.value->type != Calc::TokenType::UNDEFINED)
            return;
        break;
    }
    SetVar(vars, name, makeDefault());
}

bool HasNumber(const SysVars::UserVars& vars, const wchar_t* name)
{
    auto found = vars.find(name);
    return found != vars.end() && found->second.value && found->second.value->IsNumber();
}

bool HasBool(const SysVars::UserVars& vars, const wchar_t* name)
{
    auto found = vars.find(name);
    return found != vars.end() && found->second.value && found->second.value->IsBool();
}

template <int N>
VNVar Number()
{
    return VNVar(N, VNVarRange::SYSTEM);
}

VNVar True()
{
    return VNVar(true, VNVarRange::SYSTEM);
}

using TypeCheck = bool (*)(const SysVars::UserVars&, const wchar_t*);

struct StoredSystemVar
{
    const wchar_t* name;
    DefaultMaker makeDefault;
    // Set on the two whose type shows a file written by an older version.
    TypeCheck typeCheck = nullptr;
};

// The system variables GameSettings keeps, in the order they are read.
constexpr StoredSystemVar kStoredSystemVars[] = {
    {L"vn_sysMasterVolume", &Number<100>, &HasNumber},
    {L"vn_sysBgmVolume", &Number<100>},
    {L"vn_sysSfxVolume", &Number<100>},
    {L"vn_sysVoiceVolume", &Number<100>},
    {L"vn_sysMasterVolumeOn", &True, &HasBool},
    {L"vn_sysBgmVolumeOn", &True},
    {L"vn_sysSfxVolumeOn", &True},
    {L"vn_sysVoiceVolumeOn", &True},
    {L"vn_sysTextSpeed", &Number<30>},
    {L"vn_sysAutoSpeed", &Number<50>},
    {L"vn_sysAutoWait", &Number<4500>},
};

constexpr const wchar_t* kIncorrectTypes =
    L"vnvars in settings.xml have incorrect types. likely due to update. resetting to default values";

void load_system_vars_from_settings(pugi::xml_node gameSettings, SysVars::UserVars& vars, bool reset)
{
    // A wrong type starts over without the stored ones (once: the defaults have the right
    // types).
    for (;;)
    {
        if (reset)
            RemoveChildElements(gameSettings);
        bool typesRight = true;
        for (const StoredSystemVar& stored : kStoredSystemVars)
        {
            load_system_var_from_settings(gameSettings, vars, stored.name, stored.makeDefault);
            if (stored.typeCheck != nullptr && !stored.typeCheck(vars, stored.name))
            {
                typesRight = false;
                break;
            }
        }
        if (typesRight)
            return;
        Log(LogType::Error, kIncorrectTypes);
        reset = true;
    }
}

int64_t NowNs()
{
    return CTimeMgr::Exists() ? CTimeMgr::GetInstance().NowNs() : SystemSteadyClock::Instance().NowNs();
}

// An event's handler line goes to the parser manager's queue of temporary lines, run for the
// base parser of the current screen space and blocking none.
void QueueEventLine(const std::wstring& label, const std::wstring& commandLine)
{
    ParseHandler::ParseInfo info(commandLine, 1);
    info.source = label;
    ParseHandler::PushTemporaryParse_Default(std::move(info));
}

} // namespace

CVNLayerMgr::CVNLayerMgr() : _temporaryLineQueue(&QueueEventLine) {}
CVNLayerMgr::~CVNLayerMgr() = default;

// ---- Start-up and settings -------------------------------------------------------------

bool CVNLayerMgr::Init()
{
    if (!LoadSettings(true))
        return false;
    NHelperXML::ConfigNode gameSettings = NHelperXML::getConfigGameSettings();

    CParserMgr::SetBeingRecreated(true);
    CParserMgr::DestroyInstance();
    CParserMgr& parsers = CParserMgr::CreateInstance();
    CParserMgr::SetBeingRecreated(false);
    const std::wstring initialScript =
        NHelper::fromUtf8(gameSettings.node.attribute("InitialScript").as_string());
    if (!parsers.Init(CoreHelper::SysVars(), initialScript))
    {
        // The game's data is at fault, not the engine: an error line, and the start fails.
        KRW_DATA_CHECK_FAILED("CParserMgr::GetInstance().Init(CoreHelper::SysVars(), initial_script)", "");
        return false;
    }
    if (std::shared_ptr<Parser> main = parsers.MainParser())
        main->setParserState(ParserState::PARSE_CONT);

    if (CoreHelper::CoreVars().runMode == 1)
    {
        const CoreMath::Vector2<int> resolution{ReadInt(gameSettings.node.attribute("Width"), 0),
                                                ReadInt(gameSettings.node.attribute("Height"), 0)};
        if (!CoreHelper::App()->setAppResolution(resolution))
            return false;
        std::wstring windowMode =
            NHelper::fromUtf8(NHelperXML::getOrAddAttribute(gameSettings.node, "vn_sysWindowMode").first.as_string());
        if (windowMode.empty())
            windowMode = L"1";
        NCommands::Execute_screen(ParseInfo(L"screen " + windowMode));
    }

    if (!NDialog::Exists())
        NDialog::CreateInstance();
    return true;
}

bool CVNLayerMgr::LoadSettings(bool full)
{
    if (!CoreHelper::SysVars_Exists())
        return false;
    CoreVars& coreVars = CoreHelper::CoreVars();
    SysVars& sysvars = CoreHelper::SysVars();
    SysVars::UserVars& vars = sysvars.variables.pushCurVal();

    pugi::xml_document doc;
    if (!NHelperXML::LoadConfigFile(doc))
        return false;
    pugi::xml_node root = NHelperXML::getOrAddChild(doc, "Wendmark");
    pugi::xml_node settings = NHelperXML::getOrAddChild(root, "Settings");

    if (full)
    {
        NHelperXML::getOrAddAttribute(settings, "Version").first.set_value(GetCoreVersion().c_str());

        const pugi::xml_attribute titleAttribute = settings.attribute("NovelTitle");
        coreVars.novelTitle = NHelper::fromUtf8(titleAttribute.as_string());

        pugi::xml_attribute projectFolder = NHelperXML::getOrAddAttribute(settings, "sysProjectFolder").first;
        std::string_view folderSource = projectFolder.as_string();
        if (folderSource.empty())
            folderSource = NHelperXML::getOrAddAttribute(settings, "NovelTitle").first.as_string();
        // The title may hold anything; the folder name must stay one path component, reduced
        // as the stream loader reduces it when it picks the write directory. A name that is
        // not UTF-8 (a title in another encoding) gives the game folder's own name, as there.
        std::wstring folder;
        if (NHelper::tryFromUtf8(folderSource, folder))
            folder = FileLayer::SafeFolderName(folder);
        else if (CStreamLoadMgr::Exists())
            folder = CStreamLoadMgr::GetInstance().GetGameFolderName();
        projectFolder.set_value(NHelper::toUtf8(folder).c_str());
        coreVars.sysProjectFolder = folder;

        // A test build always shows the frame rates and the memory in the title.
        coreVars.displayFPS = ApplyBoolKey(settings, "displayFPS", true) || IsTestBuild();
        coreVars.displayRAM = ApplyBoolKey(settings, "displayRAM", true) || IsTestBuild();

        coreVars.render_fps = ReadIntKey(settings, "render_fps", coreVars.render_fps);
        if (CTimeMgr::Exists() && !CTimeMgr::GetInstance().SetRenderFPS(coreVars.render_fps))
            coreVars.render_fps = CTimeMgr::GetInstance().GetRenderFPSSetting();
        NHelperXML::getOrAddAttribute(settings, "render_fps").first.set_value(coreVars.render_fps);

        coreVars.cap_update_dt_to_fixed_update_dt = ApplyBoolKey(settings, "cap_update_dt_to_fixed_update_dt", false);
        coreVars.sysMemoryManagementType = static_cast<uint8_t>(ApplyIntKey(settings, "sysMemoryManagementType", 2));
        coreVars.memory_auto_release_display_error =
            ApplyBoolKey(settings, "memory_auto_release_display_error", true);
        coreVars.FixedUpdateMethod = static_cast<uint8_t>(ApplyIntKey(settings, "FixedUpdateMethod", 0));
        coreVars.copy_dialogue_to_clipboard = ApplyBoolKey(settings, "copy_dialogue_to_clipboard", false);
        if (ApplyBoolKey(settings, "createOriginDefaultCenter", false))
            coreVars.originDefault = {0.5f, 0.5f, 0.5f};
    }

    // The default automatic wait becomes the member's initial value; at start-up its
    // history goes, after a load the loaded value stays in effect.
    const auto autoWait = static_cast<TextAutoWaitMethod>(ApplyIntKey(settings, "TextAutoWaitMethodDefault", 2));
    {
        LineTrackVar<TextAutoWaitMethod> replaced(autoWait);
        if (!full && !sysvars.textAutoWait.History().empty())
            replaced.setCurVal(sysvars.textAutoWait.getCurVal());
        sysvars.textAutoWait = replaced;
    }

    pugi::xml_node gameSettings = NHelperXML::getOrAddChild(root, "GameSettings");
    SetVar(vars, L"vn_system_name", VNVar(L"Linux", VNVarRange::SYSTEM_NON_MODIFIABLE));
    load_system_vars_from_settings(gameSettings, vars, false);
    SetVar(vars, L"vn_sysTextReadVersion", VNVar(0, VNVarRange::SYSTEM));
    SetVar(vars, L"vn_sysTextAutoOn", VNVar(false, VNVarRange::SYSTEM));
    SetVar(vars, L"vn_sysTextSkipOn", VNVar(false, VNVarRange::SYSTEM));
    SetVar(vars, L"vn_sysTextNormalForce", VNVar(false, VNVarRange::SYSTEM));
    sysvars.sysTextSkipMethod = static_cast<int8_t>(ReadInt(gameSettings.attribute("vn_sysTextSkipMethod"), 1));
    SysVars::VoicePlayConfig voicePlay;
    voicePlay.method = static_cast<int8_t>(ReadInt(gameSettings.attribute("vn_sysVoicePlayType"), 1));
    voicePlay.fadeout_ms = 0;
    sysvars.sysVoicePlayConfig = LineTrackVar<SysVars::VoicePlayConfig>(voicePlay);

    if (full)
    {
        RemoveChildElements(gameSettings);
        for (const auto* varPair : SysVars::SystemVarsByName(vars))
        {
            if (!varPair->second.SaveObjToData(gameSettings, varPair->first))
            {
                ReportFailedCheck("varPair.second.SaveObjToData(gameSettings, varPair.first.c_str())", __FILE__,
                                  __LINE__, "LoadSettings");
                DebugBreakIfAttached();
                return false;
            }
        }
        NHelperXML::SaveConfigFile(doc);
    }

    // A load resets the pointer itself once the loaded game is installed: a load that fails
    // leaves it where it was.
    if (full && CInputMgr::Exists())
        CInputMgr::GetInstance().ResetMousePosition();
    sysvars.Update();
    return sysvars.LoadGlobalVars();
}

// ---- The per-update step ---------------------------------------------------------------

void CVNLayerMgr::Update(double deltaMs)
{
    ProcessSignals();
    if (NDialog::Exists())
        NDialog::GetInstance().Update();
    ApplyTextreadMethod();
    if (CParserMgr::Exists())
        CParserMgr::GetInstance().Continue(deltaMs);
}

void CVNLayerMgr::PushSignal(int signal)
{
    _signalQueue.push_back(signal);
}

void CVNLayerMgr::ProcessSignals()
{
    // Signals wait until the game state exists.
    if (!CoreHelper::SysVars_Exists())
        return;
    while (!_signalQueue.empty())
    {
        const int signal = _signalQueue.front();
        _signalQueue.pop_front();
        if (signal != SignalClose || CoreHelper::CoreVars().runMode != 1)
            continue;
        ParseInfo empty;
        empty.source_parser_unique_id = -1;
        NCommands::Execute_saveSystemVars(empty);
        // A script that handles the close decides; later signals wait for the next update.
        if (TriggerEvent(L"close_signal", 1))
            return;
        CoreHelper::CoreVars().closeRequested = true;
    }
}

bool CVNLayerMgr::TriggerEvent(const std::wstring& name, const int& type)
{
    if (!CoreHelper::SysVars_Exists())
        return false;
    const std::wstring& handler = CoreHelper::SysVars().events.getCurVal()[name][type];
    if (handler.empty())
        return false;
    // The handler runs as the event command stored it, quotes and all.
    if (_temporaryLineQueue)
        _temporaryLineQueue(fmt::format(L"event: '{}' type: '{}'", name, type), handler);
    return true;
}

void CVNLayerMgr::SetEvent(const std::wstring& name, const int& type, const std::wstring& handler)
{
    if (!CoreHelper::SysVars_Exists())
        return;
    CoreHelper::SysVars().events.pushCurVal()[name][type] = handler;
}

void CVNLayerMgr::ApplyTextreadMethod()
{
    IScriptTextHost& host = GetScriptTextHost();
    host.UpdateMainParserSkipMode();
    if (!CoreHelper::SysVars_Exists())
        return;
    SysVars& sysvars = CoreHelper::SysVars();
    const auto method = static_cast<uint8_t>(sysvars.sysTextReadMethod);

    switch (method)
    {
    case 1: // automatic reading
    {
        const bool hasTextbox = host.HasCurrentTextbox();
        const bool waitsForPlayer = host.TopMostParserWaitsForPlayer();
        if (hasTextbox && (host.TextboxIsRevealing() || !waitsForPlayer))
            return;
        bool voiceExists = false;
        {
            // The search may log for every object it looks at; only this thread's lines go.
            ScopedThreadLogMute mute;
            voiceExists = host.VoiceObjectExists();
        }
        // A voice still playing holds the text.
        if (voiceExists)
            return;
        const int64_t now = NowNs();
        if (!_autoWaitStartSet || (hasTextbox && !_autoWaiting))
        {
            _autoWaitStartNs = now;
            _autoWaitStartSet = true;
        }
        const int64_t elapsedMs = (now - _autoWaitStartNs) / 1000000;
        int64_t limitMs = 4500;
        const SysVars::UserVars& vars = sysvars.variables.getCurVal();
        if (auto found = vars.find(L"vn_sysAutoWait"); found != vars.end())
            limitMs = static_cast<int64_t>(found->second.GetNumber());
        const bool waiting = hasTextbox && elapsedMs < limitMs;
        if (!waiting && waitsForPlayer)
            host.ContinueTopMostParser();
        _autoWaiting = waiting;
        break;
    }
    case 2: // skipping
        if (host.TopMostParserWaitsForPlayer() && (!host.HasCurrentTextbox() || !host.TextboxIsRevealing()))
            host.ContinueTopMostParser();
        break;
    case 0:
    case 3:
        break;
    default:
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"(ApplyTextreadMethod) INVALID STEXT READ METHOD: {}", method)));
        break;
    }
}

} // namespace krw
