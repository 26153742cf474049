#pragma once
// NColliderRect: an invisible object that only carries a collision shape: a rectangle, a
// tile cell or a sphere in its collider, placed by its transform. The collider commands
// make one free or as a child of the object it should follow; the collider manager finds
// it every frame by its type and tests its shape against the others. It draws nothing and
// saves nothing beyond what its components write.
//
// Where the members are defined: NColliderRect.cpp, NColliderRect_save.cpp (the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "tilemaps/sColliderRect.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NColliderRect : public StateObj<sColliderRect>
{
public:
    explicit NColliderRect(const std::wstring& name);
    ~NColliderRect() override;

    // A rectangle collider of the size; the transform at its defaults, no group.
    static std::shared_ptr<NColliderRect> CreateRect(const std::wstring& name, int32_t width, int32_t height);
    // A sphere collider of the radius, at depth r 0.
    static std::shared_ptr<NColliderRect> CreateSphere(const std::wstring& name, float radius);
    // The collider saved in an "obj" element, with every component restored. None after
    // an error line naming the failed check.
    static std::shared_ptr<NColliderRect> CreateFromData(const pugi::xml_node& obj_node);

    // The record's update and nothing more.
    void Update() override;
    // A collider has no picture.
    void Render() override {}
};

} // namespace krw
