// The commands that tidy the scene and manage objects and their tween lists:
//
//   clear [allScreenSpaces|sameLevelScreenSpaces]   destroys every destroyable object, then
//                                                    resets the game state for a new scene
//   nameChange OLD NEW                               renames an object
//   parentChild PARENT CHILDREN                      re-parents (parentChild2: placed from the
//                                                    parent's centre)
//   autoOnCamera true|false                          new objects of the script on the camera
//   createOrigin default | X Y Z                     where new objects of the script are placed from
//   origin TARGETS X Y [Z]                           the targets' pivot
//   tweenListAdd NAME WAITMS COMMAND...              a command the object runs after the wait
//   loop PLAYTYPE [xCOUNT] COMMAND...                runs COMMAND, its tweens repeating
//   tweenEnd TARGETS                                 drops the tweens where they are
//   finishTweens [TARGETS]                           ends the tweens at their end values
//   delayedDestroy TARGETS MS                        destroys the targets after MS
//   onDestroy TARGETS COMMAND...                     the line run when a target is destroyed

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/CmdHandlerTween.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/CoreMgr.h"
#include "core/EventFunctionQueues.h"
#include "core/ResetGameStateForClear.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/GameStateMgr.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "render/RenderMgr.h"
#include "resources/StreamMemory.h"
#include "script/ParseHandler.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

using TweenCommands::NumberOf;
using TweenCommands::PushCommandTween;
using TokenView = CTweenHelper::TokenView;

// Used for object names, which may be quoted or hold variables in braces. Numbers and bool words
// in these handlers are checked as written.
std::wstring HousekeepingEvaluated(const std::wstring& token)
{
    return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token);
}

// Looks a parser up by the id stored with the command, so the command finds the script it came
// from even when another parser is current. Null when there is no manager; callers must also
// expect null for an id that finds nothing.
std::shared_ptr<Parser> ParserById(int32_t uniqueId)
{
    if (!CParserMgr::Exists())
        return nullptr;
    return CParserMgr::GetInstance().GetParserByUniqueId(uniqueId);
}

} // namespace

// Runs in two stages. While DestroyAllObjects still ends objects, the command returns CMD_RETRY
// and starts again from the top, so the event clearing may happen several times. The reset, the
// render clearing, the save and the release happen once, in the run that finds nothing left to
// destroy.
CommandResult NCommands::Execute_clear(const ParseInfo& info)
{
    // Dialog handlers stay: a dialog open over the scene still needs its answer.
    if (CoreMgr::Exists())
        CoreMgr::GetInstance().ClearEventFunctionsExcept({EventFunctionType::Dialog});
    if (TweenCommands::DestroyAllObjects(info.tokens) == CMD_RETRY)
        return CMD_RETRY;
    // Must stay after the sweep: resetting while objects are still being ended would pull the
    // state from under them.
    ResetGameStateForClear();
    // The script that gave the command may be gone by now; the rest of the clearing goes on
    // without it.
    if (const std::shared_ptr<Parser> parser = ParserById(info.source_parser_unique_id))
        parser->ResetLineTrackedFlags();
    if (CRenderMgr::Exists())
        CRenderMgr::GetInstance().ClearRender();
    if (CGameStateMgr::Exists())
        CGameStateMgr::GetInstance().SaveGlobal(false);
    // Last, because what the old scene used can count as unused only after its objects and render
    // state are gone.
    Release_UnusedResources(false);
    return CMD_OK;
}

// Makes every check before the one change, so a refused rename leaves the object as it was. The
// checks run in order: the old name exists, the new name is well formed, the new name is free.
CommandResult NCommands::Execute_nameChange(const ParseInfo& info)
{
    const std::wstring oldName = HousekeepingEvaluated(info.tokens[1]);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(oldName);
    if (!obj)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"obj with name: {} does not exist", oldName)));
        return CMD_ERROR;
    }
    const std::wstring newName = HousekeepingEvaluated(info.tokens[2]);
    if (!CObjHelper::isValidObjNameFormat(newName))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"name:{} is not a valid object name", newName)));
        return CMD_ERROR;
    }
    // Keeps names unique, since objects are looked up by name. It also refuses a rename to the
    // object's own name, because the lookup then finds the object itself.
    if (CObjHelper::getObjWithName(newName))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"obj with name: {} already exists", newName)));
        return CMD_ERROR;
    }
    obj->Rename(newName);
    return CMD_OK;
}

