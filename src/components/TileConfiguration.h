#pragma once
// CTileConfiguration: places an object on the tile grid of a 2D walk area: the cell it
// stands on, its centre's offset from that cell's centre, the direction it faces, the
// cells still to walk (the next first, the destination last) and a command to run when a
// walk ends. The map commands set the cell and fill the route; the tile-walk tweens
// consume the route and, at the end of a walk, call ExecuteCommandAfterMovement.

#include "components/Component.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <deque>
#include <string>

namespace krw {

class CTileConfiguration : public CComponent
{
public:
    CTileConfiguration() = default;
    CTileConfiguration(const CTileConfiguration&) = default;
    ~CTileConfiguration() override;

    // A copy with its own route.
    std::unique_ptr<CComponent> Clone() const override;
    void SaveToData(pugi::xml_node components_node) const override;
    // None (after a data check) for another element, or when a cell of the route is not a
    // "node" element: a route is taken whole or not at all.
    static std::unique_ptr<CTileConfiguration> CreateFromData(const pugi::xml_node& component_node);

    void Update() override {}

    const CoreMath::Vector2<int>& GetCurrentTileXY() const { return current_tile_x_y; }
    void SetCurrentTileXY(const CoreMath::Vector2<int>& cell) { current_tile_x_y = cell; }

    // Queues command_after_movement as a temporary line of the owning object (it runs
    // later, in the parser step); nothing for an empty command. The command stays for the
    // next walk.
    void ExecuteCommandAfterMovement();

    std::deque<CoreMath::Vector2<int>> destination_route;
    // 1 left, 2 right, 3 up, 4 down; 0 until a walk sets it.
    int32_t direction = 0;
    // The object's centre minus its cell's centre, in pixels.
    CoreMath::Vector2<int> offset_from_tile_center;
    // (column, row) of the cell the object stands on.
    CoreMath::Vector2<int> current_tile_x_y;
    std::wstring command_after_movement;
};

} // namespace krw
