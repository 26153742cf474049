// The transform tween commands:
//
//   move TARGETS X Y [DURATION] [aN] [skipNone]         movexyz / movexyr: X Y Z|R; movex,
//                                                        movey, movez, mover, layer: one value
//   rotate TARGETS DEGREES [DURATION] [aN] [skipNone]   rotatex, rotatey, rotatez (rotate: z)
//   zoom TARGETS X% [Y% [Z%]] [DURATION] [aN] [skipNone] zoomx, zoomy, zoomz: one percent
//   localmovex TARGETS DISTANCE[ups] [DURATION] [aN]    localmovey, localmovez
//
// DURATION is milliseconds or a speed "<n>ups"; the command word with a final "2" (not for
// the local moves) takes the values as offsets from the current ones.

#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/CmdHandlerTween.h"

#include "components/Transform.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "tweens/TweenHelper.h"

#include <cmath>
#include <initializer_list>

namespace krw {

namespace {

using TweenCommands::NumberOf;
using TweenCommands::PushCommandTween;
using TokenView = CTweenHelper::TokenView;

bool TweenTargetHasTransform(NObj& obj) { return obj.GetAbstractState(NStateGetMethod::GET).HasComponent<CTransform>(); }

TweenMethod MethodFromLastToken(TokenView tokens)
{
    return tokens.empty() ? TweenMethod::Linear : CTweenHelper::ParseTweenMethodToken(tokens.back()).method;
}

// The channel's current value and its destination for the given value.
struct Channel
{
    float current = 0.0f;
    float dest = 0.0f;
};

Channel ChannelOf(NObj& obj, TweenType type, float value, bool relative)
{
    std::vector<float> current = CTweenHelper::getInitVals(obj, type);
    if (current.size() != 1)
        current = {0.0f};
    std::vector<float> init = current;
    std::vector<float> dest = {value};
    CTweenHelper::setTweenInitDestVals(init, dest, relative, current);
    return {init[0], dest[0]};
}

// A speed turned into the time of the straight line from the current point to the
// destination, so that every channel of the object arrives together. A speed of 0 or a
// distance that is not finite gives 0 ms: the move completes at its first step.
TweenInfo::Duration TimeAlongLine(const TweenInfo::Duration& speed, const std::vector<Channel>& channels)
{
    TweenInfo::Duration duration = speed;
    duration.type = TweenInfo::total_time_ms;
    double squares = 0.0;
    for (const Channel& channel : channels)
    {
        const double d = static_cast<double>(channel.dest) - static_cast<double>(channel.current);
        squares += d * d;
    }
    const double time = std::sqrt(squares) / speed.time * 1000.0;
    duration.time = std::isfinite(time) && speed.time > 0.0 ? time : 0.0;
    return duration;
}

CommandResult HandleMoveTween(const ParseInfo& info, std::initializer_list<TweenType> types)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    const auto count = static_cast<int32_t>(types.size());
    std::vector<int32_t> valueIndices;
    for (int32_t i = 0; i < count; ++i)
        valueIndices.push_back(last + 1 + i);
    if (!NHelper::checkTokensAreNumbers(tokens, valueIndices))
        return CMD_INVALID_TOKENS;
    std::vector<float> values;
    for (const int32_t index : valueIndices)
        values.push_back(NumberOf(tokens[static_cast<size_t>(index)]));
    const TweenInfo::Duration given = CTweenHelper::getDurationFromToken(tokens, last + 1 + count).duration;
    const TweenMethod method = MethodFromLastToken(tokens);
    const bool relative = NHelper::strEndsWith2(info.tokens[0]);

    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        if (!TweenTargetHasTransform(*obj))
            continue;
        std::vector<Channel> channels;
        size_t i = 0;
        for (const TweenType type : types)
            channels.push_back(ChannelOf(*obj, type, values[i++], relative));
        const TweenInfo::Duration duration =
            given.type == TweenInfo::unit_per_sec ? TimeAlongLine(given, channels) : given;
        i = 0;
        for (const TweenType type : types)
        {
            const Channel& channel = channels[i++];
            PushCommandTween(*obj, type, method, duration, {channel.current}, {channel.dest}, false, skip);
        }
    }
    return CMD_OK;
}

// The rotations and the one-axis zooms: one value at L+1 (a percent for the zooms), the
// duration at L+2; a speed stays a speed.
CommandResult HandleAxisTween(const ParseInfo& info, TweenType type, bool percent)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    const bool valid = percent ? NHelper::checkTokensArePercents(tokens, {last + 1})
                               : NHelper::checkTokensAreNumbers(tokens, {last + 1});
    if (!valid)
        return CMD_INVALID_TOKENS;
    const std::wstring& word = tokens[static_cast<size_t>(last + 1)];
    const float value = percent ? NHelper::percentStringToFloat(word) : NumberOf(word);
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 2).duration;
    const TweenMethod method = MethodFromLastToken(tokens);
    const bool relative = NHelper::strEndsWith2(info.tokens[0]);
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        if (!TweenTargetHasTransform(*obj))
            continue;
        const Channel channel = ChannelOf(*obj, type, value, relative);
        PushCommandTween(*obj, type, method, duration, {channel.current}, {channel.dest}, false, skip);
    }
    return CMD_OK;
}

CommandResult HandleRotateTween(const ParseInfo& info, TweenType type) { return HandleAxisTween(info, type, false); }
CommandResult HandleZoomAxisTween(const ParseInfo& info, TweenType type) { return HandleAxisTween(info, type, true); }

