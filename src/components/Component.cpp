/*
 * Gives components do-nothing phase methods, so a class overrides only the ones it needs, and
 * leads from a component to its container and owner.
 */
#include "components/Component.h"

#include "components/Container.h"
#include "foundation/FailedCheck.h"

namespace krw {

CComponent::~CComponent() = default;

bool CComponent::PostLoad(const pugi::xml_node& components_node)
{
    // The container's post-load pass ends at the first false, so true lets the components after
    // this one run.
    return true;
}

void CComponent::SaveToData(pugi::xml_node components_node) const {}
void CComponent::Update_First() {}
void CComponent::Update() {}
void CComponent::Update_Last() {}
void CComponent::Update_Fixed() {}

bool CComponent::UpdateInput()
{
    return false;
}

void CComponent::RenderDebug() {}
void CComponent::OnDestroy() {}
void CComponent::Restore() {}
void CComponent::Release() {}

CComponentContainer* CComponent::GetContainer() const
{
    if (_container == nullptr)
        KRW_FAILED_CHECK("_container", "");
    return _container;
}

NObj* CComponent::GetOwnerObjOrNull() const
{
    return _container != nullptr ? _container->GetOwnerObj() : nullptr;
}

} // namespace krw
