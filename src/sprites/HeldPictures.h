#pragma once
// HeldPictures: the textures of pictures an object may show later, held for the object's
// whole life. The texture manager drops pooled textures nobody holds when memory runs
// short; a picture an object switches to later (a threshold image of a sound-reactive
// sprite, a mask's overlay between draws) would then have to be loaded again at that
// moment, and a picture that cannot be loaded again (its file gone, or made in memory)
// would be lost. Held here, every such picture stays pooled.
//
// Core thread only.

#include <memory>
#include <string>
#include <vector>

namespace krw {

class Texture;

class HeldPictures
{
public:
    // Holds every texture the image or animation of that name shows (an image under
    // "Images/", or every frame an animation keeps). False when the name shows nothing
    // (the picture component has said why).
    bool Hold(const std::wstring& name);
    size_t Count() const { return _textures.size(); }

private:
    std::vector<std::shared_ptr<Texture>> _textures;
};

} // namespace krw
