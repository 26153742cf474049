#pragma once
// NCamera: the system camera object of a game state (type sysCamera). It lives outside the
// object tree, in the entity record; the object manager runs its phases after the tree's,
// and name lookups answer it before searching the tree. Its projection, camera spaces and
// the rest arrive with the cameras; what is here is the object the tree and lookups see.

#include "objects/StateObj.h"

namespace krw {

struct sCamera : public NState_Abstract
{
    sCamera() = default;
    sCamera(const sCamera&) = default;
    ~sCamera() override;
};

class NCamera : public StateObj<sCamera>
{
public:
    explicit NCamera(const std::wstring& name);
    ~NCamera() override;

    void Update() override { UpdateState(); }
};

} // namespace krw
