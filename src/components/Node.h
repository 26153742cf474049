#pragma once
// CNode: an object's place in the object tree: a plain link to the parent object, the
// child objects (owned jointly through shared pointers, in the order they were added)
// and the command line to run when the object is destroyed.
//
// Beside the parent link the node keeps whether its parent's children list holds it.
// The two differ: destroying an object clears its link but leaves it listed until the
// object manager buries it, and PopChild unlists a child but keeps its link.

#include "components/Component.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace krw {

class CNode : public CComponent
{
public:
    using Children = std::vector<std::shared_ptr<NObj>>;
    using ChildPredicate = std::function<bool(const std::shared_ptr<NObj>&)>;

    CNode() = default;
    CNode(const CNode& other) = default;
    ~CNode() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // A node with the saved "_on_destroy"; none (after the data check) for an element of
    // another name.
    static std::unique_ptr<CNode> CreateFromData(const pugi::xml_node& component_node);

    // The parent object; null for a free node, an owner that is not alive, or no parent.
    // A container without an owner is the failed check "obj".
    NObj* GetParent() const;
    // Set or clear the link only; no children list changes.
    void SetParent(NObj* parent) { _parent = parent; }
    void ClearParent() { _parent = nullptr; }
    // The raw link, whatever the owner's run state.
    NObj* GetParentLink() const { return _parent; }
    // Whether the parent's children list holds this node's object (see above).
    bool IsListedByParent() const { return _listed_by_parent; }

    // Makes the object a child of this node's object (moving it from its old parent);
    // true when it is a child here afterwards. Refused (false, an error line): a null
    // child, the node's own object, a child named like this object, an ancestor.
    bool AddChild(const std::shared_ptr<NObj>& child);
    // Drops the last child entry; the child keeps its parent link.
    void PopChild();
    Children& GetChildren() { return _children; }
    const Children& GetChildren() const { return _children; }
    // Destroys and removes every child.
    void DestroyAllChildren();
    // Destroys and removes each child the predicate picks, keeping the others' order;
    // true when at least one was removed.
    bool RemoveChildrenIf(const ChildPredicate& predicate);
    // Clears the child's parent link and destroys it; what NObj::Destroy answers. The
    // caller removes the entry from the children list.
    bool remove_child(const std::shared_ptr<NObj>& child);

    // The command line queued when the object is destroyed.
    std::wstring _on_destroy;

private:
    NObj* _parent = nullptr;
    Children _children;
    bool _listed_by_parent = false;
};

} // namespace krw
