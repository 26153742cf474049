#pragma once
// NDialog: the system dialog (the script-driven message box). The layer manager creates it
// at start; the dialog itself arrives with the UI objects.

#include "foundation/Singleton.h"

#include <cstdint>
#include <functional>

namespace krw {

class NDialog : public CoreUtility::Singleton<NDialog>
{
public:
    NDialog();
    virtual ~NDialog();

    // Per update: a dialog is active in gameplay mode only.
    void Update();

    bool IsActive() const { return _active; }
    int32_t GetSourceParserId() const { return _source_parser_id; }

private:
    bool _active = false;
    int32_t _source_parser_id = -1;
    std::function<void()> _callback;
};

} // namespace krw
