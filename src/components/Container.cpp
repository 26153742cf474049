#include "components/Container.h"

#include "components/NonDestroyable.h"
#include "foundation/FailedCheck.h"

#include <mutex>
#include <pugixml.hpp>
#include <typeindex>
#include <unordered_map>

namespace krw {

namespace ComponentTypes {

const std::type_info* Canonical(const std::type_info& type)
{
    // type_index compares by name: two copies of one class's type_info (a class without
    // a key function, met in several places) share the first one entered.
    // Never destroyed: the managers that are still alive at exit are deleted by their
    // exit-time handlers, which run after this function's statics would be gone, and the
    // objects they destroy still look their components up here.
    static auto* s_mutex = new std::mutex;
    static auto* s_types = new std::unordered_map<std::type_index, const std::type_info*>;
    std::lock_guard lock(*s_mutex);
    return s_types->try_emplace(std::type_index(type), &type).first->second;
}

} // namespace ComponentTypes

// Counts a broadcast while it runs; the outermost one to end destroys what was replaced
// meanwhile, when no walk can hold a replaced component any more.
class CComponentContainer::BroadcastScope
{
public:
    explicit BroadcastScope(CComponentContainer& container) : _container(container) { ++_container._broadcast_depth; }
    ~BroadcastScope()
    {
        if (--_container._broadcast_depth == 0 && !_container._replaced_during_broadcast.empty())
        {
            // Moved out first: a destructor that emplaces again finds a clean list.
            std::vector<std::unique_ptr<CComponent>> replaced;
            replaced.swap(_container._replaced_during_broadcast);
        }
    }
    BroadcastScope(const BroadcastScope&) = delete;
    BroadcastScope& operator=(const BroadcastScope&) = delete;

private:
    CComponentContainer& _container;
};

template <class Call>
void CComponentContainer::Broadcast(Call call)
{
    BroadcastScope scope(*this);
    for (size_t i = 0; i < _update_list.size(); ++i)
        call(*_update_list[i]);
}

CComponentContainer::CComponentContainer(const CComponentContainer& source)
{
    CopyFrom(source);
}

CComponentContainer::~CComponentContainer()
{
    _update_list.clear();
    for (Entry& entry : _components)
        entry.component.reset();
    _components.clear();
    _replaced_during_broadcast.clear();
}

void CComponentContainer::CopyFrom(const CComponentContainer& source)
{
    if (&source == this)
        return;
    for (const Entry& entry : source._components)
    {
        std::unique_ptr<CComponent> clone = entry.component->Clone();
        if (!clone)
        {
            EmplaceComponent(std::move(clone));
            continue;
        }
        clone->_container = nullptr;
        // A clone is of its source's class unless that class forgot its own Clone.
        const CComponent& made = *clone;
        const std::type_info* type = &typeid(made) == entry.type ? entry.type : ComponentTypes::Canonical(typeid(made));
        Emplace(std::move(clone), type);
    }
    _owner_obj = source._owner_obj;
}

CComponent* CComponentContainer::EmplaceComponent(std::unique_ptr<CComponent> component)
{
    if (!component)
    {
        // Only the text: the expression itself would dereference the null component.
        KRW_FAILED_CHECK("component || component->_container == nullptr", "");
        return nullptr;
    }
    const CComponent& added = *component;
    const std::type_info* type = ComponentTypes::Canonical(typeid(added));
    return Emplace(std::move(component), type);
}

CComponent* CComponentContainer::Emplace(std::unique_ptr<CComponent> component, const std::type_info* type)
{
    CComponent* const emplaced = component.get();
    emplaced->_container = this;

    for (size_t i = 0; i < _components.size(); ++i)
    {
        Entry& entry = _components[i];
        if (entry.type != type)
            continue;
        std::unique_ptr<CComponent> replaced = std::move(entry.component);
        entry.component = std::move(component);
        _update_list[i] = emplaced;
        if (_broadcast_depth > 0)
            _replaced_during_broadcast.push_back(std::move(replaced));
        return emplaced;
    }
    _components.push_back(Entry{type, std::move(component)});
    _update_list.push_back(emplaced);
    return emplaced;
}

CNonDestroyable* CComponentContainer::EmplaceComponent_CNonDestroyable(CComponentContainer& container)
{
    return container.EmplaceComponent(std::make_unique<CNonDestroyable>());
}

void CComponentContainer::ReportMissingComponent()
{
    DebugBreakIfAttached();
    ReportFailedCheck("false", __FILE__, __LINE__, "GetComponent");
}

void CComponentContainer::Update_First()
{
    Broadcast([](CComponent& component) { component.Update_First(); });
}

void CComponentContainer::Update()
{
    BroadcastScope scope(*this);
    for (size_t i = 0; i < _update_list.size(); ++i)
    {
        CComponent* const component = _update_list[i];
        if (component->_container != this)
        {
            ReportFailedCheck("&(component->GetContainer()) == this", __FILE__, __LINE__, "Update");
            DebugBreakIfAttached();
            return;
        }
        // The update list runs parallel to the components: the entry at the same place
        // must hold this very component.
        if (i >= _components.size() || _components[i].component.get() != component)
        {
            ReportFailedCheck("(iter != _components.end()) && (iter->second.get() == component)", __FILE__, __LINE__,
                              "Update");
            DebugBreakIfAttached();
            return;
        }
        component->Update();
        // A component replaced by its own Update is still alive here (the scope holds it).
        component->UpdateInput();
    }
}

void CComponentContainer::Update_Last()
{
    Broadcast([](CComponent& component) { component.Update_Last(); });
}

void CComponentContainer::Update_Fixed()
{
    Broadcast([](CComponent& component) { component.Update_Fixed(); });
}

void CComponentContainer::Restore()
{
    Broadcast([](CComponent& component) { component.Restore(); });
}

void CComponentContainer::Release()
{
    Broadcast([](CComponent& component) { component.Release(); });
}

void CComponentContainer::SaveToData(pugi::xml_node components_node) const
{
    for (const Entry& entry : _components)
        entry.component->SaveToData(components_node);
}

bool CComponentContainer::PostLoad(const pugi::xml_node& components_node)
{
    BroadcastScope scope(*this);
    for (size_t i = 0; i < _update_list.size(); ++i)
        if (!_update_list[i]->PostLoad(components_node))
            return false;
    return true;
}

} // namespace krw
