/*
 * Puts single glyph faces on screen for tests by hanging a host object below the scene's root. The
 * fixture's constructor links the font files into the game folder, so a font can be requested from
 * then on. A test gets a font, makes a face with it and pushes the face into a host's list; a
 * frame then has the host update and draw its faces with one camera matrix.
 */
#include "buffers/FaceScene.h"

#include "components/Node.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/Entities.h"
#include "objects/NRoot.h"
#include "render/CameraMgr.h"
#include "text/Font.h"
#include "text/FontMgr.h"

#include <filesystem>

namespace spritetest {

using namespace krw;

NFaceHost::NFaceHost(const std::wstring& name) : StateObj<sPictureObj>(NType::text, name)
{
    sPictureObj& state = GetState();
    state.EmplaceComponent(std::make_unique<CTransform>());
    state.EmplaceComponent(std::make_unique<CRenderable>());
    state.EmplaceComponent(std::make_unique<CMask>());
}

void NFaceHost::Render()
{
    sPictureObj& state = GetState();
    const glm::mat4 matrix =
        CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*state.FindComponent<CTransform>(), 0);
    // Every face is updated before the first is drawn, and the outline loop ends before the fills
    // begin, so that no outline covers a neighbour's fill.
    for (const std::shared_ptr<NFace>& face : faces)
        face->Update();
    if (shadow)
        for (const std::shared_ptr<NFace>& face : faces)
            face->DrawOutline(state, matrix, alpha);
    for (const std::shared_ptr<NFace>& face : faces)
        face->DrawFill(state, matrix, alpha);
}

FaceScene::FaceScene()
{
    // Writing a file first gives the links a folder to go into; create_symlink makes none and
    // throws on failure. It does not check that its target exists, so a missing system font shows
    // up only when it is requested.
    _engine.Game().Data("Fonts/readme.txt", "fonts are linked in");
    const std::filesystem::path fonts = _engine.Game().ReadPath() / "Data" / "Fonts";
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf");
    std::filesystem::create_symlink("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                    fonts / "NotoSansCJK-Regular.ttc");
}

std::shared_ptr<Font> FaceScene::GetFont(const wchar_t* path)
{
    return CFontMgr::GetInstance().GetResource(NFilepath(path), LIFETIME_DEFAULT);
}

std::shared_ptr<NFaceHost> FaceScene::AddHost(const std::wstring& name)
{
    auto host = std::make_shared<NFaceHost>(name);
    CoreHelper::Entities().pRoot->GetAbstractState(NStateGetMethod::PUSH).FindComponent<CNode>()->AddChild(host);
    return host;
}

std::shared_ptr<NFace> FaceScene::MakeFace(const std::shared_ptr<Font>& font, char32_t c, int32_t size, float x,
                                           float y)
{
    std::shared_ptr<NFace> face = NFace::Create();
    face->Rename(L"face");
    CFaceBuffer& buffer = face->GetFaceBuffer();
    buffer.setFont(font);
    buffer.setCharacterSize(size);
    buffer.setChar(c);
    face->GetTransform().SetPositionXY(x, y);
    return face;
}

} // namespace spritetest
