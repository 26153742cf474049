#include "sprites/model/NLight.h"

#include "components/ColourComponent.h"
#include "components/Renderable.h"
#include "components/Transform.h"

namespace krw {

sLight::sLight()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CTransform>());
}

sLight::~sLight() = default;

NLight::NLight(const std::wstring& name) : StateObj<sLight>(NType::light, name) {}

NLight::~NLight() = default;

std::shared_ptr<NLight> NLight::Create(const std::wstring& name)
{
    auto light = std::make_shared<NLight>(name);
    light->Update();
    return light;
}

} // namespace krw
