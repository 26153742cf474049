/*
 * Builds the component set shared by the objects on the walk grid and supplies their starting walk
 * speed. The constructor and KeepOnGrid force the same exclusion set onto the tween control, the
 * first for a new record and the second after a load has replaced that control.
 */
#include "sprites/tile/sTileObject.h"

#include "components/ColourComponent.h"
#include "components/Mask.h"
#include "components/Playable.h"
#include "components/Renderable.h"
#include "components/ShaderCtrl.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "core/CoreHelper.h"
#include "gamestate/SysVars.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace krw {

const CTweenCtrl::TweenTypeSet& TileGridExclusions()
{
    static const CTweenCtrl::TweenTypeSet s_types{TweenType::move_x,       TweenType::move_y,
                                                  TweenType::move_z,       TweenType::local_move_x,
                                                  TweenType::local_move_y, TweenType::local_move_z};
    return s_types;
}

sTileObject::sTileObject()
{
    EmplaceComponent(std::make_unique<CTileConfiguration>());
    EmplaceComponent(std::make_unique<CRenderable>());
    EmplaceComponent(std::make_unique<CSpriteAnimationCtrl>());
    EmplaceComponent(std::make_unique<CTransform>());
    EmplaceComponent(std::make_unique<CColour>());
    EmplaceComponent(std::make_unique<CPlayable>(PlayState::playing));
    auto tweens = std::make_unique<CTweenCtrl>();
    // Must come before the move below, which leaves tweens null.
    tweens->SetExcludedTweenTypesForced(TileGridExclusions());
    EmplaceComponent(std::move(tweens));
    EmplaceComponent(std::make_unique<CMask>());
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

sTileObject::~sTileObject() = default;

void sTileObject::KeepOnGrid()
{
    // A record without a tween control is left as it is.
    if (CTweenCtrl* tweens = FindComponent<CTweenCtrl>())
        tweens->SetExcludedTweenTypesForced(TileGridExclusions());
}

int32_t DefaultWalkSpeedMs()
{
    const double speed = CoreHelper::SysVars().default_walk_speed_ms_per_unit.getCurVal();
    // Truncated toward zero. A saved value that no int holds (not a number, or beyond the
    // range) has no conversion: it takes 0 or the nearest end.
    if (std::isnan(speed))
        return 0;
    // Both int ends are exact as doubles, so the comparisons are exact too: 3000000000.0 gives
    // 2147483647.
    if (speed >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (speed <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    // Only values strictly between the two ends reach the cast, which keeps it defined: 250.9
    // gives 250 and -3.7 gives -3.
    return static_cast<int32_t>(speed);
}

} // namespace krw
