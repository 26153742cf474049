// Saving the running game into a slot or a rollback point, loading it back, and stepping
// back through the rollback points.
//
// A load works in two phases. The first reads the whole document into managers, objects and
// system variables built aside, under a staging game state pushed on the core's stack so that
// the loaders see the game they load; nothing of the running game changes, and any failure
// just drops what was built. The second installs what was built, reading nothing more from
// the document, and runs the closing steps.

#include "gamestate/GameStateMgr.h"

#include "buffers/Texture.h"
#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/TimeMgr.h"
#include "core/VNLayerMgr.h"
#include "expr/VarParserMgr.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/Node.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SavedCommandRule.h"
#include "gamestate/SysVars.h"
#include "gamestate/VNState.h"
#include "input/Cursor.h"
#include "input/InputMgr.h"
#include "lua/CSVMgr.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "render/Camera.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "resources/NFilepath.h"
#include "resources/StreamMemory.h"
#include "resources/XmlFile.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"
#include "text/NTextbox.h"
#include "tilemaps/ColliderMgr.h"
#include "tilemaps/PathfinderMgr.h"
#include "tweens/TweenMgr.h"
#include "tweens/TweenStepper.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/xchar.h>
#include <pugixml.hpp>

namespace krw {

namespace {

// The top-level elements after "Info", in the order a save writes them.
constexpr std::array<const char*, 8> kSavedElements{"CParserMgr", "TextTables", "Entities",  "CTweenMgr",
                                                    "CColliderMgr", "CPathfinderMgr", "SysEntities", "SysVars"};

EngineState& CurrentEngineState() { return CoreHelper::CoreVars().engineState; }

// The scene drawn unpresented, read back and resized; none when any step fails.
std::shared_ptr<Texture> CaptureScreenshot(int32_t width, int32_t height)
{
    if (CurrentEngineState() != EngineState::normal)
    {
        ReportDataCheck("engineState == EngineState::normal", __FILE__, __LINE__, "SaveScreenshot");
        return nullptr;
    }
    if (!CoreMgr::Exists() || !CRenderMgr::Exists())
        return nullptr;
    // A side longer than GL can hold as a texture is refused before anything is drawn: the
    // resampled picture was allocated whole, and a script's "quickSave 100000 100000" asked
    // for 40 GB and aborted the program. The save then fails as any failed thumbnail does.
    if (const std::optional<int32_t> largest = GL::LargestTargetSide(); largest && (width > *largest || height > *largest))
        return nullptr;
    CurrentEngineState() = EngineState::saveScreenshot;
    CoreMgr::GetInstance().Draw(true);
    CurrentEngineState() = EngineState::normal;
    std::shared_ptr<Texture> picture = CRenderMgr::GetInstance().GetScreenshot();
    // A side of zero or below leaves the picture at the scene's size.
    if (picture && !picture->ResizeTo(CoreMath::Vector2<int>(width, height)))
        picture.reset();
    // The frame the player sees again.
    CoreMgr::GetInstance().Draw(true);
    return picture;
}

// The format is read as a script reads the name: the current parser's own variable first,
// then the global table (data and global variables alike). A name that is not set reads as
// the text "undefined", and so does the date.
std::wstring SaveTimeFormat()
{
    if (!CVarParserMgr::Exists())
        return {};
    const Calc::TokenPtr value = CVarParserMgr::GetInstance().getVariableValue(L"vn_save_time_format", false);
    return value ? NHelper::unquoteString(value->literal) : std::wstring();
}

void AppendInfo(pugi::xml_node doc, SysVars& vars)
{
    pugi::xml_node info = doc.append_child("Info");
    NHelperXML::WriteText(info, "date", NHelper::getTime(SaveTimeFormat()));
    const std::shared_ptr<NTextbox> textbox = vars.GetCurTextbox();
    if (!textbox)
        return;
    std::wstring text = textbox->GetState().wrapped_text;
    if (vars.save_text_method.getCurVal() == SaveTextMethod::single_line)
        std::replace(text.begin(), text.end(), L'\n', L' ');
    NHelperXML::WriteText(info, "text", text);
}

// Appends the "obj" element of a system object inside its wrapper.
void AppendSysObject(pugi::xml_node sysEntities, const char* wrapper, NObj& obj)
{
    CObjMgr::SaveObjToData(obj, sysEntities.append_child(wrapper));
}

// Everything a document gives, built aside from the running game.
struct LoadedGame
{
    std::shared_ptr<SysVars> sysvars;
    std::unique_ptr<CParserMgr> parsers;
    std::unique_ptr<CCSVMgr> tables;
    std::unique_ptr<CTweenMgr> tweens;
    std::unique_ptr<CColliderMgr> colliders;
    // The rebuilt object tree hangs under this root, which belongs to no game state.
    std::shared_ptr<NRoot> root;
    std::wstring walk_area_name;
    // A saved backlog element replaces the running backlog with what it loads, an empty
    // one too (the game then has no backlog).
    bool replaces_backlog = false;
    std::shared_ptr<NBacklog> backlog;
    std::shared_ptr<NCamera> camera;
    std::shared_ptr<NCursor> cursor;
};

// The system object of a "SysEntities" wrapper; a missing "obj" element is a null node,
// which the loaders answer empty.
pugi::xml_node SysObjectNode(pugi::xml_node sysEntities, const char* wrapper)
{
    return sysEntities.child(wrapper).child("obj");
}

// The id below which no parser reads must name a restored parser, or lower scripts would
// stay paused for ever.
void CheckPreventedParser(SysVars& vars, const CParserMgr& parsers)
{
    const int32_t id = vars.prevent_scripts_under_unique_id.getCurVal();
    if (id == -1)
        return;
    const auto& list = parsers.GetParsers();
    const bool known = std::any_of(list.begin(), list.end(), [id](const auto& parser) { return parser && parser->unique_id == id; });
    if (known)
        return;
    KRW_DATA_CHECK_FAILED("save data value in range",
                          fmt::format("element 'Settings' attribute 'prevent_scripts_under_unique_id' value '{}' names no "
                                      "restored parser; the default is kept",
                                      id));
    vars.prevent_scripts_under_unique_id.setCurVal(-1);
}

// Phase one: builds every part of the game the document holds, under a staging game state.
// None when any part does not load.
// A saved tree of more objects than this is refused whole: a real scene holds a few
// thousand at most, and each object costs a few kilobytes once built.
constexpr size_t kMaxSavedObjects = 65536;

// Whether the saved object tree holds no more than kMaxSavedObjects objects, counted
// without recursion and without building any; an error line when it holds more.
bool SavedObjectCountWithinBound(const pugi::xml_document& doc)
{
    size_t objects = 0;
    std::vector<pugi::xml_node> pending{doc.child("Entities").child("obj")};
    while (!pending.empty())
    {
        const pugi::xml_node element = pending.back();
        pending.pop_back();
        for (const pugi::xml_node& child : element.child("children").children())
            if (child.type() == pugi::node_element)
            {
                if (++objects > kMaxSavedObjects)
                {
                    Log(LogType::Error,
                        KRW_WITH_LOCATION(fmt::format(L"saved object tree holds more than {} objects; the save is refused",
                                                      kMaxSavedObjects)));
                    return false;
                }
                pending.push_back(child);
            }
    }
    return true;
}

// fromFile: the document is a save file, not a rollback point the running engine made;
// source names it.
std::optional<LoadedGame> BuildAside(const pugi::xml_document& doc, bool fromFile, std::wstring_view source)
{
    // A tree past the bound is refused before any of it is built.
    if (!SavedObjectCountWithinBound(doc))
        return std::nullopt;
    // The command texts of a save file come back only when the game's scripts hold them.
    std::optional<SavedCommandScope> commandCheck;
    if (fromFile)
        commandCheck.emplace(source.empty() ? std::wstring(L"save document") : std::wstring(source));
    LoadedGame game;
    game.sysvars = SysVars::CreateFromData(doc);
    if (!game.sysvars)
        return std::nullopt;
    // The saved parsers are admitted as the running game would admit a script start.
    const SysVars* const running = CoreHelper::SysVars_Exists() ? &CoreHelper::SysVars() : nullptr;

    // The loaders look things up in the current game state: the staging state is the
    // loaded system variables with the running system objects and a root of its own.
    CoreMgr& core = CoreMgr::GetInstance();
    auto entities = std::make_shared<Entities>(CoreHelper::Entities());
    game.root = std::make_shared<NRoot>();
    entities->pRoot = game.root;
    core.GetVNStates().push_back(std::make_shared<VNState>(game.sysvars, entities));
    struct PopStaging
    {
        CoreMgr& core;
        ~PopStaging() { core.GetVNStates().pop_back(); }
    } popStaging{core};

    // The player's settings come from GameSettings of settings.xml, as at start: what the
    // script marked with saveSystemVars was written there by the global save before the load.
    if (CVNLayerMgr::Exists() && !CVNLayerMgr::GetInstance().LoadSettings(false))
        return std::nullopt;

    game.parsers = CParserMgr::CreateAside();
    if (!game.parsers->InitFromData(doc, *game.sysvars, running))
        return std::nullopt;
    if (!game.parsers->MainParser())
    {
        KRW_DATA_CHECK_FAILED("parserMgr.MainParser()", "");
        return std::nullopt;
    }
    CheckPreventedParser(*game.sysvars, *game.parsers);

    // An object that does not load is skipped with its error line; the rest of the tree stays.
    CObjMgr::GetInstance().CreateFromData(doc);

    game.tables = std::make_unique<CCSVMgr>();
    if (!game.tables->InitFromData(doc))
        return std::nullopt;
    game.tweens = std::make_unique<CTweenMgr>();
    // A new tween manager makes itself the stepper of every tween control; the running one
    // stays it until the loaded game is installed.
    SetTweenStepper(CTweenMgr::Exists() ? &CTweenMgr::GetInstance() : nullptr);
    if (!game.tweens->CreateFromData(doc))
        return std::nullopt;
    game.colliders = std::make_unique<CColliderMgr>();
    if (!game.colliders->CreateFromData(doc))
        return std::nullopt;

    const pugi::xml_node pathfinder = doc.child("CPathfinderMgr");
    game.walk_area_name = NHelperXML::ReadText(pathfinder, "_walk_tilelayer_name");

    const pugi::xml_node sysEntities = doc.child("SysEntities");
    if (const pugi::xml_node backlogNode = SysObjectNode(sysEntities, "Backlog"))
    {
        game.backlog = NBacklog::CreateFromData(backlogNode);
        game.replaces_backlog = true;
    }
    game.camera = NCamera::CreateFromData(SysObjectNode(sysEntities, "Camera"));
    if (!game.camera)
    {
        KRW_DATA_CHECK_FAILED("NCamera::CreateFromData(camera_node)", "");
        return std::nullopt;
    }
    game.cursor = NCursor::CreateFromData(SysObjectNode(sysEntities, "MouseCursor"));
    if (!game.cursor)
    {
        KRW_DATA_CHECK_FAILED("NCursor::CreateFromData(cursor_node)", "");
        return std::nullopt;
    }
    return game;
}

// Phase two: the loaded game replaces the running one.
void InstallLoaded(LoadedGame& game)
{
    CObjMgr::GetInstance().RemoveEntities();
    CParserMgr::InstallLoaded(std::move(game.parsers));
    CCSVMgr::InstallInstance(std::move(game.tables));
    CTweenMgr::InstallInstance(std::move(game.tweens));
    SetTweenStepper(&CTweenMgr::GetInstance());
    CColliderMgr::InstallInstance(std::move(game.colliders));

    CoreHelper::CurVNState().sysvars = game.sysvars;
    PublishStreamMemoryBound();
    CParserMgr::GetInstance().UpdateBaseParserIndex();
    if (const auto mainParser = CParserMgr::GetInstance().MainParser())
        mainParser->LoadCurReadlineTracker();

    Entities& entities = CoreHelper::Entities();
    CNode* liveRoot = entities.pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    CNode* builtRoot = game.root->GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    if (liveRoot && builtRoot)
    {
        const auto children = builtRoot->GetChildren();
        for (const std::shared_ptr<NObj>& child : children)
            liveRoot->AddChild(child);
    }
    if (CPathfinderMgr::Exists())
        CPathfinderMgr::GetInstance()._walk_tilelayer_name.setCurVal(game.walk_area_name);
    if (game.replaces_backlog)
        entities.pBacklog = game.backlog;
    entities.pCamera = game.camera;
    entities.pMouseCursor = game.cursor;
    if (CInputMgr::Exists())
        CInputMgr::GetInstance().ResetMousePosition();
}

} // namespace

bool CGameStateMgr::SaveScreenshot(const NFilepath& path, int32_t width, int32_t height)
{
    const std::shared_ptr<Texture> picture = CaptureScreenshot(width, height);
    return picture && picture->saveAsPng(path.filepath_from_krw_top() + L".png");
}

bool CGameStateMgr::saveSaveData(const NFilepath& path, const SaveOptions& options)
{
    const int64_t start = NHelper::steadyClockNs();
    SysVars& vars = CoreHelper::SysVars();
    if (!options.allow_when_busy && CurrentEngineState() != EngineState::normal)
    {
        KRW_DATA_CHECK_FAILED("engineState == EngineState::normal", "");
        return false;
    }
    if (!options.in_memory && options.take_screenshot &&
        !SaveScreenshot(path, options.screenshot_width, options.screenshot_height))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"ERROR. failed to save screenshot. slot: {}", path.filepath_from_krw_top())));
        return false;
    }
    const std::wstring filename = path.filepath_from_krw_top() + L".xml";
    Log(LogType::Info, L"\nSAVE STARTED");

    auto doc = std::make_shared<pugi::xml_document>();
    AppendInfo(*doc, vars);
    if (!CParserMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CParserMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }
    if (!CCSVMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CCSVMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }
    if (!CObjMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CObjMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }
    if (!CTweenMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CTweenMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }
    if (!CColliderMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CColliderMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }
    if (!CPathfinderMgr::GetInstance().SaveToData(*doc))
    {
        KRW_FAILED_CHECK("CPathfinderMgr::GetInstance().SaveToData(doc)", "");
        return false;
    }

    Entities& entities = CoreHelper::Entities();
    pugi::xml_node sysEntities = doc->append_child("SysEntities");
    if (entities.pBacklog)
        AppendSysObject(sysEntities, "Backlog", *entities.pBacklog);
    if (!entities.pCamera)
    {
        KRW_FAILED_CHECK("entities.pCamera", "");
        return false;
    }
    AppendSysObject(sysEntities, "Camera", *entities.pCamera);
    if (!entities.pMouseCursor)
    {
        KRW_FAILED_CHECK("entities.pMouseCursor", "");
        return false;
    }
    AppendSysObject(sysEntities, "MouseCursor", *entities.pMouseCursor);

    CurrentEngineState() = options.allow_when_busy ? EngineState::saveWrite : EngineState::normal;
    const bool sysVarsWritten = vars.SaveToData(*doc);
    CurrentEngineState() = EngineState::normal;
    // A save without some of its variables would load as a different game.
    if (!sysVarsWritten)
        return false;
    NHelper::CalcTimePassed(start, fmt::format(L"save: in-memory. {}", filename));

    if (options.in_memory)
    {
        _rollback_points.push_front(RollbackPoint{path.filepath_from_krw_top(), doc});
    }
    else
    {
        const int64_t writeStart = NHelper::steadyClockNs();
        if (!NHelperXML::SaveFile(*doc, NFilepath(filename)))
        {
            // The write goes through a temporary file, so the slot keeps its last save.
            KRW_FAILED_CHECK("NHelperXML::SaveFile(doc, filename)", "");
            return false;
        }
        NHelper::CalcTimePassed(writeStart, fmt::format(L"save: xml. {}", filename));
        const auto mainParser = CParserMgr::GetInstance().MainParser();
        if (!mainParser || !mainParser->SaveCurReadlineTracker())
        {
            KRW_FAILED_CHECK("krw::CParserMgr::GetInstance().MainParser().SaveCurReadlineTracker()", "");
            return false;
        }
        SaveGlobal(false);
    }
    Log(LogType::Info, L"SAVE COMPLETE \n");
    NHelper::CalcTimePassed(start, fmt::format(L"save: overall. {}", filename));
    if (CTimeMgr::Exists())
        CTimeMgr::GetInstance().ResetTimePoints();
    CurrentEngineState() = options.restore_engine_state;
    return true;
}

