// Handlers of the commands that change how an object's picture is drawn without a tween of
// their own: the picture itself (through a timed transition), texture smoothing, mirroring
// and the blend mode. Each takes its targets from the tween commands' object list (token 1
// on) and reads its arguments after the last target token.

#include "buffers/TextureMgr.h"
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "components/Renderable.h"
#include "components/SpriteAnimation.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "render/BlendMode.h"
#include "tweens/TweenHelper.h"

#include <cmath>
#include <string>
#include <string_view>

namespace krw {

namespace {

std::wstring Evaluate(const std::wstring& token)
{
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

// A word that passed the number test; its value.
double NumberOf(const std::wstring& token)
{
    try
    {
        return std::stod(token);
    }
    catch (const std::exception&)
    {
        return 0.0;
    }
}

// The targets of the object list from token 1 on, and the view of the tokens without the
// trailing screen-space word the list reader takes off.
struct Targets
{
    CTweenHelper::TokenView tokens;
    int32_t last = 0;
    CTweenHelper::ObjList objs;
};

Targets ReadTargets(const ParseInfo& info)
{
    Targets targets;
    targets.tokens = CTweenHelper::TokenView(info.tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(targets.tokens, false);
    targets.last = selection.index;
    targets.objs = std::move(selection.objs);
    return targets;
}

// The GL blend factor a script word names; ZERO for any other word.
int32_t GetBlendFactorFromString(std::wstring_view word)
{
    static constexpr struct
    {
        std::wstring_view word;
        int32_t factor;
    } kFactors[] = {
        {L"Zero", 0x0000},
        {L"One", 0x0001},
        {L"SrcColor", 0x0300},
        {L"OneMinusSrcColor", 0x0301},
        {L"SrcAlpha", 0x0302},
        {L"OneMinusSrcAlpha", 0x0303},
        {L"DstAlpha", 0x0304},
        {L"OneMinusDstAlpha", 0x0305},
        {L"DstColor", 0x0306},
        {L"OneMinusDstColor", 0x0307},
    };
    for (const auto& entry : kFactors)
        if (entry.word == word)
            return entry.factor;
    return BlendMode::kZero;
}

// The GL blend equation a script word names; FUNC_ADD for any other word.
int32_t GetBlendEquationFromString(std::wstring_view word)
{
    if (word == L"Subtract")
        return 0x800A;
    if (word == L"ReverseSubtract")
        return 0x800B;
    return BlendMode::kFuncAdd;
}

// The mode the words after the targets name: a preset, else source and destination
// factors with an optional equation, for the colour channels and, when three more words
// follow, for alpha apart.
BlendMode BlendModeFromWords(CTweenHelper::TokenView tokens, size_t first)
{
    const std::wstring_view word = first < tokens.size() ? std::wstring_view(tokens[first]) : std::wstring_view();
    if (const std::optional<BlendMode> preset = BlendModes::FromName(word))
        return *preset;
    if (tokens.size() < first + 2)
        return BlendModes::BlendAlpha;
    const auto equationAt = [&tokens](size_t index) {
        return index < tokens.size() ? GetBlendEquationFromString(tokens[index]) : BlendMode::kFuncAdd;
    };
    BlendMode mode(GetBlendFactorFromString(word), GetBlendFactorFromString(tokens[first + 1]), equationAt(first + 2));
    if (tokens.size() >= first + 6)
    {
        mode.alphaSrcFactor = GetBlendFactorFromString(tokens[first + 3]);
        mode.alphaDstFactor = GetBlendFactorFromString(tokens[first + 4]);
        mode.alphaEquation = GetBlendEquationFromString(tokens[first + 5]);
    }
    return mode;
}

} // namespace

// image targets image [ms] [rule]: both images are at hand before any target changes.
CommandResult NCommands::Execute_image(const ParseInfo& info)
{
    const Targets targets = ReadTargets(info);
    const size_t at = static_cast<size_t>(targets.last) + 1;
    if (targets.tokens.size() < at + 1)
        return CMD_INVALID_TOKENS;
    const std::wstring image = Evaluate(targets.tokens[at]);
    const bool timed = at + 1 < targets.tokens.size() && NHelper::checkStringIsNumber(targets.tokens[at + 1]);
    const int duration = timed ? static_cast<int>(NumberOf(targets.tokens[at + 1])) : 0;
    // The rule image keeps its place whether or not a time stands before it.
    const std::wstring rule = at + 2 < targets.tokens.size() ? Evaluate(targets.tokens[at + 2]) : std::wstring();

    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    for (const std::wstring* name : {&image, &rule})
        if (!name->empty())
            if (const std::optional<CommandResult> fetch =
                    CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(*name, LIFETIME_DEFAULT, false))
                return *fetch;

    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CSpriteAnimationCtrl* animation =
                obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>())
            if (!animation->StartImageTransition(image, rule, duration, CTweenHelper::IsParserWaitingSync()))
                return CMD_ERROR;
    return CMD_OK;
}

// imageQuality targets value: any value but 0 smooths the targets' textures.
CommandResult NCommands::Execute_imageQuality(const ParseInfo& info)
{
    const Targets targets = ReadTargets(info);
    const int32_t at = targets.last + 1;
    if (!NHelper::checkTokensAreNumbers(targets.tokens, {at}))
        return CMD_INVALID_TOKENS;
    const bool smooth = static_cast<int>(NumberOf(targets.tokens[static_cast<size_t>(at)])) != 0;
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CSpriteAnimationCtrl* animation =
                obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CSpriteAnimationCtrl>())
            animation->_data.texture_smooth = smooth;
    return CMD_OK;
}

// imageDefaultQuality value: a value above 0 smooths the textures of pictures loaded from
// now on.
CommandResult NCommands::Execute_imageDefaultQuality(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    if (!CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    const bool smooth = static_cast<int>(NumberOf(info.tokens[1])) > 0;
    CoreHelper::SysVars().imageDefaultQuality.setCurVal(smooth ? ImageQuality::high : ImageQuality::low);
    return CMD_OK;
}

// inverse targets up.down|left.right: a half turn about x or y.
CommandResult NCommands::Execute_inverse(const ParseInfo& info)
{
    const Targets targets = ReadTargets(info);
    const int32_t at = targets.last + 1;
    if (targets.tokens.size() < static_cast<size_t>(at) + 1)
        return CMD_INVALID_TOKENS;
    const bool upDown = IsCmdOptionAt(targets.tokens, at, L"up.down");
    const bool leftRight = !upDown && IsCmdOptionAt(targets.tokens, at, L"left.right");
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CTransform* transform = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CTransform>())
        {
            CTransform::Vector3 rotation = transform->GetRotation();
            if (upDown)
                rotation.x += 180.0f;
            else if (leftRight)
                rotation.y += 180.0f;
            transform->SetRotation(rotation);
        }
    return CMD_OK;
}

// blendMode targets preset | src dst [equation [alphaSrc alphaDst alphaEquation]]
CommandResult NCommands::Execute_blendMode(const ParseInfo& info)
{
    const Targets targets = ReadTargets(info);
    const BlendMode mode = BlendModeFromWords(targets.tokens, static_cast<size_t>(targets.last) + 1);
    for (const std::shared_ptr<NObj>& obj : targets.objs)
        if (CRenderable* renderable = obj->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CRenderable>())
            renderable->blendMode = mode;
    return CMD_OK;
}

} // namespace krw
