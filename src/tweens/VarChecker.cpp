/*
 * Watches an expression and queues a command when its value text changes. Create strips the
 * quotes, evaluates the expression and queues the first command; Update_Fixed then evaluates it
 * again on each step that passes its checks and queues another if the text differs. Both go
 * through RunCommand, which also stores the value that the next comparison uses.
 */
#include "tweens/VarChecker.h"

#include "components/Location.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/HelperFormat.h"
#include "foundation/Log.h"
#include "script/ParseHandler.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <optional>
#include <utility>

namespace krw {

sVarChecker::sVarChecker() { EmplaceComponent(std::make_unique<CTweenCtrl>()); }

sVarChecker::~sVarChecker() = default;

NVarChecker::NVarChecker(const std::wstring& name) : StateObj(NType::var_checker, name) {}

NVarChecker::~NVarChecker() = default;

std::wstring NVarChecker::FormatCommand(const std::wstring& command, const std::wstring& value)
{
    if (std::optional<std::wstring> formatted = NHelper::formatBounded(command, value))
        return std::move(*formatted);
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not format: '{}'", command)));
    return command;
}

std::shared_ptr<NVarChecker> NVarChecker::Create(const std::wstring& name, const std::wstring& equation,
                                                 const std::wstring& command)
{
    if (name.empty() || equation.empty() || command.empty())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(std::wstring(L"NVarChecker: invalid input")));
        return nullptr;
    }
    auto checker = std::make_shared<NVarChecker>(NHelper::unquoteString(name));
    checker->_check_var_equation = NHelper::unquoteString(equation);
    checker->_command_on_var_update = NHelper::unquoteString(command);
    // Sets the value to compare with as well, so the first fixed step queues nothing unless the
    // expression has changed since.
    checker->RunCommand(checker->Evaluate());
    return checker;
}

std::wstring NVarChecker::Evaluate() const { return CVarParserMgr::GetInstance().ParseToString(_check_var_equation); }

void NVarChecker::RunCommand(const std::wstring& value)
{
    const int32_t parser = GetState().GetComponent<CLocation>()->parser_unique_id;
    ParseHandler::PushTemporaryParse(parser,
                                     ParseHandler::ParseInfo(GetName(), FormatCommand(_command_on_var_update, value)),
                                     false);
    _check_var_previous_value = value;
}

void NVarChecker::Update_Fixed()
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return;
    sVarChecker& state = GetState();
    // The state's own fixed update comes before the screen space test, so it goes on while the
    // watching rests.
    state.Update_Fixed();
    if (!state.GetComponent<CLocation>()->IsInCurrentScreenspace())
        return;
    std::wstring value = Evaluate();
    // Changes made while the checker rested count as one: from 1 through 2 to 3, the command is
    // queued once, with 3.
    if (value == _check_var_previous_value)
        return;
    RunCommand(value);
}

} // namespace krw
