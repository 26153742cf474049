// The camera commands:
//
//   camera_mode 0|2|3 [NEAR FAR]                     0: flat projection; 2, 3: perspective
//   cameraFollow TARGET [x] [y] [r] OFFSETS... [MS] [startAtTarget]
//   cameraFollow false                                stops following
//   cameraFollow3D TARGET DISTANCE RX RY RZ OX OY [MS] [startAtTarget]
//   cameraFollow3D false
//   cameraRangeX MIN MAX                              cameraRangeY, cameraRangeR: the camera
//                                                     centre kept inside the range
//   cameraRangeReset                                  no ranges
//   cameraReset                                       the camera back to its start
//
// The settings live in the camera's line-tracked state, so they follow rollback and saves.

#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/CmdHandlerTween.h"

#include "components/TweenCtrl.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "render/Camera.h"

#include <algorithm>
#include <optional>

namespace krw {

namespace {

using TweenCommands::NumberOf;

constexpr float kDefaultFollowTimeMs = 300.0f;

// The game state's camera; the camera commands expect one (made at start-up and by
// cameraReset). Without one they answer 12 and change nothing: writing through the empty
// pointer would end the program.
NCamera* SceneCamera() { return CoreHelper::Entities().pCamera.get(); }

bool IsFalseWord(const std::wstring& token) { return Calc::IsBoolLiteral(token) && !Calc::IsTrueLiteral(token); }

bool EndsWithStartAtTarget(const std::vector<std::wstring>& tokens)
{
    return IsCmdOptionAt(tokens, static_cast<int32_t>(tokens.size()) - 1, L"startAtTarget");
}

using Range = std::optional<CoreMath::Vector2<float>> sCamera::*;

// The pair as written, min first: a min above the max is the script's to mind (the
// camera then stops at the max).
CommandResult SetRange(const ParseInfo& info, Range range)
{
    if (!NHelper::checkTokensAreNumbers(info.tokens, {1, 2}))
        return CMD_INVALID_TOKENS;
    NCamera* camera = SceneCamera();
    if (camera == nullptr)
        return CMD_ERROR;
    camera->GetState(NStateGetMethod::PUSH).*range =
        CoreMath::Vector2<float>{NumberOf(info.tokens[1]), NumberOf(info.tokens[2])};
    return CMD_OK;
}

} // namespace

CommandResult NCommands::Execute_camera_mode(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkStringIsNumber(tokens[1]))
        return CMD_INVALID_TOKENS;
    const auto mode = static_cast<int32_t>(NumberOf(tokens[1]));
    if (mode != 0 && mode != 2 && mode != 3)
        return CMD_INVALID_TOKENS;
    NCamera* camera = SceneCamera();
    if (camera == nullptr)
        return CMD_ERROR;
    sCamera& state = camera->GetState(NStateGetMethod::PUSH);
    if (NHelper::checkTokensAreNumbers(tokens, {2, 3}))
    {
        state._mode._near = NumberOf(tokens[2]);
        state._mode._far = NumberOf(tokens[3]);
    }
    state._mode.type = mode == 0 ? 1 : 2;
    return CMD_OK;
}

namespace {

// The opening of both follow commands: the scene camera, "false" to stop following, the
// least word count and the target's name. A result when the line ends here.
std::optional<CommandResult> StartFollow(const std::vector<std::wstring>& tokens, size_t leastWords, NCamera*& camera,
                                         std::wstring& target)
{
    camera = SceneCamera();
    if (camera == nullptr)
        return CMD_ERROR;
    if (IsFalseWord(tokens[1]))
    {
        camera->ClearFollowTarget();
        return CMD_OK;
    }
    if (tokens.size() < leastWords)
        return CMD_INVALID_TOKENS;
    target = CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(tokens[1]);
    if (target.empty())
        return CMD_INVALID_TOKENS;
    return std::nullopt;
}

} // namespace

