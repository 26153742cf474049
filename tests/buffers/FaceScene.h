#pragma once
// Glyph objects drawn offscreen: the sprite scene with the DejaVu Sans and Noto Sans CJK
// files linked into its game folder, and a host object standing in for a textbox, which
// draws its faces in the object pass (all outline passes first when it has a shadow, then
// the fills) through the camera's matrix.

#include "buffers/SpriteScene.h"
#include "text/NFace.h"

#include <memory>
#include <vector>

namespace krw {
class Font;
}

namespace spritetest {

class NFaceHost : public krw::StateObj<sPictureObj>
{
public:
    explicit NFaceHost(const std::wstring& name);
    void Update() override { UpdateState(); }
    void Render() override;

    std::vector<std::shared_ptr<krw::NFace>> faces;
    bool shadow = false;
    int32_t alpha = 255;
};

class FaceScene : public SpriteScene
{
protected:
    FaceScene();

    std::shared_ptr<krw::Font> GetFont(const wchar_t* path);
    std::shared_ptr<NFaceHost> AddHost(const std::wstring& name);
    // A face of the font's character at the size, its transform at (x, y).
    std::shared_ptr<krw::NFace> MakeFace(const std::shared_ptr<krw::Font>& font, char32_t c, int32_t size, float x,
                                         float y);
};

} // namespace spritetest
