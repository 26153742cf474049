#pragma once
// MyTextureLoader: gives the pages of a skeleton's atlas their textures from the texture
// manager. It holds every texture it gave out, keyed by the texture's resource path, so
// the textures stay in use while the atlas lives; a page whose image does not load keeps
// no texture (the texture manager has said why) and its attachments are not drawn.
//
// Core thread only.

#include "sprites/skeleton/Atlas.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace krw {

class Texture;

class MyTextureLoader : public skeleton::TextureLoader
{
public:
    void Load(skeleton::AtlasPage& page, const std::string& path) override;
    void Unload(Texture* texture) override;

    std::unordered_map<std::wstring, std::shared_ptr<Texture>> _textures;
};

} // namespace krw
