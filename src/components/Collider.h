#pragma once
// CCollider: an object's collision shape (a rectangle, a tile cell or a circle) with its
// collision group, whether it takes part at all and whether it blocks movers. It holds
// only the settings, which the physics commands and the collider manager set directly,
// and turns them into world geometry on request; the collider manager reads that
// geometry every frame. Nothing is cached: each call reads the owner's transform afresh.

#include "components/Component.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"

#include <cstdint>

namespace krw {

enum class ColliderType : int32_t
{
    rect = 0,
    rect_tile = 1,
    sphere = 2,
};

// Which judgement a collider accepts; only tile_overlap has a name, the other values are
// the collider manager's business.
enum class JudgeCollisionType : int32_t
{
    tile_overlap = 2,
};

struct WorldCollisionRect
{
    // World position of the object centre shifted by rect_offset.
    CoreMath::Vector3<float> centre;
    CoreMath::RectI rect;
};

struct WorldCollisionSphere
{
    float radius = 0.0f;
    CoreMath::Vector3<float> centre;
};

class CCollider : public CComponent
{
public:
    struct Data
    {
        bool active = true;
        uint32_t group_id = 0;
        JudgeCollisionType accept_collision_type{0};
        bool prevent_entry = false;
        ColliderType shape = ColliderType::rect;
        // Size and centre offset of a rectangle, in the units of the object's parent.
        CoreMath::Vector2<int> size;
        CoreMath::Vector2<int> rect_offset;
        float radius = 0.0f;
    };

    CCollider() = default;
    CCollider(const CCollider&) = default;
    ~CCollider() override;

    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after the data check) for an element of another name. Missing values take
    // the defaults above; a "shape" outside 0 to 2 or a radius that is not a finite number
    // is an error line and the default.
    static std::unique_ptr<CCollider> CreateFromData(const pugi::xml_node& component_node);

    void Update() override {}
    // Collider outlines show only outside application mode, the one mode this engine runs
    // in: nothing is computed or drawn.
    void RenderDebug() override;

    // For rect and rect_tile shapes: the axis-aligned world rectangle. Its sides follow
    // the ancestors' scale and the scale multiplier, not the object's own scale percent or
    // rotation. All zeros (after a data check) for another shape, a free component or an
    // owner without a transform.
    WorldCollisionRect getCollisionRectWorld() const;
    // For sphere shapes: the world radius (scaled along x) and the world centre; zeros
    // (after a data check) as above.
    WorldCollisionSphere getCollisionRadiusWorld() const;

    Data _data;
};

} // namespace krw
