/*
 * Turns the words of media commands into text, file paths and a start volume, and leaves name
 * checks, sound fetches and replacement to EntityCreation and CAudioMgr. Already evaluated text
 * belongs in ResolveEvaluatedFile, as ResolveFile would evaluate it again.
 */
#include "commands/media/MediaCreation.h"

#include "audio/AudioMgr.h"
#include "commands/ParseInfo.h"
#include "commands/entity/EntityCreation.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "objects/NObj.h"

namespace krw::MediaCreation {

std::wstring Evaluate(const std::wstring& token)
{
    // Without a parser manager the token is only unquoted, so its braces stay as text.
    return CVarParserMgr::Exists() ? CVarParserMgr::GetInstance().UnquoteAndReplaceBraces(token)
                                   : NHelper::unquoteString(token);
}

float StartVolume(const ParseInfo& info)
{
    // The empty check comes first because tokens[0] needs a word; an empty list gives 100.
    return !info.tokens.empty() && NHelper::strEndsWith0(info.tokens[0]) ? 0.0f : 100.0f;
}

std::optional<std::shared_ptr<NObj>> FindOlder(const std::wstring& name, NType type)
{
    return EntityCreation::CheckName(name, type);
}

File ResolveFile(std::wstring_view folder, const std::wstring& token) { return ResolveEvaluatedFile(folder, Evaluate(token)); }

File ResolveEvaluatedFile(std::wstring_view folder, const std::wstring& text)
{
    // An empty folder makes the text itself the path.
    return {text, folder.empty() ? NFilepath(text) : NFilepath::EvalKrwPath(folder, text)};
}

std::optional<CommandResult> FetchSound(const NFilepath& path)
{
    if (!CAudioMgr::Exists())
        return CMD_ERROR;
    return CAudioMgr::GetInstance().CommandTriggerFetchResource_IfNeeded(path, LIFETIME_DEFAULT);
}

CommandResult Replace(const std::shared_ptr<NObj>& created, const std::shared_ptr<NObj>& old)
{
    return EntityCreation::ReplaceAndAdd(created, old, false);
}

} // namespace krw::MediaCreation
