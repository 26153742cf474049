#pragma once
// CComponentContainer: the components of one state record, at most one per exact class.
//
// Components are kept in the order they were first emplaced; a component replaced by a
// later one of the same class keeps its place. Updates, saves and the post-load pass all
// follow that order, so an object's "components" element has the same bytes on every run.
//
// The broadcasts walk the update list by index and re-read its size, so a component may
// emplace (or replace itself) while a broadcast runs: a replaced component lives on until
// the outermost broadcast of its container has returned.
//
// Kept light on purpose: almost every source file sees this header.

#include "components/Component.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

namespace krw {

class CNonDestroyable;

namespace ComponentTypes {

// One type_info per component class, whichever copy of it a lookup or an emplacement
// meets, so that the container tells classes apart by comparing pointers only.
const std::type_info* Canonical(const std::type_info& type);

template <class T>
const std::type_info* Of()
{
    static const std::type_info* const s_type = Canonical(typeid(T));
    return s_type;
}

} // namespace ComponentTypes

class CComponentContainer
{
public:
    // One held component and its exact class (ComponentTypes::Canonical).
    struct Entry
    {
        const std::type_info* type = nullptr;
        std::unique_ptr<CComponent> component;
    };
    using Components = std::vector<Entry>;

    CComponentContainer() = default;
    // An empty container, then CopyFrom the source.
    CComponentContainer(const CComponentContainer& source);
    // Containers are constructed, copied and destroyed, never assigned or moved: their
    // components point back at them.
    CComponentContainer& operator=(const CComponentContainer&) = delete;
    virtual ~CComponentContainer();

    // Clones every component of the source into this container, in the source's order,
    // and takes the source's owner (a copied state belongs to the same object). Nothing
    // happens when the source is this container.
    void CopyFrom(const CComponentContainer& source);

    // Takes the component and stores it under its exact class, replacing (in place) one of
    // the same class. A null component is a failed check: nothing changes and the answer
    // is null.
    CComponent* EmplaceComponent(std::unique_ptr<CComponent> component);
    template <class T>
    T* EmplaceComponent(std::unique_ptr<T> component)
    {
        return static_cast<T*>(EmplaceComponent(std::unique_ptr<CComponent>(std::move(component))));
    }
    // Emplaces the marker that makes the container's object un-destroyable.
    static CNonDestroyable* EmplaceComponent_CNonDestroyable(CComponentContainer& container);

    // Exactly class T: a class derived from T does not match.
    template <class T>
    bool HasComponent() const
    {
        return Find(ComponentTypes::Of<T>()) != nullptr;
    }
    // The component of exactly class T; when none is held, the failed check "false" and
    // null. Callers that cannot be sure it is there use FindComponent or ask HasComponent.
    template <class T>
    T* GetComponent() const
    {
        CComponent* component = Find(ComponentTypes::Of<T>());
        if (component == nullptr)
            ReportMissingComponent();
        return static_cast<T*>(component);
    }
    // The component of exactly class T, or null, without a report.
    template <class T>
    T* FindComponent() const
    {
        return static_cast<T*>(Find(ComponentTypes::Of<T>()));
    }

    // Every component with its class, in container order.
    const Components& GetComponents() const { return _components; }
    size_t GetComponentCount() const { return _components.size(); }

    NObj* GetOwnerObj() const { return _owner_obj; }
    void SetOwnerObj(NObj* owner) { _owner_obj = owner; }

    // The phase broadcasts. Only Update checks that each component is this container's
    // own; it runs each component's UpdateInput right after its Update.
    void Update_First();
    void Update();
    void Update_Last();
    void Update_Fixed();
    void Restore();
    void Release();

    // Every component's SaveToData, in container order.
    void SaveToData(pugi::xml_node components_node) const;
    // Every component's PostLoad, in container order, stopping at the first false; the
    // answer is whether all returned true.
    bool PostLoad(const pugi::xml_node& components_node);

private:
    CComponent* Find(const std::type_info* type) const
    {
        for (const Entry& entry : _components)
            if (entry.type == type)
                return entry.component.get();
        return nullptr;
    }
    CComponent* Emplace(std::unique_ptr<CComponent> component, const std::type_info* type);
    static void ReportMissingComponent();

    // Holds replaced components while a broadcast runs.
    class BroadcastScope;
    template <class Call>
    void Broadcast(Call call);

    NObj* _owner_obj = nullptr;
    Components _components;
    std::vector<CComponent*> _update_list;
    // Nesting depth of the broadcasts running now, and the components replaced meanwhile.
    int32_t _broadcast_depth = 0;
    std::vector<std::unique_ptr<CComponent>> _replaced_during_broadcast;
};

} // namespace krw
