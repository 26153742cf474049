#include "sprites/HeldPictures.h"

#include "components/SpriteAnimation.h"

#include <algorithm>

namespace krw {

bool HeldPictures::Hold(const std::wstring& name)
{
    // A picture component of its own resolves the name exactly as the object's does.
    CSpriteAnimationCtrl probe;
    if (!probe.loadTextureFromFile(name))
        return false;
    const auto keep = [this](const std::shared_ptr<Texture>& texture) {
        if (texture && std::find(_textures.begin(), _textures.end(), texture) == _textures.end())
            _textures.push_back(texture);
    };
    keep(probe.GetTexture());
    for (const AnimFrame& frame : probe._data.anim_vec)
        keep(frame.texture_cached);
    return true;
}

} // namespace krw
