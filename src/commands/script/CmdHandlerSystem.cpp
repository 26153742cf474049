#include "commands/script/CmdHandlerSystem.h"

#include "core/CoreHelper.h"
#include "core/TimeMgr.h"
#include "platform/MyAppAbstract.h"
#include "audio/AudioMgr.h"
#include "buffers/BufferMgr.h"
#include "commands/CommandHelper.h"
#include "commands/ParseInfo.h"
#include "components/Transform.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/Entities.h"
#include "input/Cursor.h"
#include "buffers/TextureMgr.h"
#include "foundation/FailedCheck.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "buffers/Texture.h"
#include "render/RenderMgr.h"
#include "render/gl/Context.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "resources/StreamMemory.h"
#include "resources/XmlFile.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/FontMgr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace krw {

namespace {

// A number word's value with its fraction cut off. The word passed the number check, so
// its integer part has at most eight digits.
int32_t NumberTokenToInt(const std::wstring& token)
{
    try
    {
        return static_cast<int32_t>(std::trunc(std::stod(token)));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

bool TokenIsNumber(const ParseInfo& info, int32_t index)
{
    return NHelper::checkTokensAreNumbers(info.tokens, {index});
}

// Screen modes handed to the window for the window modes 0 to 4.
constexpr int kScreenModeOfWindowMode[] = {4, 1, 3, 4, 3};

bool TokenIsBool(const ParseInfo& info, int32_t index)
{
    return NHelper::checkTokensAreBools(info.tokens, {index});
}

// A boolean switch of the system variables from token 1.
CommandResult SetSwitch(const ParseInfo& info, LineTrackVar<bool>& target)
{
    if (!TokenIsBool(info, 1))
        return CMD_INVALID_TOKENS;
    target.setCurVal(Calc::IsTrueLiteral(info.tokens[1]));
    return CMD_OK;
}

// Writes one Settings key of settings.xml. A settings file that cannot be loaded is left
// as it is: saving the empty document in its place would lose every setting.
CommandResult SaveSettingsKey(const char* key, int32_t value, const char* handler)
{
    NHelperXML::ConfigNode settings = NHelperXML::getConfigSettings();
    if (!settings.node)
        return CMD_ERROR;
    NHelperXML::getOrAddAttribute(settings.node, key).first.set_value(value);
    if (!NHelperXML::SaveConfigFile(settings.doc))
    {
        ReportFailedCheck("krw::NHelperXML::SaveConfigFile(doc)", __FILE__, __LINE__, handler);
        return CMD_ERROR;
    }
    return CMD_OK;
}

// The name and distance of a distance filter (tokens 1 and 2) into target. The square is
// taken in 64 bits and kept at most at the largest 32-bit value, so a distance too long
// for the stored square filters nothing out rather than wrapping round.
CommandResult SetDistanceFilter(const ParseInfo& info, LineTrackVar<SysVars::DistanceFilterObj>& target,
                                const std::string& location)
{
    const std::wstring& name = info.tokens.at(1);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
    if (!obj)
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"obj: '{}' doesn't exist.", name), location));
        return CMD_INVALID_TOKENS;
    }
    if (!obj->GetAbstractState().HasComponent<CTransform>())
    {
        Log(LogType::Error, AppendSourceLocation(fmt::format(L"obj: '{}' doesn't have transform.", name), location));
        return CMD_INVALID_TOKENS;
    }
    if (!TokenIsNumber(info, 2))
        return CMD_INVALID_TOKENS;
    const int64_t distance = NumberTokenToInt(info.tokens[2]);
    const int64_t squared = std::min<int64_t>(distance * distance, std::numeric_limits<int32_t>::max());
    target.setCurVal(SysVars::DistanceFilterObj{name, static_cast<int32_t>(squared), false});
    return CMD_OK;
}

// The folders preLoad routes by, as the lower-cased resolved path holds them.
bool PathHasFolder(const std::wstring& path, std::initializer_list<std::wstring_view> folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&path](std::wstring_view folder) { return path.find(folder) != std::wstring::npos; });
}

} // namespace

CommandResult NCommands::Execute_breakpoint(const ParseInfo&)
{
    // Breakpoints stop scripts in the editor's run modes only; the engine runs in
    // application mode.
    return CMD_FAILED_HANDLED;
}

