/*
 * Turns position, rotation, scale and pivot into a local matrix and combines it with the parent's
 * world matrix. Setters mark the local matrix through _local_dirty, and GetTransformLocal rebuilds
 * it on the next request. The world matrix has its own flag, which setters do not touch: once
 * Update_Last has set it, GetTransformWorld returns the stored matrix until Update_First or
 * ClearWorldTransformCache clears the flag. The script's units, r and percent, are converted on
 * the way in and out.
 */
#include "components/Transform.h"

#include "components/Container.h"
#include "components/Node.h"
#include "foundation/FailedCheck.h"
#include "foundation/TransformMath.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"
#include "script/Parser.h"
#include "script/ParserMgr.h"

#include <cmath>

namespace krw {

namespace {

glm::vec3 ToGlm(const CTransform::Vector3& v)
{
    return {v.x, v.y, v.z};
}

CTransform::Vector3 FromGlm(const glm::vec3& v)
{
    return {v.x, v.y, v.z};
}

// The create origin of the objects the running parser makes; 0 without one.
CTransform::Vector3 RunningParserCreateOrigin()
{
    if (!CParserMgr::Exists() || CParserMgr::GetInstance().GetParserCount() == 0)
        return {};
    // A null current parser falls through to the zero origin below.
    if (const std::shared_ptr<Parser> parser = CParserMgr::GetInstance().CurParser())
        return parser->obj_create_origin.getCurVal();
    return {};
}

float WrapDegrees(float degrees)
{
    // fmod keeps the sign of its input, so negative results are moved up by a turn: 450 becomes
    // 90, and -90 becomes 270.
    double wrapped = std::fmod(static_cast<double>(degrees), 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return static_cast<float>(wrapped);
}

} // namespace

// The parser is asked only when a new transform is made; Clone uses the copy constructor and keeps
// the source's create origin.
CTransform::CTransform() : _create_origin(RunningParserCreateOrigin()) {}

CTransform::~CTransform() = default;

std::unique_ptr<CComponent> CTransform::Clone() const
{
    return std::make_unique<CTransform>(*this);
}

void CTransform::Update_First()
{
    _world_valid = false;
}

void CTransform::Update()
{
    // The result is left unmarked, so a setter called later in the frame still shows in the next
    // GetTransformWorld.
    ComputeWorld();
}

void CTransform::Update_Last()
{
    // This also climbs to the parent, whose stored matrix is reused if its own last phase has
    // already run.
    GetTransformWorld();
    _world_valid = true;
}

bool CTransform::StoreIfChanged(Vector3& stored, const Vector3& value)
{
    // Plain float comparisons: a NaN differs from everything, itself included.
    if (stored.x == value.x && stored.y == value.y && stored.z == value.z)
        return false;
    stored = value;
    _local_dirty = true;
    return true;
}

// ---- Matrices ------------------------------------------------------------------------------

const glm::mat4& CTransform::GetTransformLocal()
{
    if (!_local_dirty)
        return _local_matrix;
    using namespace TransformMath;
    // Read from the last factor to the first: the pivot moves to 0, scale and the z, x and y
    // rotations apply there, then the pivot goes to its place. With width 100, origin 0.5, scale 2
    // and position 0, the edges 0 and 100 land on -50 and 150.
    const glm::vec3 pivot = ToGlm(GetBounds()) * ToGlm(_origin);
    glm::mat4 local = Translation(ToGlm(_position) + pivot);
    local = Multiply(local, RotationY(DegreesToRadians(_rotation.y)));
    local = Multiply(local, RotationX(DegreesToRadians(_rotation.x)));
    local = Multiply(local, RotationZ(DegreesToRadians(_rotation.z)));
    local = Multiply(local, Scaling(ToGlm(_scale)));
    local = Multiply(local, Translation(-pivot));
    _local_matrix = local;
    _local_dirty = false;
    return _local_matrix;
}

const glm::mat4& CTransform::GetTransformWorld()
{
    if (!_world_valid)
        ComputeWorld();
    return _world_matrix;
}

void CTransform::ComputeWorld()
{
    // The local matrix is the starting value and remains the result on each early return below, as
    // for an object without a parent.
    _world_matrix = GetTransformLocal();
    if (!Is_InsideContainer())
        return;
    NObj* obj = _container->GetOwnerObj();
    if (obj == nullptr)
    {
        ReportFailedCheck("obj", __FILE__, __LINE__, "GetTransformWorld");
        DebugBreakIfAttached();
        return;
    }
    const CNode* node = obj->GetAbstractState(NStateGetMethod::GET).FindComponent<CNode>();
    NObj* parent = node != nullptr ? node->GetParent() : nullptr;
    if (parent == nullptr)
        return;
    CTransform* parentTransform = parent->GetAbstractState(NStateGetMethod::GET).FindComponent<CTransform>();
    if (parentTransform == nullptr)
        return;

    glm::vec3 ownOrigin(0.0f);
    glm::vec3 parentOrigin(0.0f);
    // In the origin relationship both vectors stay 0, so only the create origin shifts the object.
    if (_parent_child_relationship == kRelationshipCentre)
    {
        ownOrigin = glm::vec3(0.5f);
        parentOrigin = glm::vec3(0.5f);
    }
    else if (_parent_child_relationship != kRelationshipOrigin)
    {
        ownOrigin = ToGlm(_origin);
        parentOrigin = ToGlm(parentTransform->_origin);
    }
    const glm::vec3 bounds = ToGlm(GetBounds());
    // In the centre relationship, a parent 200 wide and a child 50 wide with create origin 0 give
    // 0 + 100 - 25 = 75, which centres a child at position 0.
    const glm::vec3 offset =
        bounds * ToGlm(_create_origin) + ToGlm(parentTransform->GetBounds()) * parentOrigin - bounds * ownOrigin;
    using namespace TransformMath;
    // The offset is applied in the parent's space, so the parent's rotation and scale act on it
    // too. The call recurses up the tree until it meets a valid matrix or an object without a
    // parent.
    _world_matrix = Multiply(parentTransform->GetTransformWorld(), Multiply(Translation(offset), _world_matrix));
}

// ---- Position and depth ----------------------------------------------------------------------

void CTransform::SetPosition(const Vector3& position)
{
    StoreIfChanged(_position, position);
    _r = _position.z * GetRPerZ();
}

void CTransform::SetPositionXY(float x, float y)
{
    SetPosition({x, y, _position.z});
}

void CTransform::SetPositionXYR(float x, float y, float r)
{
    // _r keeps the exact value given instead of one computed back from z.
    StoreIfChanged(_position, {x, y, r * GetZPerR()});
    _r = r;
}

void CTransform::SetR(float r)
{
    SetPositionXYR(_position.x, _position.y, r);
}

CTransform::Vector3 CTransform::GetPositionAtCreateOrigin() const
{
    return FromGlm(ToGlm(_position) + ToGlm(GetBounds()) * ToGlm(_create_origin));
}

void CTransform::SetPositionAtCreateOrigin(const Vector3& point)
{
    // Inverse of GetPositionAtCreateOrigin: point 100, width 40 and create origin 0.5 store
    // position 80. Set the bounds first, because a later change of bounds does not correct the
    // stored position.
    SetPosition(FromGlm(ToGlm(point) - ToGlm(GetBounds()) * ToGlm(_create_origin)));
}

void CTransform::SetPositionAtCreateOriginXY(float x, float y)
{
    SetPositionAtCreateOrigin({x, y, _position.z});
}

void CTransform::SetPositionAtCreateOriginXYR(float x, float y, float r)
{
    SetPositionAtCreateOrigin({x, y, r * GetZPerR()});
}

// ---- Rotation, scale, bounds, origin -----------------------------------------------------------

void CTransform::SetRotation(const Vector3& degrees)
{
    _rotation = {WrapDegrees(degrees.x), WrapDegrees(degrees.y), WrapDegrees(degrees.z)};
    _local_dirty = true;
}

CTransform::Vector3 CTransform::GetScalePercent() const
{
    return FromGlm(ToGlm(_scale) * 100.0f / _scale_multiplier);
}

void CTransform::SetScalePercent(const Vector3& percent)
{
    // With multiplier 0.5, 200 percent becomes an applied scale of 1.
    StoreIfChanged(_scale, FromGlm(ToGlm(percent) / 100.0f * _scale_multiplier));
}

void CTransform::SetScaleMultiplier(float multiplier)
{
    // Going from multiplier 0.5 to 2 turns scale 1 into 4, still 200 percent. The old multiplier
    // is the divisor, so it must not be 0 and must be replaced only after this line.
    StoreIfChanged(_scale, FromGlm(ToGlm(_scale) * (multiplier / _scale_multiplier)));
    _scale_multiplier = multiplier;
}

void CTransform::SetBounds(const Vector3& bounds)
{
    // There is no stored value to compare with yet; even (0, 0, 0) makes HasBounds true from here
    // on.
    if (!_bounds)
    {
        _bounds = bounds;
        _local_dirty = true;
        return;
    }
    StoreIfChanged(*_bounds, bounds);
}

void CTransform::SetBoundsCentered(float width, float height)
{
    SetBounds({width, height, 0.0f});
    SetOrigin(0.5f, 0.5f);
}

void CTransform::SetOrigin(float x, float y)
{
    StoreIfChanged(_origin, {x, y, 0.0f});
}

void CTransform::SetOrigin(const Vector3& origin)
{
    StoreIfChanged(_origin, origin);
}

// ---- Centres -------------------------------------------------------------------------------------

CTransform::Vector3 CTransform::GetWorldCenter()
{
    return FromGlm(TransformMath::TransformPoint(GetTransformWorld(), ToGlm(GetBounds()) / 2.0f));
}

CTransform::Vector3 CTransform::GetWorldCenterXYR()
{
    Vector3 centre = GetWorldCenter();
    centre.z *= GetRPerZ();
    return centre;
}

float CTransform::GetWorldCenterR()
{
    return GetWorldCenterXYR().z;
}

CTransform::Vector3 CTransform::GetLocalCenterXYR()
{
    Vector3 centre = FromGlm(TransformMath::TransformPoint(GetTransformLocal(), ToGlm(GetBounds()) / 2.0f));
    centre.z *= GetRPerZ();
    return centre;
}

// ---- Local axes ----------------------------------------------------------------------------------

glm::mat4 CTransform::LocalAxes(const Vector3& degrees) const
{
    glm::vec3 angles = ToGlm(degrees);
    // Only these axes are flipped for a camera; GetTransformLocal uses the stored angles as they
    // are.
    if (_is_camera)
    {
        angles.x = -angles.x;
        angles.y = -angles.y;
    }
    return TransformMath::RotationYXZ(angles);
}

void CTransform::MoveLocal(const Vector3& offset)
{
    const glm::vec3 moved = TransformMath::TransformDirection(LocalAxes(_rotation), ToGlm(offset));
    // The turned offset is in scene units while _r is not: a z of 50 adds 0.5 to r.
    SetPositionXYR(_position.x + moved.x, _position.y + moved.y, _r + moved.z * GetRPerZ());
}

CTransform::Vector3 CTransform::TransformPoint(const Vector3& point)
{
    const glm::vec3 turned = TransformMath::TransformDirection(LocalAxes(_rotation), ToGlm(point));
    return FromGlm(ToGlm(GetWorldCenter()) + turned);
}

CTransform::Vector3 CTransform::TransformVector_ExtraRotation(const Vector3& vector,
                                                             const Vector3& extraRotation) const
{
    // The angles are added per axis before one rotation is built, which is not the same as
    // applying two rotations in turn.
    const Vector3 total{_rotation.x + extraRotation.x, _rotation.y + extraRotation.y, _rotation.z + extraRotation.z};
    return FromGlm(TransformMath::TransformDirection(LocalAxes(total), ToGlm(vector)));
}

} // namespace krw
