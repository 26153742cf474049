// Handlers of the voice commands: voices, the replay of the last voice the backlog
// recorded, background voices, and automatic voices whose files are numbered per type.
// voice, voiceReplay and autoVoice all play through Handle_voice, which the backlog's voice
// buttons reach too.
//
// The lines the engine builds here (a replay, an automatic voice, the fade-out of older
// voices) are made as token lists, never formatted and split again: a stored file name
// goes as one double-quoted word, the variable names as the words they were written as.

#include "audio/BGVoice.h"
#include "audio/Voice.h"
#include "commands/CommandHelper.h"
#include "commands/CommandMgr.h"
#include "commands/CommandTable.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "commands/media/MediaCreation.h"
#include "commands/media/VoicePlayback.h"
#include "components/Playable.h"
#include "components/SpriteAnimation.h"
#include "components/Volume.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "input/CommandLineValue.h"
#include "input/VoiceReplay.h"
#include "objects/ObjHelper.h"
#include "script/ParseHandler.h"
#include "text/Backlog.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwchar>
#include <string>
#include <vector>

namespace krw {

namespace {

// Voices being faded out bear this suffix; the fade-out line selects them all by it.
constexpr std::wstring_view kAutoDestroyedSuffix = L"_auto_destroyed_voice";
constexpr std::wstring_view kReplayVoiceName = L"vn_replay_voice";
constexpr std::wstring_view kBacklogReplayVoiceName = L"vn_sysVoice_backlogReplay";
// A replay fades the voices still sounding this fast, whatever the play method says.
constexpr int32_t kReplayFadeOutMs = 200;
// The play method whose every new voice fades out the voices still sounding.
constexpr int8_t kFadeOutOlderVoicesMethod = 2;

// The name a row of the table was registered under (the fallback while no table exists).
std::wstring RegisteredName(std::shared_ptr<NCommand> CommandTable::*member, const wchar_t* fallback)
{
    if (CCommandMgr::Exists())
        if (const CommandTable* table = CCommandMgr::GetInstance().Commands(); table && table->*member)
            return (table->*member)->GetRegisteredName();
    return fallback;
}

// A command record of the engine's own making: the words as given, the running parser as
// its source.
ParseInfo BuiltLine(std::vector<std::wstring> tokens, int32_t parseType)
{
    ParseInfo info{std::wstring_view{}};
    info.line = NHelper::joinWithSpaces(tokens);
    info.line_non_parsed = info.line;
    info.tokens = std::move(tokens);
    info.parse_type = parseType;
    return info;
}

// Every voice gets the suffix at the current line and one fadeout line for the suffix runs
// (also when no voice exists): each fades to silence and is destroyed by its tween.
void FadeOutSoundingVoices(bool isReplay)
{
    const SysVars::VoicePlayConfig& config = CoreHelper::SysVars().sysVoicePlayConfig.getCurVal();
    if (!isReplay && config.method != kFadeOutOlderVoicesMethod)
        return;
    const int32_t fadeMs = isReplay ? kReplayFadeOutMs : config.fadeout_ms;
    for (const std::shared_ptr<NObj>& voice : CObjHelper::getObjsWithNType(NType::sound_voice))
        voice->Rename(voice->GetName() + std::wstring(kAutoDestroyedSuffix));
    ExecuteLine(BuiltLine({RegisteredName(&CommandTable::fadeout, L"fadeout"),
                           L".*" + std::wstring(kAutoDestroyedSuffix), std::to_wstring(fadeMs)},
                          0));
}

// The voice the backlog's voice buttons play stops for any other voice.
void StopBacklogReplayVoice()
{
    const auto found =
        CObjHelper::getObjWithName_andOfType(std::wstring(kBacklogReplayVoiceName), {NType::sound_voice}, false, false);
    if (!found || !*found)
        return;
    if (CPlayable* playable = (*found)->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CPlayable>())
        playable->SetPlayState(PlayState::stopped);
}

// The voice goes with the next backlog line, and voiceReplay plays it again. The record is
// kept in the initial value of the play configuration, outside its line history.
void RecordBacklogVoice(const BacklogVoice& voice)
{
    const std::shared_ptr<NBacklog>& backlog = CoreHelper::Entities().pBacklog;
    if (!backlog)
        return;
    LineTrackVar<SysVars::VoicePlayConfig>& config = CoreHelper::SysVars().sysVoicePlayConfig;
    SysVars::VoicePlayConfig initial = config.Initial();
    initial.last_voice_file = voice.voice_file;
    initial.last_voice_extra1 = voice.voice_extra1;
    initial.last_voice_extra2 = voice.voice_extra2;
    config.SetInitial(initial);
    backlog->QueueVoice(voice);
}

std::wstring TokenOrEmpty(const std::vector<std::wstring>& tokens, size_t index)
{
    return index < tokens.size() ? tokens[index] : std::wstring();
}

int32_t IntegerOf(const std::wstring& token) { return static_cast<int32_t>(std::wcstol(token.c_str(), nullptr, 10)); }

} // namespace

CommandResult Handle_voice(const ParseInfo& info, bool addToBacklog, bool isReplay)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const std::optional<std::shared_ptr<NObj>> old = MediaCreation::FindOlder(name, NType::sound_voice);
    if (!old)
        return CMD_ERROR;
    // Also on the run before a fetch: the older voice of this name then already bears the
    // suffix when the segment runs again, and fades out like the others.
    FadeOutSoundingVoices(isReplay);

