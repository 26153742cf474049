/*
 * Watches the play position of a target sound and, once the trigger is reached, queues a command
 * line for a parser and ends. Create looks the target up by name and gives null when there is
 * none; Update repeats that search as long as no target is held. The target is held by shared
 * pointer, so the object stays valid after it dies, and its death is noticed through IsAlive.
 */
#include "audio/SoundChecker.h"

#include "audio/SoundObjectRules.h"
#include "audio/SoundPlayer.h"
#include "components/Location.h"
#include "components/TweenCtrl.h"
#include "expr/VarParserMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "script/ParseHandler.h"

#include <cmath>

namespace krw {

sSoundChecker::sSoundChecker()
{
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sSoundChecker::~sSoundChecker() = default;

NSoundChecker::NSoundChecker(const std::wstring& name) : StateObj(NType::sound_checker, name) {}

NSoundChecker::~NSoundChecker() = default;

std::shared_ptr<NSoundChecker> NSoundChecker::Create(const std::wstring& name, const std::wstring& target_name,
                                                     float trigger_ms, const std::wstring& command)
{
    auto checker = std::make_shared<NSoundChecker>(name);
    checker->_target_name = target_name;
    checker->_target = FindSoundTarget(target_name);
    if (!checker->_target)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"could not find proper target: {}", target_name)));
        return nullptr;
    }
    checker->_command_trigger_ms = trigger_ms;
    checker->_command = command;
    return checker;
}

void NSoundChecker::Update()
{
    UpdateState();
    if (!_target)
    {
        // With no name there is nothing to search for, so the checker only reports and stays idle.
        if (_target_name.empty())
        {
            KRW_FRAME_DATA_CHECK_FAILED("!_target_name.empty()", NHelper::toUtf8(GetName()));
            return;
        }
        _target = FindSoundTarget(_target_name);
        if (!_target)
        {
            KRW_FRAME_DATA_CHECK_FAILED("result.is_valid_search && result.foundEntity",
                                  NHelper::toUtf8(fmt::format(L"{} (target: {})", GetName(), _target_name)));
            return;
        }
    }
    if (!_target->IsAlive())
        Destroy();
    SoundPlayer* player = GetObjSoundPlayer(*_target);
    if (player == nullptr)
        return;
    const float position = player->GetPlayingOffsetMs();
    // Written as a negation so that a position that is not a number also waits. With a trigger of
    // 1500, an update at 1490 waits and one at 1510 fires.
    if (!(position >= _command_trigger_ms))
        return;
    std::wstring line = _command;
    // Without the expression parser manager the command goes out as it was given.
    if (CVarParserMgr::Exists())
        line = CVarParserMgr::GetInstance().UnquoteAndReplaceAllExpressions(_command);
    const int32_t parser = GetState().GetComponent<CLocation>()->parser_unique_id;
    ParseHandler::PushTemporaryParse(parser, ParseHandler::ParseInfo(GetName(), std::move(line)), false);
    Destroy();
}

} // namespace krw
