// The colour, alpha and fade commands:
//
//   alpha TARGETS ALPHA [DURATION] [aN] [skipNone]              alpha2: an offset
//   rgb TARGETS #RRGGBB|R G B [DURATION] [aN] [skipNone]        rgb2: offsets
//   hsl TARGETS H S L [DURATION] [aN] [skipNone]                hsl2: offsets
//   fadein TARGETS [DURATION] [aN] [RULEIMAGE [SOFTNESS]]       fadein sysBacklog: show the backlog
//   fadeout TARGETS [DURATION] [aN] [RULEIMAGE [SOFTNESS]]      fadeout sysBacklog: hide it
//   screenIn [DURATION] [RULEIMAGE [SOFTNESS]] [skipNone]       screenOut: the same
//
// Fades change the volume with the alpha; a fade-out destroys what it faded. A rule image
// fades animated objects (and, for the screen fades, the whole screen) through a shader
// whose threshold sweeps the image's grey levels, black first. The screen fades always
// hold the script until they end.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/CmdHandlerTween.h"

#include "buffers/TextureMgr.h"
#include "components/ColourComponent.h"
#include "components/NonDestroyable.h"
#include "components/Playable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "expr/VarParserMgr.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjMgr.h"
#include "render/RenderMgr.h"
#include "render/effects/NShader_FadeAlphaTex.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"
#include "text/Backlog.h"
#include "tweens/TweenHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace TweenCommands {

// Works target by target, so one call can give an object a colour tween, a volume tween, both or
// neither, depending on its components and the mode. The results of the pushes are not read, so a
// target whose tween control refuses a tween is passed over and the others still get theirs.
// Callers mark untouched channels with kKeep and channels that start from the present value with
// kNow.
void HandleColour(ColourMode mode, TweenMethod method, const std::wstring& commandWord, bool relative,
                  const ObjList& targets, const std::vector<float>& initVals, const std::vector<float>& destVals,
                  const TweenInfo::Duration& duration, int32_t skipCondition)
{
    // The fourth value is read below as initVals[3], so a shorter list would be read past its end.
    // A wrong size is a caller's mistake: it is reported and no target is touched.
    if (initVals.size() != 4 || destVals.size() != 4)
    {
        KRW_FAILED_CHECK("initVal.size() == 4 && destVal.size() == 4", "");
        return;
    }
    // A test of the word's start, so "hsl" and "hsl2" both give an hsl tween, while alpha, rgb,
    // the fades and the screen fades all fall to the colour type, whose fourth value is the alpha.
    const TweenType type = NHelper::strContainsStrAtStart(commandWord, L"hsl") ? TweenType::hsl : TweenType::colour;
    const bool fadeOut = mode == ColourMode::fade_out;
    for (const std::shared_ptr<NObj>& obj : targets)
    {
        // The list was made before this loop, and Destroy below may run during it, so each entry
        // is tested again just before its state is used.
        if (!obj || obj->IsDeadOrDying())
            continue;
        NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
        const bool hasColour = state.HasComponent<CColour>();
        CVolume* volume = state.FindComponent<CVolume>();
        // Without a colour or a volume no tween would be made, and so nothing would carry the kill
        // at its end: the object would outlive its fade-out. An object marked non-destroyable
        // passes this test and simply gets no tween.
        if (fadeOut && !hasColour && volume == nullptr && !state.HasComponent<CNonDestroyable>())
        {
            obj->Destroy();
            continue;
        }
        if (hasColour)
        {
            // Fresh copies for each target, because the call below settles the markers and offsets
            // against this object's own values. Sharing one list would carry the first object's
            // values over to the next.
            std::vector<float> init = initVals;
            std::vector<float> dest = destVals;
            CTweenHelper::setTweenInitDestVals(init, dest, relative, CTweenHelper::getInitVals(*obj, type));
            // In a fade-out the kill flag is set here and on the volume tween too, so an object
            // that has only one of the two components is still destroyed at the end.
            PushCommandTween(*obj, type, method, duration, std::move(init), std::move(dest), fadeOut, skipCondition);
        }
        // A plain alpha, rgb or hsl command leaves the volume alone: only the two fade modes come
        // in here.
        if (mode != ColourMode::change && volume != nullptr)
        {
            // Paused media would only go quiet when it plays again: it goes quiet now.
            if (fadeOut)
                if (const CPlayable* playable = state.FindComponent<CPlayable>();
                    playable != nullptr && playable->GetPlayState() == PlayState::paused)
                    volume->val = 0.0f;
            std::vector<float> init = {initVals[3]};
            // The volume runs on a scale of 0 to 100, unlike the alpha's 0 to 255, so the end
            // value is chosen from the mode and not taken from destVals.
            std::vector<float> dest = {fadeOut ? 0.0f : 100.0f};
            CTweenHelper::setTweenInitDestVals(init, dest, false, CTweenHelper::getInitVals(*obj, TweenType::volume));
            PushCommandTween(*obj, TweenType::volume, method, duration, std::move(init), std::move(dest), fadeOut,
                             skipCondition);
        }
    }
}