CommandResult NCommands::Execute_errorOnNoCommandMatch(const ParseInfo& info)
{
    return SetSwitch(info, CoreHelper::SysVars().errorOnNoCommandMatch);
}

CommandResult NCommands::Execute_allowRender(const ParseInfo& info)
{
    return SetSwitch(info, CoreHelper::SysVars().allow_render);
}

CommandResult NCommands::Execute_objectDepthTest(const ParseInfo& info)
{
    return SetSwitch(info, CoreHelper::SysVars().use_depth_test);
}

CommandResult NCommands::Execute_render_fps(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t fps = NumberTokenToInt(info.tokens[1]);
    // The time manager refuses a negative rate with its own line.
    if (!CTimeMgr::Exists() || !CTimeMgr::GetInstance().SetRenderFPS(fps))
        return CMD_ERROR;
    CoreHelper::CoreVars().render_fps = fps;
    return SaveSettingsKey("render_fps", fps, "Execute_render_fps");
}

CommandResult NCommands::Execute_cpu_low_usage_mode(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t level = NumberTokenToInt(info.tokens[1]);
    if (level < 0)
        return CMD_INVALID_TOKENS;
    CoreHelper::CoreVars().cpu_low_usage_mode = level;
    return SaveSettingsKey("cpu_low_usage_mode", level, "Execute_cpu_low_usage_mode");
}

CommandResult NCommands::Execute_renderFilterObj(const ParseInfo& info)
{
    return SetDistanceFilter(info, CoreHelper::SysVars().render_filter_from_obj, KRW_LOCATION);
}

CommandResult NCommands::Execute_collisionFilterObj(const ParseInfo& info)
{
    return SetDistanceFilter(info, CoreHelper::SysVars().collision_filter_from_obj, KRW_LOCATION);
}

CommandResult NCommands::Execute_objectSortByCameraZ(const ParseInfo& info)
{
    if (!TokenIsBool(info, 1))
        return CMD_INVALID_TOKENS;
    const bool sort = Calc::IsTrueLiteral(info.tokens[1]);
    SysVars& vars = CoreHelper::SysVars();
    // The automatic shader draws its layers in their own order.
    if (sort && vars.shader_auto_applied.getCurVal().shader)
    {
        Log(LogType::Error, L"cannot use objectSortByCameraZ when shader_auto_applied true");
        return CMD_ERROR;
    }
    vars.object_sort_by_camera_z.setCurVal(sort);
    return CMD_OK;
}

CommandResult NCommands::Execute_endGame(const ParseInfo&)
{
    if (CoreHelper::CoreVars().runMode != 1)
        return CMD_OK;
    Log(LogType::Info, L"[ExecuteEndGame] APPLICATION MODE) endGame.");
    // The core closes at its next update, without the close signal a closed window raises;
    // meanwhile the main script reads no further line.
    CoreHelper::CoreVars().closeRequested = true;
    if (CParserMgr::Exists())
        if (const std::shared_ptr<Parser> main = CParserMgr::GetInstance().MainParser())
            main->setParserState(ParserState::FORBID_READ);
    return CMD_OK;
}

