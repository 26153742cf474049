// Handlers of the shader-effect commands: a fragment file of the game's "Shaders/" folder
// drawn over objects (in place of their effects, or after them) or over a range of layers.
//
// The file is fetched before anything changes. A file that is fetched but builds no effect
// is logged by the controller; shaderEffect still takes the object's effects away,
// shaderEffectAdd leaves them, and the line answers 0. When the line waits for its command, only the
// first effect made takes the wait; an effect that could not be made leaves the request
// to wait unanswered, and the line handler lets the script read on.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/ShaderCtrl.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/effects/NShader_UserCustom.h"
#include "resources/StreamLoadMgr.h"
#include "tweens/TweenHelper.h"

#include <cstddef>
#include <string>
#include <vector>

namespace krw {

namespace {

std::wstring EffectEvaluate(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

// The integer part of a number word at the index; 0 for any other word or past the end.
int32_t IntegerAt(CTweenHelper::TokenView tokens, size_t index)
{
    if (index >= tokens.size() || !NHelper::checkStringIsNumber(tokens[index]))
        return 0;
    try
    {
        return static_cast<int32_t>(std::stod(tokens[index]));
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

// No result when the shader file is at hand; otherwise the fetch's answer.
std::optional<CommandResult> FetchShaderFile(const std::wstring& file)
{
    return CommandTriggerFetchStreams_IfNeeded({NFilepath::EvalKrwPath(L"Shaders/", file)}, LIFETIME_DEFAULT,
                                               CStreamLoadMgr::PATH_DATA_DIR);
}

// The variables from the index to the end, as written.
std::vector<std::wstring> VariablesFrom(CTweenHelper::TokenView tokens, size_t index)
{
    if (index >= tokens.size())
        return {};
    return std::vector<std::wstring>(tokens.begin() + static_cast<std::ptrdiff_t>(index), tokens.end());
}

void ResetAutoShader()
{
    if (CoreHelper::SysVars_Exists())
        CoreHelper::SysVars().shader_auto_applied.setCurVal(SysVars::AutoShader{});
}

// shaderEffect and shaderEffectAdd: objects file [ms] [variables]...
CommandResult ApplyObjectShader(const ParseInfo& info, bool replace)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (tokens.size() < at + 1)
        return CMD_INVALID_TOKENS;
    if (replace && IsCmdOptionAt(tokens, static_cast<int32_t>(at), L"none"))
    {
        for (const std::shared_ptr<NObj>& obj : selection.objs)
            if (CShaderCtrl* shaders = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CShaderCtrl>())
                shaders->ClearShaders();
        return CMD_OK;
    }
    const std::wstring file = EffectEvaluate(tokens[at]);
    const int32_t duration = IntegerAt(tokens, at + 1);
    if (const std::optional<CommandResult> fetch = FetchShaderFile(file))
        return *fetch;
    // The word after the file is the duration's place even when it holds no number.
    const std::vector<std::wstring> variables = VariablesFrom(tokens, at + 2);

    // A program that does not build is the controller's to log (its null-shader line); the
    // line itself succeeds.
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        CShaderCtrl* shaders = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CShaderCtrl>();
        if (!shaders)
            continue;
        // The first effect made with the wait moves the parser on to waiting, so the later
        // ones are made without it.
        const std::shared_ptr<NShader_UserCustom> shader = NShader_UserCustom::Create(
            obj.get(), file, variables, duration, CTweenHelper::IsParserWaitingSync());
        // The controller refuses an empty effect and keeps what it has; the replacing form
        // takes the object's effects away all the same.
        if (replace && !shaders->SetShader(shader, nullptr))
            shaders->ClearShaders();
        else if (!replace)
            shaders->AddShader(shader);
    }
    return CMD_OK;
}

} // namespace

// shaderEffect objects file [ms] [variables]... | shaderEffect objects none
CommandResult NCommands::Execute_shaderEffect(const ParseInfo& info)
{
    return ApplyObjectShader(info, true);
}

// shaderEffectAdd objects file [ms] [variables]...
CommandResult NCommands::Execute_shaderEffectAdd(const ParseInfo& info)
{
    return ApplyObjectShader(info, false);
}

// shaderEffectAuto layerMin layerMax file [ms] [variables]... | shaderEffectAuto none
CommandResult NCommands::Execute_shaderEffectAuto(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    SysVars& sys = CoreHelper::SysVars();
    if (IsCmdOptionAt(tokens, 1, L"none"))
    {
        ResetAutoShader();
        return CMD_OK;
    }
    if (sys.object_sort_by_camera_z.getCurVal())
    {
        Log(LogType::Error, L"cannot use shaderEffectAuto when object_sort_by_camera_z true");
        return CMD_ERROR;
    }
    if (!NHelper::checkTokensAreNumbers(tokens, {1, 2}) || tokens.size() < 4)
        return CMD_INVALID_TOKENS;
    const int32_t layerMin = IntegerAt(tokens, 1);
    const int32_t layerMax = IntegerAt(tokens, 2);
    const std::wstring file = EffectEvaluate(tokens[3]);
    const int32_t duration = IntegerAt(tokens, 4);
    if (file.empty())
    {
        ResetAutoShader();
        return CMD_INVALID_TOKENS;
    }
    if (const std::optional<CommandResult> fetch = FetchShaderFile(file))
        return *fetch;

    const std::shared_ptr<NShader_UserCustom> shader =
        NShader_UserCustom::Create(nullptr, file, VariablesFrom(tokens, 5), duration, false);
    if (!shader)
    {
        Log(LogType::Error, L"Execute_shaderEffectAuto failed");
        return CMD_ERROR;
    }
    sys.shader_auto_applied.setCurVal(SysVars::AutoShader{layerMin, layerMax, shader});
    return CMD_OK;
}

} // namespace krw
