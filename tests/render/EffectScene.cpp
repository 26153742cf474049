/*
 * Gives effect tests their scene: pictures computed in memory go into the texture pool under the
 * path an image name resolves to, and objects get a shader control to attach effects to. A map
 * keeps the pictures by name until the test ends. Scripts that wait go through the main parser,
 * which is started on first use and then put into the state a test asks for.
 */
#include "render/EffectScene.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "core/CoreHelper.h"
#include "foundation/DataCheck.h"
#include "objects/NState_Abstract.h"
#include "render/effects/EffectLoaders.h"
#include "resources/NFilepath.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

namespace effecttest {

using namespace krw;

void EffectScene::SetUp()
{
    SpriteScene::SetUp();
    RegisterShaderEffectLoaders();
}

void EffectScene::TearDown()
{
    // The textures are let go before the base fixture shuts the scene down.
    _pictures.clear();
    SpriteScene::TearDown();
}

std::shared_ptr<Texture> EffectScene::Picture(const std::wstring& name, int width, int height,
                                              const std::function<Rgba(int x, int y)>& pixel)
{
    std::shared_ptr<Texture> texture = spritetest::MakeTexture(width, height, pixel);
    const NFilepath path = NFilepath::EvalKrwPath(L"Images/", name);
    CTextureMgr::GetInstance().AddPooled(path.filepath_from_krw_top(), texture, LIFETIME_PERSISTENT);
    _pictures[name] = texture;
    return texture;
}

std::shared_ptr<Texture> EffectScene::Solid(const std::wstring& name, int width, int height, const Rgba& colour)
{
    return Picture(name, width, height, [colour](int, int) { return colour; });
}

std::shared_ptr<NPictureObj> EffectScene::AddWithShaders(const std::wstring& name, std::shared_ptr<Texture> texture,
                                                         float x, float y, NType type)
{
    std::shared_ptr<NPictureObj> obj = Add(name, std::move(texture), x, y, {0.f, 0.f, 1.f, 1.f}, type);
    obj->GetState().EmplaceComponent(std::make_unique<CShaderCtrl>());
    return obj;
}

// Needs an object from AddWithShaders: the component is dereferenced without a check.
CShaderCtrl& EffectScene::Shaders(NPictureObj& obj) { return *obj.GetState().FindComponent<CShaderCtrl>(); }

std::shared_ptr<Parser> EffectScene::MainParser()
{
    if (!CParserMgr::Exists())
        CParserMgr::CreateInstance();
    CParserMgr& parsers = CParserMgr::GetInstance();
    if (parsers.GetParserCount() == 0)
        parsers.Init(CoreHelper::SysVars(), L"main.txt");
    std::shared_ptr<Parser> main = parsers.MainParser();
    // A wait left over from an earlier step is ended here, so callers start from a parser that
    // reads on.
    if (main && main->getParserState() != ParserState::PARSE_CONT)
        main->setParserState(ParserState::PARSE_CONT);
    return main;
}

// Null when there is no main parser, so callers assert the result before use.
std::shared_ptr<Parser> EffectScene::ParserAboutToWait()
{
    std::shared_ptr<Parser> main = MainParser();
    if (main)
        main->setParserState(ParserState::TRY_WAIT_CMDFIN);
    return main;
}

} // namespace effecttest
