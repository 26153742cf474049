#pragma once
// NRoot: the root of the object tree of a game state ("vn_root", type root). Every script
// object hangs below it. It exists from the start of its game state and can never be
// destroyed: its run state is active at every line and its record carries CNonDestroyable.

#include "objects/StateObj.h"

namespace krw {

struct sRoot : public NState_Abstract
{
    // The node and location of every record, then the un-destroyable marker.
    sRoot();
    sRoot(const sRoot&) = default;
    ~sRoot() override;
};

class NRoot : public StateObj<sRoot>
{
public:
    static constexpr const wchar_t* kName = L"vn_root";

    NRoot();
    ~NRoot() override;
};

} // namespace krw
