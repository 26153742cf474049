/*
 * Collects helpers that shader effects call for script waits, image arguments, textures and shared
 * programs. A wait runs in order: WaitingParserId checks the current parser and gives its id,
 * BeginWait puts that parser to sleep, and one of the release functions wakes it. Effects keep the
 * id, not the parser, so each step looks the parser up again and copes with one that has gone.
 */
#include "render/effects/EffectSupport.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "core/CoreHelper.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "gamestate/SysVars.h"
#include "render/ShaderMgr.h"
#include "render/ShaderSpriteImpl.h"
#include "render/gl/Image2D.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <fmt/xchar.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>

namespace krw::EffectSupport {

std::optional<int32_t> WaitingParserId(const char* function)
{
    std::shared_ptr<Parser> parser;
    // The count is tested before CurParser is asked, so an empty manager ends in the failed check
    // below.
    if (CParserMgr::Exists() && CParserMgr::GetInstance().GetParserCount() > 0)
        parser = CParserMgr::GetInstance().CurParser();
    if (!parser || parser->getParserState() != ParserState::TRY_WAIT_CMDFIN)
    {
        ReportFailedCheck("curparser.getParserState() == ParserState::TRY_WAIT_CMDFIN", __FILE__, __LINE__, function,
                          std::string_view{});
        return std::nullopt;
    }
    return parser->unique_id;
}

void BeginWait(int32_t parserUniqueId)
{
    if (!CParserMgr::Exists())
        return;
    if (std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(parserUniqueId))
        parser->setParserState(ParserState::WAIT_CMDFIN);
}

bool ReleaseWaitingParser(int32_t parserUniqueId, std::wstring_view infoLine)
{
    // A negative id stands for no wait to release.
    if (parserUniqueId < 0 || !CParserMgr::Exists())
        return false;
    std::shared_ptr<Parser> parser = CParserMgr::GetInstance().GetParserByUniqueId(parserUniqueId);
    // Only a parser still in WAIT_CMDFIN is woken. The state changes below, so a second release of
    // the same wait logs nothing and answers false.
    if (!parser || parser->getParserState() != ParserState::WAIT_CMDFIN)
        return false;
    Log(LogType::Info, std::wstring(infoLine));
    parser->setParserState(ParserState::PARSE_CONT);
    return true;
}

bool ReleaseDroppedWait(int32_t parserUniqueId, std::wstring_view infoLine)
{
    if (CoreHelper::CoreVars().engineState == EngineState::loadApply)
        return false;
    return ReleaseWaitingParser(parserUniqueId, infoLine);
}

bool IsSkippingText()
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().sysTextReadMethod == TextReadMethod::skip;
}

namespace {

bool IsLoopCount(const std::wstring& token)
{
    return token.size() >= 2 && token[0] == L'x' && NHelper::checkStringIsNumber(std::wstring_view(token).substr(1));
}

// Under LoopCountSecond the tokens "x2", "x3", "a.png" give "x2" as the image, since a loop count
// is passed over only at index 1; under AnyX they give "a.png". Plain numbers are passed over
// anywhere.
bool Skipped(const std::wstring& token, size_t index, AnimTokenRule rule)
{
    if (NHelper::checkStringIsNumber(token))
        return true;
    if (rule == AnimTokenRule::AnyX)
        return !token.empty() && token[0] == L'x';
    return index == 1 && IsLoopCount(token);
}

} // namespace

// An animation resource wins over a file of the same name. Once one is found there is no fall back
// to the file, even when its tokens hold no image.
std::optional<NFilepath> ImagePath(const std::wstring& name, AnimTokenRule rule)
{
    if (CoreHelper::SysVars_Exists())
    {
        const SysVars::AnimResCache& animations = CoreHelper::SysVars().animations.getCurVal();
        if (auto found = animations.find(name); found != animations.end())
        {
            const std::vector<std::wstring>& tokens = found->second.tokens;
            for (size_t i = 0; i < tokens.size(); ++i)
                if (!Skipped(tokens[i], i, rule))
                    return NFilepath::EvalKrwPath(L"Images/", tokens[i]);
            return std::nullopt;
        }
    }
    return NFilepath::EvalKrwPath(L"Images/", name);
}

bool IsAnimationResource(const std::wstring& name)
{
    return CoreHelper::SysVars_Exists() && CoreHelper::SysVars().animations.getCurVal().contains(name);
}

std::shared_ptr<Texture> LoadTexture(const NFilepath& path)
{
    if (!CTextureMgr::Exists())
        return nullptr;
    return CTextureMgr::GetInstance().GetResource(path, LIFETIME_DEFAULT);
}

std::shared_ptr<Texture> BlackTexture()
{
    auto texture = std::make_shared<Texture>();
    // One opaque black pixel: its red channel reads 0 wherever it is sampled.
    texture->loadFromData(GL::Image2D(GL::PixelFormat::RGBA8Unorm, {1, 1}, std::vector<uint8_t>{0, 0, 0, 255}, 4));
    return texture;
}

std::shared_ptr<NShader_SpriteImpl> SharedProgram(const std::wstring& key, const ProgramFactory& make)
{
    // Without the manager nothing is shared: each call builds a program of its own.
    if (!CShaderMgr::Exists())
        return make();
    return CShaderMgr::GetInstance().GetEffectProgram(key, make);
}

std::string JoinSource(std::string_view head, std::string_view main)
{
    std::string source;
    source.reserve(head.size() + main.size());
    source.append(head);
    source.append(main);
    return source;
}

} // namespace krw::EffectSupport