bool CGameStateMgr::loadSaveData(const NFilepath& path, const LoadOptions& options)
{
    if (!options.immediate && CurrentEngineState() != EngineState::normal)
    {
        KRW_DATA_CHECK_FAILED("krw::CoreHelper::CoreVars().engineState == EngineState::normal", "");
        return false;
    }
    CurrentEngineState() = EngineState::loadApply;
    SaveGlobal(false);
    if (options.immediate)
        return load_save_file(path, options);
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Generic(L"CGameStateMgr::loadSaveData",
                               [path, options]() {
                                   if (!CGameStateMgr::Exists())
                                       return;
                                   // Located in the function that queued the load, not in
                                   // the queued callback.
                                   if (!CGameStateMgr::GetInstance().load_save_file(path, options))
                                       Log(LogType::Error,
                                           AppendSourceLocation(
                                               fmt::format(L"load failed. slot: '{}'", path.filepath_from_krw_top()),
                                               MakeSourceLocation(__FILE__, __LINE__, "loadSaveData")));
                               }),
        EventPushMode::Append);
    return true;
}

bool CGameStateMgr::load_save_file(const NFilepath& path, const LoadOptions& options)
{
    pugi::xml_document doc;
    const NFilepath file(path.filepath_from_krw_top() + L".xml");
    if (!NHelperXML::LoadFile_FromWriteDirectory(doc, file))
    {
        CurrentEngineState() = options.restore_engine_state;
        return false;
    }
    return execute_load(doc, options, file.filepath_from_krw_top());
}

