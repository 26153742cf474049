#pragma once
// NParticle ("particle", always named "vn_particle"): one short-lived image a particle
// maker hangs under its own node. Over its lifetime it blends its colour, zoom and
// rotation from start to end values, moves with a velocity that its acceleration changes,
// and destroys itself when its lifetime is used up. Its play state follows its maker:
// paused it freezes, stopped its age goes back to 0 (position and velocity stay).
//
// A particle is its own state record: its components are part of the object, not
// line-tracked, and GetAbstractState answers them whatever it is asked. It has no tween
// control. It is never added through CObjMgr::AddToEntities; it is saved and loaded as a
// child of its maker.
//
// Where the members are defined: NParticle.cpp (making, update, drawing),
// NParticle_save.cpp (save and the loader).
//
// Core thread only.

#include "foundation/Colour.h"
#include "foundation/Vector.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;

class NParticle : public NObj, public NState_Abstract
{
public:
    using Vector3 = CoreMath::Vector3<float>;
    using Colour = CoreMath::Colour;

    NParticle();
    NParticle(const NParticle&) = delete;
    NParticle& operator=(const NParticle&) = delete;
    ~NParticle() override;

    // A particle showing the image or animation (quotes removed), bounds centred on its
    // size; none when it does not load (the picture component has said why).
    static std::shared_ptr<NParticle> Create(const std::wstring& path);
    static std::shared_ptr<NParticle> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    void Update_Fixed() override {}
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;
    NState_Abstract& GetAbstractState(const NStateGetMethod& method = NStateGetMethod::GET) override;

    // Age in ms of playing time, and the age at which the particle destroys itself.
    float time_passed_ms = 0.f;
    float lifetime_ms = 0.f;
    // x, y and depth r per second, and their change per second.
    Vector3 velocity{0.f, 0.f, 0.f};
    Vector3 acceleration{0.f, 0.f, 0.f};
    // Degrees; only x is used, as the turn about the axis facing the viewer.
    Vector3 rotation_start{0.f, 0.f, 0.f};
    Vector3 rotation_end{0.f, 0.f, 0.f};
    // Percent; only x and y are used.
    Vector3 zoom_start{0.f, 0.f, 0.f};
    Vector3 zoom_end{0.f, 0.f, 0.f};
    Colour colour_start{255.f, 255.f, 255.f, 255.f};
    Colour colour_end{255.f, 255.f, 255.f, 255.f};

private:
    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

} // namespace krw
