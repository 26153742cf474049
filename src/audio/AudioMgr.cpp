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
        // Not fatal: the engine runs on, and every audio load fails.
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

namespace {

// False, after an error line naming the file and the bound, for a sound file above the bound.
bool SoundFileWithinBound(const NFilepath& path)
{
    return !CStreamLoadMgr::Exists() ||
           CStreamLoadMgr::GetInstance().file_within_bound(path, CStreamLoadMgr::PATH_DATA_DIR, CAudioMgr::kMaxFileBytes,
                                                           L"sound");
}

} // namespace

std::shared_ptr<AudioData> CAudioMgr::GetResource(const NFilepath& path, StreamLifetime lifetime)
{
    if (!path.IsEmpty() && !FindPooled(path.filepath_from_krw_top()) && !SoundFileWithinBound(path))
    {
        LogLoadFailed(path.filepath_from_krw_top());
        return nullptr;
    }
    return CResourceMgrAbstract::GetResource(path, lifetime);
}

std::optional<CommandResult> CAudioMgr::CommandTriggerFetchResource_IfNeeded(const NFilepath& path,
                                                                             StreamLifetime lifetime)
{
    // A file past the bound is never read, not even in the background.
    if (!path.IsEmpty() && !IsPooled(path.filepath_from_krw_top()) && !SoundFileWithinBound(path))
        return CMD_ERROR;
    return CResourceMgrAbstract::CommandTriggerFetchResource_IfNeeded(path, lifetime);
}

const ExtensionSet& CAudioMgr::GetSupportedExtensions() const
{
    static const ExtensionSet extensions = MakeExtensionSet({L"ogg", L"wav", L"mp3", L"flac"});
    return extensions;
}

} // namespace krw