// Does its work over several runs: a run that ends objects returns CMD_RETRY, and the caller
// passes that on so that its command comes back here. The run that finds nothing more to end
// returns CMD_OK, and only then may the caller go on to steps that need an empty scene.
CommandResult DestroyAllObjects(std::span<const std::wstring> commandTokens)
{
    // Writes out the line "fadeout all 0" as tokens so that the selection code can read it like a
    // typed command. A screen space word goes on the end: "clear allScreenSpaces" is turned into
    // these three tokens followed by that option.
    std::vector<std::wstring> tokens = {L"fadeout", GetTypeString(NType::all), L"0"};
    // Signed on purpose: with no tokens at all, as in the screenOut callback, this is -1 and both
    // tests below are skipped, which leaves the current screen space. An unsigned size would wrap
    // round to a huge index.
    const auto lastIndex = static_cast<int32_t>(commandTokens.size()) - 1;
    if (lastIndex >= 0 && IsCmdOptionAt(commandTokens, lastIndex, L"allScreenSpaces"))
        tokens.push_back(GetCmdOption(L"allScreenSpaces"));
    else if (lastIndex >= 0 && IsCmdOptionAt(commandTokens, lastIndex, L"sameLevelScreenSpaces"))
        tokens.push_back(GetCmdOption(L"sameLevelScreenSpaces"));
    // The view refers to the vector's strings, so it is made only after the last push_back, which
    // could move them.
    CTweenHelper::TokenView view(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getDestroyableTweenObjsFromTokens(view, true);
    // Only what this sweep ended asks for another run: an object that refuses to go (its
    // run state is permanent) would otherwise keep the line running for ever.
    bool destroyed = false;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        obj->Destroy();
        destroyed = destroyed || !obj->IsAlive();
    }
    if (destroyed)
        return CMD_RETRY;
    // Reached only in a run that ended nothing, so the counters do not start again while objects
    // ended by this sweep may still hold generated names.
    if (CObjMgr::Exists())
        CObjMgr::GetInstance().ClearNameCounters();
    return CMD_OK;
}

} // namespace TweenCommands

namespace {

using namespace TweenCommands;
using TokenView = CTweenHelper::TokenView;

// The channel a tween leaves alone, and the channel's value when the tween is made.
constexpr float kKeep = kTweenNoValue;
constexpr float kNow = kTweenCurrentValue;
// Used when no number follows the rule image's name.
constexpr float kDefaultSoftness = 0.1f;

// Turns a script token into its value by stripping the quotes and filling in the braces. Needed
// wherever a name may come from a variable, as with the rule image.
std::wstring Evaluated(const std::wstring& token)
{
    return CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token);
}

// Null when there is no parser manager, no parser, or none that is parsing now. The count is
// tested before the current parser is asked for. Callers take null to mean that the command did
// not come from a running script.
std::shared_ptr<Parser> ParsingParser()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return nullptr;
    return CParserMgr::GetInstance().CurParser_Parsing_Optional();
}

