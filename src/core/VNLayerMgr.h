#pragma once
// CVNLayerMgr: the layer between the engine core and the script. At start it applies
// settings.xml to the engine and publishes the player-facing system variables, starts the
// parser manager on the game's initial script, sizes the application and creates the
// system dialog. Every update it turns engine signals (the window's close request) into
// script events or the engine's close request, drives automatic and skipped text reading,
// and lets the parser manager read the script. It also keeps the script's event handlers
// ("close_signal", "disallow_popups", ...).
//
// Core thread only.

#include "foundation/Singleton.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace krw {

class CVNLayerMgr : public CoreUtility::Singleton<CVNLayerMgr>
{
public:
    // Engine signals.
    static constexpr int SignalClose = 1;

    // Runs an event's handler: queues the command line as a temporary script line under
    // the label, for the base parser and blocking none. It starts as the parser manager's
    // queue (ParseHandler::PushTemporaryParse_Default); tests may put their own in place.
    using TemporaryLineQueue = std::function<void(const std::wstring& label, const std::wstring& commandLine)>;

    CVNLayerMgr();
    virtual ~CVNLayerMgr();

    // Applies the settings, starts the parser manager on the initial script, sets the
    // application resolution and the window mode, creates the system dialog. False when
    // any of these fails (the settings file cannot be loaded, no initial script, a
    // Settings Width or Height no window can have, the resolution refused).
    bool Init();
    // Applies settings.xml. With full (start-up) every Settings key is applied and written
    // back, and the stored system variables are rewritten; without it (a save was loaded)
    // only the text defaults and the GameSettings part are applied and the file is left
    // alone. False when the file cannot be loaded or a system variable cannot be stored.
    bool LoadSettings(bool full);

    // The per-update step: signals, the system dialog, text reading, then the script.
    void Update(double deltaMs);

    // Queues an engine signal for the next update.
    void PushSignal(int signal);
    // Handles the queued signals. A close signal that a script handler takes stops the
    // processing; the signals after it wait for the next update.
    void ProcessSignals();
    size_t PendingSignalCount() const { return _signalQueue.size(); }

    // Queues the script handler stored for the event as a temporary script line; false
    // when there is none (an entry with an empty handler is left behind).
    bool TriggerEvent(const std::wstring& name, const int& type);
    // Stores (an empty handler: removes) the handler of an event at the current line.
    void SetEvent(const std::wstring& name, const int& type, const std::wstring& handler);
    void SetTemporaryLineQueue(TemporaryLineQueue queue) { _temporaryLineQueue = std::move(queue); }

    // Automatic reading and skipping of displayed text, once per update.
    void ApplyTextreadMethod();

    // The core runs the managers only while the layer is started (from construction on).
    bool IsStarted() const { return _started; }

private:
    bool _started = true;
    std::deque<int> _signalQueue;
    TemporaryLineQueue _temporaryLineQueue;

    // Automatic reading: when the revealed text began to wait, and whether it waits.
    int64_t _autoWaitStartNs = 0;
    bool _autoWaitStartSet = false;
    bool _autoWaiting = false;
};

} // namespace krw
