// Handlers of the light commands: light objects for the lit models, the game-wide lighting
// switch and which models the lights reach.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/entity/EntityCreation.h"
#include "components/ColourComponent.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"
#include "sprites/model/NLight.h"
#include "sprites/model/NModel.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwchar>
#include <string>
#include <vector>

namespace krw {

namespace {

std::wstring Evaluate(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

// The leading number of a word that passed the number check.
float FloatOf(const std::wstring& token) { return std::wcstof(token.c_str(), nullptr); }
int32_t IntegerOf(const std::wstring& token) { return static_cast<int32_t>(std::wcstol(token.c_str(), nullptr, 10)); }

} // namespace

// light name x y r (light0: made transparent). At most NLight::g_max_lights light objects
// exist: with a full set only an existing light can be replaced.
CommandResult NCommands::Execute_light(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = EntityCreation::CheckName(name, NType::light);
    if (!old)
        return CMD_ERROR;
    if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4}))
        return CMD_INVALID_TOKENS;
    // With a full set only the light whose name token 1 is, as written, may be replaced.
    const bool replacesOld = *old && tokens[1] == (*old)->GetName();
    if (!replacesOld && CObjHelper::getObjsWithNTypes({NType::light}).size() >= size_t(NLight::g_max_lights))
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"cannot create more than {} lights", NLight::g_max_lights)));
        return CMD_ERROR;
    }
    const std::shared_ptr<NLight> light = NLight::Create(name);
    if (!light)
        return CMD_FAILED_HANDLED;
    sLight& state = light->GetState(NStateGetMethod::PUSH);
    CTransform& transform = *state.GetComponent<CTransform>();
    transform.SetPositionAtCreateOriginXY(FloatOf(tokens[2]), FloatOf(tokens[3]));
    transform.SetR(FloatOf(tokens[4]));
    state.GetComponent<CColour>()->SetColour(EntityCreation::StartColour(info));
    return EntityCreation::ReplaceAndAdd(light, *old, false);
}

// lightMode mode: 0 leaves every model unlit; any other value lights the models that ask.
CommandResult NCommands::Execute_lightMode(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    CoreHelper::SysVars().light_mode.pushCurVal() = IntegerOf(info.tokens[1]);
    return CMD_OK;
}

// lightApply objects true|false: whether the light objects light those models; other
// objects of the list are passed over.
CommandResult NCommands::Execute_lightApply(const ParseInfo& info)
{
    CTweenHelper::TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const size_t at = static_cast<size_t>(selection.index) + 1;
    if (at >= tokens.size() || (tokens[at] != L"true" && tokens[at] != L"false"))
        return CMD_INVALID_TOKENS;
    const bool apply = tokens[at] == L"true";
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (auto* model = dynamic_cast<NModel*>(obj.get()); model && obj->GetNType() == NType::model)
            model->GetState(NStateGetMethod::PUSH)._light_apply = apply;
    return CMD_OK;
}

} // namespace krw