// Compares the token as written, without evaluating it, and needs a token 1 to be there.
bool NamesType(const ParseInfo& info, NType type) { return GetTypeFromString(info.tokens[1]) == type; }

// The rule image's name (empty for none) and the softness of its edge.
struct RuleImage
{
    std::wstring name;
    float softness = kDefaultSoftness;
};

// The rule image at the index and the softness after it. A name that evaluates to nothing
// is no rule image.
RuleImage RuleImageAt(TokenView tokens, int32_t index)
{
    RuleImage rule;
    // An index past the end gives the default: an empty name and a softness of 0.1. Callers can
    // therefore pass a computed index without testing it first.
    if (index < 0 || static_cast<size_t>(index) >= tokens.size())
        return rule;
    rule.name = Evaluated(tokens[static_cast<size_t>(index)]);
    const auto softnessAt = static_cast<size_t>(index) + 1;
    // For "fadein hero 500 mask 0.3" the index is 3: the name comes from token 3 and the softness
    // 0.3 from token 4. If token 4 is missing or is not a number, the softness stays at 0.1 and
    // the command is not refused.
    if (softnessAt < tokens.size() && NHelper::checkStringIsNumber(tokens[softnessAt]))
        rule.softness = NumberOf(tokens[softnessAt]);
    return rule;
}

// Fetches the rule image; a result while the fetch runs (CMD_WAIT_FETCH) or when it failed.
std::optional<CommandResult> TriggerRuleImage(const std::wstring& name)
{
    // An empty optional from here means that the image is ready and the caller may go on. Any
    // value is the command's result and must be returned at once.
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    return CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(name, LIFETIME_DEFAULT, false);
}

// Sets only the time; the other members keep the defaults of TweenInfo::Duration.
TweenInfo::Duration Milliseconds(int32_t ms)
{
    TweenInfo::Duration duration;
    duration.time = ms;
    return duration;
}

void LogNoShaderComponent(const NObj& obj)
{
    Logf(LogType::Error, L"obj: '{}' does not have shader component.", obj.GetName());
}