// Each child keeps its placing point where it was, so it does not jump when its create
// origin changes: parentChild places it by its top left (relationship 0), parentChild2 by
// its centre from the parent's centre (relationship 1).
CommandResult NCommands::Execute_parentChild(const ParseInfo& info)
{
    const std::wstring parentName = HousekeepingEvaluated(info.tokens[1]);
    const std::shared_ptr<NObj> parent = CObjHelper::getObjWithName(parentName);
    if (!parent)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"parent: '{}' not found!", parentName)));
        return CMD_ERROR;
    }
    // The selection code expects a command word at index 0 and the targets after it, so the
    // parent's token is cut out and a word is put in front: "parentChild box a b" becomes
    // "parentChild", "a", "b".
    std::vector<std::wstring> childTokens = {L"parentChild"};
    childTokens.insert(childTokens.end(), info.tokens.begin() + 2, info.tokens.end());
    TokenView view(childTokens);
    const CTweenHelper::ObjSelection children = CTweenHelper::getTweenObjsFromTokens(view, false);
    if (children.objs.empty())
    {
        Log(LogType::Error, L"0 children found!");
        return CMD_ERROR;
    }
    // Taken from the command word: a trailing 2 selects the centred placing.
    const bool centred = NHelper::strEndsWith2(info.tokens[0]);
    CNode* node = parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    for (const std::shared_ptr<NObj>& child : children.objs)
    {
        if (CTransform* transform = child->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>())
        {
            // Read before the create origin changes and written back after it. The value is
            // measured at the create origin, so reading it any later would give a position for the
            // new origin and the old placing point would be lost.
            const CTransform::Vector3 placed = transform->GetPositionAtCreateOrigin();
            if (centred)
            {
                transform->SetCreateOrigin({0.5f, 0.5f, 0.5f});
                transform->SetParentChildRelationship(CTransform::kRelationshipCentre);
            }
            else
            {
                // Only x and y go to 0, the top left; z keeps the value the child had. The centred
                // branch sets all three.
                CTransform::Vector3 createOrigin = transform->GetCreateOrigin();
                createOrigin.x = 0.0f;
                createOrigin.y = 0.0f;
                transform->SetCreateOrigin(createOrigin);
                transform->SetParentChildRelationship(CTransform::kRelationshipOrigin);
            }
            transform->SetPositionAtCreateOrigin(placed);
        }
        // The children are attached one by one, and the first refusal ends the command: those
        // earlier in the list stay attached and the later ones are not touched.
        if (node == nullptr || !node->AddChild(child))
            return CMD_ERROR;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_autoOnCamera(const ParseInfo& info)
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return CMD_SCRIPT_ONLY;
    // Acts on the parser that is parsing now, where createOrigin finds its parser by the id in the
    // command.
    const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser_Parsing_Optional();
    if (!parser)
        return CMD_SCRIPT_ONLY;
    // Checked first because IsTrueLiteral alone could not tell "false" from a word that is no bool
    // at all; a misspelt word is refused and does not switch the setting off.
    if (!Calc::IsBoolLiteral(info.tokens[1]))
        return CMD_INVALID_TOKENS;
    parser->auto_on_camera.setCurVal(Calc::IsTrueLiteral(info.tokens[1]));
    return CMD_OK;
}

CommandResult NCommands::Execute_createOrigin(const ParseInfo& info)
{
    const std::shared_ptr<Parser> parser = ParserById(info.source_parser_unique_id);
    if (!parser)
        return CMD_INVALID_SOURCE;
    // Has to come before the number check, which would refuse the word. It puts back the initial
    // value held by the setting itself, so the default is not repeated here.
    if (IsCmdOptionAt(info.tokens, 1, L"default"))
    {
        parser->obj_create_origin.setCurVal(parser->obj_create_origin.Initial());
        return CMD_OK;
    }
    // All three numbers are required, and nothing is stored unless each of them is valid.
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2, 3}))
        return CMD_INVALID_TOKENS;
    parser->obj_create_origin.setCurVal(
        CoreMath::Vector3<float>{NumberOf(info.tokens[1]), NumberOf(info.tokens[2]), NumberOf(info.tokens[3])});
    return CMD_OK;
}

CommandResult NCommands::Execute_origin(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    if (!NHelper::checkTokensAreNumbers(tokens, {last + 1, last + 2}))
        return CMD_INVALID_TOKENS;
    const float x = NumberOf(tokens[static_cast<size_t>(last + 1)]);
    const float y = NumberOf(tokens[static_cast<size_t>(last + 2)]);
    // The z is optional. In "origin hero 0.5 0.5" the last target is token 1, x and y are tokens 2
    // and 3, and the check of token 4 fails, so each target keeps its own z; different targets may
    // therefore end with different z values.
    const bool withZ = NHelper::checkTokensAreNumbers(tokens, {last + 3});
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (CTransform* transform = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>())
            transform->SetOrigin(
                {x, y, withZ ? NumberOf(tokens[static_cast<size_t>(last + 3)]) : transform->GetOrigin().z});
    return CMD_OK;
}

CommandResult NCommands::Execute_tweenListAdd(const ParseInfo& info)
{
    // Tested as written and before the object is looked up, so a bad wait is refused whether or
    // not the object exists.
    if (!NHelper::checkStringIsNumber(info.tokens[2]))
        return CMD_INVALID_TOKENS;
    const std::wstring name = HousekeepingEvaluated(info.tokens[1]);
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(name);
    if (!obj)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"obj: '{}' does not exist", name)));
        return CMD_ERROR;
    }
    CTweenCtrl* tweens = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>();
    if (tweens == nullptr)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"obj: '{}' is not tweenable", name)));
        return CMD_ERROR;
    }
    // Everything after the wait is the command. "tweenListAdd hero 500 alpha hero 0" stores a wait
    // of 500 and the line "alpha hero 0", which is not parsed or checked here.
    const std::span<const std::wstring> command = std::span<const std::wstring>(info.tokens).subspan(3);
    if (!tweens->PushTweenStack({NumberOf(info.tokens[2]), NHelper::joinWithSpaces(command)}))
        return CMD_ERROR;
    return CMD_OK;
}

