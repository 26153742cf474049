#include "commands/script/CmdHandlerSystem.h"

#include "core/CoreHelper.h"
#include "platform/MyAppAbstract.h"
#include "commands/CommandHelper.h"
#include "commands/HandlerStubs.h"
#include "commands/ParseInfo.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "gamestate/SysVars.h"
#include "gamestate/Entities.h"
#include "input/Cursor.h"
#include "buffers/TextureMgr.h"
#include "foundation/FailedCheck.h"
#include "render/gl/Context.h"
#include "resources/StreamMemory.h"
#include "resources/XmlFile.h"

#include <charconv>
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

} // namespace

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
    // A size that cannot be a window's (none, or a side longer than the graphics driver
    // allows) falls back to the stored one, and that one to the settings' own size, so a
    // size no window can have is never applied nor stored.
    const int32_t largest = GL::LargestWindowSide();
    auto usable = [largest](int32_t w, int32_t h) { return w > 0 && h > 0 && w <= largest && h <= largest; };
    if (!usable(width, height))
    {
        width = 0;
        height = 0;
        const int32_t storedWidth = gameSettings.node.attribute("vn_win_width").as_int(0);
        const int32_t storedHeight = gameSettings.node.attribute("vn_win_height").as_int(0);
        if (usable(storedWidth, storedHeight))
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
        if (width <= 0 || height <= 0)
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
    if (info.tokens.size() < 2)
        return CMD_INVALID_TOKENS;
    // Whole megabytes only: a negative or fractional bound has no byte count.
    const std::string text = NHelper::toUtf8(info.tokens[1]);
    uint64_t megabytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), megabytes);
    constexpr uint64_t kBytesPerMegabyte = 1000000;
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        megabytes > std::numeric_limits<uint64_t>::max() / kBytesPerMegabyte)
        return CMD_INVALID_TOKENS;

    Logf(LogType::Info, L"setting releaseUnusedMemoryAutoBound: {} mbs", megabytes);
    // Through the memory bound's setter, so the loader's worker (which never reads the
    // system variables) sees the new bound too.
    if (CoreHelper::SysVars_Exists())
        SetStreamMemoryBound(megabytes * kBytesPerMegabyte);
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

KRW_COMMAND_PENDING(objectDepthTest)
KRW_COMMAND_PENDING(breakpoint)
KRW_COMMAND_PENDING(open)
KRW_COMMAND_PENDING(endGame)
KRW_COMMAND_PENDING(preLoad)
KRW_COMMAND_PENDING(voicePlayType)
KRW_COMMAND_PENDING(deleteglobalinfo)
KRW_COMMAND_PENDING(save)
KRW_COMMAND_PENDING(load)
KRW_COMMAND_PENDING(savedelete)
KRW_COMMAND_PENDING(quickSave)
KRW_COMMAND_PENDING(quickLoad)
KRW_COMMAND_PENDING(rollback)
KRW_COMMAND_PENDING(rollback_point)
KRW_COMMAND_PENDING(rollback_point_AutoAdd)
KRW_COMMAND_PENDING(rollback_points_max)
KRW_COMMAND_PENDING(rollback_points_clear)
KRW_COMMAND_PENDING(screenshot)
KRW_COMMAND_PENDING(noSaveRange)
KRW_COMMAND_PENDING(noSaveSSRange)
KRW_COMMAND_PENDING(waitSaveDataFetch)
KRW_COMMAND_PENDING(saveTextMethod)
KRW_COMMAND_PENDING(allowRender)
KRW_COMMAND_PENDING(render_fps)
KRW_COMMAND_PENDING(cpu_low_usage_mode)
KRW_COMMAND_PENDING(renderFilterObj)
KRW_COMMAND_PENDING(collisionFilterObj)
KRW_COMMAND_PENDING(objectSortByCameraZ)
KRW_COMMAND_PENDING(errorOnNoCommandMatch)

// The cursor object exists as long as the game state does; its absence is a broken engine.
static NCursor* MouseCursor()
{
    const std::shared_ptr<NCursor>& cursor = CoreHelper::Entities().pMouseCursor;
    if (!cursor)
        KRW_FAILED_CHECK("krw::CoreHelper::Entities().pMouseCursor", "");
    return cursor.get();
}

CommandResult NCommands::Execute_mouseCursor(const ParseInfo& info)
{
    NCursor* cursor = MouseCursor();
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
    if (!MouseCursor())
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