// Shared by screenIn and screenOut. Without a rule image each object is faded by itself; with one,
// a single shader over the whole screen does the fading, and the objects are either made visible
// at once (in) or left alone until the shader's callback destroys them (out).
CommandResult Handle_ScreenFade(const ParseInfo& info, bool fadeIn)
{
    const std::shared_ptr<Parser> parser = ParsingParser();
    if (!parser)
        return CMD_SCRIPT_ONLY;
    // Outside gameplay mode, or when token 1 is not a number, the time is 0 and the fade is over
    // at once. "screenIn 500" takes 500 ms in gameplay mode and 0 otherwise.
    const int32_t ms = CoreHelper::CoreVars().gameplaymode && NHelper::checkStringIsNumber(info.tokens[1])
                           ? static_cast<int32_t>(NumberOf(info.tokens[1]))
                           : 0;
    // Token 2 of a line of three tokens or more is the rule image, whatever it reads as
    // (a trailing skip word included); the skip word is read after it.
    TokenView own(info.tokens);
    const RuleImage rule = own.size() >= 3 ? RuleImageAt(own, 2) : RuleImage{};

    // A made-up "fadein all" line, used for both directions. It selects with
    // getTweenObjsFromTokens, so the choice is not narrowed to destroyable objects as it is in
    // DestroyAllObjects.
    std::vector<std::wstring> everything = {L"fadein", GetTypeString(NType::all), std::to_wstring(ms)};
    TokenView view(everything);
    const ObjList targets = CTweenHelper::getTweenObjsFromTokens(view, false).objs;
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(own);

    // Set ahead of the branches, so that the script is held on every path that starts a fade.
    parser->setParserState(ParserState::TRY_WAIT_CMDFIN);
    if (!rule.name.empty())
    {
        // Comes before any shader or tween is made, so a run that ends here to wait for the image
        // has started nothing that the next run would start twice.
        if (const std::optional<CommandResult> fetch = TriggerRuleImage(rule.name))
            return *fetch;
        if (!CRenderMgr::Exists())
            return CMD_ERROR;
        if (fadeIn)
        {
            // The null object makes this a fade of the whole screen: the shader goes to the render
            // manager and not to one object's shader control.
            const std::shared_ptr<NShader> shader =
                NShader_FadeAlphaTex::CreateFadein(nullptr, rule.name, rule.softness, ms, true);
            if (!CRenderMgr::GetInstance().AddPostShader(shader, [] {}))
                return CMD_ERROR;
            // A tween of 0 ms from 254 to 255 brings every coloured target to full alpha at once,
            // whatever it was before. The gradual part is left to the shader; a slow alpha tween
            // as well would fade the picture twice.
            HandleColour(ColourMode::fade_in, TweenMethod::Linear, info.tokens[0], false, targets,
                         {kKeep, kKeep, kKeep, 254.0f}, {kKeep, kKeep, kKeep, 255.0f}, Milliseconds(0), skip);
        }
        else
        {
            const std::shared_ptr<NShader> shader =
                NShader_FadeAlphaTex::CreateFadeout(nullptr, rule.name, rule.softness, ms, true);
            // The sweep is handed over as a callback, because destroying the objects here would
            // leave the shader nothing to fade. With no tokens it covers the current screen space
            // only, and its result is dropped, as no command is there to run again.
            if (!CRenderMgr::GetInstance().AddPostShader(shader, [] { DestroyAllObjects({}); }))
                return CMD_ERROR;
        }
        return CMD_OK;
    }
    // Without a rule image the alpha goes from its present value to 255 or to 0 over the full
    // time, so a half-faded object goes on from where it is and does not jump.
    HandleColour(fadeIn ? ColourMode::fade_in : ColourMode::fade_out, TweenMethod::Linear, info.tokens[0], false,
                 targets, {kKeep, kKeep, kKeep, kNow}, {kKeep, kKeep, kKeep, fadeIn ? 255.0f : 0.0f}, Milliseconds(ms),
                 skip);
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_alpha(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    // Taken off the view before anything else, so that a trailing skip word is not read as a
    // duration, a method or a rule image by the steps that count positions from the targets.
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    // Sounds, voices, the music and the camera have an alpha of their own that no one sees.
    std::erase_if(selection.objs, [](const std::shared_ptr<NObj>& obj) {
        const NType type = obj->GetNType();
        return type == NType::sound_effect || type == NType::sound_voice || type == NType::sysBackgroundMusic ||
               type == NType::sysCamera;
    });
    // The index of the last token that belongs to the targets; every parameter is found by its
    // distance from it. In "alpha hero 128 500" it is 1, so the alpha is token 2, the duration
    // token 3 and the method, if given, token 4.
    const int32_t last = selection.index;
    if (!NHelper::checkTokensAreNumbers(tokens, {last + 1}))
        return CMD_INVALID_TOKENS;
    // The round trip through an integer drops any fraction: 127.9 becomes 127. The indexing relies
    // on the number check just above.
    const auto alpha = static_cast<float>(static_cast<int32_t>(NumberOf(tokens[static_cast<size_t>(last + 1)])));
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 2).duration;
    const TweenMethod method = CTweenHelper::ParseTweenMethodTokenAt(tokens, last + 3).method;
    // Only the fourth channel moves. A command word ending in 2 makes the value an offset, so
    // "alpha2 hero -50" on an object at 200 aims for 150.
    HandleColour(ColourMode::change, method, info.tokens[0], NHelper::strEndsWith2(info.tokens[0]), selection.objs,
                 {kKeep, kKeep, kKeep, kNow}, {kKeep, kKeep, kKeep, alpha}, duration, skip);
    return CMD_OK;
}