bool CGameStateMgr::execute_load(const pugi::xml_document& doc, const LoadOptions& options, std::wstring_view source)
{
    for (const char* name : kSavedElements)
    {
        if (!doc.child(name))
        {
            KRW_DATA_CHECK_FAILED("save document element", name);
            CurrentEngineState() = options.restore_engine_state;
            return false;
        }
    }
    if (const auto mainParser = CParserMgr::GetInstance().MainParser())
        mainParser->SaveCurReadlineTracker();
    Log(LogType::Info, L"\nLOAD STARTED");

    std::optional<LoadedGame> game = BuildAside(doc, !options.is_rollback, source);
    if (!game)
    {
        CurrentEngineState() = options.restore_engine_state;
        return false;
    }

    if (!options.is_rollback)
        ClearRollbackPoints();
    InstallLoaded(*game);

    Log(LogType::Info, L"LOAD COMPLETE \n\n");
    CurrentEngineState() = EngineState::normal;
    CoreMgr& core = CoreMgr::GetInstance();
    // Key triggers, button and collision commands of the old game do not run.
    core.ClearEventFunctionsExcept({});
    CObjMgr::GetInstance().Update();

    // A closing step that fails ends the load here: the engine stays normal, and a queued
    // load logs its failure.
    SysVars& vars = CoreHelper::SysVars();
    if (const std::shared_ptr<NTextbox> textbox = vars.GetCurTextbox())
    {
        // The loaded backlog is empty: it begins with the text on screen, as a new page.
        const std::wstring text = textbox->GetState(NStateGetMethod::PUSH).wrapped_text;
        if (const std::shared_ptr<NBacklog> backlog = CoreHelper::Entities().pBacklog;
            backlog && !backlog->pushNewLine(text, true))
            return false;
    }
    if (CPathfinderMgr::Exists())
        CPathfinderMgr::GetInstance().Update();
    if (options.is_rollback && !addRollbackPoint())
        return false;

    if (!options.immediate)
    {
        ParseInfo info;
        info.tokens = {L"", L"false"};
        if (NCommands::Execute_allowRender(info) != CommandResult::success)
            KRW_FAILED_CHECK("NCommands::Execute_allowRender(info) == CommandResult::success", "");
        info.tokens[1] = L"true";
        if (NCommands::Execute_inputLock(info) != CommandResult::success)
            KRW_FAILED_CHECK("NCommands::Execute_inputLock(info) == CommandResult::success", "");
    }
    if (CTimeMgr::Exists())
        CTimeMgr::GetInstance().ResetTimePoints();
    CParserMgr::GetInstance().UpdateBaseParserIndex();
    if (!options.immediate)
    {
        // The script's handler is queued: it runs in the next parser turn, after the restored
        // scripts have read, and lets rendering and input go on again.
        if (CVNLayerMgr::Exists())
            CVNLayerMgr::GetInstance().TriggerEvent(options.is_rollback ? L"rollback" : L"load", 1);
        core.ProcessEventFunctionQueues();
    }
    CurrentEngineState() = options.restore_engine_state;
    return true;
}

