#pragma once
// Fixture of the shader-effect tests: the sprite scene (the engine started on a temporary
// game folder, a 1280 x 720 scene drawn offscreen and read back) with the effect loaders
// registered, pictures made in memory and pooled under "Images/" names, picture objects
// that carry a shader control, and the main parser for scripts that wait.

#include "buffers/SpriteScene.h"
#include "components/ShaderCtrl.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace krw {
class Parser;
}

namespace effecttest {

using spritetest::NPictureObj;
using spritetest::Rgba;

class EffectScene : public spritetest::SpriteScene
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A picture of that size made in memory (top row first), pooled as Images/<name>.
    std::shared_ptr<krw::Texture> Picture(const std::wstring& name, int width, int height,
                                          const std::function<Rgba(int x, int y)>& pixel);
    std::shared_ptr<krw::Texture> Solid(const std::wstring& name, int width, int height, const Rgba& colour);
    // A picture object with a shader control, showing the texture, at (x, y).
    std::shared_ptr<NPictureObj> AddWithShaders(const std::wstring& name, std::shared_ptr<krw::Texture> texture,
                                                float x = 0, float y = 0, krw::NType type = krw::NType::cg);
    static krw::CShaderCtrl& Shaders(NPictureObj& obj);
    // The main parser in PARSE_CONT (started when the engine has none).
    std::shared_ptr<krw::Parser> MainParser();
    // The main parser put into TRY_WAIT_CMDFIN, as a command that asks to wait leaves it.
    std::shared_ptr<krw::Parser> ParserAboutToWait();
    // A picture made by Picture or Solid, by its name.
    std::shared_ptr<krw::Texture> Named(const std::wstring& name) const { return _pictures.at(name); }

    std::map<std::wstring, std::shared_ptr<krw::Texture>> _pictures;
};

} // namespace effecttest
