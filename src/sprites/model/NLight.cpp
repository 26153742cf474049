/*
 * Attaches a light's components when its record is built, and looks them up by type at each draw
 * to place a red wireframe. Create runs one update before handing the light out, and drawing needs
 * both the camera manager and the render manager to exist.
 */
#include "sprites/model/NLight.h"

#include "components/ColourComponent.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "render/CameraMgr.h"
#include "render/RenderMgr.h"

#include <glm/gtc/matrix_transform.hpp>

namespace krw {

sLight::sLight()
{
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    EmplaceComponent(std::make_unique<CTweenCtrl>());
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

void NLight::Render()
{
    sLight& state = GetState();
    CTransform* transform = state.FindComponent<CTransform>();
    if (!transform)
        return;
    // Done before the managers are checked, so the scale is reset even when no outline can be
    // drawn.
    transform->SetScalePercent({100.0f, 100.0f, 100.0f});
    if (!CCameraMgr::Exists() || !CRenderMgr::Exists())
        return;
    const CRenderable* renderable = state.FindComponent<CRenderable>();
    // The tenfold scale is the right-hand factor, so it acts on the outline's own vertices before
    // the camera manager's matrix. Without a renderable the camera relationship is taken as 0.
    const glm::mat4 matrix =
        CCameraMgr::GetInstance().GetTransformationProjectionMatrix(*transform, renderable ? renderable->_camera_relationship : 0) *
        glm::scale(glm::mat4(1.0f), glm::vec3(10.0f));
    CRenderMgr::GetInstance().RenderWireframe(matrix, CoreMath::Colour(255.f, 0.f, 0.f, 255.f), false);
}

} // namespace krw
