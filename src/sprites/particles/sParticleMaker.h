#pragma once
// sParticleMaker: the state record of a particle maker (NParticleMaker), line-tracked. After
// the node and location of every record it holds, in this order, the renderable, the
// playable (playing), the tween control, the transform, the picture, the colour and the
// shader control; then the ranges the particle commands set, from which every new particle
// draws its values (whole numbers between the two bounds, each bound cut to an integer).

#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "objects/NState_Abstract.h"

#include <cstdint>
#include <string>

namespace krw {

class sParticleMaker : public NState_Abstract
{
public:
    using Vector3 = CoreMath::Vector3<float>;
    using Colour = CoreMath::Colour;

    sParticleMaker();
    sParticleMaker(const sParticleMaker& other) = default;
    ~sParticleMaker() override;

    // The image or animation every particle shows.
    std::wstring filepath_or_anim_name;
    // The delay between two spawns, ms.
    float spawn_delay_min_ms = 0.f;
    float spawn_delay_max_ms = 0.f;
    // A particle's lifetime, ms.
    float lifetime_min_ms = 0.f;
    float lifetime_max_ms = 0.f;
    // A particle is spawned only while the maker has fewer children (of any type).
    int32_t count_max = 0;
    // Position x, y and depth r of a new particle.
    Vector3 pos_range_min{0.f, 0.f, 0.f};
    Vector3 pos_range_max{0.f, 0.f, 0.f};
    // Rotation at birth and at the end of life, degrees (a particle uses x only).
    Vector3 rotation_range_min{0.f, 0.f, 0.f};
    Vector3 rotation_range_max{0.f, 0.f, 0.f};
    Vector3 rotation_range_end_min{0.f, 0.f, 0.f};
    Vector3 rotation_range_end_max{0.f, 0.f, 0.f};
    // Zoom at birth and at the end of life, percent (a particle uses x and y only).
    Vector3 zoom_range_min{100.f, 100.f, 100.f};
    Vector3 zoom_range_max{100.f, 100.f, 100.f};
    Vector3 zoom_range_end_min{100.f, 100.f, 100.f};
    Vector3 zoom_range_end_max{100.f, 100.f, 100.f};
    // Velocity at birth: x, y and r per second.
    Vector3 velocity_range_min{0.f, 0.f, 0.f};
    Vector3 velocity_range_max{0.f, 0.f, 0.f};
    // Given to every particle: x, y and r per second per second.
    Vector3 acceleration{0.f, 0.f, 0.f};
    // Colour at birth and at the end of life, RGBA 0 to 255.
    Colour colour_range_start_min{255.f, 255.f, 255.f, 255.f};
    Colour colour_range_start_max{255.f, 255.f, 255.f, 255.f};
    Colour colour_range_end_min{255.f, 255.f, 255.f, 255.f};
    Colour colour_range_end_max{255.f, 255.f, 255.f, 255.f};
};

} // namespace krw
