#include "audio/AudioContext.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <mutex>

namespace krw {

namespace {

std::mutex g_contextMutex;
std::weak_ptr<AudioContext> g_context;

} // namespace

std::shared_ptr<AudioContext> AudioContext::Acquire()
{
    std::lock_guard lock(g_contextMutex);
    if (std::shared_ptr<AudioContext> existing = g_context.lock())
        return existing;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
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
    std::shared_ptr<AudioContext> created(new AudioContext(device, context));
    g_context = created;
    return created;
}

std::shared_ptr<AudioContext> AudioContext::Current()
{
    std::lock_guard lock(g_contextMutex);
    return g_context.lock();
}

AudioContext::AudioContext(void* device, void* context)
    : _device(device)
    , _context(context)
{
}

AudioContext::~AudioContext()
{
    // A new context may have been made meanwhile; it must stay current.
    std::lock_guard lock(g_contextMutex);
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(_context))
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(_context));
    alcCloseDevice(static_cast<ALCdevice*>(_device));
}

} // namespace krw
