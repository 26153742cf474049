#pragma once
// NSyncSound: a sound (type sound_sync) that plays its own file in step with another sound
// object, its target: every frame it takes the target's play state, moves to the target's
// position once per stretch of the target's playing, and plays at the target's gain times
// its own volume. It destroys itself when the target dies.
//
// Its record names the target ("target_name"), so a restored synchronised sound finds its
// target again; a record without the name restores a sound that reports it and destroys
// itself at its first update.

#include "objects/StateObj.h"
#include "resources/NFilepath.h"

#include <memory>

namespace krw {

struct sSyncSound : public NState_Abstract
{
    // CTweenCtrl, CVolume, CPlayable (not_started), CSoundPlayer (empty).
    sSyncSound();
    sSyncSound(const sSyncSound&) = default;
    ~sSyncSound() override;
};

class NSyncSound : public StateObj<sSyncSound>
{
public:
    explicit NSyncSound(const std::wstring& name);
    ~NSyncSound() override;

    // A synchronised sound of the file (path text as written, unquoted, no folder added)
    // following the named music or sound object, looping, aligned at once; null after
    // "could not find proper target: {}" or when the file cannot be had.
    static std::shared_ptr<NSyncSound> Create(const std::wstring& name, const std::wstring& path,
                                              const std::wstring& target_name, float volume);
    static std::shared_ptr<NSyncSound> CreateFromData(const pugi::xml_node& obj_node);

    // Loads the file into a new player and starts it; the object must be stopped (failed
    // check "playable.GetPlayState() == PlayState::stopped").
    bool loadSoundFromFile(const NFilepath& path, bool repeat);
    bool InitConnection();

    void Update() override;
    void SaveToData(pugi::xml_node obj_node) override;

    const std::wstring& GetTargetName() const { return _target_name; }

private:
    std::wstring _target_name;
    std::shared_ptr<NObj> _target;
    bool _synced = false;
};

} // namespace krw
