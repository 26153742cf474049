#pragma once
// The index from an object's current name to the live objects that bear it. Every object
// enters it at construction, moves in it when renamed and leaves it at destruction; empty
// names are not indexed. Name lookups use it to find their candidates without walking
// the tree; whether a candidate is reachable from the current root is theirs to decide.
//
// Core thread only (objects are made, renamed and destroyed there).

#include <string>
#include <vector>

namespace krw {

class NObj;

namespace ObjNameIndex {

void Enter(NObj* obj, const std::wstring& name);
void Move(NObj* obj, const std::wstring& oldName, const std::wstring& newName);
void Leave(NObj* obj, const std::wstring& name);
// The objects bearing the name, in no particular order; null when there are none.
const std::vector<NObj*>* Find(const std::wstring& name);

} // namespace ObjNameIndex

} // namespace krw
