#pragma once
// AudioContext: the process's one OpenAL device and context, made current for every
// thread, so the loader's worker can fill buffers while the core thread plays them.
//
// Shared: the audio manager and every decoded sound hold it, so the device outlives the
// last OpenAL buffer and a manager that replaces another keeps the device its
// predecessor opened.

#include <memory>

namespace krw {

class AudioContext
{
public:
    // The context that exists, or a new one on the default device; null when no device
    // can be opened or no context made (nothing is logged here).
    static std::shared_ptr<AudioContext> Acquire();
    // The context that exists, or null.
    static std::shared_ptr<AudioContext> Current();

    // From now on a new context is made on a loopback device (ALC_SOFT_loopback: 44100 Hz,
    // stereo, 32-bit float) that mixes only when asked to render, instead of on the
    // default device: for measuring the mixing itself. A context that exists is kept.
    static void UseLoopbackDevice(bool use);
    // Mixes the next frames of a loopback context into interleaved stereo floats; false
    // for a context on a real device.
    bool RenderLoopback(float* samples, int frames);

    ~AudioContext();
    AudioContext(const AudioContext&) = delete;
    AudioContext& operator=(const AudioContext&) = delete;

private:
    AudioContext(void* device, void* context, bool loopback);

    void* _device;
    void* _context;
    bool _loopback;
};

} // namespace krw
