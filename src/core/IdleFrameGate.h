#pragma once
// IdleFrameGate: decides whether a due render frame may be left undrawn because nothing on
// screen can have changed since the last drawn one, and counts the activity that says it
// may have.
//
// A frame is left undrawn only in gameplay mode, outside the breakpoint and screenshot
// states, for an unforced draw, when no activity was noted since the frame before, nothing in
// the scene runs by itself (a movie, particles, a reveal, a tween, an effect with a clock)
// and the scene's stamp (a hash of what the frame would draw) is the one of the last drawn
// frame. The gate draws one more frame after every change before it leaves frames undrawn,
// so what a frame computes while it draws (a wait icon placed, pending text applied) reaches
// the screen. The low-usage level plays no part: it paces the loop's sleeps, which stay as
// they are whether a frame is drawn or not.
//
// Activity is anything outside the scene's stamp that may change the picture: an event of
// the window system, a script command. Any thread may note it; the gate reads it on the core
// thread.

#include <atomic>
#include <cstdint>

namespace krw {

class IdleFrameGate
{
public:
    // What one due frame looks like to the gate.
    struct Frame
    {
        bool gameplay = true;
        bool forced = false;
        bool normalState = true; // engine state normal: no breakpoint, screenshot or save
        bool live = false;       // something in the scene changes by itself
        uint64_t stamp = 0;
    };

    // Records an event or a command that may change the picture.
    static void NoteActivity() { s_activity.fetch_add(1, std::memory_order_relaxed); }
    static uint64_t ActivityCount() { return s_activity.load(std::memory_order_relaxed); }

    // True: leave this frame undrawn. False: draw it; the gate then takes it as the last
    // drawn frame.
    bool LeaveUndrawn(const Frame& frame);
    // Forgets the frames seen: the next frame is drawn.
    void Reset();

private:
    static inline std::atomic<uint64_t> s_activity{0};

    bool _seen = false;
    uint64_t _lastStamp = 0;
    uint64_t _lastActivity = 0;
    // Drawn frames in a row that found the scene as the one before them.
    int32_t _quietDrawn = 0;
};

} // namespace krw
