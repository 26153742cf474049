/*
 * Opens an OpenAL device and context on the first Acquire and hands the same pair to later callers
 * for as long as one of them holds it. The code here keeps just a weak reference, so the last
 * holder to let go runs the destructor, which closes both. One mutex orders creation, lookup, the
 * loopback switch and teardown across threads.
 */
#include "audio/AudioContext.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>
#include <vector>

namespace krw {

namespace {

std::mutex g_contextMutex;
// Weak, so this global does not keep the device open. It yields null once the last owner is gone,
// even while that object's destructor still waits for the mutex, and Acquire may then build a
// successor.
std::weak_ptr<AudioContext> g_context;
bool g_useLoopback = false;

// The loopback device with its format in the context attributes; null when the
// extension is missing or refuses the format.
ALCdevice* OpenLoopback(std::vector<ALCint>& attributes)
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (!open)
        return nullptr;
    ALCdevice* device = open(nullptr);
    if (!device)
        return nullptr;
    attributes = {ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FREQUENCY, 44100, 0};
    return device;
}

} // namespace

std::shared_ptr<AudioContext> AudioContext::Acquire()
{
    std::lock_guard lock(g_contextMutex);
    if (std::shared_ptr<AudioContext> existing = g_context.lock())
        return existing;
    std::vector<ALCint> attributes;
    ALCdevice* device = g_useLoopback ? OpenLoopback(attributes) : alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    ALCcontext* context = alcCreateContext(device, attributes.empty() ? nullptr : attributes.data());
    if (!context)
    {
        alcCloseDevice(device);
        return nullptr;
    }
    if (!alcMakeContextCurrent(context))
    {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    std::shared_ptr<AudioContext> created(new AudioContext(device, context, g_useLoopback));
    g_context = created;
    return created;
}

std::shared_ptr<AudioContext> AudioContext::Current()
{
    std::lock_guard lock(g_contextMutex);
    return g_context.lock();
}

void AudioContext::UseLoopbackDevice(bool use)
{
    std::lock_guard lock(g_contextMutex);
    g_useLoopback = use;
}

AudioContext::AudioContext(void* device, void* context, bool loopback)
    : _device(device)
    , _context(context)
    , _loopback(loopback)
{
}

// The array must hold 2 * frames floats: 441 frames are 10 ms at 44100 Hz and fill 882 of them.
bool AudioContext::RenderLoopback(float* samples, int frames)
{
    if (!_loopback)
        return false;
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render)
        return false;
    render(static_cast<ALCdevice*>(_device), samples, frames);
    return true;
}

AudioContext::~AudioContext()
{
    // A new context may have been made meanwhile; it must stay current.
    std::lock_guard lock(g_contextMutex);
    // OpenAL wants a context released as current before it is destroyed, and the device closed
    // after its contexts are gone.
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(_context))
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(_context));
    alcCloseDevice(static_cast<ALCdevice*>(_device));
}

} // namespace krw
