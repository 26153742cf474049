#include "audio/AudioMgr.h"

#include "core/ManagerTrace.h"
#include "audio/AudioContext.h"

namespace krw {

CAudioMgr::CAudioMgr()
{
    ManagerTrace::Created("CAudioMgr");
    _context = AudioContext::Acquire();
    if (!_context)
    {
        Log(LogType::Error, L"failed to create audio context. all audio operations will fail.");
        return;
    }
    _contextReady = true;
}

CAudioMgr::~CAudioMgr()
{
    // Emptied outside the lock. Sounds still held elsewhere keep the device alive until
    // their buffers are gone.
    ResourcePool<AudioData>::Map entries;
    {
        std::lock_guard lock(_poolMutex);
        entries.swap(_pool.entries);
    }
    entries.clear();
    _context.reset();
    ManagerTrace::Destroyed("CAudioMgr");
}

const ExtensionSet& CAudioMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions = MakeExtensionSet({L"ogg", L"wav", L"mp3", L"flac"});
    return extensions;
}

} // namespace krw
