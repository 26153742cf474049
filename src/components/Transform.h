#pragma once
// CTransform: an object's place in space: position, rotation in degrees, scale, an
// optional size (bounds), a pivot (origin, a fraction of the bounds) and how the object
// is placed under its parent. From these it builds the local matrix and, climbing the
// object tree, the world matrix.
//
// Depth comes in two units: the scene coordinate z and the script's r = z / 100. The
// script's scale is a percent; _scale_multiplier is the factor between that percent and
// the scale actually applied.
//
// Caches: the local matrix is rebuilt only after a setter changed something; the world
// matrix is valid from the last phase of a frame (parents before children) until the
// first phase of the next one.

#include "components/Component.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <optional>

namespace krw {

class CTransform : public CComponent
{
public:
    using Vector3 = CoreMath::Vector3<float>;
    using Vector2 = CoreMath::Vector2<float>;

    // Relationship 0: placed from the parent's local origin, pivots ignored; 1: placed
    // from the parent's centre (both pivots count as 0.5); any other: both own origins.
    static constexpr int32_t kRelationshipOrigin = 0;
    static constexpr int32_t kRelationshipCentre = 1;

    // The create origin is the running parser's (0 without a parser).
    CTransform();
    CTransform(const CTransform&) = default;
    CTransform& operator=(const CTransform&) = default;
    ~CTransform() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after the data check) for an element of another name.
    static std::unique_ptr<CTransform> CreateFromData(const pugi::xml_node& component_node);

    // Clears the world cache.
    void Update_First() override;
    // Computes the world matrix without marking it valid.
    void Update() override;
    // Computes the world matrix and keeps it for the rest of the frame.
    void Update_Last() override;

    // ---- Matrices -----------------------------------------------------------------------
    const glm::mat4& GetTransformWorld();
    const glm::mat4& GetWorldMatrix() { return GetTransformWorld(); }
    const glm::mat4& GetTransformLocal();
    void ClearWorldTransformCache() { _world_valid = false; }
    bool IsWorldValid() const { return _world_valid; }
    bool IsLocalDirty() const { return _local_dirty; }

    // ---- Position and depth ---------------------------------------------------------------
    const Vector3& GetPosition() const { return _position; }
    void SetPosition(const Vector3& position);
    Vector2 GetPositionXY() const { return {_position.x, _position.y}; }
    void SetPositionXY(float x, float y);
    Vector3 GetPositionXYR() const { return {_position.x, _position.y, _r}; }
    void SetPositionXYR(float x, float y, float r);
    float GetR() const { return _r; }
    void SetR(float r);
    static constexpr float GetZPerR() { return 100.0f; }
    static constexpr float GetRPerZ() { return 0.01f; }
    // position + bounds x create origin: the point by which the object is placed.
    Vector3 GetPositionAtCreateOrigin() const;
    void SetPositionAtCreateOrigin(const Vector3& point);
    void SetPositionAtCreateOriginXY(float x, float y);
    void SetPositionAtCreateOriginXYR(float x, float y, float r);

    // ---- Rotation, scale, bounds, origin -------------------------------------------------
    const Vector3& GetRotation() const { return _rotation; }
    // Each angle is brought into [0, 360).
    void SetRotation(const Vector3& degrees);
    const Vector3& GetScale() const { return _scale; }
    Vector3 GetScalePercent() const;
    void SetScalePercent(const Vector3& percent);
    float GetScaleMultiplier() const { return _scale_multiplier; }
    // Keeps the percent scripts see.
    void SetScaleMultiplier(float multiplier);
    // (0, 0, 0) while none are set.
    Vector3 GetBounds() const { return _bounds.value_or(Vector3{}); }
    bool HasBounds() const { return _bounds.has_value(); }
    void SetBounds(const Vector3& bounds);
    // Bounds (width, height, 0) with origin (0.5, 0.5, 0).
    void SetBoundsCentered(float width, float height);
    const Vector3& GetOrigin() const { return _origin; }
    // The pivot in the plane (z 0), or with its depth.
    void SetOrigin(float x, float y);
    void SetOrigin(const Vector3& origin);
    const Vector3& GetCreateOrigin() const { return _create_origin; }
    void SetCreateOrigin(const Vector3& createOrigin) { _create_origin = createOrigin; }
    int32_t GetParentChildRelationship() const { return _parent_child_relationship; }
    void SetParentChildRelationship(int32_t relationship) { _parent_child_relationship = relationship; }
    bool IsCamera() const { return _is_camera; }
    void SetIsCamera(bool isCamera) { _is_camera = isCamera; }

    // ---- Centres (the world or local matrix applied to bounds / 2) -------------------------
    Vector3 GetWorldCenter();
    Vector3 GetWorldCenterXYR();
    float GetWorldCenterR();
    Vector3 GetLocalCenterXYR();

    // ---- Local axes (the camera's transform turns the other way about x and y) -----------
    // Moves by the offset turned by the rotation.
    void MoveLocal(const Vector3& offset);
    // The world centre plus the point turned by the rotation.
    Vector3 TransformPoint(const Vector3& point);
    // The vector turned by the rotation plus the extra rotation.
    Vector3 TransformVector_ExtraRotation(const Vector3& vector, const Vector3& extraRotation) const;

private:
    // Stores a changed vector and marks the local matrix; a NaN always counts as changed.
    bool StoreIfChanged(Vector3& stored, const Vector3& value);
    glm::mat4 LocalAxes(const Vector3& degrees) const;
    void ComputeWorld();

    int32_t _parent_child_relationship = kRelationshipOrigin;
    float _r = 0.0f;
    Vector3 _position{0.0f, 0.0f, 0.0f};
    Vector3 _rotation{0.0f, 0.0f, 0.0f};
    Vector3 _scale{1.0f, 1.0f, 1.0f};
    std::optional<Vector3> _bounds;
    Vector3 _origin{0.0f, 0.0f, 0.0f};
    bool _local_dirty = true;
    glm::mat4 _local_matrix{1.0f};
    glm::mat4 _world_matrix{1.0f};
    float _scale_multiplier = 1.0f;
    bool _world_valid = false;
    bool _is_camera = false;
    Vector3 _create_origin{0.0f, 0.0f, 0.0f};
};

} // namespace krw
