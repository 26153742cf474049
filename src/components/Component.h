#pragma once
// CComponent: one piece of an object's behaviour (its place in the tree, its transform,
// its colour, ...). Components live in the component container of an object's state
// record, which owns them, runs their per-frame phases, clones them with the record and
// saves them with the object.
//
// Kept light on purpose: almost every source file sees this header.

#include <memory>

namespace pugi {
class xml_node;
}

namespace krw {

class CComponentContainer;
class NObj;

class CComponent
{
public:
    CComponent() = default;
    virtual ~CComponent();

    // A new heap copy, owned by the caller. The copy is free (no container) until a
    // container takes it.
    virtual std::unique_ptr<CComponent> Clone() const = 0;
    // After every component of a loaded object is in place; false stops the pass.
    virtual bool PostLoad(const pugi::xml_node& components_node);
    // Appends the component's own element to the object's "components" element; the base
    // saves nothing.
    virtual void SaveToData(pugi::xml_node components_node) const;
    virtual void Update_First();
    virtual void Update();
    virtual void Update_Last();
    virtual void Update_Fixed();
    // Runs right after Update of the same component; the container ignores the answer.
    virtual bool UpdateInput();
    virtual void RenderDebug();
    virtual void OnDestroy();
    virtual void Restore();
    virtual void Release();

    bool Is_InsideContainer() const { return _container != nullptr; }
    // The owning container; a failed check "_container" and null for a free component.
    // Code that may meet a free component asks Is_InsideContainer first.
    CComponentContainer* GetContainer() const;
    // The object whose state holds this component; null when the component is free or
    // its container has no owner (no report: callers decide what that means to them).
    NObj* GetOwnerObjOrNull() const;

protected:
    // Copies carry the container pointer; the container that takes a copy sets it anew.
    CComponent(const CComponent&) = default;
    CComponent& operator=(const CComponent&) = default;

    CComponentContainer* _container = nullptr;

private:
    friend class CComponentContainer;
};

} // namespace krw