// A local move is an offset along the object's own axis: it always starts at 0, and a
// distance given as "<n>ups" makes it an endless motion of that many units per second.
CommandResult HandleLocalMoveTween(const ParseInfo& info, TweenType type)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    if (static_cast<size_t>(last + 1) >= tokens.size())
        return CMD_INVALID_TOKENS;
    std::wstring valueWord = tokens[static_cast<size_t>(last + 1)];
    const bool perSecond = NHelper::strContainsStrAtEnd(valueWord, L"ups");
    if (perSecond)
        valueWord.resize(valueWord.size() - 3);
    if (!NHelper::checkStringIsNumber(valueWord))
        return CMD_INVALID_TOKENS;
    const float value = NumberOf(valueWord);
    TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, last + 2).duration;
    if (perSecond)
        duration.type = TweenInfo::endless;
    const TweenMethod method = MethodFromLastToken(tokens);
    for (const std::shared_ptr<NObj>& obj : selection.objs)
        if (TweenTargetHasTransform(*obj))
            PushCommandTween(*obj, type, method, duration, {0.0f}, {value}, false, skip);
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_move(const ParseInfo& info)
{
    return HandleMoveTween(info, {TweenType::move_x, TweenType::move_y});
}
CommandResult NCommands::Execute_movexyz(const ParseInfo& info)
{
    return HandleMoveTween(info, {TweenType::move_x, TweenType::move_y, TweenType::move_z});
}
CommandResult NCommands::Execute_movexyr(const ParseInfo& info)
{
    return HandleMoveTween(info, {TweenType::move_x, TweenType::move_y, TweenType::move_r});
}
CommandResult NCommands::Execute_movex(const ParseInfo& info) { return HandleMoveTween(info, {TweenType::move_x}); }
CommandResult NCommands::Execute_movey(const ParseInfo& info) { return HandleMoveTween(info, {TweenType::move_y}); }
CommandResult NCommands::Execute_movez(const ParseInfo& info) { return HandleMoveTween(info, {TweenType::move_z}); }
CommandResult NCommands::Execute_mover(const ParseInfo& info) { return HandleMoveTween(info, {TweenType::move_r}); }
CommandResult NCommands::Execute_layer(const ParseInfo& info) { return HandleMoveTween(info, {TweenType::move_r}); }

CommandResult NCommands::Execute_rotate(const ParseInfo& info) { return HandleRotateTween(info, TweenType::rotate_z); }
CommandResult NCommands::Execute_rotatex(const ParseInfo& info) { return HandleRotateTween(info, TweenType::rotate_x); }
CommandResult NCommands::Execute_rotatey(const ParseInfo& info) { return HandleRotateTween(info, TweenType::rotate_y); }
CommandResult NCommands::Execute_rotatez(const ParseInfo& info) { return HandleRotateTween(info, TweenType::rotate_z); }

CommandResult NCommands::Execute_zoomx(const ParseInfo& info) { return HandleZoomAxisTween(info, TweenType::zoom_x); }
CommandResult NCommands::Execute_zoomy(const ParseInfo& info) { return HandleZoomAxisTween(info, TweenType::zoom_y); }
CommandResult NCommands::Execute_zoomz(const ParseInfo& info) { return HandleZoomAxisTween(info, TweenType::zoom_z); }

// One percent scales x, y and z alike; two leave z alone; three set each axis.
CommandResult NCommands::Execute_zoom(const ParseInfo& info)
{
    TokenView tokens(info.tokens);
    const int32_t skip = CTweenHelper::ParseSkipConditionToken(tokens);
    const CTweenHelper::ObjSelection selection = CTweenHelper::getTweenObjsFromTokens(tokens, false);
    const int32_t last = selection.index;
    if (!NHelper::checkTokensArePercents(tokens, {last + 1}))
        return CMD_INVALID_TOKENS;
    const auto percentAt = [&tokens](int32_t index) {
        return NHelper::percentStringToFloat(tokens[static_cast<size_t>(index)]);
    };
    float values[3];
    int32_t durationIndex = last + 2;
    if (NHelper::checkTokensArePercents(tokens, {last + 2}))
    {
        values[0] = percentAt(last + 1);
        values[1] = percentAt(last + 2);
        const bool withZ = NHelper::checkTokensArePercents(tokens, {last + 3});
        values[2] = withZ ? percentAt(last + 3) : kTweenNoValue;
        durationIndex = withZ ? last + 4 : last + 3;
    }
    else
        values[0] = values[1] = values[2] = percentAt(last + 1);
    const TweenInfo::Duration duration = CTweenHelper::getDurationFromToken(tokens, durationIndex).duration;
    const TweenMethod method = MethodFromLastToken(tokens);
    const bool relative = NHelper::strEndsWith2(info.tokens[0]);
    const TweenType types[3] = {TweenType::zoom_x, TweenType::zoom_y, TweenType::zoom_z};
    for (const std::shared_ptr<NObj>& obj : selection.objs)
    {
        if (!TweenTargetHasTransform(*obj))
            continue;
        for (int axis = 0; axis < 3; ++axis)
        {
            const Channel channel = ChannelOf(*obj, types[axis], values[axis], relative);
            PushCommandTween(*obj, types[axis], method, duration, {channel.current}, {channel.dest}, false, skip);
        }
    }
    return CMD_OK;
}

CommandResult NCommands::Execute_localmovex(const ParseInfo& info)
{
    return HandleLocalMoveTween(info, TweenType::local_move_x);
}
CommandResult NCommands::Execute_localmovey(const ParseInfo& info)
{
    return HandleLocalMoveTween(info, TweenType::local_move_y);
}
CommandResult NCommands::Execute_localmovez(const ParseInfo& info)
{
    return HandleLocalMoveTween(info, TweenType::local_move_z);
}

} // namespace krw
