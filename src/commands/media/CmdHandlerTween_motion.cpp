// The motion commands: a speed or an acceleration along one axis that goes on by itself,
// and a vertical jump.
//
//   speedx TARGETS SPEED [DURATION] [aN] [STOPWORDS...]           speedy, speedz
//   accelerationx TARGETS ACCEL [DURATION] [aN] [STOPWORDS...]    accelerationy, accelerationz
//   jumpy TARGETS V0 A [AXIS1] [AXIS2]                             AXIS: + - none
//
// A stop word ends the motion when the object collides in its direction:
// stopOnCollisionX+ X- Y+ Y- Z+ Z- (one direction each), stopOnCollisionX, stopOnCollisionY,
// stopOnCollisionZ (both directions of the axis), stopOnCollisionAll.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/CmdHandlerTween.h"

#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "tweens/TweenHelper.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace krw {

namespace {

using TweenCommands::NumberOf;
using TweenCommands::PushCommandTween;
using TokenView = CTweenHelper::TokenView;

// Motion tweens go on while text is skipped.
constexpr int32_t kNotEndedBySkipping = 2;

enum StopBits : int32_t
{
    stop_x_plus = 1,
    stop_x_minus = 2,
    stop_y_plus = 4,
    stop_y_minus = 8,
    stop_z_plus = 16,
    stop_z_minus = 32,
};

// The stop-on-collision bits of the words from the index to the end; other words add
// nothing.
int32_t GetStopOnCollisionFlags(TokenView tokens, int32_t first)
{
    int32_t mask = 0;
    for (size_t i = static_cast<size_t>(std::max(first, 0)); i < tokens.size(); ++i)
    {
        const std::wstring& word = tokens[i];
        if (word == L"stopOnCollisionX+")
            mask |= stop_x_plus;
        else if (word == L"stopOnCollisionX-")
            mask |= stop_x_minus;
        else if (word == L"stopOnCollisionY+")
            mask |= stop_y_plus;
        else if (word == L"stopOnCollisionY-")
            mask |= stop_y_minus;
        else if (word == L"stopOnCollisionZ+")
            mask |= stop_z_plus;
        else if (word == L"stopOnCollisionZ-")
            mask |= stop_z_minus;
        else if (word == L"stopOnCollisionZ")
            mask |= stop_z_plus | stop_z_minus;
        else if (word == L"stopOnCollisionAll")
            mask |= stop_x_plus | stop_x_minus | stop_y_plus | stop_y_minus | stop_z_plus | stop_z_minus;
        else if (IsCmdOption(word, L"stopOnCollisionX"))
            mask |= stop_x_plus | stop_x_minus;
        else if (IsCmdOption(word, L"stopOnCollisionY"))
            mask |= stop_y_plus | stop_y_minus;
    }
    return mask;
}

// A jump's collision axis word: "+" 1, "-" -1, the none option or no word 0; any other
// word is an error line and 0.
float get_collision_axis(TokenView tokens, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= tokens.size())
        return 0.0f;
    const std::wstring& word = tokens[static_cast<size_t>(index)];
    if (word == L"+")
        return 1.0f;
    if (word == L"-")
        return -1.0f;
    if (IsCmdOption(word, L"none"))
        return 0.0f;
    Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"invalid input: '{}'", word)));
    return 0.0f;
}

bool HasTransform(NObj& obj) { return obj.GetAbstractState(NStateGetMethod::GET).HasComponent<CTransform>(); }

// The shared body of the speed and acceleration commands; the extra data carries the stop
// mask (speeds: {mask}; accelerations: {0, mask, 0}, the first value being the speed the
// acceleration has reached).
CommandResult HandleMotionTween(const ParseInfo& info, TweenType type, bool acceleration)
{
    TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    if (!NHelper::checkTokensAreNumbers(tokens, {last + 1}))
        return CMD_INVALID_TOKENS;
    const float value = NumberOf(tokens[static_cast<size_t>(last + 1)]);
    const CTweenHelper::DurationResult duration = CTweenHelper::getDurationFromToken(tokens, last + 2);
    TweenInfo::Duration timing = duration.duration;
    if (timing.type == TweenInfo::total_time_ms)
        timing.type = TweenInfo::endless_timed;
    const CTweenHelper::MethodResult method = CTweenHelper::ParseTweenMethodTokenAt(tokens, last + 3);
    const int32_t stopWordsAt = last + 2 + (duration.found ? 1 : 0) + (method.found ? 1 : 0);
    const auto mask = static_cast<float>(GetStopOnCollisionFlags(tokens, stopWordsAt));
    const std::vector<float> extra = acceleration ? std::vector<float>{0.0f, mask, 0.0f} : std::vector<float>{mask};
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (HasTransform(*obj))
            PushCommandTween(*obj, type, method.method, timing, {0.0f}, {value}, false, kNotEndedBySkipping, extra);
    return CMD_OK;
}

CommandResult HandleSpeedTween(const ParseInfo& info, TweenType type) { return HandleMotionTween(info, type, false); }
CommandResult HandleAccelerationTween(const ParseInfo& info, TweenType type)
{
    return HandleMotionTween(info, type, true);
}

} // namespace

CommandResult NCommands::Execute_speedx(const ParseInfo& info) { return HandleSpeedTween(info, TweenType::speed_x); }
CommandResult NCommands::Execute_speedy(const ParseInfo& info) { return HandleSpeedTween(info, TweenType::speed_y); }
CommandResult NCommands::Execute_speedz(const ParseInfo& info) { return HandleSpeedTween(info, TweenType::speed_z); }

CommandResult NCommands::Execute_accelerationx(const ParseInfo& info)
{
    return HandleAccelerationTween(info, TweenType::acceleration_x);
}
CommandResult NCommands::Execute_accelerationy(const ParseInfo& info)
{
    return HandleAccelerationTween(info, TweenType::acceleration_y);
}
CommandResult NCommands::Execute_accelerationz(const ParseInfo& info)
{
    return HandleAccelerationTween(info, TweenType::acceleration_z);
}

// Start {V0, A}; the extra data {V0, AXIS1, AXIS2}, its first value carrying the vertical
// speed while the jump runs.
CommandResult NCommands::Execute_jumpy(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    if (!NHelper::checkTokensAreNumbers(tokens, {last + 1, last + 2}))
        return CMD_INVALID_TOKENS;
    const float startSpeed = NumberOf(tokens[static_cast<size_t>(last + 1)]);
    const float change = NumberOf(tokens[static_cast<size_t>(last + 2)]);
    const float firstAxis = get_collision_axis(tokens, last + 3);
    const float secondAxis = get_collision_axis(tokens, last + 4);
    TweenInfo::Duration endless;
    endless.type = TweenInfo::endless;
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (HasTransform(*obj))
            PushCommandTween(*obj, TweenType::jump, TweenMethod::Linear, endless, {startSpeed, change}, {0.0f, 0.0f},
                             false, kNotEndedBySkipping, {startSpeed, firstAxis, secondAxis});
    return CMD_OK;
}

} // namespace krw
