#pragma once
// The name checks an object passes before it enters the tree: the name is not empty (a
// broken invariant of the caller), has the form of an object name, and no living object
// bears it, except the one given as replaced (an object of that name about to be
// destroyed for the new one). CObjMgr::AddToEntities runs them, and so do the creating
// commands before they destroy the object they replace, so that a refused name leaves the
// old object in place. Each refusal is logged as AddToEntities logs it.

#include <string>

namespace krw {

class NObj;

bool CanTakeObjName(const std::wstring& name, const NObj* replaced = nullptr);

} // namespace krw
