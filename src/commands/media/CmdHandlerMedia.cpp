// Handlers of the music and sound-effect commands: background music, sound effects and
// sounds that follow another sound, the switch that lets a repeated music line leave the
// playing music alone, and the loop region of a music object. Each object is made through
// the shared creation steps (MediaCreation) and replaces an older object of its name.
// The movie commands are in CmdHandlerMedia_movie.cpp.

#include "audio/Music.h"
#include "audio/Sound.h"
#include "audio/SyncSound.h"
#include "commands/CommandHelper.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "commands/media/MediaCreation.h"
#include "core/CoreHelper.h"
#include "expr/BoolLiterals.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "objects/ObjHelper.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwchar>
#include <string>

namespace krw {

namespace {

// The music a bgm line names when it gives only a file.
constexpr std::wstring_view kDefaultMusicName = L"vn_sysBGM";
// Result 5: the command chose to do nothing. The dispatcher logs nothing for it and the
// script reads on as after CMD_OK.
constexpr CommandResult kCommandSkipped = static_cast<CommandResult>(5);

int32_t MediaIntegerOf(const std::wstring& token) { return static_cast<int32_t>(std::wcstol(token.c_str(), nullptr, 10)); }

} // namespace

// bgm file ["repeat"] when the first word holds a "." anywhere; else bgm name file ["repeat"].
CommandResult NCommands::Execute_bgm(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring first = MediaCreation::Evaluate(tokens[1]);
    const bool fileFirst = first.find(L'.') != std::wstring::npos;
    if (!fileFirst && tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    const std::wstring name = fileFirst ? std::wstring(kDefaultMusicName) : first;
    const int32_t repeatAt = fileFirst ? 2 : 3;

    const std::optional<std::shared_ptr<NObj>> old = MediaCreation::FindOlder(name, NType::sysBackgroundMusic);
    if (!old)
        return CMD_ERROR;
    // The first form's file is the word already evaluated: it is not evaluated twice.
    const MediaCreation::File file = fileFirst ? MediaCreation::ResolveEvaluatedFile(L"BGM/", first)
                                               : MediaCreation::ResolveFile(L"BGM/", tokens[2]);
    if (const std::optional<CommandResult> wait = MediaCreation::FetchSound(file.path))
        return *wait;

    if (*old && CoreHelper::SysVars().bgmAutoContinue.getCurVal())
        if (const auto music = std::dynamic_pointer_cast<NMusic>(*old); music && music->GetFilepath() == file.path)
        {
            Logf(LogType::Info, L"[Execute_bgm] bgmAutoWait. skipping command since same file: {}", file.text);
            return kCommandSkipped;
        }

    const bool repeat = IsCmdOptionAt(tokens, repeatAt, L"repeat");
    const std::shared_ptr<NMusic> music =
        NMusic::Create(name, file.path, repeat, MediaCreation::StartVolume(info));
    if (!music)
        return CMD_ERROR;
    return MediaCreation::Replace(music, *old);
}

// soundEffect name file ["repeat"]
CommandResult NCommands::Execute_soundEffect(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    const bool repeat = IsCmdOptionAt(tokens, 3, L"repeat");
    return MediaCreation::Create(name, NType::sound_effect, L"SFX/", tokens[2], [&](const MediaCreation::File& file) {
        return NSound::Create(name, file.text, repeat, MediaCreation::StartVolume(info));
    });
}

// syncSound name file target: the file is a path from the top of the resource folders
// ("SFX/step.ogg"), the target the music or sound it follows.
CommandResult NCommands::Execute_syncSound(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const std::wstring name = MediaCreation::Evaluate(tokens[1]);
    return MediaCreation::Create(name, NType::sound_sync, L"", tokens[2], [&](const MediaCreation::File& file) {
        const std::wstring target = NHelper::unquoteString(MediaCreation::Evaluate(tokens[3]));
        return NSyncSound::Create(name, file.text, target, MediaCreation::StartVolume(info));
    });
}

// bgmAutoContinue true|false
CommandResult NCommands::Execute_bgmAutoContinue(const ParseInfo& info)
{
    if (!NHelper::checkTokensAreBools(info.tokens, {1}))
        return CMD_INVALID_TOKENS;
    CoreHelper::SysVars().bgmAutoContinue.pushCurVal() = Calc::IsTrueLiteral(info.tokens[1]);
    return CMD_OK;
}

// loopRegion start end (the first music object) or loopRegion name start end, in ms; -1 -1
// clears the region without touching the player's loop points.
CommandResult NCommands::Execute_loopRegion(const ParseInfo& info)
{
    const std::vector<std::wstring>& tokens = info.tokens;
    const bool named = !NHelper::checkStringIsNumber(tokens[1]);
    const int32_t start = named ? 2 : 1;
    if (!NHelper::checkTokensAreNumbers(tokens, {start, start + 1}))
        return CMD_INVALID_TOKENS;

    std::shared_ptr<NObj> found;
    if (!named)
    {
        found = CObjHelper::getObjWithNType(NType::sysBackgroundMusic);
        if (!found)
        {
            Log(LogType::Error, L"[Execute_loopRegion] no bgm currently playing");
            return CMD_ERROR;
        }
    }
    else
    {
        const std::wstring name = MediaCreation::Evaluate(tokens[1]);
        if (const auto lookup = CObjHelper::getObjWithName_andOfType(name, {NType::sysBackgroundMusic}, false, false))
            found = *lookup;
        if (!found)
        {
            Log(LogType::Error,
                KRW_WITH_LOCATION(fmt::format(L"[Execute_loopRegion] no bgm with name: '{}' currently playing", name)));
            return CMD_ERROR;
        }
    }
    const auto music = std::dynamic_pointer_cast<NMusic>(found);
    if (!music)
        return CMD_ERROR;
    music->SetLoopRegion(MediaIntegerOf(tokens[static_cast<size_t>(start)]), MediaIntegerOf(tokens[static_cast<size_t>(start + 1)]));
    return CMD_OK;
}

} // namespace krw
