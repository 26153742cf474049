// The 3D walk surface: a model object as the walk area. Its vertices, where the model draws
// them, become sample points; every object with a CTerrain is held at the height of the
// samples nearest to it and pushed back when it strays far from all of them.

#include "tilemaps/PathfinderMgr.h"

#include "buffers/GlbReader.h"
#include "buffers/ModelBuffer.h"
#include "components/Terrain.h"
#include "components/Transform.h"
#include "components/TweenCtrl.h"
#include "core/TimeMgr.h"
#include "foundation/DataCheck.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "objects/ObjHelper.h"
#include "resources/NFilepath.h"
#include "resources/NStream.h"
#include "resources/StreamLoadMgr.h"
#include "sprites/model/NModel.h"
#include "tweens/TweenInfo.h"

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>

namespace krw {

namespace {

// Farther than this from every sample (in world units), an object is pushed back.
constexpr float kPushBackDistance = 500.0f;

void AddSamples(CPathfinderMgr::PositionGrid& grid, const std::vector<glm::vec3>& corners, const glm::mat4& placement)
{
    for (const glm::vec3& corner : corners)
    {
        const glm::vec4 p = placement * glm::vec4(corner, 1.0f);
        grid[p.x / p.w][p.z / p.w].insert(p.y / p.w);
    }
}

// The key not below the value, or the largest when every key is below it; then the key
// before that one, when there is one.
template <typename Container>
std::vector<typename Container::const_iterator> NearKeys(const Container& container, float value)
{
    std::vector<typename Container::const_iterator> keys;
    auto it = container.lower_bound(value);
    if (it == container.end())
        it = std::prev(container.end());
    keys.push_back(it);
    if (it != container.begin())
        keys.push_back(std::prev(it));
    return keys;
}

glm::vec3 Apply(const glm::mat4& matrix, const glm::vec4& point)
{
    const glm::vec4 p = matrix * point;
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

} // namespace

std::optional<CPathfinderMgr::PositionGrid> fetch_position_data(const NFilepath& path)
{
    std::shared_ptr<NStream> stream =
        CStreamLoadMgr::Exists()
            ? CStreamLoadMgr::GetInstance().get_stream(path, LIFETIME_DEFAULT, CStreamLoadMgr::PATH_DATA_DIR)
            : nullptr;
    if (!stream)
    {
        Log(LogType::Error,
            fmt::format(L"[NTerrain::Create] loadFromStream FAILED. filepath:{}", path.filepath_from_krw_top()));
        return std::nullopt;
    }
    // A file the importer cannot open is fetched all the same, with no point in it.
    CPathfinderMgr::PositionGrid grid;
    GlbReader reader;
    std::string error;
    std::string warning;
    if (!reader.Open(stream->data(), error, warning))
        return grid;
    // The surface is what the model buffer draws: the mesh nodes of the default scene,
    // each at its place within the model, or the first mesh when no node holds one.
    bool meshNode = false;
    if (const int32_t scene = reader.DefaultScene(); scene >= 0)
    {
        for (int32_t node : reader.SceneNodes(scene))
        {
            const int32_t mesh = reader.Nodes()[size_t(node)].mesh;
            if (mesh < 0)
                continue;
            meshNode = true;
            AddSamples(grid, reader.MeshTriangles(mesh), CModelBuffer::MirrorY() * reader.WorldTransform(node));
        }
    }
    if (!meshNode)
        AddSamples(grid, reader.MeshTriangles(0), CModelBuffer::MirrorY());
    return grid;
}

bool CPathfinderMgr::setWalkArea_Model(const std::wstring& name)
{
    const std::optional<std::shared_ptr<NObj>> found = CObjHelper::getObjWithName_andOfType(name, {NType::model}, true);
    if (!found || !*found)
    {
        Log(LogType::Error, fmt::format(L"could not find obj: {} that can be a walkable area (model)", name));
        return false;
    }
    const auto& model = static_cast<const NModel&>(**found);
    const NFilepath path = model.GetModelBuffer() ? model.GetModelBuffer()->getFilepath() : NFilepath();
    std::optional<PositionGrid> grid = fetch_position_data(path);
    if (!grid)
    {
        Log(LogType::Error, L"could not fetch vertex data");
        return false;
    }
    _positions = std::move(*grid);
    if (_positions.empty())
    {
        Log(LogType::Error, L"no vertex data");
        return false;
    }
    for (const auto& [x, zs] : _positions)
        for (const auto& [z, ys] : zs)
            for (float y : ys)
                Log(LogType::Info, fmt::format(L"x:{}, z:{}, y:{}", x, z, y));
    _walk_tilelayer_name.setCurVal(name);
    if (RefreshObjCacheByName(_walk_area, name) == 1)
    {
        KRW_FAILED_CHECK("update_result != ReferenceObject::UpdateResult::object_with_name_not_found", "");
        return false;
    }
    return true;
}

void CPathfinderMgr::PlaceOnSurface(NObj& obj)
{
    if (!HasWalkAreaObj() || _walk_area->GetNType() != NType::model)
        return;
    NState_Abstract& state = obj.GetAbstractState(NStateGetMethod::GET);
    CTransform* transform = state.FindComponent<CTransform>();
    CTransform* areaTransform = _walk_area->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (transform == nullptr || areaTransform == nullptr)
        return;
    CTransform::Vector3 centre = transform->GetWorldCenter();
    if (const CTerrain* terrain = state.FindComponent<CTerrain>())
        centre.y -= terrain->_offset_y;

    const glm::mat4 model = areaTransform->GetWorldMatrix();
    const glm::vec3 local = Apply(glm::inverse(model), glm::vec4(centre.x, centre.y, centre.z, 1.0f));
    if (_positions.empty())
    {
        // Reported in the name of update_transform, which runs this placement.
        ReportFrameDataCheck("!positions.empty()", __FILE__, __LINE__, "update_transform", NHelper::toUtf8(obj.GetName()));
        return;
    }

    std::vector<glm::vec3> closest_xz_positions;
    float minY = std::numeric_limits<float>::max();
    for (const auto& xKey : NearKeys(_positions, local.x))
    {
        for (const auto& zKey : NearKeys(xKey->second, local.z))
        {
            closest_xz_positions.emplace_back(xKey->first, 0.0f, zKey->first);
            const std::set<float>& ys = zKey->second;
            auto y = ys.lower_bound(local.y);
            if (y == ys.end())
                y = std::prev(ys.end());
            minY = std::min(minY, *y);
        }
    }

    const float worldY = Apply(model, glm::vec4(local.x, minY, local.z, 1.0f)).y;
    const CTransform::Vector3 scale = transform->GetScalePercent();
    const CTransform::Vector2 position = transform->GetPositionXY();
    transform->SetPositionXY(position.x, position.y + (scale.y / 100.0f) * (worldY - centre.y));

    const glm::vec3 here(local.x, 0.0f, local.z);
    glm::vec3 nearest = closest_xz_positions.front();
    for (const glm::vec3& candidate : closest_xz_positions)
        if (glm::distance(candidate, here) < glm::distance(nearest, here))
            nearest = candidate;
    const glm::vec3 offset = nearest - here;
    // The offset is turned as a direction (w = 0), not carried as a point: as a point it
    // took the model's translation with it, so on a model placed away from the origin an
    // object standing on the surface was pushed by the model's distance from the origin.
    const glm::vec3 world = glm::vec3(model * glm::vec4(offset.x, 0.0f, offset.z, 0.0f));
    const float dist = glm::length(world);
    if (dist <= kPushBackDistance)
    {
        if (CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>())
            tweens->RemoveExcludeRequest({TweenType::speed_z, TweenType::move_z, TweenType::local_move_z},
                                         L"krw::CPathfinderMgr");
        return;
    }
    const double dt = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0;
    // Before two frames were drawn there is no delta to spread the push over: divided by
    // a zero delta the push sent the object to an infinite (or NaN) position.
    if (!(dt > 0.0))
        return;
    const CTransform::Vector3 xyr = transform->GetPositionXYR();
    const CTransform::Vector3 percent = transform->GetScalePercent();
    const float stepX = world.x * percent.x / 100.0f;
    const float stepR = world.z * percent.z / 100.0f * CTransform::GetRPerZ();
    transform->SetPositionXYR(xyr.x + static_cast<float>(stepX / dt), xyr.y, xyr.z + static_cast<float>(stepR / dt));
}

} // namespace krw
