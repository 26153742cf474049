#pragma once
// NSoundSprite ("sound_cg"): a picture that follows the loudness of a playing sound. It
// holds a table of amplitude thresholds (0 to 255), each with an image; at a fixed
// interval it reads the amplitude of a named sound object at that sound's play position
// (plus an offset), picks the image of the greatest threshold not above it and shows it,
// at once or through a timed image transition. While no sound is attached it shows its
// default image: that of the smallest threshold of 0 or more.
//
// Every threshold image is held for the object's whole life (HeldPictures), so switching
// to one never has to load it again.
//
// Where the members are defined: NSoundSprite.cpp (making, update, drawing),
// NSoundSprite_save.cpp (save and the loader).
//
// Core thread only.

#include "objects/StateObj.h"
#include "sprites/HeldPictures.h"
#include "sprites/ReportOnce.h"
#include "sprites/sSoundSprite.h"

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace krw {

class CSpriteBuffer;
class SoundPlayer;

class NSoundSprite : public StateObj<sSoundSprite>
{
public:
    using ThresholdImage = std::pair<int32_t, std::wstring>;

    explicit NSoundSprite(const std::wstring& name);
    ~NSoundSprite() override;

    // The sprite of the name driven by the sound object named soundName (looked up among
    // music, sound effects, voices and background voices; one that does not exist yet is
    // looked up again later). Every image must be in the texture cache. None for an empty
    // list, a name held by another type ("{} is not an audio object"), fewer than two
    // pairs (the check "infos.size() >= 2"), no threshold of 0 or more, or a default image
    // that does not load. The first due update runs inside.
    static std::shared_ptr<NSoundSprite> Create(const std::wstring& name, const std::wstring& soundName,
                                                int32_t intervalMs, int32_t offsetMs,
                                                const std::vector<ThresholdImage>& infos, int32_t transitionType);
    // The object saved in an "obj" element, with the thresholds it was saved with (two pairs
    // at one threshold leave one); a foreign element among them refuses it.
    static std::shared_ptr<NSoundSprite> CreateFromData(const pugi::xml_node& obj_node);

    // Shows the image of the smallest threshold of 0 or more; false when there is none
    // (the check "iter != _image_thresholds.end()") or it does not load.
    bool LoadDefaultTexture();
    // The image of the greatest threshold not above the amplitude; below every threshold,
    // the image of the smallest. Empty without thresholds.
    std::wstring GetImageForAmplitude(int amplitude) const;
    // The same for the amplitude the player gives at its play position plus offsetMs.
    std::wstring GetImageForAmplitude(SoundPlayer& player, int32_t offsetMs) const;

    void Update() override;
    void Render() override;
    void SaveToData(pugi::xml_node obj_node) override;

    const std::map<int32_t, std::wstring>& GetThresholds() const { return _image_thresholds; }
    const std::shared_ptr<NObj>& GetSoundObj() const { return _sound_obj; }
    const HeldPictures& GetHeldPictures() const { return _held_pictures; }

    std::map<int32_t, std::wstring> _image_thresholds;
    std::wstring _sound_obj_name;
    std::shared_ptr<NObj> _sound_obj;
    int32_t _judge_next_frame_time = 0;
    float _time_passed_since_texture_change = 0.f;
    int32_t _judge_relative_offset_ms = 0;
    int32_t _transition_type = 0;

private:
    // Causes reported once per object.
    enum Cause : uint32_t
    {
        kNotAudio,
        kNoPlayerComponent,
        kNoPlayer,
        kNoDefault,
        kDefaultNotShown,
    };

    // The sound object looked up by name: none after a conflict (logged), a null pointer
    // when no object has the name.
    std::optional<std::shared_ptr<NObj>> FindSound(const char* function);
    // Holds every threshold image (those that load).
    void HoldThresholdImages();

    std::shared_ptr<CSpriteBuffer> _sprite_buffer;
    HeldPictures _held_pictures;
    ReportOnce _reports;
};

} // namespace krw
