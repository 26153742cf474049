#pragma once
// CObjMgr: runs the per-frame phases of the object tree (first, update, fixed, last) and
// removes dead objects. The engine core creates it and destroys it first at close. The
// object tree arrives with the object model; until then every phase has nothing to visit.

#include "foundation/Singleton.h"

namespace krw {

class CObjMgr : public CoreUtility::Singleton<CObjMgr>
{
public:
    CObjMgr();
    virtual ~CObjMgr();

    // The first phase of an update, over the root tree and the camera.
    void Update_First();
    // Every object's and component's per-frame update.
    void Update();
    // One fixed step of the object trees.
    void Update_Fixed();
    // World transforms, once per drawn frame.
    void Update_Last();
    // Removes terminated objects; true when at least one went.
    bool RemoveDead();
};

} // namespace krw
