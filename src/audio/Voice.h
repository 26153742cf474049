#pragma once
// NVoice: a voice (type sound_voice): a sound under Voices/ that never loops and is never
// cached, heard at the voice group's level, optionally scaled by a script value and
// silenced unless another script value is true. A voice writes no save record.

#include "audio/Sound.h"

#include <optional>

namespace krw {

class NVoice : public NSound
{
public:
    explicit NVoice(const std::wstring& name);
    ~NVoice() override;

    // The voice of the file under Voices/, playing silent; the caller sets the members
    // and the volume and updates it. Null when the file cannot be had.
    static std::shared_ptr<NVoice> Create(const std::wstring& name, const std::wstring& path);
    static std::shared_ptr<NVoice> CreateFromData(const pugi::xml_node& obj_node);

    void Update() override;

    // A variable name or a number whose value / 100 scales the level; empty: none.
    std::wstring volume_var;
    // A variable name whose value must be true for the voice to be heard; empty: none.
    std::wstring volume_on_var;
};

// The level factor of a volume_var reference: 1 for an empty reference or a value that is
// not a number, the number / 100 otherwise; none when the reference gives no value.
std::optional<float> VolumeVarFactor(const std::wstring& volume_var);

} // namespace krw