CommandResult NCommands::Execute_preLoad(const ParseInfo& info)
{
    const std::wstring& written = info.tokens.at(1);
    if (written.empty() || written.front() != L'/')
        return CMD_INVALID_TOKENS;
    std::vector<std::wstring> tokens = info.tokens;
    const bool cacheLight = IsCmdOption(tokens.back(), L"cacheLight");
    if (cacheLight)
        tokens.pop_back();
    const bool forever = tokens.size() > 2 && IsCmdOption(tokens.back(), L"forever");
    const StreamLifetime lifetime = forever ? LIFETIME_PERSISTENT : LIFETIME_DEFAULT;

    const NFilepath path =
        NFilepath::EvalKrwPath(L"/", CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(written));
    const std::wstring& text = path.filepath_from_krw_top();
    const size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos)
        return CMD_INVALID_TOKENS;
    const std::wstring extension = text.substr(dot + 1);

    std::optional<CommandResult> fetch;
    if (cacheLight)
        fetch = CommandTriggerFetchStream_IfNeeded(path, lifetime, CStreamLoadMgr::PATH_DATA_DIR);
    else if (PathHasFolder(text, {L"/bgm/", L"/sfx/"}) ||
             CAudioMgr::GetInstance().GetSupportedExtensions().contains(extension))
        fetch = CAudioMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(path, lifetime);
    else if (PathHasFolder(text, {L"/fonts/"}) || CFontMgr::GetInstance().GetSupportedExtensions().contains(extension))
        fetch = CFontMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(path, lifetime);
    else if (PathHasFolder(text, {L"/images/"}) ||
             CTextureMgr::GetInstance().GetSupportedExtensions().contains(extension))
        fetch = CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(text, lifetime, false);
    else if (PathHasFolder(text, {L"/models/"}) || extension == L"glb")
        // Models load now, on the core thread.
        return CBufferMgr::GetInstance().GetModelBuffer(path) ? CMD_OK : CMD_ERROR;
    else
        fetch = CommandTriggerFetchStream_IfNeeded(path, lifetime, CStreamLoadMgr::PATH_DATA_DIR);
    return fetch.value_or(CMD_OK);
}

CommandResult NCommands::Execute_voicePlayType(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    SysVars& vars = CoreHelper::SysVars();
    SysVars::VoicePlayConfig config = vars.sysVoicePlayConfig.Initial();
    config.method = static_cast<int8_t>(static_cast<uint8_t>(NumberTokenToInt(info.tokens[1])));
    vars.sysVoicePlayConfig.setCurVal(config);
    vars.Update();

    // The method is kept for later starts when the settings file can be rewritten; the
    // command succeeds either way.
    pugi::xml_document doc;
    if (NHelperXML::LoadConfigFile(doc))
    {
        pugi::xml_node gameSettings = doc.child("Wendmark").child("GameSettings");
        if (gameSettings)
        {
            NHelperXML::getOrAddAttribute(gameSettings, "vn_sysVoicePlayType").first.set_value(config.method);
            NHelperXML::SaveConfigFile(doc);
        }
    }
    return CMD_OK;
}

// The longest window side the window system and GL take. A longer one stopped the game:
// `screen 1 40000 40000` ran GL out of memory and the X server refused the window, no further
// script line ran, and the size, stored in settings.xml, stopped every later start the same
// way. X holds window sides in 16 bits; GL's limits are those of the current context.
static int32_t LargestWindowSide()
{
    constexpr int32_t largestXWindowSide = 32767;
    return std::min(largestXWindowSide, GL::LargestTargetSide().value_or(largestXWindowSide));
}

CommandResult NCommands::Execute_screen(const ParseInfo& info)
{
    if (CoreHelper::CoreVars().runMode != 1)
        return CMD_APP_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t windowMode = NumberTokenToInt(info.tokens[1]);

    NHelperXML::ConfigNode gameSettings = NHelperXML::getConfigGameSettings();
    // Without the settings document there is nothing to read the size from, and saving
    // the empty document would wipe the settings file.
    if (!gameSettings.node)
        return CMD_ERROR;

    int32_t width = 0;
    int32_t height = 0;
    if (info.tokens.size() >= 4 && TokenIsNumber(info, 2) && TokenIsNumber(info, 3))
    {
        width = NumberTokenToInt(info.tokens[2]);
        height = NumberTokenToInt(info.tokens[3]);
    }
    // Any two sides other than 0 are taken as given; otherwise the stored size, when both
    // of its sides are positive, and then the settings' own size. A side longer than a window
    // may have counts as none, given or stored: it is never applied nor stored.
    const int32_t largest = LargestWindowSide();
    const auto fits = [largest](int32_t w, int32_t h) { return w <= largest && h <= largest; };
    if (!fits(width, height))
    {
        width = 0;
        height = 0;
    }
    if (width == 0 || height == 0)
    {
        const int32_t storedWidth = gameSettings.node.attribute("vn_win_width").as_int(0);
        const int32_t storedHeight = gameSettings.node.attribute("vn_win_height").as_int(0);
        if (storedWidth > 0 && storedHeight > 0 && fits(storedWidth, storedHeight))
        {
            width = storedWidth;
            height = storedHeight;
        }
    }
    if (width == 0 || height == 0)
    {
        const pugi::xml_node settings = gameSettings.doc.child("Wendmark").child("Settings");
        width = settings.attribute("Width").as_int(0);
        height = settings.attribute("Height").as_int(0);
        if (width == 0 || height == 0)
        {
            Log(LogType::Error, L"settings: Width == 0 || Height == 0");
            return CMD_ERROR;
        }
    }

    NHelperXML::getOrAddAttribute(gameSettings.node, "vn_sysWindowMode").first.set_value(windowMode);
    NHelperXML::getOrAddAttribute(gameSettings.node, "vn_win_width").first.set_value(width);
    NHelperXML::getOrAddAttribute(gameSettings.node, "vn_win_height").first.set_value(height);
    if (!NHelperXML::SaveConfigFile(gameSettings.doc))
        return CMD_ERROR;

    const auto mode = static_cast<uint8_t>(windowMode);
    if (mode >= 5)
        return CMD_OK;
    CoreVars& vars = CoreHelper::CoreVars();
    vars.windowMode = mode;
    vars.windowSize = {width, height};
    CoreHelper::App()->setScreenMode(kScreenModeOfWindowMode[mode], vars.windowSize);
    return CMD_OK;
}

