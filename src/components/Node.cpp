#include "components/Node.h"

#include "components/Container.h"
#include "foundation/FailedCheck.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <algorithm>
#include <unordered_set>
#include <vector>
#include <fmt/xchar.h>

namespace krw {

namespace {

// The node of an object's working record. Every record starts with one; a record without
// it is a broken invariant, reported by GetComponent.
CNode* WritableNodeOf(NObj& obj)
{
    return obj.GetAbstractState(NStateGetMethod::PUSH).GetComponent<CNode>();
}

// The raw parent link of an object's current record, whatever its run state.
NObj* ParentLinkOf(NObj& obj)
{
    const CNode* node = obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    return node != nullptr ? node->GetParentLink() : nullptr;
}

// Whether the children lists below root (root included) hold target. A destroyed object
// keeps its place in its parent's list but loses its link, so the links alone do not show
// every descendant.
bool SubtreeHolds(NObj& root, const NObj* target)
{
    std::vector<NObj*> pending{&root};
    std::unordered_set<const NObj*> seen;
    while (!pending.empty())
    {
        NObj* obj = pending.back();
        pending.pop_back();
        if (obj == target)
            return true;
        if (!seen.insert(obj).second)
            continue;
        if (const CNode* node = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>())
            for (const std::shared_ptr<NObj>& child : node->GetChildren())
                if (child)
                    pending.push_back(child.get());
    }
    return false;
}

} // namespace

CNode::~CNode() = default;

std::unique_ptr<CComponent> CNode::Clone() const
{
    return std::make_unique<CNode>(*this);
}

NObj* CNode::GetParent() const
{
    if (!Is_InsideContainer())
        return nullptr;
    NObj* obj = _container->GetOwnerObj();
    if (obj == nullptr)
    {
        KRW_FAILED_CHECK("obj", "");
        return nullptr;
    }
    if (obj->GetRunState() != NRunState::active)
        return nullptr;
    return _parent;
}

bool CNode::AddChild(const std::shared_ptr<NObj>& child)
{
    if (!child)
    {
        KRW_FAILED_CHECK("child", "");
        return false;
    }
    CNode* childNode = WritableNodeOf(*child);
    if (childNode == nullptr)
        return false;
    NObj* const self = GetOwnerObjOrNull();

    // Already listed here: nothing changes. The flag answers at once for a child linked to
    // this object; a child whose link was cleared (destroyed, not yet buried) may still be
    // listed, which only the list can tell.
    if (childNode->_listed_by_parent)
    {
        if (self != nullptr && childNode->_parent == self)
            return true;
        if (childNode->_parent == nullptr
            && std::find(_children.begin(), _children.end(), child) != _children.end())
            return true;
    }

    const std::wstring& childName = child->GetName();
    const std::wstring ownName = self != nullptr ? self->GetName() : std::wstring();
    if (childNode == this || childName == ownName)
    {
        Log(LogType::Error, KRW_WITH_LOCATION(fmt::format(L"cannot make {0} a child of {0}.", childName)));
        return false;
    }
    // An ancestor of this object would close a cycle, which every walk up or down the tree
    // would then follow for ever (the walks down, Destroy among them, until the stack
    // overflows). Ancestors are found by the parent links and by the children lists: a
    // destroyed ancestor still lists this object but no longer links to its own parent.
    bool ancestor = self != nullptr && SubtreeHolds(*child, self);
    for (NObj* up = self; up != nullptr && !ancestor; up = ParentLinkOf(*up))
        ancestor = up == child.get();
    if (ancestor)
    {
        Log(LogType::Error,
            KRW_WITH_LOCATION(fmt::format(L"cannot make {} a child of its descendant {}.", childName, ownName)));
        return false;
    }

    if (NObj* oldParent = childNode->_parent)
    {
        if (CNode* oldNode = WritableNodeOf(*oldParent))
        {
            Children& siblings = oldNode->_children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
            childNode->_listed_by_parent = false;
        }
    }
    childNode->_parent = self;
    _children.push_back(child);
    childNode->_listed_by_parent = true;
    return true;
}

void CNode::PopChild()
{
    if (_children.empty())
        return;
    std::shared_ptr<NObj> child = std::move(_children.back());
    _children.pop_back();
    if (child)
        if (CNode* childNode = WritableNodeOf(*child))
            childNode->_listed_by_parent = false;
}

bool CNode::remove_child(const std::shared_ptr<NObj>& child)
{
    if (!child)
    {
        DebugBreakIfAttached();
        KRW_FAILED_CHECK("child", "");
        return false;
    }
    if (CNode* childNode = WritableNodeOf(*child))
    {
        childNode->_parent = nullptr;
        childNode->_listed_by_parent = false;
    }
    return child->Destroy();
}

void CNode::DestroyAllChildren()
{
    // Walked by index over a list that Destroy may not change, but a child's destruction
    // could still reach this node: the shared reference keeps the child alive meanwhile.
    for (size_t i = 0; i < _children.size(); ++i)
    {
        std::shared_ptr<NObj> child = _children[i];
        remove_child(child);
    }
    _children.clear();
}

bool CNode::RemoveChildrenIf(const ChildPredicate& predicate)
{
    const size_t before = _children.size();
    size_t kept = 0;
    for (size_t i = 0; i < _children.size(); ++i)
    {
        std::shared_ptr<NObj> child = _children[i];
        if (predicate(child))
        {
            remove_child(child);
            continue;
        }
        if (kept != i)
            _children[kept] = std::move(_children[i]);
        ++kept;
    }
    _children.resize(kept);
    return _children.size() < before;
}

} // namespace krw
