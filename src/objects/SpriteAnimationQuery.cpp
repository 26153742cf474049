/*
 * Compares the repeats played with the repeat limit: 2 of 3 is still playing, 3 of 3 is finished,
 * and a limit of 0 does not count as limited.
 */
#include "objects/SpriteAnimationQuery.h"

#include "components/SpriteAnimation.h"
#include "objects/NObj.h"
#include "objects/NState_Abstract.h"

namespace krw {

bool IsPlayingLimitedSpriteAnimation(NObj& obj)
{
    const CSpriteAnimationCtrl* animation =
        obj.GetAbstractState(NStateGetMethod::GET).FindComponent<CSpriteAnimationCtrl>();
    return animation != nullptr && animation->HasFrames() && animation->_data.loop_count >= 1 &&
           animation->_data.loops_played < animation->_data.loop_count;
}

} // namespace krw
