#pragma once
// NSound: a sound effect (type sound_effect), and the base of the voice and the background
// voice. It plays one file through one player, at the level of its volume group while it
// plays, and destroys itself when a sound that does not loop has played out (unless a
// tween still runs on it) or while text skipping reads on.
//
// Only looping sounds write a save record; a restored one starts from its beginning,
// playing when it was saved playing and stopped otherwise.

#include "objects/StateObj.h"
#include "resources/NFilepath.h"
#include "resources/StreamLoadMgr.h"

#include <memory>
#include <string_view>

namespace krw {

class SoundPlayer;

struct sSound : public NState_Abstract
{
    // CTweenCtrl, CVolume, CPlayable (not_started), CSoundPlayer (empty).
    sSound();
    sSound(const sSound&) = default;
    ~sSound() override;
};

class NSound : public StateObj<sSound>
{
public:
    NSound(const std::wstring& name, NType type);
    ~NSound() override;

    // A sound effect of the file under SFX/ at the given own volume, updated once so the
    // group level applies before anything is heard; null when the file cannot be had.
    static std::shared_ptr<NSound> Create(const std::wstring& name, const std::wstring& path, bool repeat, float volume);
    static std::shared_ptr<NSound> CreateFromData(const pugi::xml_node& obj_node);

    // Loads the file into a new player and starts it silent. The object must be stopped
    // (failed check "playable.GetPlayState() == PlayState::stopped"). The option word
    // "none" as the path loads nothing and succeeds.
    bool loadSoundFromFile(const NFilepath& path, bool repeat, StreamLifetime lifetime);

    // The player's gain from the own level and the effect or voice group (the group's
    // flags are not consulted here).
    void SetSfxVolume(float own);
    void SetVoiceVolume(float own);
    // The player's amplitude at the play position moved by offset_ms; 0 without a player.
    int GetCurAmplitude(int32_t offset_ms);

    void Update() override;
    void SaveToData(pugi::xml_node obj_node) override;

protected:
    bool InitConnection();
    // Text skipping reads on: the read method is skip and the topmost parser reads.
    static bool SkipReadsOn();
    // The player, or null after the report "player" in the calling function, once per object.
    SoundPlayer* PlayerOrReport(std::string_view function);

    // The loader shared by the three classes: Make builds the empty object.
    template <class T>
    static std::shared_ptr<T> CreateSoundFromData(const pugi::xml_node& obj_node, StreamLifetime lifetime);
};

// Whether the sound's record is written: its player loops. Without a player, the
// per-object report "player".
bool should_create_sound(NSound& sound);

} // namespace krw
