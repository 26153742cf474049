#pragma once
// The texture type of the GL layer under the name the texture manager's code and tests
// first knew it by.

#include "render/gl/Texture2D.h"

namespace krw {

using GLTexture2D = GL::Texture2D;

} // namespace krw
