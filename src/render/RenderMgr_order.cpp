// Which objects the object pass draws and in what order: the render distance filter, the
// collection from the object tree, the sort points and the draw order.

#include "core/CoreHelper.h"
#include "components/Node.h"
#include "components/Renderable.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "gamestate/Entities.h"
#include "gamestate/SysVars.h"
#include "objects/NObj.h"
#include "objects/NRoot.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "objects/SysObjects.h"
#include "render/RenderMgr.h"
#include "render/RenderOrder.h"

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <utility>

namespace krw {

namespace {

using Vector3f = CoreMath::Vector3<float>;

CellToWorldQuery& CellToWorld()
{
    static CellToWorldQuery s_query;
    return s_query;
}

bool IsOnCamera(const CRenderable& renderable)
{
    return renderable._camera_relationship == static_cast<int32_t>(CameraRelationship::on_camera);
}

// Unsigned integers that order like the numbers: negative numbers below positive ones,
// -0 equal to +0, and every NaN above every number and equal to any other NaN. Comparing
// these is the comparison of the keys with NaN placed consistently.
uint64_t OrderBits(double v)
{
    if (std::isnan(v))
        return UINT64_MAX;
    const uint64_t bits = std::bit_cast<uint64_t>(v + 0.0);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t(1) << 63);
}

uint32_t OrderBits(float v)
{
    if (std::isnan(v))
        return UINT32_MAX;
    const uint32_t bits = std::bit_cast<uint32_t>(v + 0.0f);
    return (bits >> 31) != 0 ? ~bits : bits | (uint32_t(1) << 31);
}

double Square(double v) { return v * v; }

// The render distance filter of one pass, with the filter object's point taken once.
struct FilterPass
{
    bool active = false;
    bool includes_z = false;
    double distance_squared = 0.0;
    Vector3f centre;
};

FilterPass MakeFilterPass(const SysVars::DistanceFilterObj& filter, const std::shared_ptr<NObj>& filter_obj)
{
    FilterPass pass;
    if (!filter_obj)
        return pass;
    const NState_Abstract& state = filter_obj->GetAbstractState(NStateGetMethod::GET);
    if (!state.HasComponent<CTransform>())
        return pass;
    pass.active = true;
    pass.includes_z = filter.includes_z;
    pass.distance_squared = static_cast<double>(filter.distance_squared);
    // The z of the third axis is in the same units as x and y, so one distance measures both.
    pass.centre = filter.includes_z ? obj_sort_point_xyz(state) : obj_sort_point_xyr(state);
    return pass;
}

bool IsFilteredOut(const FilterPass& pass, const NState_Abstract& state, const CRenderable& renderable)
{
    if (!pass.active || IsOnCamera(renderable) || !state.HasComponent<CTransform>())
        return false;
    if (pass.includes_z)
    {
        const Vector3f p = obj_sort_point_xyz(state);
        const double d = Square(double(p.x) - double(pass.centre.x)) + Square(double(p.y) - double(pass.centre.y)) +
                         Square(double(p.z) - double(pass.centre.z));
        return d > pass.distance_squared;
    }
    const Vector3f p = obj_sort_point_xyr(state);
    const double d = Square(double(p.x) - double(pass.centre.x)) + Square(double(p.y) - double(pass.centre.y));
    return d > pass.distance_squared;
}

void CollectSubtree(const std::shared_ptr<NObj>& node, const FilterPass& filter, std::vector<NObj*>& list)
{
    if (!node || !node->IsAlive())
        return;
    const NState_Abstract& state = node->GetAbstractState(NStateGetMethod::GET);
    if (node->GetNType() != NType::root)
    {
        const CRenderable* renderable = state.FindComponent<CRenderable>();
        if (renderable == nullptr || !renderable->IsRenderable())
            return;
        if (!IsFilteredOut(filter, state, *renderable))
            list.push_back(node.get());
    }
    if (const CNode* children = state.FindComponent<CNode>())
        for (const std::shared_ptr<NObj>& child : children->GetChildren())
            CollectSubtree(child, filter, list);
}

} // namespace

// ---- Sort points ---------------------------------------------------------------------------

void SetSortCellToWorld(CellToWorldQuery query) { CellToWorld() = std::move(query); }

Vector3f obj_sort_point_xyr(const CComponentContainer& state)
{
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
    {
        KRW_FAILED_CHECK("transform", "");
        return {};
    }
    const Vector3f p = transform->GetWorldCenterXYR();
    const CTileConfiguration* tile = state.FindComponent<CTileConfiguration>();
    const CellToWorldQuery& cellToWorld = CellToWorld();
    if (tile == nullptr || !cellToWorld)
        return p;
    const CoreMath::Vector2<int>& cell = tile->GetCurrentTileXY();
    if (const std::optional<Vector3f> world = cellToWorld(cell.x, cell.y))
        return {world->x, world->y, p.z};
    // Bad tile data, not an engine fault: one error line, not one per frame.
    KRW_FRAME_DATA_CHECK_FAILED("result", "");
    return p;
}

