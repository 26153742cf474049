#pragma once
// NCursor: the mouse cursor object of a game state (type sysMouseCursor). It lives outside
// the object tree, in the entity record; the object manager runs its update after the
// tree's and the condition lookups list it. Its pictures and states arrive with the UI
// objects; what is here is the object the tree and lookups see.

#include "objects/StateObj.h"

namespace krw {

struct sCursor : public NState_Abstract
{
    sCursor() = default;
    sCursor(const sCursor&) = default;
    ~sCursor() override;
};

class NCursor : public StateObj<sCursor>
{
public:
    explicit NCursor(const std::wstring& name);
    ~NCursor() override;

    // A new cursor object, "vn_mousecursor".
    static std::shared_ptr<NCursor> Create();

    void Update() override { UpdateState(); }
};

} // namespace krw