    const MediaCreation::File file = MediaCreation::ResolveFile(L"Voices/", tokens[2]);
    if (const std::optional<CommandResult> wait = MediaCreation::FetchSound(file.path))
        return *wait;
    const std::shared_ptr<NVoice> voice = NVoice::Create(name, file.text);
    if (!voice)
        return CMD_ERROR;
    voice->volume_var = TokenOrEmpty(tokens, 3);
    voice->volume_on_var = TokenOrEmpty(tokens, 4);
    voice->GetAbstractState().FindComponent<CVolume>()->val = MediaCreation::StartVolume(info);
    voice->Update();

    if (name != kBacklogReplayVoiceName)
        StopBacklogReplayVoice();
    if (addToBacklog)
        RecordBacklogVoice({file.text, TokenOrEmpty(tokens, 3), TokenOrEmpty(tokens, 4)});
    return MediaCreation::Replace(voice, *old);
}

void InstallVoicePlayback()
{
    SetHandleVoice([](const std::wstring& line, bool addToBacklog, bool isReplay) {
        ParseInfo info(line);
        info.parse_type = 1;
        const CommandResult result = Handle_voice(info, addToBacklog, isReplay);
        if (result != CMD_WAIT_FETCH)
            return result == CMD_OK;
        // The file is still being fetched (a voice button pressed before its voice was ever
        // loaded): the line runs again as a temporary line, which waits for the fetch as any
        // script line does. The older voices were already faded by this first run.
        ParseHandler::ParseInfo again(addToBacklog ? line : line + L" noBacklogAddition", 1);
        again.source = L"voice replay";
        return ParseHandler::PushTemporaryParse_Default(std::move(again)).has_value();
    });
}

// voice name file [volume variable] [volume-on variable] ["noBacklogAddition"]
CommandResult NCommands::Execute_voice(const ParseInfo& info)
{
    ParseInfo voice = info;
    const bool addToBacklog =
        !IsCmdOptionAt(voice.tokens, static_cast<int32_t>(voice.tokens.size()) - 1, L"noBacklogAddition");
    if (!addToBacklog)
        voice.tokens.pop_back();
    return Handle_voice(voice, addToBacklog, false);
}

