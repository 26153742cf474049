/*
 * Builds a skybox from six face pictures and draws it as a cube. Create loads the cube texture
 * before it makes the object, so a face that fails leaves no half-made skybox. The first draw
 * makes the cube buffer, and later draws reuse it.
 */
#include "sprites/model/NSkybox.h"

#include "buffers/CubeBuffer.h"
#include "buffers/TextureCube.h"
#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"

namespace krw {

sSkybox::sSkybox()
{
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
}

sSkybox::~sSkybox() = default;

NSkybox::NSkybox(const std::wstring& name, std::shared_ptr<TextureCube> cube)
    : StateObj<sSkybox>(NType::sysSkybox, name), _texture_cube(std::move(cube))
{
}

NSkybox::~NSkybox() = default;

std::shared_ptr<NSkybox> NSkybox::Create(const std::wstring& name, const std::wstring& p1, const std::wstring& p2,
                                         const std::wstring& p3, const std::wstring& p4, const std::wstring& p5,
                                         const std::wstring& p6)
{
    auto cube = std::make_shared<TextureCube>();
    if (!cube->loadFromFilepaths(p1, p2, p3, p4, p5, p6))
        return nullptr;
    auto skybox = std::make_shared<NSkybox>(name, std::move(cube));
    skybox->Update();
    return skybox;
}

void NSkybox::Render()
{
    // Checked first, so a skybox without a texture never makes a cube buffer.
    if (!_texture_cube)
        return;
    // GetCubeBuffer answers null until this has run once.
    if (!_cube_buffer)
        _cube_buffer = std::make_shared<CCubeBuffer>();
    _cube_buffer->Render(*this, *_texture_cube);
}

} // namespace krw
