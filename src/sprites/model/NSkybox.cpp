#include "sprites/model/NSkybox.h"

#include "buffers/CubeBuffer.h"
#include "buffers/TextureCube.h"
#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"

namespace krw {

sSkybox::sSkybox()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CTransform>());
}

sSkybox::~sSkybox() = default;

NSkybox::NSkybox(const std::wstring& name, std::shared_ptr<TextureCube> cube)
    : StateObj<sSkybox>(NType::sysSkybox, name), _cube(std::move(cube))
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
    if (!_cube)
        return;
    if (!_cube_buffer)
        _cube_buffer = std::make_shared<CCubeBuffer>();
    _cube_buffer->Render(*this, *_cube);
}

} // namespace krw
