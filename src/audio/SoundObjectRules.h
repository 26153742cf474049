#pragma once
// What every sound-playing object does the same way: the tie between its CPlayable and
// its player, and the volume groups of the system variables.
//
// Volume groups: a master and three group levels in percent (vn_sysMasterVolume,
// vn_sysBgmVolume, vn_sysSfxVolume, vn_sysVoiceVolume) with an on flag each (the same
// names followed by "On"). A sound is heard at group x master / 100 x own / 100 percent,
// in single precision and in that order, while the master flag and its group's flag are
// both on; otherwise it is silent.

#include <cstdint>
#include <memory>
#include <string>

namespace krw {

class NFilepath;
class NObj;
class SoundPlayer;
enum class PlayState : uint8_t;
enum StreamLifetime : int32_t;

enum class VolumeGroup : uint8_t
{
    bgm,
    sfx,
    voice,
};

// The master flag and the group's flag are both on.
bool VolumeGroupIsOn(VolumeGroup group);
// group x master / 100 x own / 100 (group and master from the system variables).
float VolumeGroupPercent(VolumeGroup group, float own);
// The master flag alone, and own / 100 x master: what a movie, which belongs to no group,
// is heard at.
bool MasterVolumeIsOn();
float MasterVolumePercent(float own);
// SetVolume with the group's percent while the group is on, else with 0.
void ApplyVolumeGroup(SoundPlayer& player, VolumeGroup group, float own);

// The player in the CSoundPlayer of the object's working record; null without one.
SoundPlayer* GetObjSoundPlayer(NObj& obj);

// Installs on the CPlayable of the object's working record the query that reads the
// player's real state (withoutPlayer while there is none) and the callable that carries
// stopped, paused and playing to the player; then sets the CPlayable to stopped.
void ConnectPlayableToPlayer(NObj& obj, PlayState withoutPlayer);

// Loads the file into a new player of the object (silent until its volume group is applied),
// starts it once or looped and marks the CPlayable playing. Refused (a failed check) while the
// object is not stopped; with noneIsSilence the path "none" succeeds and plays nothing.
bool LoadAndStartPlayer(NObj& obj, const NFilepath& path, bool repeat, StreamLifetime lifetime, bool noneIsSilence);

// The sound object (music, effect, voice or background voice) of the name, for the objects
// that follow one; null when none bears it (a name of another type is logged).
std::shared_ptr<NObj> FindSoundTarget(const std::wstring& name);

} // namespace krw