NFilepath CGameStateMgr::make_rollback_point_name()
{
    const auto mainParser = CParserMgr::Exists() ? CParserMgr::GetInstance().MainParser() : nullptr;
    if (!mainParser)
        return NFilepath(L"_rollback_");
    return NFilepath(fmt::format(L"_rollback_{}_{}", mainParser->GetFilepath().GetRelativePath(), mainParser->readlineno));
}

bool CGameStateMgr::addRollbackPoint()
{
    if (!IsGameplayMode())
        return true;
    SaveOptions options;
    options.in_memory = true;
    const bool saved = saveSaveData(make_rollback_point_name(), options);
    if (saved)
        trimRollbackPoints();
    return saved;
}

void CGameStateMgr::trimRollbackPoints()
{
    if (!CoreHelper::SysVars_Exists())
        return;
    const int32_t most = CoreHelper::SysVars().rollbackPointsMax.getCurVal();
    if (most <= 0)
        return;
    while (_rollback_points.size() > static_cast<size_t>(most))
        _rollback_points.pop_back();
}

bool CGameStateMgr::rollback()
{
    if (!IsGameplayMode() || _rollback_points.empty())
        return true;
    const NFilepath current = make_rollback_point_name();
    RollbackPoint target = _rollback_points.front();
    while (NFilepath(target.name) == current)
    {
        // The newest point is where the player stands: the one before it is the target.
        if (_rollback_points.size() == 1)
            return true;
        _rollback_points.pop_front();
        target = _rollback_points.front();
    }
    _rollback_points.pop_front();
    // The load reads the global variables from the global document, as a load from a slot
    // does: brought up to date first, as that load does, or every global variable changed
    // since the last global save went back to its saved value.
    SaveGlobal(false);
    LoadOptions options;
    options.is_rollback = true;
    CoreMgr::GetInstance().PushEventFunction(
        EventFunction::Generic(L"CGameStateMgr::rollback",
                               [doc = target.doc, options]() {
                                   if (!CGameStateMgr::Exists() || !doc)
                                       return;
                                   CGameStateMgr::GetInstance().execute_load(*doc, options);
                               }),
        EventPushMode::Append);
    return true;
}

} // namespace krw
