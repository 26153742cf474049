#pragma once
// CAudioMgr: the pool of decoded audio by resource path and the audio device. Created by
// the engine core after the tile-map buffer manager and destroyed at close; the device and
// the pool arrive with the audio subsystem.

#include "foundation/Singleton.h"

namespace krw {

class CAudioMgr : public CoreUtility::Singleton<CAudioMgr>
{
public:
    CAudioMgr();
    virtual ~CAudioMgr();
};

} // namespace krw