CommandResult NCommands::Execute_cameraFollow(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    NCamera* camera = nullptr;
    sCamera::FollowSettings settings;
    if (const std::optional<CommandResult> done = StartFollow(tokens, 3, camera, settings.target_name))
        return *done;
    size_t at = 2;
    bool* flags[3] = {&settings.follow_xyr.x, &settings.follow_xyr.y, &settings.follow_xyr.z};
    const wchar_t letters[3] = {L'x', L'y', L'r'};
    int axes = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (at < tokens.size() && tokens[at].size() == 1 && tokens[at][0] == letters[axis])
        {
            *flags[axis] = true;
            ++axes;
            ++at;
        }
    if (axes == 0)
        return CMD_INVALID_TOKENS;
    int* offsets[3] = {&settings.offset_xyr.x, &settings.offset_xyr.y, &settings.offset_xyr.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!*flags[axis])
            continue;
        if (at >= tokens.size() || !NHelper::checkStringIsNumber(tokens[at]))
            return CMD_INVALID_TOKENS;
        *offsets[axis] = static_cast<int>(NumberOf(tokens[at]));
        ++at;
    }
    settings.approx_time_to_target_ms =
        at < tokens.size() && NHelper::checkStringIsNumber(tokens[at]) ? NumberOf(tokens[at]) : kDefaultFollowTimeMs;
    camera->GetState(NStateGetMethod::PUSH);
    if (!camera->FollowTarget(settings))
        return CMD_ERROR;
    if (EndsWithStartAtTarget(tokens))
        camera->UpdateFollowTargetNow();
    return CMD_OK;
}

CommandResult NCommands::Execute_cameraFollow3D(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    NCamera* camera = nullptr;
    sCamera::FollowSettings3D settings;
    if (const std::optional<CommandResult> done = StartFollow(tokens, 8, camera, settings.target_name))
        return *done;
    if (!NHelper::checkTokensAreNumbers(tokens, {2, 3, 4, 5, 6, 7}))
        return CMD_ERROR;
    settings.distance = NumberOf(tokens[2]);
    settings.extra_rotation = {NumberOf(tokens[3]), NumberOf(tokens[4]), NumberOf(tokens[5])};
    settings.offset = {NumberOf(tokens[6]), NumberOf(tokens[7])};
    settings.approx_time_to_target_ms =
        tokens.size() > 8 && NHelper::checkStringIsNumber(tokens[8]) ? NumberOf(tokens[8]) : 0.0f;
    camera->GetState(NStateGetMethod::PUSH);
    if (!camera->FollowTarget3D(settings))
        return CMD_ERROR;
    if (EndsWithStartAtTarget(tokens))
        camera->UpdateFollowTarget3DNow();
    return CMD_OK;
}

CommandResult NCommands::Execute_cameraRangeX(const ParseInfo& info) { return SetRange(info, &sCamera::_range_x); }
CommandResult NCommands::Execute_cameraRangeY(const ParseInfo& info) { return SetRange(info, &sCamera::_range_y); }
CommandResult NCommands::Execute_cameraRangeR(const ParseInfo& info) { return SetRange(info, &sCamera::_range_r); }

CommandResult NCommands::Execute_cameraRangeReset(const ParseInfo&)
{
    NCamera* camera = SceneCamera();
    if (camera == nullptr)
        return CMD_ERROR;
    sCamera& state = camera->GetState(NStateGetMethod::PUSH);
    state._range_x.reset();
    state._range_y.reset();
    state._range_r.reset();
    return CMD_OK;
}

// Puts the camera back to its start and drops its running tweens where they stand; a game
// state without a camera gets a new one.
CommandResult NCommands::Execute_cameraReset(const ParseInfo&)
{
    Entities& entities = CoreHelper::Entities();
    if (!entities.pCamera)
    {
        entities.pCamera = NCamera::Create();
        return CMD_OK;
    }
    NCamera& camera = *entities.pCamera;
    camera.GetAbstractState(NStateGetMethod::PUSH);
    camera.Reset();
    if (CTweenCtrl* tweens = camera.GetAbstractState(NStateGetMethod::GET).FindComponent<CTweenCtrl>())
        tweens->ClearTweens();
    return CMD_OK;
}

} // namespace krw
