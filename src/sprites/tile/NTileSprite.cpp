/*
 * Makes, updates and draws a picture that stands on a cell of the walk area. Create loads the
 * image, sizes the bounds from what was loaded, and only then asks for a walk area, so an image
 * that fails to load is reported first. Update forwards to the record, and Render hands the whole
 * object to a buffer kept from call to call.
 */
#include "sprites/tile/NTileSprite.h"

#include "buffers/SpriteBuffer.h"
#include "components/SpriteAnimation.h"
#include "components/TileConfiguration.h"
#include "components/Transform.h"
#include "foundation/FailedCheck.h"
#include "foundation/Helper.h"
#include "foundation/Log.h"
#include "tilemaps/PathfinderMgr.h"

namespace krw {

NTileSprite::NTileSprite(const std::wstring& name) : StateObj<sTileSprite>(NType::tilemap_cg, name) {}

NTileSprite::~NTileSprite() { _sprite_buffer.reset(); }

std::shared_ptr<NTileSprite> NTileSprite::Create(const std::wstring& name, const std::wstring& image,
                                                 const CoreMath::Vector2<int>& offset_from_tile_center)
{
    auto obj = std::make_shared<NTileSprite>(name);
    sTileSprite& state = obj->GetState();
    CSpriteAnimationCtrl* picture = state.FindComponent<CSpriteAnimationCtrl>();
    // The picture's loader has logged why; the walk area is not looked at.
    if (!picture->loadTextureFromFile(NHelper::unquoteString(image)))
        return nullptr;
    state.FindComponent<CTileConfiguration>()->offset_from_tile_center = offset_from_tile_center;
    // The size can be read only after the load has succeeded: a picture of 64 by 96 gets centred
    // bounds of 64 by 96.
    const CoreMath::Vector2<int> size = picture->GetCurrentTextureInfo().render_size;
    state.FindComponent<CTransform>()->SetBoundsCentered(static_cast<float>(size.x), static_cast<float>(size.y));

    // The walk commands refuse to run without a walk area, so only a broken invariant
    // gets here without one.
    if (!CPathfinderMgr::Exists() || !CPathfinderMgr::GetInstance().HasWalkAreaObj())
    {
        KRW_FAILED_CHECK("CPathfinderMgr::GetInstance().HasWalkAreaObj()", "");
        return nullptr;
    }
    const CPathfinderMgr& pathfinder = CPathfinderMgr::GetInstance();
    if (pathfinder.GetCellWidth() != pathfinder.GetCellHeight())
        Log(LogType::Warning, L"tilelayer tile width != height. walk speeds may differ");

    // Set before the first update, so that the update already runs with this walk speed in place
    // of the picture's own timing.
    picture->_data.frames_total_duration_ms_override = DefaultWalkSpeedMs();
    obj->Update();
    return obj;
}

void NTileSprite::Update() { UpdateState(); }

void NTileSprite::Render()
{
    if (!_sprite_buffer)
        _sprite_buffer = std::make_shared<CSpriteBuffer>();
    _sprite_buffer->Render(*this);
}

} // namespace krw
