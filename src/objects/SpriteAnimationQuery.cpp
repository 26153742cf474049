#include "objects/SpriteAnimationQuery.h"

namespace krw {

namespace {

SpriteAnimationQuery g_query = nullptr;

} // namespace

void SetSpriteAnimationQuery(SpriteAnimationQuery query) { g_query = query; }

bool IsPlayingLimitedSpriteAnimation(NObj& obj) { return g_query && g_query(obj); }

} // namespace krw