// voiceReplay: the last voice the backlog recorded, as "vn_replay_voice"; 7 when there is none.
CommandResult NCommands::Execute_voiceReplay(const ParseInfo& info)
{
    const SysVars::VoicePlayConfig& last = CoreHelper::SysVars().sysVoicePlayConfig.Initial();
    if (last.last_voice_file.empty())
        return CMD_FAILED_HANDLED;
    std::vector<std::wstring> tokens = {RegisteredName(&CommandTable::voice, L"voice"), std::wstring(kReplayVoiceName),
                                        QuoteCommandValue(last.last_voice_file)};
    if (!last.last_voice_extra1.empty() || !last.last_voice_extra2.empty())
        tokens.push_back(last.last_voice_extra1);
    if (!last.last_voice_extra2.empty())
        tokens.push_back(last.last_voice_extra2);
    return Handle_voice(BuiltLine(std::move(tokens), info.parse_type), false, true);
}

// bgvoice name file [volume variable | "none"] [prefix of the voices that mute it] [fade ms]
CommandResult NCommands::Execute_bgvoice(const ParseInfo& info)
{
    if (!CoreHelper::CoreVars().gameplaymode)
        return CMD_PLAY_MODE_ONLY;
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    return MediaCreation::Create(name, NType::sound_bgvoice, L"Voices/", tokens[2], [&](const MediaCreation::File& file) {
        const std::shared_ptr<NBGVoice> voice = NBGVoice::Create(name, file.text);
        if (!voice)
            return voice;
        if (tokens.size() >= 4 && !IsCmdOptionAt(tokens, 3, L"none"))
            voice->volume_var = tokens[3];
        if (tokens.size() >= 5)
            voice->pause_on_voice_with_prefix = tokens[4];
        if (tokens.size() >= 6 && NHelper::checkStringIsNumber(tokens[5]))
            voice->fade_total_ms = std::wcstof(tokens[5].c_str(), nullptr);
        voice->GetAbstractState().FindComponent<CVolume>()->val = MediaCreation::StartVolume(info);
        return voice;
    });
}

// setAutoVoice type format next_number [volume variable] [volume-on variable]
CommandResult NCommands::Execute_setAutoVoice(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    if (!NHelper::checkTokensAreNumbers(tokens, {3}))
        return CMD_INVALID_TOKENS;
    SysVars::VoiceAutoRes& table = CoreHelper::SysVars().voiceAutoRes.pushCurVal();
    table[MediaCreation::Evaluate(tokens[1])] = {tokens[2], IntegerOf(tokens[3]), TokenOrEmpty(tokens, 4),
                                                 TokenOrEmpty(tokens, 5)};
    return CMD_OK;
}

// autoVoice name type ["noBacklogAddition"]: the type's next numbered file as a voice; the
// number advances once the voice has started.
CommandResult NCommands::Execute_autoVoice(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring type = MediaCreation::Evaluate(tokens[2]);
    const SysVars::VoiceAutoRes& table = CoreHelper::SysVars().voiceAutoRes.pushCurVal();
    const auto found = table.find(type);
    if (found == table.end())
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"voice auto play type:'{}', does not exist", type)));
        return CMD_ERROR;
    }
    const SysVars::VoiceAuto record = found->second;
    // The name goes as written: the voice evaluates it once, as for a voice line.
    std::vector<std::wstring> voice = {tokens[0], tokens[1],
                                       QuoteCommandValue(formatFrameName(record.format, record.next_number)),
                                       record.volume_var, record.volume_on_var};
    if (IsCmdOptionAt(tokens, static_cast<int32_t>(tokens.size()) - 1, L"noBacklogAddition"))
        voice.push_back(GetCmdOption(L"noBacklogAddition"));
    const CommandResult result = Execute_voice(BuiltLine(std::move(voice), info.parse_type));
    if (result == CMD_OK)
        ++CoreHelper::SysVars().voiceAutoRes.pushCurVal()[type].next_number;
    return result;
}

} // namespace krw
