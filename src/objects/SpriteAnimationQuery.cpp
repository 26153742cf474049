#include "objects/SpriteAnimationQuery.h"

#include "components/SpriteAnimation.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

namespace krw {

namespace {

// The picture component's answer; tests may install their own.
bool PlaysLimitedAnimation(NObj& obj)
{
    const CSpriteAnimationCtrl* animation =
        obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CSpriteAnimationCtrl>();
    return animation != nullptr && animation->HasFrames() && animation->_data.loop_count >= 1 &&
           animation->_data.loops_played < animation->_data.loop_count;
}

SpriteAnimationQuery g_query = &PlaysLimitedAnimation;

} // namespace

void SetSpriteAnimationQuery(SpriteAnimationQuery query) { g_query = query; }

bool IsPlayingLimitedSpriteAnimation(NObj& obj) { return g_query && g_query(obj); }

} // namespace krw
