// Handlers of the commands that make textures in memory: a rectangle of one colour, and a
// picture composed of images. Each texture is pooled as an image under "Images/" plus the
// name the script gives, so every later use of that image gets it, and its tokens are
// recorded with the system variables so that a released or saved texture can be made
// again from them.

#include "core/CoreHelper.h"
#include "commands/CommandHelper.h"
#include "buffers/TextureMgr.h"
#include "commands/NCommands.h"
#include "commands/ParseInfo.h"
#include "foundation/CommandResult.h"
#include "expr/VarParserMgr.h"
#include "foundation/Helper.h"
#include "gamestate/SysVars.h"

#include <string>
#include <vector>

namespace krw {

namespace {


NFilepath CustomTextureName(const std::wstring& token)
{
    return NFilepath(L"Images/" + EvaluatedToken(token));
}

CommandResult CreateAndRecord(const NFilepath& name, const std::vector<std::wstring>& tokens)
{
    if (!CTextureMgr::Exists() || !CoreHelper::SysVars_Exists())
        return CMD_ERROR;
    if (!CTextureMgr::GetInstance().CreateKrwCustomTexture(name, tokens, LIFETIME_DEFAULT))
        return CMD_ERROR;
    CoreHelper::SysVars().customTextures.pushCurVal()[name.filepath_from_krw_top()] = tokens;
    return CMD_OK;
}

} // namespace

// textureCreateRect name width height colour...
CommandResult NCommands::Execute_textureCreateRect(const ParseInfo& info)
{
    if (info.tokens.size() < 2)
        return CMD_INVALID_TOKENS;
    return CreateAndRecord(CustomTextureName(info.tokens[1]), info.tokens);
}

// textureCreate name base [image x y]...
CommandResult NCommands::Execute_textureCreate(const ParseInfo& info)
{
    const int64_t startNs = NHelper::steadyClockNs();
    const std::vector<std::wstring>& tokens = info.tokens;
    if (tokens.size() < 3)
        return CMD_INVALID_TOKENS;
    if (!CTextureMgr::Exists())
        return CMD_ERROR;
    // Every image must be at hand before the picture is drawn: the command waits for each
    // background fetch and runs again.
    for (size_t i = 2; i < tokens.size(); i = (i == 2) ? 3 : i + 3)
        if (std::optional<CommandResult> result = CTextureMgr::GetInstance().CommandTriggerCreateTexture_IfNeeded(
                EvaluatedToken(tokens[i]), LIFETIME_DEFAULT, false))
            return *result;
    const CommandResult result =
        CreateAndRecord(CustomTextureName(tokens[1]), std::vector<std::wstring>(tokens.begin() + 2, tokens.end()));
    if (result == CMD_OK)
        NHelper::CalcTimePassed(startNs, L"[Execute_textureCreate: " + tokens[1] + L"]");
    return result;
}

} // namespace krw
