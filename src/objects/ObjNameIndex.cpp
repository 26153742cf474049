/*
 * Maps each name to a list of raw pointers, since several live objects may share a name. The index
 * owns none of them, so Leave has to be called with the name the object is currently entered
 * under. A list exists only while it has a bearer.
 */
#include "objects/ObjNameIndex.h"

#include <algorithm>
#include <unordered_map>

namespace krw::ObjNameIndex {

namespace {

using Index = std::unordered_map<std::wstring, std::vector<NObj*>>;

Index& GetIndex()
{
    // Never destroyed: objects held by singletons and statics leave it during exit.
    static Index* s_index = new Index();
    return *s_index;
}

} // namespace

void Enter(NObj* obj, const std::wstring& name)
{
    if (name.empty())
        return;
    GetIndex()[name].push_back(obj);
}

void Leave(NObj* obj, const std::wstring& name)
{
    if (name.empty())
        return;
    Index& index = GetIndex();
    auto found = index.find(name);
    if (found == index.end())
        return;
    std::vector<NObj*>& bearers = found->second;
    auto at = std::find(bearers.begin(), bearers.end(), obj);
    if (at == bearers.end())
        return;
    *at = bearers.back();
    // The last bearer has taken the freed place, which avoids shifting the rest but changes their
    // order.
    bearers.pop_back();
    // Dropping the emptied list lets Find answer null for a name nobody bears.
    if (bearers.empty())
        index.erase(found);
}

void Move(NObj* obj, const std::wstring& oldName, const std::wstring& newName)
{
    if (oldName == newName)
        return;
    Leave(obj, oldName);
    Enter(obj, newName);
}

// The result points into the index: Enter and Leave change it, and the last bearer's Leave
// destroys it.
const std::vector<NObj*>* Find(const std::wstring& name)
{
    Index& index = GetIndex();
    auto found = index.find(name);
    return found == index.end() ? nullptr : &found->second;
}

} // namespace krw::ObjNameIndex
