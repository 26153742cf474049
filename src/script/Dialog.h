#pragma once
// NDialog: the system dialog (the script-driven message box). The dialog command hands it a
// message and the command of a yes answer; it puts the message into "vn_msg_str", starts
// the game's dialog script (sysMsgboxScript) as a called script and remembers the command.
// The dialog script answers with dialogResult, which calls FinishImmediate: on yes the
// command runs on the script that opened the dialog, and the dialog script leaves its wait
// for the answer.
//
// One per process: the layer manager creates it at start and updates it every tick. It is
// no script object and is not saved. Core thread only.

#include "foundation/Singleton.h"

#include <cstdint>
#include <functional>
#include <string>

namespace krw {

class NDialog : public CoreUtility::Singleton<NDialog>
{
public:
    NDialog();
    virtual ~NDialog();

    // Opens the dialog (CreateActual). True when the dialog opened, when one is open
    // already (nothing happens then) and when there is no usable dialog script (the yes
    // command then runs at once); false when the dialog script could not be started.
    bool Create(const std::wstring& message, const std::wstring& command, int32_t source_parser_id);
    // The answer: 1 yes runs the remembered command, anything else runs nothing. Either
    // releases the dialog script from WAIT_MSGBOXSEL and closes the dialog; the command is
    // forgotten, so a second answer runs nothing.
    void FinishImmediate(uint8_t result);
    // Per tick: a dialog is active in gameplay mode only, and only while its script runs
    // (a dialog script that ended without an answer lets the next dialog open).
    void Update();

    bool IsActive() const { return _active; }
    int32_t GetParserUniqueId() const { return _parser_unique_id; }

private:
    bool CreateActual(const std::wstring& message, const std::wstring& command, int32_t source_parser_id);

    bool _active = false;
    int32_t _parser_unique_id = -1;
    std::function<void()> _callback;
};

} // namespace krw
