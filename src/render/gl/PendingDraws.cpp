/*
 * Holds the process-wide sender pointer that the header's inline functions test, and the draw-call
 * counter Mesh::draw advances.
 */
#include "render/gl/PendingDraws.h"

namespace krw::GL {

namespace detail {
PendingDrawSender g_pendingDrawSender = nullptr;
}

namespace {
uint64_t g_drawCallCount = 0;
}

void SetPendingDrawSender(PendingDrawSender sender) { detail::g_pendingDrawSender = sender; }

uint64_t DrawCallCount() { return g_drawCallCount; }

void CountDrawCall() { ++g_drawCallCount; }

} // namespace krw::GL
