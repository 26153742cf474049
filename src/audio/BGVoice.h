#pragma once
// NBGVoice: a background voice (type sound_bgvoice): a looping sound under Voices/, heard
// at the voice group's level while the background-music flags are on, and muted while a
// voice whose name begins with its prefix plays (any voice, with an empty prefix). Between
// muted and audible it fades over fade_total_ms; a change of direction midway reverses
// the fade from the level it had reached.

#include "audio/Sound.h"

#include <cstdint>

namespace krw {

enum class BGVoiceFade : uint8_t
{
    none = 0,
    fade_in = 1,
    fade_out = 2,
};

class NBGVoice : public NSound
{
public:
    explicit NBGVoice(const std::wstring& name);
    ~NBGVoice() override;

    static std::shared_ptr<NBGVoice> Create(const std::wstring& name, const std::wstring& path);
    // A record without "fade_total_ms" keeps the 300 ms of a new background voice.
    static std::shared_ptr<NBGVoice> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;
    void SaveToData(pugi::xml_node obj_node) override;

    // No voice that mutes this one plays.
    bool NoPausingVoicePlaying() const;
    // Starts or turns a fade when NoPausingVoicePlaying changed since the last call.
    void UpdateFadeState();

    BGVoiceFade GetFadeMode() const { return _fade_mode; }
    float GetFadePassedMs() const { return _fade_passed_ms; }

    std::wstring volume_var;
    std::wstring pause_on_voice_with_prefix;
    float fade_total_ms = 300.0f;

private:
    BGVoiceFade _fade_mode = BGVoiceFade::none;
    float _fade_passed_ms = 0.0f;
    bool _no_pausing_voice = false;
};

} // namespace krw
