#pragma once
// NLight: a light object ("light"): a point light at its transform's world centre, of its
// world colour (alpha 0 switches it off). Lit model programs take up to g_max_lights of
// them. It draws nothing itself.
//
// Core thread only.

#include "objects/NState_Abstract.h"
#include "objects/StateObj.h"

#include <memory>
#include <string>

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

    static std::shared_ptr<NLight> Create(const std::wstring& name);

    void Update() override { UpdateState(); }
};

} // namespace krw
