#pragma once
// NLight: a light object ("light"): a point light at its transform's world centre, of its
// world colour. Lit models take up to g_max_lights of them, and the light command makes
// no more. Its own draw is an editing marker, which a running game does not show.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class sLight : public NState_Abstract
{
public:
    sLight();
    sLight(const sLight& other) = default;
    ~sLight() override;
};

class NLight : public StateObj<sLight>
{
public:
    static constexpr int32_t g_max_lights = 12;

    explicit NLight(const std::wstring& name);
    ~NLight() override;

    // A new light, updated once. It does not fail.
    static std::shared_ptr<NLight> Create(const std::wstring& name);
    // The loader of a saved light: its base and components (place, colour, tweens).
    static std::shared_ptr<NLight> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override { UpdateState(); }
    // Sets the scale back to 100 percent (a zoom given to a light lasts until this draw)
    // and asks for the red marker outline, which the application run mode leaves out.
    void Render() override;
    // An empty "properties": everything a light has is in its components.
    void SaveToData(pugi::xml_node obj_node) override;
};

} // namespace krw