CommandResult NCommands::Execute_rgb(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    const NHelper::ColourFromTokens colour = NHelper::getColourFromTokens(tokens, last + 1);
    if (colour.failed)
        return CMD_INVALID_TOKENS;
    // A colour written as one token such as #FF8000 puts the duration two places after the
    // targets, and three separate numbers put it four places after. With the last target at 1,
    // that is token 3 for "rgb hero #FF8000 500" and token 5 for "rgb hero 255 128 0 500".
    const int32_t durationAt = last + (colour.one_token ? 2 : 4);
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, durationAt).duration;
    const TweenMethod method = CTweenHelper::ParseTweenMethodTokenAt(tokens, durationAt + 1).method;
    // The reverse of alpha: the first three channels start from their present values, and the
    // alpha is kept, so that a recolouring does not disturb a fade's level.
    HandleColour(ColourMode::change, method, info.tokens[0], NHelper::strEndsWith2(info.tokens[0]), selection.objs,
                 {kNow, kNow, kNow, kKeep}, {colour.colour.r, colour.colour.g, colour.colour.b, kKeep}, duration, skip);
    return CMD_OK;
}

CommandResult NCommands::Execute_hsl(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    // All three numbers must be there before the lambda below indexes them, as it makes no check
    // of its own.
    if (!NHelper::checkTokensAreNumbers(tokens, {last + 1, last + 2, last + 3}))
        return CMD_INVALID_TOKENS;
    const auto at = [&tokens](int32_t index) { return NumberOf(tokens[static_cast<size_t>(index)]); };
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 4).duration;
    const TweenMethod method = CTweenHelper::ParseTweenMethodTokenAt(tokens, last + 5).method;
    HandleColour(ColourMode::change, method, info.tokens[0], NHelper::strEndsWith2(info.tokens[0]), selection.objs,
                 {kNow, kNow, kNow, kKeep}, {at(last + 1), at(last + 2), at(last + 3), kKeep}, duration, skip);
    return CMD_OK;
}

CommandResult NCommands::Execute_fadein(const ParseInfo& info)
{
    if (NamesType(info, NType::sysBacklog))
    {
        Log(LogType::Info, L"display backlog");
        // With no backlog object the command still succeeds and shows nothing.
        if (const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog)
            backlog->scrollBacklog(-1, false);
        return CMD_OK;
    }
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 1).duration;
    const CTweenHelper::MethodResult method = CTweenHelper::ParseTweenMethodTokenAt(tokens, last + 2);
    // Having no targets is not an error. Leaving here also avoids fetching a rule image that
    // nothing would use.
    if (selection.objs.empty())
        return CMD_OK;
    // The method is optional, so the rule image takes its place when it is absent. With the last
    // target at 1, the image is token 3 in "fadein hero 500 mask", and token 4 when a method
    // stands at 3.
    const int32_t ruleAt = last + 2 + (method.found ? 1 : 0);
    const bool hasRuleToken = ruleAt >= 0 && static_cast<size_t>(ruleAt) < tokens.size();
    const RuleImage rule = RuleImageAt(tokens, ruleAt);
    if (!rule.name.empty())
    {
        // The fetch comes before the loop, so a run that has to wait leaves no object with its
        // shader already set.
        if (const std::optional<CommandResult> fetch = TriggerRuleImage(rule.name))
            return *fetch;
        for (const std::shared_ptr<NObj>& obj : selection.objs)
        {
            NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
            // Objects without a sprite animation get no shader, but they stay in the selection and
            // still go through HandleColour below.
            if (!state.HasComponent<CSpriteAnimationCtrl>())
                continue;
            CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>();
            if (shaders == nullptr)
            {
                LogNoShaderComponent(*obj);
                continue;
            }
            // The last argument tells the shader whether the script is waiting for this command,
            // where the screen fades pass a plain true.
            const std::shared_ptr<NShader> shader = NShader_FadeAlphaTex::CreateFadein(
                obj.get(), rule.name, rule.softness, static_cast<int32_t>(duration.time),
                CTweenHelper::IsParserWaitingSync());
            if (!shader || !shaders->SetShader(shader, {}))
                return CMD_FAILED_HANDLED;
        }
    }
    // With a rule-image token the object is all but opaque at once: the shader does the
    // fading (a token that names no image does the same).
    const float startAlpha = hasRuleToken ? 254.0f : kNow;
    HandleColour(ColourMode::fade_in, method.method, info.tokens[0], false, selection.objs,
                 {kKeep, kKeep, kKeep, startAlpha}, {kKeep, kKeep, kKeep, 255.0f}, duration, skip);
    return CMD_OK;
}

