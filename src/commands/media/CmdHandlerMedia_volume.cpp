// Handlers of the volume, playback and sound-checker commands: volume tweens on sounds,
// voices, music and movies, pause and resume of anything with a play state, a sound
// checker that runs a line once a sound has played to a position, and the switch that
// makes amplitude queries log their value.
//
// VolumeTargets are selected as the tween commands select them, from token 1 on.

#include "audio/SoundChecker.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/MediaCreation.h"
#include "components/Playable.h"
#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "script/ParseHandler.h"
#include "tweens/TweenHelper.h"

#include <cwchar>
#include <string>
#include <vector>

namespace krw {

namespace {

CTweenHelper::ObjList VolumeTargets(const ParseInfo& info, int32_t* lastNameIndex = nullptr)
{
    CTweenHelper::TokenView view(info.tokens);
    CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(view, false);
    if (lastNameIndex != nullptr)
        *lastNameIndex = selection.index;
    return std::move(selection.objs);
}

CPlayable* PlayableOf(NObj& obj) { return obj.GetAbstractState(NStateGetMethod::PUSH).FindComponent<CPlayable>(); }

} // namespace

// volume targets value% [duration] [aN]; volume2 adds the value to the current volume.
CommandResult NCommands::Execute_volume(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    int32_t last = 0;
    const CTweenHelper::ObjList targets = VolumeTargets(info, &last);
    const TweenMethod method = CTweenHelper::ParseTweenMethodToken(tokens.back()).method;
    if (!NHelper::checkTokensArePercents(tokens, {last + 1}))
        return CMD_INVALID_TOKENS;
    const float value = NHelper::percentStringToFloat(tokens[static_cast<size_t>(last + 1)]);
    const CTweenHelper::DurationResult duration = CTweenHelper::getDurationFromToken(tokens, last + 2);
    const bool relative = NHelper::strEndsWith2(tokens[0]);
    for (const std::shared_ptr<NObj>& target : targets)
    {
        CTweenCtrl* tweens = target->GetAbstractState().FindComponent<CTweenCtrl>();
        const std::vector<float> current = CTweenHelper::getInitVals(*target, TweenType::volume);
        if (tweens == nullptr || current.empty())
            continue;
        TweenInfo tween(TweenInfo::Target(target.get()), TweenType::volume, method, duration.duration, current,
                        CTweenHelper::setTweenDestVals(current, {value}, relative), false);
        CTweenHelper::ApplyLoopDefaults(tween);
        tweens->PushTween(tween);
    }
    return CMD_OK;
}

// pause targets
CommandResult NCommands::Execute_pause(const ParseInfo& info)
{
    for (const std::shared_ptr<NObj>& target : VolumeTargets(info))
        if (CPlayable* playable = PlayableOf(*target))
            playable->SetPlayState(PlayState::paused);
    return CMD_OK;
}

// play targets: those not playing already start or resume.
CommandResult NCommands::Execute_play(const ParseInfo& info)
{
    for (const std::shared_ptr<NObj>& target : VolumeTargets(info))
        if (CPlayable* playable = PlayableOf(*target); playable && playable->GetPlayState() != PlayState::playing)
            playable->SetPlayState(PlayState::playing);
    return CMD_OK;
}

// soundChecker name target position_ms line...: the line (kept as written, expanded when it
// runs) runs once the target has played to the position.
CommandResult NCommands::Execute_soundChecker(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkTokensAreNumbers(tokens, {3}))
        return CMD_INVALID_TOKENS;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = MediaCreation::FindOlder(name, NType::sound_checker);
    if (!old)
        return CMD_ERROR;
    const int32_t position = static_cast<int32_t>(std::wcstol(tokens[3].c_str(), nullptr, 10));
    const std::shared_ptr<NSoundChecker> checker = NSoundChecker::Create(
        name, MediaCreation::Evaluate(tokens[2]), static_cast<float>(position), ParseHandler::JoinTokens(tokens, 4));
    if (!checker)
        return CMD_ERROR;
    return MediaCreation::Replace(checker, *old);
}

// logAmplitude true|false
CommandResult NCommands::Execute_logAmplitude(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().logAmplitude.pushCurVal() = Calc::IsTrueLiteral(info.tokens[1]);
    return CMD_OK;
}

} // namespace krw
