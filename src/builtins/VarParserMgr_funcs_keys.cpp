// The key built-ins: whether a named key or mouse button is free, has just gone down, or
// is held, in the current tick's key states of the input manager.

#include "builtins/BuiltinCall.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "input/InputMgr.h"

#include <optional>
#include <utility>

namespace krw {

using Calc::Token;
using namespace Builtins;

namespace {

// The key's state this tick; nothing for a name outside the input manager's key table.
std::optional<TriggerKeyState> KeyStateOf(const Args& args)
{
    if (!ArgsAre(args, {String}) || !CInputMgr::Exists())
        return std::nullopt;
    const std::optional<KeyStateInfo> info = CInputMgr::GetInstance().FindKrwKeyStateInfo(TextOf(*args[0]));
    if (!info)
        return std::nullopt;
    return info->state;
}

Result process_krKeyFree(const Args& args, Calc::VarParser& parser)
{
    const std::optional<TriggerKeyState> state = KeyStateOf(args);
    if (!state)
        return InvalidInput(parser);
    return Token::CreateBool(*state == TriggerKeyState::up || *state == TriggerKeyState::none);
}

Result process_krKeyDown(const Args& args, Calc::VarParser& parser)
{
    const std::optional<TriggerKeyState> state = KeyStateOf(args);
    if (!state)
        return InvalidInput(parser);
    return Token::CreateBool(*state == TriggerKeyState::down);
}

// Not in the pressed_start tick between down and pressed: all three answers are false there.
Result process_krKeyPressed(const Args& args, Calc::VarParser& parser)
{
    const std::optional<TriggerKeyState> state = KeyStateOf(args);
    if (!state)
        return InvalidInput(parser);
    return Token::CreateBool(*state == TriggerKeyState::pressed);
}

} // namespace

void CVarParserMgr::RegisterKeyFunctions()
{
    const std::pair<const wchar_t*, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {L"krKeyFree", process_krKeyFree},
        {L"krKeyDown", process_krKeyDown},
        {L"krKeyPressed", process_krKeyPressed},
    };
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, false});
}

} // namespace krw
