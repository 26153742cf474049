/*
 * Looks up an atlas page's image in the texture manager and shares ownership of it until Unload
 * drops the entry.
 */
#include "sprites/MyTextureLoader.h"

#include "buffers/Texture.h"
#include "buffers/TextureMgr.h"
#include "foundation/Helper.h"
#include "resources/NFilepath.h"

namespace krw {

void MyTextureLoader::Load(skeleton::AtlasPage& page, const std::string& path)
{
    const NFilepath file(NHelper::fromUtf8(path));
    std::shared_ptr<Texture> texture =
        CTextureMgr::Exists() ? CTextureMgr::GetInstance().GetResource(file, LIFETIME_DEFAULT) : nullptr;
    if (!texture)
        return;
    // The page gets a bare pointer, so the map entry below must outlast its use.
    page.texture = texture.get();
    _textures[texture->GetFilepath().filepath_from_krw_top()] = std::move(texture);
}

void MyTextureLoader::Unload(Texture* texture)
{
    if (texture)
        _textures.erase(texture->GetFilepath().filepath_from_krw_top());
}

} // namespace krw
