#pragma once
// Draws held back to be sent together (the quad batch of the object pass). While a drawer
// holds some, it installs a sender here; every wrapper call that would see or change what
// those draws depend on (another draw, a program or texture change, a target bind, clear or
// read, a texture upload or deletion) sends them first, so GL sees the draws in the order
// they were asked for, under the state they were asked under. The sender uninstalls itself
// before it draws. Also counts the draw calls that reach GL. Core thread.

#include <cstdint>

namespace krw::GL {

using PendingDrawSender = void (*)();

namespace detail {
extern PendingDrawSender g_pendingDrawSender;
}

// The sender of the draws now held back; nullptr when none are.
void SetPendingDrawSender(PendingDrawSender sender);

inline bool HasPendingDraws() { return detail::g_pendingDrawSender != nullptr; }

// Sends the held-back draws, if any.
inline void SendPendingDraws()
{
    if (detail::g_pendingDrawSender)
        detail::g_pendingDrawSender();
}

// Draw calls made through Mesh::draw since the process started.
uint64_t DrawCallCount();
void CountDrawCall();

} // namespace krw::GL
