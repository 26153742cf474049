// The commands over the objects that act on time and on values:
//
//   timer NAME DURATION [repeat] COMMAND...        runs COMMAND after DURATION ms (again and
//                                                   again with repeat); replaces a timer NAME
//   varChecker NAME EXPRESSION COMMAND...          runs COMMAND with each new value of
//                                                   EXPRESSION ("{}" takes the value)
//   stateLoop PARENT FILE PREFIX [STATE]           keeps FILE running for PARENT from the
//                                                   bookmark PREFIX + STATE
//   state NAME STATE                               moves NAME's state loop to STATE

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "foundation/CommandResult.h"
#include "commands/ParseInfo.h"
#include "components/Node.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/ObjMgr.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"
#include "script/ParseHandler.h"
#include "tweens/StateLoop.h"
#include "tweens/Timer.h"
#include "tweens/VarChecker.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

std::wstring TimerEvaluated(const std::wstring& token) { return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token); }

// The new object in the tree in place of the old one of its name, which is destroyed first
// so that it never acts again.
CommandResult ReplaceAndAdd(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& old)
{
    if (old)
        old->Destroy();
    return CObjMgr::GetInstance().AddToEntities(created) ? CMD_OK : CMD_ERROR;
}

} // namespace

CommandResult NCommands::Execute_timer(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 4)
        return CMD_INVALID_TOKENS;
    if (CVarParserMgr::GetInstance().ParseKrwNumberExpression(tokens[2]).failed)
        return CMD_INVALID_TOKENS;
    const std::wstring name = TimerEvaluated(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> existing =
        CObjHelper::getObjWithName_andOfType(name, {NType::timer}, true, false);
    if (!existing)
        return CMD_ERROR;
    const bool repeat = IsCmdOptionAt(tokens, 3, L"repeat");
    const std::shared_ptr<NTimer> timer =
        NTimer::Create(name, repeat, tokens[2], ParseHandler::JoinTokens(tokens, repeat ? 4 : 3));
    if (!timer)
        return CMD_ERROR;
    return ReplaceAndAdd(timer, *existing);
}

CommandResult NCommands::Execute_varChecker(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 4)
        return CMD_INVALID_TOKENS;
    const std::wstring name = TimerEvaluated(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> existing =
        CObjHelper::getObjWithName_andOfType(name, {NType::var_checker}, true, false);
    if (!existing)
        return CMD_ERROR;
    const std::shared_ptr<NVarChecker> checker =
        NVarChecker::Create(name, tokens[2], ParseHandler::JoinTokens(tokens, 3));
    if (!checker)
        return CMD_ERROR;
    return ReplaceAndAdd(checker, *existing);
}

CommandResult NCommands::Execute_stateLoop(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 4)
        return CMD_INVALID_TOKENS;
    const std::wstring parentName = TimerEvaluated(tokens[1]);
    const std::shared_ptr<NObj> parent = CObjHelper::getObjWithName(parentName);
    if (!parent)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"parent: '{}' does not exist", parentName)));
        return CMD_ERROR;
    }
    const std::wstring file = TimerEvaluated(tokens[2]);
    if (const std::optional<CommandResult> fetch = CommandTriggerFetchStreams_IfNeeded(
            {NFilepath::EvalKrwPath(L"Scripts/", file)}, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR))
        return *fetch;
    const std::wstring prefix = TimerEvaluated(tokens[3]);
    const std::wstring state = tokens.size() >= 5 ? TimerEvaluated(tokens[4]) : std::wstring();

    const std::wstring loopName = parentName + L"_loop";
    const std::optional<std::shared_ptr<NObj>> existing =
        CObjHelper::getObjWithName_andOfType(loopName, {NType::state_loop}, true, false);
    if (!existing)
        return CMD_ERROR;
    if (*existing)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"cannot overwrite existing state_loop: '{}'", loopName)));
        return CMD_ERROR;
    }
    const std::shared_ptr<NStateLoop> loop = NStateLoop::Create(loopName, parentName, file, prefix, state);
    CNode* node = parent->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>();
    if (!node || !node->AddChild(loop))
    {
        KRW_FAILED_CHECK("parent->GetAbstractState(NStateGetMethod::PUSH). GetComponent<CNode>().AddChild(obj)", "");
        return CMD_ERROR;
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_state(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(TimerEvaluated(tokens[1]));
    if (!obj)
        return CMD_FAILED_HANDLED;
    const std::wstring state = TimerEvaluated(tokens[2]);
    const CNode* node = obj->GetAbstractState().FindComponent<CNode>();
    if (!node)
        return CMD_FAILED_HANDLED;
    for (const std::shared_ptr<NObj>& child : node->GetChildren())
        if (child && child->GetNType() == NType::state_loop)
        {
            // Its answer changes nothing here: an inactive loop or a missing bookmark is the
            // loop's own business.
            static_cast<NStateLoop&>(*child).SetState(state);
            return CMD_OK;
        }
    return CMD_FAILED_HANDLED;
}

} // namespace krw
