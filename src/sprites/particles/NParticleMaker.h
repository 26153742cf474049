#pragma once
// NParticleMaker ("particle_maker"): an invisible emitter. While it plays and its own
// alpha is not 0 it gathers time and, each time the drawn delay has passed, spawns
// particles (NParticle) under its own node, each with a lifetime, position, velocity,
// rotation, zoom and colour drawn from the ranges of its record, keeping its children at
// most count_max. A frame longer than several delays catches up; the time past the last
// spawn is dropped. Stopping clears the gathered time; pausing keeps it.
//
// Where the members are defined: NParticleMaker.cpp (making, update, spawning),
// NParticleMaker_save.cpp (save and the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "sprites/ReportOnce.h"
#include "sprites/particles/sParticleMaker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

namespace krw {

class NParticleMaker : public StateObj<sParticleMaker>
{
public:
    // The most children a saved maker may ask for.
    static constexpr int32_t kMaxSavedCount = 65536;

    explicit NParticleMaker(const std::wstring& name);
    ~NParticleMaker() override;

    // A maker at (x, y) (its create origin) and depth r whose particles show the image or
    // animation (which must load) and live between the two lifetimes. None after the error
    // "lifetime_min_ms <= 0 || lifetime_max_ms <= 0" or the picture's own error. The spawn
    // delays start at 0: the first playing update spawns one particle.
    static std::shared_ptr<NParticleMaker> Create(const std::wstring& name, const std::wstring& path, int32_t x,
                                                  int32_t y, int32_t r, int32_t lifetimeMinMs, int32_t lifetimeMaxMs,
                                                  int32_t countMax);
    static std::shared_ptr<NParticleMaker> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    // The maker itself draws nothing; its particles draw as objects of their own.
    void Render() override {}
    void SaveToData(pugi::xml_node obj_node) override;

    float GetSpawnDelayMs() const { return _spawn_delay_ms; }
    float GetTimeSinceSpawnMs() const { return _time_since_spawn_ms; }

private:
    enum class Spawn : uint8_t
    {
        Made,
        // count_max is reached: no later attempt of this frame can make one either.
        Full,
        Failed,
    };
    enum Cause : uint32_t
    {
        kNoParticle,
        kNotAdded,
    };

    Spawn SpawnParticle();

    float _spawn_delay_ms = 0.f;
    float _time_since_spawn_ms = 0.f;
    ReportOnce _reports;
};

} // namespace krw
