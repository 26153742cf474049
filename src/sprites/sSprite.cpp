#include "sprites/sSprite.h"

#include "components/ShaderCtrl.h"

#include <memory>

namespace krw {

sSprite::sSprite()
{
    // After the picture's components.
    EmplaceComponent(std::make_unique<CShaderCtrl>());
}

sSprite::~sSprite() = default;

} // namespace krw