CommandResult NCommands::Execute_fadeout(const ParseInfo& info)
{
    if (NamesType(info, NType::sysBacklog))
    {
        Log(LogType::Info, L"dismiss backlog");
        // Only the flag: the backlog's next update hides its textbox.
        CoreHelper::SysVars().backlog_showing.pushCurVal() = false;
        return CMD_OK;
    }
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    // Selects only what may be destroyed, as the fade ends with the objects' destruction; fadein
    // takes its targets without that limit.
    const CTweenHelper::ObjSelection selection = CTweenHelper::getDestroyableTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 1).duration;
    const CTweenHelper::MethodResult method = CTweenHelper::ParseTweenMethodTokenAt(tokens, last + 2);
    if (selection.objs.empty())
    {
        // A waiting "fadeout all" over objects that are all fading already ends them now
        // and waits until they are gone.
        const std::shared_ptr<Parser> parser = ParsingParser();
        // The order of the tests matters, since DestroyAllObjects acts as soon as it is called: it
        // must run only for "all" and only while the script is already waiting on this command.
        // Put first, it would cut short the fades of a script that is not waiting.
        if (IsCmdOptionAt(info.tokens, 1, L"all") && parser &&
            parser->getParserState() == ParserState::TRY_WAIT_CMDFIN &&
            DestroyAllObjects(info.tokens) == CMD_RETRY)
            return CMD_RETRY;
        return CMD_OK;
    }
    const int32_t ruleAt = last + 2 + (method.found ? 1 : 0);
    const RuleImage rule = RuleImageAt(tokens, ruleAt);
    // The targets that fade by alpha and volume. Without a rule image that is the whole selection;
    // with one, it is only those that have no sprite animation for the shader to fade.
    ObjList colourFades;
    if (ruleAt < 0 || static_cast<size_t>(ruleAt) >= tokens.size())
        colourFades = selection.objs;
    else if (rule.name.empty())
        return CMD_OK;
    else
    {
        if (const std::optional<CommandResult> fetch = TriggerRuleImage(rule.name))
            return *fetch;
        for (const std::shared_ptr<NObj>& obj : selection.objs)
        {
            NState_Abstract& state = obj->GetAbstractState(NStateGetMethod::GET);
            if (!state.HasComponent<CSpriteAnimationCtrl>())
            {
                colourFades.push_back(obj);
                continue;
            }
            CShaderCtrl* shaders = state.FindComponent<CShaderCtrl>();
            if (shaders == nullptr)
            {
                LogNoShaderComponent(*obj);
                continue;
            }
            const std::shared_ptr<NShader> shader = NShader_FadeAlphaTex::CreateFadeout(
                obj.get(), rule.name, rule.softness, static_cast<int32_t>(duration.time),
                CTweenHelper::IsParserWaitingSync());
            if (!shader || !shaders->SetShader(shader, {}))
                return CMD_ERROR;
        }
    }
    // Objects that were given a shader are not in this list, so their alpha and volume are not
    // tweened here as well.
    if (!colourFades.empty())
        HandleColour(ColourMode::fade_out, method.method, info.tokens[0], false, colourFades,
                     {kKeep, kKeep, kKeep, kNow}, {kKeep, kKeep, kKeep, 0.0f}, duration, skip);
    return CMD_OK;
}

CommandResult NCommands::Execute_screenIn(const ParseInfo& info) { return Handle_ScreenFade(info, true); }
CommandResult NCommands::Execute_screenOut(const ParseInfo& info) { return Handle_ScreenFade(info, false); }

} // namespace krw
