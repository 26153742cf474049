#pragma once
// NMusic: the background music object (type sysBackgroundMusic). It plays one file through
// one player, its decoded audio shared with every other player of the file, at the level of
// the background-music group while it plays, and destroys
// itself when a piece that does not repeat has played out and no tween runs on it. Its
// record saves the file, the repeat flag and the loop region; a piece saved while playing
// starts again from its beginning when the save is loaded.

#include "foundation/Vector.h"
#include "objects/StateObj.h"
#include "resources/NFilepath.h"

#include <memory>

namespace krw {

class AudioData;
class SoundPlayer;

struct sMusic : public NState_Abstract
{
    // CTweenCtrl, CVolume, CPlayable (not_started), CSoundPlayer (empty).
    sMusic();
    sMusic(const sMusic&) = default;
    ~sMusic() override;

    std::shared_ptr<AudioData> _audio;
    // Loop start and end in ms; (-1, -1) while none was set.
    CoreMath::Vector2<int> _loop_region{-1, -1};
};

class NMusic : public StateObj<sMusic>
{
public:
    explicit NMusic(const std::wstring& name);
    ~NMusic() override;

    // A new music object playing the file (looping with repeat) at the given own volume,
    // updated once so the group level applies before the first frame; null when the file
    // cannot be had. The caller adds it to the tree.
    static std::shared_ptr<NMusic> Create(const std::wstring& name, const NFilepath& path, bool repeat, float volume);
    // The loader of the save record; null (after a data check) when the record cannot be
    // restored.
    static std::shared_ptr<NMusic> CreateFromData(const pugi::xml_node& obj_node);

    // Loads the file into a new player and starts it, silent until the next update. A
    // music object loads one file in its life: a second load is the failed check
    // "!player" and false.
    bool loadBgmStreamFromFile(const NFilepath& path, bool repeat);
    // The player; null after a reported check "player" when there is none.
    SoundPlayer* GetMusic();
    // Stores the loop region; unless both are -1, the player takes it as loop points.
    void SetLoopRegion(int32_t start_ms, int32_t end_ms);
    NFilepath GetFilepath();
    bool InitConnection();

    void Update() override;
    void SaveToData(pugi::xml_node obj_node) override;
};

} // namespace krw