// The inner command runs now, and every tween it makes takes the play type and count.
CommandResult NCommands::Execute_loop(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkStringIsNumber(tokens[1]))
        return CMD_INVALID_TOKENS;
    const auto playType = static_cast<int32_t>(NumberOf(tokens[1]));
    // -1 stands for no count given, and is also what the settings go back to after the command.
    int32_t repetitions = -1;
    size_t first = 2;
    // The count is an x followed by a number: "x3" gives 3 repetitions and the command starts at
    // token 3. A command word that merely begins with x fails the number test and is left as the
    // start of the command at token 2.
    if (!tokens[2].empty() && tokens[2].front() == L'x' && NHelper::checkStringIsNumber(tokens[2].substr(1)))
    {
        repetitions = static_cast<int32_t>(NumberOf(tokens[2].substr(1)));
        first = 3;
    }
    // These settings are shared by every tween command, so they may hold only while the inner line
    // runs. That is why the line is run immediately and not queued.
    CTweenHelper::SetLoopDefaults(playType, repetitions);
    ParseHandler::ParseInfo line(ParseHandler::JoinTokens(tokens, first), 1);
    const CommandResult result = ParseHandler::ParseLine_Immediate(info.source_parser_unique_id, line);
    // Reset before the result is returned, and whether or not the inner command succeeded;
    // otherwise tweens of later commands would repeat too.
    CTweenHelper::SetLoopDefaults(TweenInfo::once, -1);
    return result;
}

// Drops both the running tweens and the commands added by tweenListAdd, without moving anything to
// its end value; finishTweens is the command that does that.
CommandResult NCommands::Execute_tweenEnd(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        CTweenCtrl* tweens = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>();
        if (tweens == nullptr)
            continue;
        // A script waiting on a dropped tween would wait for ever.
        for (const TweenInfo& tween : tweens->GetTweenList())
            tween.release_parser_sync_cmd_state_if_needed();
        // After the release loop, as clearing first would leave no tweens to release the script
        // from.
        tweens->ClearTweens();
        tweens->ClearTweenStack();
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_finishTweens(const ParseInfo& info)
{
    // Stands in for the tokens when no targets are given: the empty string fills the command
    // word's place and the type word selects all. It is declared out here because the view only
    // refers to it and is used afterwards.
    std::vector<std::wstring> everything = {L"", GetTypeString(NType::all)};
    TokenView tokens = info.tokens.size() > 1 ? TokenView(info.tokens) : TokenView(everything);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, true);
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (CTweenCtrl* tweens = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>())
            tweens->FinishAllTweens();
    // Only a timed wait of the topmost parser is cut to 0; a parser in another state is left as it
    // is.
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        if (const std::shared_ptr<Parser> top = CParserMgr::GetInstance().TopMostParser();
            top && top->getParserState() == ParserState::WAIT_TIME)
            top->SetScriptDelay(0);
    return CMD_OK;
}

CommandResult NCommands::Execute_delayedDestroy(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    // Called only to take the skip word off the view. The word is accepted, but its value is
    // dropped and the tween below is made with 0.
    CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getDestroyableTweenObjsFromTokens(tokens, false);
    const CTweenHelper::DurationResult duration = CTweenHelper::getDurationFromToken(tokens, selection.index + 1);
    // The delay must be a total time in milliseconds. Any other kind of duration is refused before
    // a target is touched.
    if (duration.duration.type != TweenInfo::total_time_ms)
        return CMD_INVALID_TOKENS;
    // The tween has no values to change and serves as a timer, with the destruction tied to its
    // type and not to the kill flag, which is false.
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        PushCommandTween(*obj, TweenType::delayed_destroy, TweenMethod::Linear, duration.duration, {}, {}, false, 0);
    return CMD_OK;
}

CommandResult NCommands::Execute_onDestroy(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getDestroyableTweenObjsFromTokens(tokens, false);
    // In "onDestroy hero alpha box 0" the last target is token 1, so the line starts at token 2
    // and becomes "alpha box 0".
    const auto first = static_cast<size_t>(selection.index + 1);
    // With no command after the targets the line is empty, and storing it replaces whatever line
    // was set before. The test also keeps subspan from starting past the end.
    const std::wstring line = first < tokens.size() ? NHelper::joinWithSpaces(tokens.subspan(first)) : std::wstring();
    // Targets without a node have nowhere to keep the line and are passed over without an error.
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (CNode* node = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>())
            node->_on_destroy = line;
    return CMD_OK;
}

} // namespace krw