CommandResult NCommands::Execute_releaseUnusedMemoryAutoBound(const ParseInfo& info)
{
    if (info.tokens.size() < 2 || !NHelper::checkStringIsNumber(info.tokens[1]))
        return CMD_INVALID_TOKENS;
    // Whole megabytes, read up to the first character that is not a digit (1.5 is 1); a
    // negative bound is kept as the bytes it comes to (-5 is -5,000,000).
    const int64_t megabytes = NumberTokenToInt(info.tokens[1]);
    Logf(LogType::Info, L"setting releaseUnusedMemoryAutoBound: {} mbs", megabytes);
    // Through the memory bound's setter, so the loader's worker (which never reads the
    // system variables) sees the new bound too.
    if (CoreHelper::SysVars_Exists())
        SetStreamMemoryBound(static_cast<uint64_t>(megabytes * 1000000));
    return CMD_OK;
}

CommandResult NCommands::Execute_saveSystemVars(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (CGameStateMgr::Exists())
        CGameStateMgr::GetInstance().MarkSystemVarsDirty();
    return CMD_OK;
}

CommandResult NCommands::Execute_setTitleSuffix(const ParseInfo& info)
{
    CoreHelper::SysVars().title_suffix.setCurVal(CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1)));
    return CMD_OK;
}

CommandResult NCommands::Execute_releaseUnusedMemory(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    Release_UnusedResources(IsCmdOptionAt(info.tokens, 1, L"all"));
    return CMD_OK;
}

// Accepted and does nothing.
CommandResult NCommands::Execute_onCameraToFront(const ParseInfo&) { return CMD_OK; }

// Accepted and does nothing.
CommandResult NCommands::Execute_errorOnSameLayerObjects(const ParseInfo&) { return CMD_OK; }

// A command without behaviour: it stays in the table and says so.
CommandResult NCommands::Execute_filepathPrefix(const ParseInfo&) { return CMD_NOT_IMPLEMENTED; }

// Kept so that old scripts name a known command.
CommandResult NCommands::Execute_createDummyCG(const ParseInfo&) { return CMD_DEPRECATED; }

// ---- Saves, loads and rollback points -------------------------------------------------
// The handlers turn their words into slot paths, options and system variables; the game
// state manager writes and reads the files and queues the loads.

