#include "tilemaps/TilemapBuffer.h"

namespace krw {

void CTilemapBuffer::Update() {}

} // namespace krw