Vector3f obj_sort_point_xyz(const CComponentContainer& state)
{
    Vector3f p = obj_sort_point_xyr(state);
    p.z *= CTransform::GetZPerR();
    return p;
}

float ObjBoxBottomY(CTransform& transform)
{
    const glm::mat4& world = transform.GetWorldMatrix();
    const Vector3f bounds = transform.GetBounds();
    float bottom = -INFINITY;
    for (int corner = 0; corner < 8; ++corner)
    {
        const glm::vec4 local((corner & 1) ? bounds.x : 0.0f, (corner & 2) ? bounds.y : 0.0f,
                              (corner & 4) ? bounds.z : 0.0f, 1.0f);
        const glm::vec4 p = world * local;
        const float y = p.y / p.w;
        if (std::isnan(y))
            return y;
        bottom = std::max(bottom, y);
    }
    return bottom;
}

// ---- The order ------------------------------------------------------------------------------

RenderSortKey MakeRenderSortKey(NObj& obj, const RenderSortContext& context)
{
    RenderSortKey key;
    key.obj = &obj;
    const NState_Abstract& state = obj.GetAbstractState(NStateGetMethod::GET);
    if (context.on_camera_to_front)
        if (const CRenderable* renderable = state.FindComponent<CRenderable>(); renderable && IsOnCamera(*renderable))
            key.rank = 2;
    CTransform* transform = state.FindComponent<CTransform>();
    if (transform == nullptr)
        return key;
    key.rank += 1;
    const Vector3f p = obj_sort_point_xyr(state);
    if (context.by_camera_z)
    {
        const Vector3f& c = context.camera;
        key.first = OrderBits(Square(double(c.x) - double(p.x)) + Square(double(c.y) - double(p.y)) +
                              Square(double(c.z) - double(p.z)));
    }
    else
        key.first = OrderBits(double(p.z));
    key.bottom = OrderBits(ObjBoxBottomY(*transform));
    key.y = OrderBits(p.y);
    return key;
}

bool RenderSortKeyLess(const RenderSortKey& a, const RenderSortKey& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.first != b.first)
        return a.first < b.first;
    if (a.bottom != b.bottom)
        return a.bottom < b.bottom;
    if (a.y != b.y)
        return a.y < b.y;
    return std::less<const NObj*>()(a.obj, b.obj);
}

bool RenderOrderLess(NObj& a, NObj& b, const RenderSortContext& context)
{
    return RenderSortKeyLess(MakeRenderSortKey(a, context), MakeRenderSortKey(b, context));
}

// ---- The render manager's part -------------------------------------------------------------

void CRenderMgr::CollectRenderObjects(const std::shared_ptr<NObj>& node, const SysVars::DistanceFilterObj& filter,
                                      const std::shared_ptr<NObj>& filter_obj, std::vector<NObj*>& list)
{
    CollectSubtree(node, MakeFilterPass(filter, filter_obj), list);
}

void CRenderMgr::CollectRenderList()
{
    _render_list.clear();
    if (!CoreHelper::SysVars_Exists())
    {
        _render_filter_obj.reset();
        return;
    }
    SysVars& vars = CoreHelper::SysVars();
    const SysVars::DistanceFilterObj filter = vars.render_filter_from_obj.getCurVal();
    // A filter around an object that is gone switches itself off, as a change of the game
    // state at this line, so a save or a rollback sees it off too.
    if (RefreshObjCacheByName(_render_filter_obj, filter.name) == 1)
        vars.render_filter_from_obj.pushCurVal().name.clear();
    const std::shared_ptr<NObj> root = CoreHelper::Entities().pRoot;
    CollectRenderObjects(root, filter, _render_filter_obj, _render_list);
}

void CRenderMgr::SortRenderList()
{
    if (_render_list.empty() || !CoreHelper::SysVars_Exists())
        return;
    SysVars& vars = CoreHelper::SysVars();
    RenderSortContext context;
    context.by_camera_z = vars.object_sort_by_camera_z.getCurVal();
    context.on_camera_to_front = vars.object_sort_on_camera_to_front.getCurVal();
    if (const std::shared_ptr<NObj> camera = SysObjects::Camera(CoreHelper::Entities()))
        if (CTransform* transform = camera->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>())
            context.camera = transform->GetWorldCenterXYR();

    // The keys cost two sort points and a box each: computed once per object instead of
    // once per comparison, and sorted in the very order the comparison of objects gives.
    _render_sort_keys.clear();
    for (NObj* obj : _render_list)
        _render_sort_keys.push_back(MakeRenderSortKey(*obj, context));
    std::sort(_render_sort_keys.begin(), _render_sort_keys.end(),
              [](const RenderSortKey& a, const RenderSortKey& b) { return RenderSortKeyLess(a, b); });
    for (size_t i = 0; i < _render_sort_keys.size(); ++i)
        _render_list[i] = _render_sort_keys[i].obj;
}

} // namespace krw
