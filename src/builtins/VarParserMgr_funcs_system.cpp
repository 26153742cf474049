// The krSystem:: built-ins: the window mode and input type, the window and viewport
// sizes, whether a script pauses the scripts below it, and three answers fixed on the
// desktop.

#include "builtins/BuiltinCall.h"
#include "core/CoreHelper.h"
#include "expr/VarParser.h"
#include "expr/VarParserMgr.h"
#include "gamestate/SysVars.h"
#include "platform/MyAppAbstract.h"

#include <memory>
#include <utility>

namespace krw {

using Calc::Token;
using Calc::TokenType;
using namespace Builtins;

namespace {

// The order is fixed as x, then y, both typed INTEGER: a size of 1280 by 720 gives a list holding
// 1280 and 720.
Result SizeList(CoreMath::Vector2<int> size)
{
    auto list = std::make_shared<Calc::ListToken>();
    list->elements.push_back(Token::CreateNumberOfType(TokenType::INTEGER, size.x));
    list->elements.push_back(Token::CreateNumberOfType(TokenType::INTEGER, size.y));
    return list;
}

Result process_krSystem_InputType(const Args& args, Calc::VarParser& parser)
{
    // Even one argument is answered as invalid input, before any state is read.
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateNumberOfType(TokenType::INTEGER, CoreHelper::CoreVars().inputType);
}

// Reads the mode at the moment of the call and hands its number on unmapped, so a script compares
// against the raw value.
Result process_krSystem_WindowMode(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateNumberOfType(TokenType::INTEGER, CoreHelper::CoreVars().windowMode);
}

// The window without the display's scaling.
Result process_krSystem_WindowSize(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return SizeList(CoreHelper::App()->GetWindowSizeUnscaled());
}

// The application (design) resolution, whatever the window's size.
Result process_krSystem_ViewportSize(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return SizeList(CoreHelper::CoreVars().appResolution);
}

// The answer is constant, but the argument check still applies: a call with one argument is
// invalid input, not false.
Result process_krSystem_IsFixedWindowSize(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateBool(false);
}

Result process_krSystem_IsRunForever(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateBool(false);
}

Result process_krSystem_IsDesktop(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    return Token::CreateBool(true);
}

Result process_krSystem_IsPausingLowerScripts(const Args& args, Calc::VarParser& parser)
{
    if (!args.empty())
        return InvalidInput(parser);
    // The existence test has to come first: && stops there, so SysVars() is not called while there
    // are no system variables, and the answer is then false. Zero counts as an id, so a current
    // value of 0 means pausing and -1 means not pausing.
    const bool pausing =
        CoreHelper::SysVars_Exists() && CoreHelper::SysVars().prevent_scripts_under_unique_id.getCurVal() >= 0;
    return Token::CreateBool(pausing);
}

} // namespace

void CVarParserMgr::RegisterSystemFunctions()
{
    // The full names are joined at run time, so the table holds std::wstring values that own their
    // text; pointers into the joined temporaries would dangle once the table is built.
    const std::wstring family = L"krSystem";
    const std::pair<std::wstring, Result (*)(const Args&, Calc::VarParser&)> entries[] = {
        {family + L"::InputType", process_krSystem_InputType},
        {family + L"::WindowMode", process_krSystem_WindowMode},
        {family + L"::WindowSize", process_krSystem_WindowSize},
        {family + L"::ViewportSize", process_krSystem_ViewportSize},
        {family + L"::IsFixedWindowSize", process_krSystem_IsFixedWindowSize},
        {family + L"::IsRunForever", process_krSystem_IsRunForever},
        {family + L"::IsDesktop", process_krSystem_IsDesktop},
        {family + L"::IsPausingLowerScripts", process_krSystem_IsPausingLowerScripts},
    };
    // A function missing from the table above is not registered by this loop, so a new built-in
    // needs both its process function and a row there.
    for (const auto& [name, func] : entries)
        AddFunction(name, FunctionEntry{func, false, false});
}

} // namespace krw
