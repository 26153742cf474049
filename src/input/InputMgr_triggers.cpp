// CInputMgr: key triggers. The trigger data live in the system variables of the current
// game state (so saves and rollback carry them); the passes here read the key states of
// the tick and queue one event per firing key on the core's immediate queue, which runs
// the bound command as a temporary line at the end of the tick.

#include "input/InputMgr.h"

#include "core/CoreHelper.h"
#include "core/CoreMgr.h"
#include "core/ManagerTrace.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "render/CameraMgr.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "script/TemporaryParseInfo.h"

namespace krw {

namespace {

// The name of the screen space on top of the stack; empty when there is none.
std::wstring CurrentScreenSpaceName(const SysVars& sysvars)
{
    const std::list<SysVars::ScreenSpaceInfo>& stack = sysvars.screenSpaceStack.getCurVal();
    return stack.empty() ? std::wstring() : stack.back().name;
}

bool TriggersActive()
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().keyTriggersActive.getCurVal();
}

} // namespace

bool CInputMgr::AddTrigger(const std::wstring& name, TriggerKeyState state, const KeyTriggerInfo& info)
{
    if (!IsKrwKey(name))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid krwkey: '{}'", name)));
        return false;
    }
    if (!CoreHelper::SysVars_Exists())
        return false;
    SysVars& sysvars = CoreHelper::SysVars();
    const std::wstring screenspace = CurrentScreenSpaceName(sysvars);
    sysvars.keyTriggers.pushCurVal()[screenspace][name][state] = info;
    return true;
}

void CInputMgr::ResetTriggers()
{
    if (!CoreHelper::SysVars_Exists())
        return;
    SysVars& sysvars = CoreHelper::SysVars();
    const std::wstring screenspace = CurrentScreenSpaceName(sysvars);
    sysvars.keyTriggers.pushCurVal()[screenspace].clear();
}

bool CInputMgr::HasKeyTrigger(const std::wstring& name, TriggerKeyState state) const
{
    if (CCameraMgr::Exists() && CCameraMgr::GetInstance().GetFreeCameraMode() != 0)
        return false;
    if (!CoreHelper::SysVars_Exists())
        return false;
    const SysVars& sysvars = CoreHelper::SysVars();
    const SysVars::KeyTriggerMap& triggers = sysvars.keyTriggers.getCurVal();
    auto screenspace = triggers.find(CurrentScreenSpaceName(sysvars));
    if (screenspace == triggers.end())
        return false;
    auto key = screenspace->second.find(name);
    if (key == screenspace->second.end())
        return false;
    auto entry = key->second.find(state);
    return entry != key->second.end() && !entry->second.trigger_function.empty();
}

void CInputMgr::QueueKeyTrigger(const std::wstring& name, KeyStateInfo& info)
{
    if (CoreMgr::Exists())
        CoreMgr::GetInstance().PushEventFunction_Immediate(EventFunction::KeyTrigger(name,
                                                                                     [name, copy = info] {
                                                                                         if (CInputMgr::Exists())
                                                                                             CInputMgr::GetInstance().RunKeyTrigger(name, copy);
                                                                                     }),
                                                           EventPushMode::Merge);
    info.triggered = true;
}

void CInputMgr::ExecuteTriggers()
{
    ManagerTrace::Called("CInputMgr::ExecuteTriggers");
    const krw::CoreVars& coreVars = CoreHelper::CoreVars();
    if (!coreVars.gameplaymode || coreVars.closeRequested || !TriggersActive())
        return;
    if (_lclick_consumed)
        krwkey_states[L"l.click"].triggered = true;

    std::shared_ptr<Parser> topmost;
    if (CParserMgr::Exists())
    {
        CParserMgr& parsers = CParserMgr::GetInstance();
        // A right click ends every wait for a movie the player may end, wherever its parser
        // sits on the stack: a parallel script above it must not make the wait permanent.
        KeyStateInfo& rclick = krwkey_states[L"r.click"];
        if (rclick.state == TriggerKeyState::down)
        {
            bool released = false;
            for (const std::shared_ptr<Parser>& parser : parsers.GetParsers())
                if (parser && parser->getParserState() == ParserState::WAIT_MOVIEFIN_FREE)
                {
                    parser->setParserState(ParserState::PARSE_CONT);
                    released = true;
                }
            if (released)
            {
                Log(LogType::Info, L"UpdateMouse::END MOVIE");
                rclick.triggered = true;
            }
        }
        if (parsers.GetParserCount() > 0)
            topmost = parsers.TopMostParser();
    }
    // No trigger fires while the script waits for typed text.
    if (topmost && topmost->getParserState() == ParserState::WAIT_TEXTINPUT)
        return;

    for (KeyStates::value_type* entry : _key_order)
    {
        KeyStateInfo& info = entry->second;
        if (info.triggered || info.state == TriggerKeyState::pressed || info.state == TriggerKeyState::none)
            continue;
        if (HasKeyTrigger(entry->first, info.state))
            QueueKeyTrigger(entry->first, info);
    }
    _keyriggers_triggered_this_frame = true;
}

void CInputMgr::ExecuteTriggers_Pressed()
{
    ManagerTrace::Called("CInputMgr::ExecuteTriggers_Pressed");
    if (!CoreHelper::CoreVars().gameplaymode || !TriggersActive())
        return;
    for (KeyStates::value_type* entry : _key_order)
    {
        KeyStateInfo& info = entry->second;
        if (info.triggered || info.state != TriggerKeyState::pressed)
            continue;
        if (HasKeyTrigger(entry->first, info.state))
            QueueKeyTrigger(entry->first, info);
    }
    _keyriggers_triggered_this_frame = true;
}

void CInputMgr::RunKeyTrigger(const std::wstring& name, const KeyStateInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return;
    // The trigger may be gone, its screen space no longer on top or the free camera on.
    if (!HasKeyTrigger(name, info.state))
        return;
    SysVars& sysvars = CoreHelper::SysVars();
    const std::wstring screenspace = CurrentScreenSpaceName(sysvars);
    if (sysvars.input_locked_screenspaces.getCurVal().count(screenspace) != 0)
        return;
    if (!CParserMgr::Exists())
        return;
    TemporaryParseInfo temporary;
    temporary.source = fmt::format(L"key: '{}' state: '{}'", name, TriggerKeyStateToString(info.state));
    temporary.line = sysvars.keyTriggers.getCurVal().at(screenspace).at(name).at(info.state).trigger_function;
    temporary.source_parser_unique_id = -1;
    temporary.unique_id = -1;
    CParserMgr::GetInstance().PushParseInfo_temporary(std::move(temporary), true);
}

} // namespace krw