namespace {

constexpr std::wstring_view kQuickSlot = L"0";

// "SaveData/saveslot<id>", the slot's path without an extension.
NFilepath SlotPath(std::wstring_view id)
{
    return NFilepath(std::wstring(L"SaveData/saveslot") + std::wstring(id));
}

// The number of token 1 cut to its low 8 bits, as the one-byte switches keep it.
template <class Enum>
Enum LowByteOf(const ParseInfo& info)
{
    return static_cast<Enum>(static_cast<int8_t>(static_cast<uint8_t>(NumberTokenToInt(info.tokens[1]))));
}

// Token 1 as a regular expression into target, when it compiles (an empty one switches the
// range off).
CommandResult SetNameRange(const ParseInfo& info, LineTrackVar<std::wstring>& target)
{
    const std::wstring range = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1));
    if (!NHelper::strIsValidRegex(range))
        return CMD_INVALID_TOKENS;
    target.setCurVal(range);
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_deleteglobalinfo(const ParseInfo&)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    return CGameStateMgr::GetInstance().DeleteGlobalSave() ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_save(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t slot = NumberTokenToInt(info.tokens[1]);
    if (slot < 0)
        return CMD_INVALID_TOKENS;
    // A thumbnail only with both sides given.
    CGameStateMgr::SaveOptions options;
    if (info.tokens.size() >= 4 && TokenIsNumber(info, 2) && TokenIsNumber(info, 3))
    {
        options.screenshot_width = NumberTokenToInt(info.tokens[2]);
        options.screenshot_height = NumberTokenToInt(info.tokens[3]);
    }
    else
        options.take_screenshot = false;
    return CGameStateMgr::GetInstance().saveSaveData(SlotPath(std::to_wstring(slot)), options) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_load(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t slot = NumberTokenToInt(info.tokens[1]);
    if (slot < 0)
        return CMD_FAILED_HANDLED;
    if (!CGameStateMgr::SaveSlotExists(std::to_wstring(slot)))
        return CMD_FAILED_HANDLED;
    // Queued for the end of the tick; a load that fails there says so in the log.
    return CGameStateMgr::GetInstance().loadSaveData(SlotPath(std::to_wstring(slot)), CGameStateMgr::LoadOptions())
               ? CMD_OK
               : CMD_ERROR;
}

CommandResult NCommands::Execute_savedelete(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    // The id as written: "03" is another slot than "3". One that leads out of the write
    // directory is refused by the file layer and so is no slot.
    const std::wstring& id = info.tokens.at(1);
    if (!CGameStateMgr::SaveSlotExists(id))
        return CMD_FAILED_HANDLED;
    const std::wstring base = SlotPath(id).GetRelativePath();
    CStreamLoadMgr& loader = CStreamLoadMgr::GetInstance();

    // The thumbnail first: when it stays, the slot stays whole.
    const NFilepath thumbnail(base + L".png");
    if (loader.file_exists(thumbnail, CStreamLoadMgr::PATH_WRITE_DIR) &&
        !loader.remove_file(thumbnail, CStreamLoadMgr::PATH_WRITE_DIR))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"could not remove file: '{}'", thumbnail.filepath_from_krw_top())));
        return CMD_ERROR;
    }
    const NFilepath document = NHelperXML::GetStoredFilepath(NFilepath(base + L".xml"));
    if (!loader.remove_file(document, CStreamLoadMgr::PATH_WRITE_DIR))
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"could not remove file: '{}'", document.filepath_from_krw_top())));
        return CMD_ERROR;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_quickSave(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    if (!TokenIsNumber(info, 1) || !TokenIsNumber(info, 2))
        return CMD_INVALID_TOKENS;
    CGameStateMgr::SaveOptions options;
    options.screenshot_width = NumberTokenToInt(info.tokens[1]);
    options.screenshot_height = NumberTokenToInt(info.tokens[2]);
    return CGameStateMgr::GetInstance().saveSaveData(SlotPath(kQuickSlot), options) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_quickLoad(const ParseInfo&)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    // No quick save yet (a file without a byte is none): nothing to do, and nothing wrong.
    if (!CGameStateMgr::SaveSlotExists(std::wstring(kQuickSlot)))
        return CMD_OK;
    return CGameStateMgr::GetInstance().loadSaveData(SlotPath(kQuickSlot), CGameStateMgr::LoadOptions()) ? CMD_OK
                                                                                                         : CMD_ERROR;
}

