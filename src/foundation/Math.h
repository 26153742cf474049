#pragma once
// The small value types the whole engine passes around: vectors, the RGBA colour and
// the rectangles.

#include "foundation/Colour.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
