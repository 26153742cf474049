#pragma once
// The draw order of the object pass: where an object stands for sorting and for the render
// distance filter, and the order itself: lower layers first (or, when sorting by camera
// distance, nearer objects first), objects fixed to the camera last when asked, ties broken
// by the lowest point of the object's box on screen, then its y, then its address.
//
// The order is total: objects without a transform come before those with one (among
// themselves by address), and a NaN key sorts after every number while two NaNs tie and
// leave the decision to the next key. So the sort never meets an inconsistent comparison
// and a scene with equal keys draws the same way every frame.
//
// Defined in RenderMgr_order.cpp with the render manager's collection and sort.

#include "foundation/Vector.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace krw {

class CComponentContainer;
class CTransform;
class NObj;

// What the sort of one pass reads besides the objects.
struct RenderSortContext
{
    // The scene camera's world centre as (x, y, r).
    CoreMath::Vector3<float> camera{0.0f, 0.0f, 0.0f};
    bool by_camera_z = false;
    bool on_camera_to_front = false;
};

// An object's sort keys, computed once per pass, each turned into an unsigned integer
// whose order is the key's order (NaN the greatest, every NaN alike, -0 equal to +0), so
// that the sort compares integers only.
struct RenderSortKey
{
    NObj* obj = nullptr;
    // 2 for an object fixed to the camera while those come to the front, plus 1 for an
    // object with a transform.
    uint32_t rank = 0;
    // Layer r, or the squared distance to the camera point (0 without a transform).
    uint64_t first = 0;
    // ObjBoxBottomY (0 without a transform).
    uint32_t bottom = 0;
    // The sort point's y (0 without a transform).
    uint32_t y = 0;
};

// The point (x, y, r) by which an object is sorted and filtered: its transform's world
// centre, or, for an object standing on a tile walk area, the world position of its
// current cell with the transform's r. A cell without a world position is an error line
// (once per object name) and the transform's centre stands. The state must hold a
// transform; without one the answer is the origin after a failed check.
CoreMath::Vector3<float> obj_sort_point_xyr(const CComponentContainer& state);
// obj_sort_point_xyr with r turned into scene depth z (r x 100).
CoreMath::Vector3<float> obj_sort_point_xyz(const CComponentContainer& state);

// The lowest point of the object's box on screen (y grows downwards): the largest y / w of
// the eight corners of the box from the origin to the bounds, through the world matrix.
// NaN when any corner gives NaN.
float ObjBoxBottomY(CTransform& transform);

RenderSortKey MakeRenderSortKey(NObj& obj, const RenderSortContext& context);
// Whether a is drawn before b; the comparison of the pass's sort.
bool RenderSortKeyLess(const RenderSortKey& a, const RenderSortKey& b);
// The same order computed from the objects themselves.
bool RenderOrderLess(NObj& a, NObj& b, const RenderSortContext& context);

// Where a tile cell lies in the world (x, y, z); empty for a cell that does not exist.
// The path finder installs it while it has walk areas; without it tile objects are placed
// by their transforms, silently.
using CellToWorldQuery = std::function<std::optional<CoreMath::Vector3<float>>(int cellX, int cellY)>;
void SetSortCellToWorld(CellToWorldQuery query);

} // namespace krw