CommandResult NCommands::Execute_rollback(const ParseInfo&)
{
    return CGameStateMgr::GetInstance().rollback() ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_rollback_point(const ParseInfo&)
{
    return CGameStateMgr::GetInstance().addRollbackPoint() ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_rollback_point_AutoAdd(const ParseInfo& info)
{
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().rollbackPointAutoAddMethod.setCurVal(LowByteOf<RollbackPointAutoAdd>(info));
    return CMD_OK;
}

CommandResult NCommands::Execute_rollback_points_max(const ParseInfo& info)
{
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().rollbackPointsMax.setCurVal(NumberTokenToInt(info.tokens[1]));
    CGameStateMgr::GetInstance().trimRollbackPoints();
    return CMD_OK;
}

CommandResult NCommands::Execute_rollback_points_clear(const ParseInfo&)
{
    CGameStateMgr::GetInstance().ClearRollbackPoints();
    return CMD_OK;
}

CommandResult NCommands::Execute_screenshot(const ParseInfo&)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    // Named to the second: a second screenshot within the same second replaces the first.
    // A picture that cannot be written is logged by the texture and changes nothing else.
    if (const std::shared_ptr<Texture> picture = CRenderMgr::GetInstance().GetScreenshot())
        picture->saveAsPng(L"Screenshots/ss" + NHelper::getTime(L"%y%m%d_%H%M%S") + L".png");
    return CMD_OK;
}

CommandResult NCommands::Execute_noSaveRange(const ParseInfo& info)
{
    return SetNameRange(info, CoreHelper::SysVars().noSaveRange);
}

CommandResult NCommands::Execute_noSaveSSRange(const ParseInfo& info)
{
    return SetNameRange(info, CoreHelper::SysVars().noSaveScreenshotRange);
}

// Save data is on the local disk here: there is never anything to fetch.
CommandResult NCommands::Execute_waitSaveDataFetch(const ParseInfo&) { return CMD_FAILED_HANDLED; }

CommandResult NCommands::Execute_saveTextMethod(const ParseInfo& info)
{
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().save_text_method.setCurVal(LowByteOf<SaveTextMethod>(info));
    return CMD_OK;
}

// The cursor object exists as long as the game state does; its absence is a broken engine,
// reported as the failed check of the handler that asked (function).
static NCursor* MouseCursor(const char* function, int32_t line)
{
    const std::shared_ptr<NCursor>& cursor = CoreHelper::Entities().pMouseCursor;
    if (!cursor)
    {
        ReportFailedCheck("krw::CoreHelper::Entities().pMouseCursor", __FILE__, line, function);
        DebugBreakIfAttached();
    }
    return cursor.get();
}

CommandResult NCommands::Execute_mouseCursor(const ParseInfo& info)
{
    NCursor* cursor = MouseCursor(__func__, __LINE__);
    if (!cursor)
        return CMD_ERROR;
    const std::wstring image = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(info.tokens.at(1));
    if (!IsCmdOption(image, L"none"))
        if (const std::optional<CommandResult> fetch =
                CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(image, LIFETIME_DEFAULT, false))
            return *fetch;
    return cursor->SetImage(image) ? CMD_OK : CMD_ERROR;
}

CommandResult NCommands::Execute_mouseCursorAutoHide(const ParseInfo& info)
{
    if (!MouseCursor(__func__, __LINE__))
        return CMD_ERROR;
    LineTrackVar<int32_t>& hideMs = CoreHelper::SysVars().mouseCursorAutoHide_ms;
    if (info.tokens.at(1) == L"false")
    {
        hideMs.setCurVal(0);
        return CMD_OK;
    }
    if (!TokenIsNumber(info, 1))
        return CMD_INVALID_TOKENS;
    const int32_t ms = NumberTokenToInt(info.tokens[1]);
    if (ms < 1)
        return CMD_INVALID_TOKENS;
    hideMs.setCurVal(ms);
    return CMD_OK;
}

// The colour from token 1 on into one of the two clear colours, stored as given.
static CommandResult SetClearColour(const ParseInfo& info, LineTrackVar<CoreMath::Colour>& target)
{
    const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(info.tokens, 1);
    if (colour.failed)
        return CMD_INVALID_TOKENS;
    target.setCurVal(colour.colour);
    return CMD_OK;
}

CommandResult NCommands::Execute_windowClearRGB(const ParseInfo& info)
{
    return SetClearColour(info, CoreHelper::SysVars().windowClearColour);
}

CommandResult NCommands::Execute_clearRGB(const ParseInfo& info) { return SetClearColour(info, CoreHelper::SysVars().clear); }

} // namespace krw
