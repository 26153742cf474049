#pragma once
// CAudioMgr: the pool of decoded audio by resource path, and the process's audio device.
//
// The first manager opens the default device and makes its context current for every
// thread; later managers share it. No device is not fatal: the manager logs the error,
// stays unready, and every audio load fails softly while the rest of the engine runs on.
//
// Created by the engine core after the tile-map buffer manager and destroyed at close.

#include "audio/AudioData.h"
#include "resources/ResourceMgrAbstract.h"

#include <memory>
#include <string>

namespace krw {

class AudioContext;

class CAudioMgr : public CResourceMgrAbstract<CAudioMgr, AudioData>
{
public:
    CAudioMgr();
    ~CAudioMgr() override;

    // Whether the audio context exists; fixed at construction.
    bool IsContextReady() const { return _contextReady; }

    const ExtensionSet& GetSupportedExtensions() const override;

    // No sound file within the bound of decoded samples is larger than twice it (a WAV of
    // doubles decodes to floats of half the size): a larger file is refused by its size,
    // unread, with an error line naming the file and the bound, by both ways of loading.
    static constexpr uint64_t kMaxFileBytes = 2 * AudioData::kMaxDecodedBytes;
    std::shared_ptr<AudioData> GetResource(const NFilepath& path, StreamLifetime lifetime) override;
    std::optional<CommandResult> CommandTriggerFetchResource_IfNeeded(const NFilepath& path, StreamLifetime lifetime);

protected:
    // A sound counts the bytes of its samples.
    uint64_t ResourceBytes(const AudioData& sound) const override { return sound.GetDataSize(); }

private:
    std::shared_ptr<AudioContext> _context;
    bool _contextReady = false;
};

} // namespace krw
